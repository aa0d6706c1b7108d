#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace tarrow::test
{

/** Uniform noise in -0.5..0.5 on every channel, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, value (random));
    return buffer;
}

} // namespace tarrow::test
