#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarrow
{

/** Mid/side conversion of channels 0 and 1, in place: encode puts the side signal on channel 0
    and the mid signal on channel 1; decode turns them back into left and right. */
struct MidSide
{
    static void encode (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    static void decode (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
};

} // namespace tarrow
