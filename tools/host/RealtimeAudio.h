#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tarrow::host
{

/** The plug-in's audio run as a DAW's audio thread runs it: on a thread of its own, a block every
    block's length in real time, at the rate and block size the plug-in was prepared for (48 kHz
    and 512 when it was not). Before each block the buffer is cleared and handed to the feed,
    with the seconds since the audio started, to put in a signal or write automation. Stops when
    destroyed. */
class RealtimeAudio
{
public:
    using Clock = std::chrono::steady_clock;
    using Feed = std::function<void (juce::AudioBuffer<float>& block, double seconds)>;

    RealtimeAudio (juce::AudioPluginInstance& plugin, Feed feed);
    ~RealtimeAudio();

    /** When the first block began, on the steady clock. */
    Clock::time_point startedAt() const noexcept { return start; }

    /** A feed of a sine tone whose level keeps moving, as a track playing does, so that the
        plug-in's meters move: each channel's level sweeps about 40 dB, up to full scale, at its
        own pace. */
    static Feed movingTone (double sampleRate);

private:
    void run (juce::AudioPluginInstance& plugin);

    Feed feed;
    const Clock::time_point start;
    std::atomic<bool> playing { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RealtimeAudio)
};

} // namespace tarrow::host
