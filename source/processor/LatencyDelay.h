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
    void push (const juce::AudioBuffer<Sample>& buffer) noexcept { run (const_cast<juce::AudioBuffer<Sample>&> (buffer), false); }

    /** Replaces the block with the input of delaySamples earlier. */
    void process (juce::AudioBuffer<Sample>& buffer) noexcept { run (buffer, true); }

private:
    void run (juce::AudioBuffer<Sample>& buffer, bool replace) noexcept
    {
        if (delay == 0)
            return;
        const auto n = buffer.getNumSamples();
        const auto numChannels = std::min (buffer.getNumChannels(), channels);
        auto end = position;
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            auto* ring = line.data() + (size_t) c * (size_t) delay;
            auto p = position;
            for (int i = 0; i < n; ++i)
            {
                const auto delayed = ring[p];
                ring[p] = data[i];
                if (replace)
                    data[i] = delayed;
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
