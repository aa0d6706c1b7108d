#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tarrow
{

/** Where presets live, how their names are formed, how they are read and written, and the texts
    of the messages about them. */
class PresetFiles
{
public:
    static constexpr const char* extension = "trwp";
    static constexpr const char* userDefaultFileName = "User Default.trwp";

    /** <user application data>/Quarnell/Tarrow/Presets; not created here. */
    static juce::File getPresetFolder();
    static juce::File getUserDefaultFile();

    /** The name without trailing spaces and periods (which some file systems drop silently). */
    static juce::String trimPresetName (juce::String name);

    /** The file a save dialog's answer is written to: the chosen name without a "trwp" extension
        (in any case), trimmed, with ".trwp" added, in the chosen folder. An empty name gives an
        empty file. */
    static juce::File saveTargetFor (const juce::File& chosen);

    /** The document of a preset file, or null when it is missing, oversized or not well-formed. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** Writes through a temporary file, so a failed write leaves any existing file as it was. */
    static bool write (const juce::XmlElement& xml, const juce::File& file);

    static juce::String messageTitle();
    static juce::String saveFailedMessage (const juce::File& file, bool japanese);
    static juce::String unusableNameMessage (bool japanese);
    static juce::String replaceQuestion (const juce::File& file, bool japanese);
};

} // namespace tarrow
