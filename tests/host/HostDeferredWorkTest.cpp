#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using tarrow::test::HostedPluginTest;

// A DAW delivers automation in the process call, on its audio thread, and does nothing else for the
// plug-in meanwhile: the equaliser change the plug-in defers reaches its message thread by itself,
// and the output follows.
TEST_F (HostedPluginTest, AutomationOnTheAudioThreadReachesTheEqualiser)
{
    auto plugin = loadPrepared (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* lmfGain = tarrow::host::findParameter (*plugin, "LMF Gain");
    ASSERT_NE (lmfGain, nullptr);
    const auto plus12dB = lmfGain->getValueForText ("12"); // the host's thread asks the controller

    std::atomic<double> before { 0.0 }, after { 0.0 };
    std::atomic<int> blocksUntilHeard { -1 };
    std::thread audio (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const auto render = [&]
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 330.0 / 48000.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.1f * (float) std::sin (phase));
            plugin->processBlock (buffer, midi);
            return (double) buffer.getRMSLevel (0, 0, 512);
        };

        for (int block = 0; block < 20; ++block)
            before = render();
        lmfGain->setValue (plus12dB); // queued for the next process call
        const auto start = std::chrono::steady_clock::now();
        // The bound only ends a wait for a change that never comes.
        for (int block = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds (120); ++block)
        {
            after = render();
            if (after > 2.0 * before)
            {
                blocksUntilHeard = block;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    audio.join();

    EXPECT_GT (before.load(), 0.03);
    EXPECT_GE (blocksUntilHeard.load(), 0) << "output stayed at " << after.load() << " from " << before.load();
    EXPECT_GT (after.load(), 3.0 * before.load()); // +12 dB at the band's centre
}

} // namespace
