#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace tarrow
{

/** A plain delay of the plug-in's reported latency for the paths that skip the processing chain
    (bypass, the neutral double-precision pass), so that they stay aligned with processed audio.
    It is fed on every block, so switching between the paths plays recent audio, not old. */
template <typename Sample>
class LatencyDelay
{
public:
    void prepare (int numChannels, int delaySamples)
    {
        delay = std::max (delaySamples, 0);
        channels = std::max (numChannels, 1);
        line.assign ((size_t) (channels * std::max (delay, 1)), Sample());
        position = 0;
    }

    int getDelay() const noexcept { return delay; }

    /** Records the block without changing it. */
    void push (const juce::AudioBuffer<Sample>& buffer) noexcept
    {
        run (buffer.getArrayOfReadPointers(), nullptr, buffer.getNumChannels(), buffer.getNumSamples());
    }

    /** Replaces the block with the input of delaySamples earlier. */
    void process (juce::AudioBuffer<Sample>& buffer) noexcept
    {
        run (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
             buffer.getNumSamples());
    }

private:
    // Per channel: each input sample goes into the line and the one it replaces comes out
    // (into output, when there is one).
    void run (const Sample* const* input, Sample* const* output, int numChannels, int n) noexcept
    {
        if (delay == 0)
            return;
        numChannels = std::min (numChannels, channels);
        auto end = position;
        for (int c = 0; c < numChannels; ++c)
        {
            auto* ring = line.data() + (size_t) c * (size_t) delay;
            auto p = position;
            for (int i = 0; i < n; ++i)
            {
                const auto delayed = ring[p];
                ring[p] = input[c][i];
                if (output != nullptr)
                    output[c][i] = delayed;
                if (++p == delay)
                    p = 0;
            }
            end = p;
        }
        position = end;
    }

    std::vector<Sample> line;
    int delay = 0, channels = 1, position = 0;
};

} // namespace tarrow
