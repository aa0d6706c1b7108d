// How the work that parameter changes on other threads leave behind reaches the message thread: a
// sleeping message thread is woken for it, once for a burst of changes, and never while nothing
// changes, however many instances there are.

#include "processor/LumenfoldProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/ReleaseRace.h"
#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using tarrow::LumenfoldProcessor;
using tarrow::test::runMessageLoopAsleep;
using tarrow::test::setPlain;

/** Times the calling thread has gone to sleep and been woken so far (its voluntary context
    switches). */
long wakeUpsOfThisThread()
{
    std::ifstream status ("/proc/thread-self/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline (status, line);)
        if (line.compare (0, key.size(), key) == 0)
            return std::stol (line.substr (key.size()));
    return -1;
}

std::unique_ptr<LumenfoldProcessor> preparedInstance()
{
    auto instance = std::make_unique<LumenfoldProcessor>();
    instance->prepareToPlay (48000.0, 512);
    return instance;
}

TEST (PendingWorkWakeUp, AnIdleInstanceLeavesTheMessageThreadAsleep)
{
    const auto instance = preparedInstance();
    runMessageLoopAsleep (200); // what creating it posted

    const auto before = wakeUpsOfThisThread();
    ASSERT_GE (before, 0);
    runMessageLoopAsleep (500);
    // The framework's parameter tree flushes on a timer of its own (every 100 ms slowing to 500 ms)
    // and the loop's end wakes it once; a poller every 10 ms would add 50.
    EXPECT_LE (wakeUpsOfThisThread() - before, 10);
    EXPECT_EQ (instance->getPendingWorkWakeUp().getMessageThreadWakeCount(), 0);
}

TEST (PendingWorkWakeUp, IdleInstancesAreNeverWoken)
{
    std::vector<std::unique_ptr<LumenfoldProcessor>> instances;
    for (int i = 0; i < 8; ++i)
        instances.push_back (preparedInstance());
    runMessageLoopAsleep (500);
    for (const auto& instance : instances)
    {
        EXPECT_TRUE (instance->getPendingWorkWakeUp().isEventDriven());
        EXPECT_EQ (instance->getPendingWorkWakeUp().getMessageThreadWakeCount(), 0);
    }
}

// Automation arrives on a thread of the host's: the equaliser is redesigned on the message thread,
// which sleeps until the wake-up comes. A burst of changes costs one wake-up and one update.
TEST (PendingWorkWakeUp, ChangesFromAnotherThreadWakeTheSleepingMessageThreadOnce)
{
    const auto p = preparedInstance();
    runMessageLoopAsleep (100);
    const float freq = 330.0f;
    float before = 0.0f, after = 0.0f;
    p->eqEngine.getMagnitudeDb (&before, &freq, 1, 0);
    int updates = 0;
    p->onPendingChangesApplied = [&updates] { ++updates; };

    std::thread automation (
        [&p]
        {
        for (int step = 1; step <= 50; ++step)
            setPlain (*p, "lmfGain", 0.2f * (float) step);
    });
    automation.join();
    p->eqEngine.getMagnitudeDb (&after, &freq, 1, 0);
    EXPECT_FLOAT_EQ (after, before); // not yet: deferred

    runMessageLoopAsleep (3000, [&updates] { return updates > 0; });
    runMessageLoopAsleep (100);
    p->eqEngine.getMagnitudeDb (&after, &freq, 1, 0);
    EXPECT_GT (after, before + 5.0f);
    EXPECT_EQ (updates, 1);
    EXPECT_EQ (p->getPendingWorkWakeUp().getMessageThreadWakeCount(), 1);
    EXPECT_EQ (p->pendingAsyncWork.load(), 0u);
}

// A host restores a project on a worker thread and releases the instance on another, as when a
// session closes while automation plays; the message thread may be applying what the restore left
// just then. The release waits for that update: until it has ended, the instance is there.
TEST (PendingWorkWakeUp, AnInstanceReleasedWhileItsUpdateRunsStaysUntilTheUpdateEnds)
{
    juce::MemoryBlock project;
    {
        LumenfoldProcessor source;
        setPlain (source, "lmfGain", 9.0f);
        project = tarrow::test::chunkOf (source);
    }

    const float freq = 330.0f;
    float before = 0.0f, during = 0.0f;
    bool goneDuringUpdate = true;
    tarrow::test::ReleaseRace race;
    auto* instance = preparedInstance().release();
    runMessageLoopAsleep (100);
    instance->eqEngine.getMagnitudeDb (&before, &freq, 1, 0);
    instance->onPendingChangesApplied = [&race, &goneDuringUpdate, &during, &freq, instance]
    {
        goneDuringUpdate = race.atWork();
        instance->eqEngine.getMagnitudeDb (&during, &freq, 1, 0); // the instance is still there
    };

    std::thread restorer ([instance, &project] { tarrow::test::restore (*instance, project); });
    restorer.join();
    race.startHost ([instance] { delete instance; });
    runMessageLoopAsleep (5000, [&race] { return race.hasWorkEnded(); });
    race.finish();
    runMessageLoopAsleep (100);

    EXPECT_TRUE (race.hasWorkEnded());
    EXPECT_TRUE (race.wasReleased());
    EXPECT_FALSE (goneDuringUpdate);
    EXPECT_GT (during, before + 5.0f);
}

} // namespace
