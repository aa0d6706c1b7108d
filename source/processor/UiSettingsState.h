#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tarrow
{

struct RememberedUiSettings;
struct UiSettingsFields;

/** Moves the processor's editor settings, calibration and mute flags (its UiSettingsFields) in and
    out of a state tree, and to and from the process-wide remembered settings.

    Values read from a tree are checked: a missing key leaves its field alone, a value that is not a
    finite number falls back to the field's default, and numbers are limited to what the editor and
    the trims can use, so a damaged project can never open a window of absurd size. The dB range
    becomes one of the three the editor offers, and a state that hides the curve keeps the knobs
    shown, so every part of the editor reads the same layout and range. */
class UiSettingsState
{
public:
    /** Window sizes the editor allows, as a percentage of the design size. */
    static constexpr int minScalePercent = 75;
    static constexpr int maxScalePercent = 200;
    /** The calibration is applied as an input trim and shares its range. */
    static constexpr float refCalLimitDb = 36.0f;

    /** The fourteen host-chunk properties, from "uiScalePercent" to "muteFlags". */
    static void writeChunkProperties (juce::ValueTree& tree, const UiSettingsFields& processor);
    static void readChunkProperties (const juce::ValueTree& tree, UiSettingsFields& processor);

    /** The twelve editor properties of the user-default preset. */
    static void writePresetProperties (juce::ValueTree& tree, const UiSettingsFields& processor);
    static void readPresetProperties (const juce::ValueTree& tree, UiSettingsFields& processor);

    /** The names of those properties, in the order each writes them. */
    static juce::StringArray chunkPropertyNames();
    static juce::StringArray presetPropertyNames();

    static int packMuteFlags (const UiSettingsFields& processor) noexcept;
    static void unpackMuteFlags (int bits, UiSettingsFields& processor) noexcept;

    static void publish (const UiSettingsFields& processor, RememberedUiSettings& remembered) noexcept;
    static void adopt (const RememberedUiSettings& remembered, UiSettingsFields& processor) noexcept;
};

} // namespace tarrow
