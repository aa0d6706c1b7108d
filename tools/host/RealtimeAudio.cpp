/*
 * Drives a plug-in from a thread of its own at real-time pace. Each block is cleared, filled by
 * the optional feed with the seconds since start, processed, and followed by a sleep until the
 * next block's due time. Due times advance from the construction instant by one block's length, so
 * a late block is followed by shorter sleeps rather than lasting drift. movingTone builds a feed
 * writing a 997 Hz sine whose level sweeps differently on each channel.
 */
#include "RealtimeAudio.h"

#include <cmath>

namespace tarrow::host
{

// The thread holds plugin by reference, so the plug-in must outlive this object.
RealtimeAudio::RealtimeAudio (juce::AudioPluginInstance& plugin, Feed f)
    : feed (std::move (f)),
      start (Clock::now()),
      thread ([this, &plugin] { run (plugin); })
{
}

RealtimeAudio::~RealtimeAudio()
{
    // Clearing playing ends the loop after its current block; join then waits for that block to
    // finish.
    playing = false;
    thread.join();
}

void RealtimeAudio::run (juce::AudioPluginInstance& plugin)
{
    const auto rate = plugin.getSampleRate() > 0.0 ? plugin.getSampleRate() : 48000.0;
    const auto block = plugin.getBlockSize() > 0 ? plugin.getBlockSize() : 512;
    juce::AudioBuffer<float> buffer (
        juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    // One block's length in clock ticks: 512 / 48000 is about 10.67 ms.
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / rate));
    auto next = start;

    while (playing)
    {
        buffer.clear();
        if (feed)
            feed (buffer, std::chrono::duration<double> (Clock::now() - start).count());
        plugin.processBlock (buffer, midi);
        next += period;
        std::this_thread::sleep_until (next);
    }
}

RealtimeAudio::Feed RealtimeAudio::movingTone (double rate)
{
    return [phase = 0.0, rate] (juce::AudioBuffer<float>& block, double seconds) mutable
    {
        constexpr double hz = 997.0;
        const auto step = juce::MathConstants<double>::twoPi * hz / rate;
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            // -18 dB +- 20 dB, slow and fast sweeps mixed, a pace per channel: the loud part
            // reaches the clipper, so its reduction reading moves too.
            const auto db = -18.0 + 14.0 * std::sin (1.9 * seconds + channel) + 6.0 * std::sin (11.0 * seconds);
            const auto gain = (float) std::pow (10.0, db / 20.0);
            auto* out = block.getWritePointer (channel);
            for (int i = 0; i < block.getNumSamples(); ++i)
                out[i] = gain * (float) std::sin (phase + step * i);
        }
        // The phase carries across blocks, wrapped to 0..2pi, so the sine stays continuous at
        // block edges; every channel starts each block at the same phase.
        phase = std::fmod (phase + step * block.getNumSamples(), juce::MathConstants<double>::twoPi);
        };
}

} // namespace tarrow::host
