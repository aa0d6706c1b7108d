#include "host/HostFixture.h"
#include "host/ThreadAllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{
using tarrow::test::HostedPluginTest;
using tarrow::test::ThreadAllocationCounter;

constexpr const char* bundleLibrary = "Tarrow Lumenfold.so";

// The counter sees what the plug-in bundle allocates on the counting thread, and nothing that
// other threads allocate: without that the zero counts below would prove nothing.
TEST_F (HostedPluginTest, AllocationCounterSeesTheBundleOnItsOwnThreadOnly)
{
    if (! ThreadAllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (ThreadAllocationCounter::watchLibrary (bundleLibrary));

    {
        ThreadAllocationCounter counter;
        plugin->prepareToPlay (48000.0, 512); // the plug-in sizes its buffers here
        EXPECT_GT (counter.getCountFromWatchedLibrary(), 0);
        EXPECT_GE (counter.getCount(), counter.getCountFromWatchedLibrary());
    }

    {
        ThreadAllocationCounter counter;
        std::vector<int> values (1000, 1);
        EXPECT_EQ (counter.getCount(), 1) << values[999];
        EXPECT_EQ (counter.getCountFromWatchedLibrary(), 0);
    }

    std::atomic<bool> go { false }, done { false };
    std::thread other ([&]
    {
        while (! go)
            std::this_thread::yield();
        std::vector<double> values (1000, 1.0);
        done = values[999] > 0.0;
    });
    {
        ThreadAllocationCounter counter;
        go = true;
        while (! done)
            std::this_thread::yield();
        EXPECT_EQ (counter.getCount(), 0);
    }
    other.join();
}

// A VST3 host delivers automation in the process call's input parameter queue, on its audio
// thread: no parameter change, whatever the plug-in does with it, may make that thread allocate,
// neither in the block that delivers it nor in the blocks that follow (the reset fade and the
// reconfiguration at silence included). The host's message thread waits for the audio thread
// meanwhile, so the plug-in receives the changes through the process call only.
//
// Two allocations belong to the framework and are allowed for: its VST3 wrapper (JUCE 7.0.5)
// copies each input bus's channel mapping in every process call, before the plug-in runs, a
// fixed count measured on blocks without changes that every block must match exactly; and the
// first parameter change a thread delivers touches a thread-local of the wrapper, whose storage
// the C library allocates once per thread for a dlopen'ed module, which the warm-up takes.
TEST_F (HostedPluginTest, HostAutomationOfEveryParameterAllocatesNothingOnTheAudioThread)
{
    if (! ThreadAllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    for (auto rate : { 48000.0, 44100.0 })
    {
        constexpr int blockSize = 256;
        auto plugin = loadPrepared (rate, blockSize);
        ASSERT_NE (plugin, nullptr);

        struct Finding
        {
            juce::String parameter;
            float value;
            int extraAllocations;
        };
        std::vector<Finding> findings;
        findings.reserve (400);
        std::vector<int> baseline;
        baseline.reserve (64);
        int changesDelivered = 0;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-0.3f, 0.3f);

            const auto render = [&]
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, noise (random));
                ThreadAllocationCounter counter;
                plugin->processBlock (buffer, midi);
                return counter.getCount();
            };

            auto* warmUp = plugin->getParameters()[1];
            for (int i = 0; i < 40; ++i) // first-use work of the host and the plug-in
            {
                if (i == 10 || i == 20)
                    warmUp->setValue (i == 10 ? 1.0f : 0.0f);
                render();
            }
            for (int i = 0; i < 32; ++i)
                baseline.push_back (render());
            const auto perBlock = baseline.front();

            for (auto* parameter : plugin->getParameters())
            {
                const auto original = parameter->getValue();
                for (auto target : { original > 0.5f ? 0.0f : 1.0f, 0.37f, original })
                {
                    parameter->setValue (target); // queued for the next process call
                    int extra = 0;
                    for (int block = 0; block < 12; ++block)
                        extra += std::abs (render() - perBlock);
                    ++changesDelivered;
                    if (extra != 0)
                        findings.push_back ({ parameter->getName (64), target, extra });
                }
            }
        });
        audio.join();

        ASSERT_FALSE (baseline.empty());
        EXPECT_LE (baseline.front(), 1) << "allocations of the framework's wrapper per block";
        for (auto count : baseline)
            ASSERT_EQ (count, baseline.front()) << "blocks without changes must allocate alike";
        EXPECT_EQ (changesDelivered, 3 * plugin->getParameters().size());
        for (const auto& finding : findings)
            ADD_FAILURE() << rate << " Hz: \"" << finding.parameter << "\" set to " << finding.value << " made "
                          << finding.extraAllocations << " allocations on the audio thread";
    }
}

} // namespace
