#include "HostedEditor.h"
#include "host/HostFixture.h"
#include "host/ThreadAllocationCounter.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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

/** What a host's automation of every parameter made its audio thread allocate. */
struct AutomationRun
{
    struct Finding
    {
        juce::String parameter;
        float value;
        int extraAllocations;
    };
    std::vector<Finding> findings;
    std::vector<int> baseline; // allocations of blocks without changes
    int changesDelivered = 0;

    int totalExtraAllocations() const
    {
        int total = 0;
        for (const auto& finding : findings)
            total += finding.extraAllocations;
        return total;
    }
};

/** A host's audio thread, on a thread of its own: renders noise, then sets every parameter to its
    far end, to 0.37 and back, each change queued for the next process call and followed by twelve
    blocks, and counts what each block allocates beyond a block without changes. After each
    change's blocks it rests for `restBetweenChanges`, as a real-time audio thread spends most of
    its time waiting for the next period. The calling thread (the host's message thread) runs
    `meanwhile` until the audio thread has finished. */
AutomationRun automateEveryParameter (juce::AudioPluginInstance& plugin, int blockSize,
                                      std::chrono::milliseconds restBetweenChanges,
                                      const std::function<void (const std::atomic<bool>& finished)>& meanwhile)
{
    AutomationRun run;
    run.findings.reserve (400);
    run.baseline.reserve (64);
    std::atomic<bool> finished { false };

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
            plugin.processBlock (buffer, midi);
            return counter.getCount();
        };

        auto* warmUp = plugin.getParameters()[1];
        for (int i = 0; i < 40; ++i) // first-use work of the host and the plug-in
        {
            if (i == 10 || i == 20)
                warmUp->setValue (i == 10 ? 1.0f : 0.0f);
            render();
        }
        for (int i = 0; i < 32; ++i)
            run.baseline.push_back (render());
        const auto perBlock = run.baseline.front();

        for (auto* parameter : plugin.getParameters())
        {
            const auto original = parameter->getValue();
            for (auto target : { original > 0.5f ? 0.0f : 1.0f, 0.37f, original })
            {
                parameter->setValue (target); // queued for the next process call
                int extra = 0;
                for (int block = 0; block < 12; ++block)
                    extra += std::abs (render() - perBlock);
                ++run.changesDelivered;
                if (extra != 0)
                    run.findings.push_back ({ parameter->getName (64), target, extra });
                std::this_thread::sleep_for (restBetweenChanges);
            }
        }
        finished = true;
    });
    meanwhile (finished);
    audio.join();
    return run;
}

void expectNothingAllocated (const AutomationRun& run, juce::AudioPluginInstance& plugin, const juce::String& setting)
{
    ASSERT_FALSE (run.baseline.empty());
    EXPECT_LE (run.baseline.front(), 1) << "allocations of the framework's wrapper per block";
    for (auto count : run.baseline)
        ASSERT_EQ (count, run.baseline.front()) << "blocks without changes must allocate alike";
    EXPECT_EQ (run.changesDelivered, 3 * plugin.getParameters().size());
    EXPECT_EQ (run.totalExtraAllocations(), 0) << setting << ": in " << run.changesDelivered << " changes";
    for (const auto& finding : run.findings)
        ADD_FAILURE() << setting << ": \"" << finding.parameter << "\" set to " << finding.value << " made "
                      << finding.extraAllocations << " allocations on the audio thread";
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

        const auto run = automateEveryParameter (*plugin, blockSize, {}, [] (const std::atomic<bool>&) {});
        expectNothingAllocated (run, *plugin, juce::String (rate) + " Hz");
    }
}

// Musicians automate with the editor open. Every control bound to a parameter then hears the
// change on the audio thread as well, and must leave it with a flag for the message thread: a
// message posted from there would allocate. The host's message thread keeps running (its
// events, the editor's timers and paints) while the audio thread plays, as in a DAW; the same
// runs with the curve view shown, whose analyser the audio thread then feeds.
//
// In a sanitizer build the counts are not to be had (the sanitizer owns malloc) and read 0; the
// runs still show ThreadSanitizer the controls hearing automation on the audio thread.
TEST_F (HostedPluginTest, HostAutomationWithTheEditorOpenAllocatesNothingOnTheAudioThread)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    constexpr int blockSize = 256;
    auto plugin = loadPrepared (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);

    tarrow::host::HostedEditor window (*plugin, { 100, 50 });
    ASSERT_TRUE (window.isOpen());

    const std::chrono::milliseconds rest { 5 }; // the message loop catches up between changes
    const auto runTheMessageLoop = [] (const std::atomic<bool>& finished)
    {
        while (! finished)
            tarrow::host::HostedEditor::pump (5);
    };

    const auto curveHidden = automateEveryParameter (*plugin, blockSize, rest, runTheMessageLoop);
    expectNothingAllocated (curveHidden, *plugin, "editor open");

    // The "EQ Curve" strip across the bottom of the default layout.
    ASSERT_TRUE (window.click ({ 550, 743 }));
    // The click reaches the plug-in's window through the X server, and the host then resizes:
    // on a loaded machine that takes more than a few ticks (the bound only ends a wait for a
    // resize that never comes).
    for (int waited = 0; waited < 120000 && window.getEditorBounds().getHeight() <= 1000; waited += 50)
        window.pump (50);
    ASSERT_GT (window.getEditorBounds().getHeight(), 1000) << "the curve view opens";

    const auto curveShown = automateEveryParameter (*plugin, blockSize, rest, runTheMessageLoop);
    expectNothingAllocated (curveShown, *plugin, "editor open, curve shown");
}

} // namespace
