/*
 * Checks a hosted plug-in's audio: the latency it reports at each sample rate and the notices it
 * sends, bypass output that is the input delayed by exactly that latency, and finite output across
 * rates, channel layouts and block sizes. Each test loads an instance through HostedPluginTest,
 * prepares it as a host would, and waits for the latency to settle before checking.
 */
#include "host/HostFixture.h"
#include "support/MessagePump.h"

#include <cmath>

namespace
{
using tarrow::test::HostedPluginTest;

// Runs the message loop until the plug-in's latency notice has arrived (the caller asserts it).
void waitForLatency (juce::AudioPluginInstance& plugin, int expected)
{
    // This pumps messages until the reported latency matches; the caller then asserts it, so a
    // timeout shows up as a failed expectation.
    tarrow::test::pumpMessagesUntil ([&] { return plugin.getLatencySamples() == expected; });
    // The extra 20 ms lets a second, duplicate notice reach the listener, so LatencyWatcher counts
    // it too.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // and any notice right behind it
}

// Counts only the processor-changed calls that flag a latency change; parameter changes are
// ignored.
struct LatencyWatcher : juce::AudioProcessorListener
{
    int notices = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        notices += details.latencyChanged ? 1 : 0;
    }
};

TEST_F (HostedPluginTest, LatencyFollowsTheHostRate)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    LatencyWatcher watcher;
    plugin->addListener (&watcher);

    struct Step { double rate; int latency; };
    int expectedNotices = 0, previous = plugin->getLatencySamples();
    // The rates alternate between latency 0 (48000 and 192000) and 32 (44100 and 88200), so every
    // step changes the latency.
    for (auto step : { Step { 48000.0, 0 }, { 44100.0, 32 }, { 48000.0, 0 }, { 88200.0, 32 }, { 192000.0, 0 } })
    {
        // The instance is released before it is prepared at the new rate, as a host does on a rate
        // change.
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (step.rate, 512);
        plugin->prepareToPlay (step.rate, 512);
        // The plug-in announces a new latency through the host's message loop, as in a DAW.
        waitForLatency (*plugin, step.latency);
        EXPECT_EQ (plugin->getLatencySamples(), step.latency) << step.rate;
        // A notice is expected only when the latency really changes, so a step that keeps it must
        // send none. The first step counts one only if the initial latency differs from 0.
        expectedNotices += step.latency != previous ? 1 : 0;
        previous = step.latency;
    }
    EXPECT_EQ (watcher.notices, expectedNotices);
    plugin->removeListener (&watcher);
}

// What a DAW plays: a bypassed track and a processed one stay aligned by the reported latency.
TEST_F (HostedPluginTest, BypassIsExactAndDelayedByTheLatency)
{
    for (auto rate : { 48000.0, 44100.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        // Bypass is set before prepareToPlay, so the whole render runs bypassed.
        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        plugin->prepareToPlay (rate, 256);
        waitForLatency (*plugin, rate == 44100.0 ? 32 : 0);
        const auto latency = plugin->getLatencySamples();

        juce::AudioBuffer<float> audio (2, 2048);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                audio.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i * (c + 2))));
        const auto input = audio;
        tarrow::host::renderInPlace (*plugin, audio, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (audio.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f)
                    << rate << " " << c << ":" << i;
    }
}

TEST_F (HostedPluginTest, RendersFiniteAudioAtEveryRateAndLayout)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (auto set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            auto plugin = load (rate, 512);
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (setLayout (*plugin, set, set));
            // A gain and x4 oversampling push the render through a heavier path than the defaults.
            tarrow::host::setParameterFromText (*plugin, "LF Gain", "6");
            tarrow::host::setParameterFromText (*plugin, "Oversample", "x4");
            plugin->prepareToPlay (rate, 512);

            juce::AudioBuffer<double> audio (set.size(), 5000);
            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < 5000; ++i)
                    audio.setSample (c, i, 0.5 * std::sin (0.02 * i));
            // VST3 hosts never pass more than the prepared maximum block (the framework's wrapper
            // relies on it); longer blocks are a processor-level test.
            for (auto block : { 1, 511, 512 })
            {
                // These buffers refer to the start of audio's channels without copying, so these
                // calls process the first samples in place before the full render below.
                juce::AudioBuffer<double> part (audio.getArrayOfWritePointers(), set.size(), 0, block);
                juce::MidiBuffer midi;
                plugin->processBlock (part, midi);
            }
            tarrow::host::renderInPlace (*plugin, audio, 512);
            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < 5000; ++i)
                    ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << rate;
        }
}

} // namespace
