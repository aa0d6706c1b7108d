#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tarrow
{

/** Prepares a parameter tree that came from outside (a host chunk, a preset file, a stored slot)
    before it replaces the live parameters. */
class ParameterTreeSanitiser
{
public:
    /** The type of the processor's parameter tree, of host chunks and of preset files. A constant
        rather than the live tree's type: that tree is replaced while other threads read. */
    static inline const juce::Identifier treeType { "Parameters" };

    /** A copy holding only what the parameter state may hold: one "PARAM" child per known
        parameter ID (the last one wins when an ID repeats), and no properties on the root. Values
        are held as the float a parameter holds: a finite number beyond the parameter's range is
        limited to it, however far beyond, and one that is no finite number (NaN, an infinity, beyond
        the range of a double) becomes the parameter's default, so nothing non-finite can reach a
        parameter or the audio path. */
    static juce::ValueTree clean (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

    /** Gives these parameters their current values in the tree. The replacement then leaves them
        exactly as they are and announces no change for them. (Leaving them out would not do: the
        framework gives a parameter that is missing from a new state its default.) */
    static void pinParameters (juce::ValueTree& tree, const juce::StringArray& ids,
                               juce::AudioProcessorValueTreeState& parameters);

    /** The value stored for a parameter, when the tree has one. */
    static std::optional<double> findValue (const juce::ValueTree& tree, const juce::String& id);

    /** A stored value as a finite number: numbers, booleans and numeric text in the plain form
        NumberReader takes. Nothing for other text, NaN, infinities, numbers beyond the range of a
        double and binary data. */
    static std::optional<double> readNumber (const juce::var& value);
};

} // namespace tarrow
