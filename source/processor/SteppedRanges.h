#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace tarrow
{

/** Returns the detent nearest to value in Hz (the lower one on a tie), or value unchanged when the
    flag pointer is null, the flag is off or the list is empty. */
float snapToNearestDetent (float value, const float* detents, int count, const std::atomic<bool>* snapFlag) noexcept;

/** Range of a stepped equaliser frequency control: detents at equal normalised spacing with
    geometric interpolation between them, snapping to the nearest detent while the flag is set. */
juce::NormalisableRange<float> makeDetentRange (const std::vector<float>& detents, float defaultValue,
                                                const std::atomic<bool>* stepFreqFlag);

/** Range of a pass filter: the detent positions plus one extra position, with an "off" value at
    the start (high-pass) or at the end (low-pass) of the normalised axis. */
juce::NormalisableRange<float> makeSteppedRange (float start, float end, const std::vector<float>& positions,
                                                 float offValue, bool offAtEnd, float defaultValue,
                                                 const std::atomic<bool>* stepFreqFlag);

juce::NormalisableRange<float> makeHpfRange (const std::atomic<bool>* stepFreqFlag);
juce::NormalisableRange<float> makeLpfRange (const std::atomic<bool>* stepFreqFlag);

/** Equaliser gain range, -16..16 dB, snapping to 0.25 dB while the flag is set. */
juce::NormalisableRange<float> makeGainRange (float defaultValue, const std::atomic<bool>* stepGainFlag);

/** Rounds a frequency to the resolution its size deserves: 2 decimals below 10, 1 below 100,
    whole numbers above. */
float legalFrequencyValue (float value) noexcept;

/** Generic value text: Q values with up to 4 decimals and no trailing zeros, Hz with a precision
    that follows the size of the value, everything else with 2 decimals, then the unit. */
juce::String formatParameterValue (float value, const juce::String& unit, bool isQ);

/** Level text: "OFF" for values below 0.005, otherwise the generic text. */
juce::String formatLevelValue (float value, const juce::String& unit);

/** Text to value: "off" (any case, trimmed) gives offValue, anything else its leading number. */
float parseParameterText (const juce::String& text, float offValue);

} // namespace tarrow
