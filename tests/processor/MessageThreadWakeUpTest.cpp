#include "processor/MessageThreadWakeUp.h"
#include "processor/ReleaseRace.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using tarrow::MessageThreadWakeUp;
using tarrow::test::runMessageLoopAsleep;

/** Runs what the event loop has ready now, without waiting; returns how many rounds found
    something. */
int dispatchWhatIsReady()
{
    int rounds = 0;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ++rounds;
    return rounds;
}

int openDescriptors()
{
    const std::filesystem::directory_iterator entries ("/proc/self/fd");
    return (int) std::distance (begin (entries), end (entries));
}

// The caller may be the host's audio thread: asking allocates nothing there, and every request
// made before the function runs is served by one run, on the message thread.
TEST (MessageThreadWakeUp, RequestsFromAnotherThreadRunTheFunctionOnceOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    MessageThreadWakeUp wakeUp (
        [&]
        {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (wakeUp.isEventDriven());

    int allocations = -1;
    std::thread other (
        [&]
        {
        tarrow::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            wakeUp.wakeUp();
        allocations = counter.getCount();
    });
    other.join();
    EXPECT_EQ (allocations, 0);

    runMessageLoopAsleep (3000, [&runs] { return runs > 0; });
    runMessageLoopAsleep (100);
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (wakeUp.getMessageThreadWakeCount(), 1);

    wakeUp.wakeUp(); // and again after that
    runMessageLoopAsleep (3000, [&runs] { return runs > 1; });
    EXPECT_EQ (runs, 2);
}

// A session holds dozens of instances: their wake-ups share one descriptor (the event loop and a
// host's run loop watch one more, not one per instance), and each request runs only its own function.
TEST (MessageThreadWakeUp, ManyShareOneDescriptorAndRunOnlyForTheirOwnRequests)
{
    runMessageLoopAsleep (50);
    const auto descriptorsBefore = openDescriptors();
    std::vector<int> runs (32, 0);
    std::vector<std::unique_ptr<MessageThreadWakeUp>> wakeUps;
    for (size_t i = 0; i < runs.size(); ++i)
        wakeUps.push_back (std::make_unique<MessageThreadWakeUp> ([&runs, i] { ++runs[i]; }));
    EXPECT_LE (openDescriptors(), descriptorsBefore + 1);

    std::thread other (
        [&wakeUps]
        {
        wakeUps[3]->wakeUp();
        wakeUps[17]->wakeUp();
        wakeUps[3]->wakeUp();
    });
    other.join();
    runMessageLoopAsleep (3000, [&runs] { return runs[3] > 0 && runs[17] > 0; });
    runMessageLoopAsleep (100);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ (runs[i], i == 3 || i == 17 ? 1 : 0) << i;

    wakeUps.clear();
    runMessageLoopAsleep (100);
    EXPECT_EQ (openDescriptors(), descriptorsBefore);
}

// A host may create and destroy instances on a thread of its own: what belongs to the message
// thread is done there, and nothing is left open or run afterwards.
TEST (MessageThreadWakeUp, MadeAndDestroyedOnAnotherThreadLeavesNothingBehind)
{
    runMessageLoopAsleep (50);
    const auto descriptorsBefore = openDescriptors();
    int runs = 0;

    std::thread host (
        [&runs]
        {
        std::vector<std::unique_ptr<MessageThreadWakeUp>> wakeUps;
        for (int i = 0; i < 10; ++i)
            wakeUps.push_back (std::make_unique<MessageThreadWakeUp> ([&runs] { ++runs; }));
        for (auto& w : wakeUps)
            w->wakeUp(); // asked for, but gone before the message thread gets to it
    });
    host.join();

    runMessageLoopAsleep (200);
    EXPECT_EQ (runs, 0);
    EXPECT_EQ (openDescriptors(), descriptorsBefore);
}

// The host may release an instance on a thread of its own while the message thread runs the
// instance's wake-up (closing a session while automation plays). The destructor waits until the
// function has returned: until then the object and everything the function uses are there.
TEST (MessageThreadWakeUp, DestroyedOnAnotherThreadWhileTheFunctionRunsWaitsForIt)
{
    tarrow::test::ReleaseRace race;
    bool goneWhileRunning = true;
    int countSeen = 0;
    MessageThreadWakeUp* object = nullptr;
    auto wakeUp = std::make_unique<MessageThreadWakeUp> (
        [&]
        {
        goneWhileRunning = race.atWork();
        countSeen = object->getMessageThreadWakeCount(); // still there
    });
    object = wakeUp.get();
    race.startHost ([&wakeUp] { wakeUp.reset(); });

    wakeUp->wakeUp();
    runMessageLoopAsleep (5000, [&race] { return race.hasWorkEnded(); });
    race.finish();
    dispatchWhatIsReady();
    EXPECT_TRUE (race.hasWorkEnded());
    EXPECT_TRUE (race.wasReleased());
    EXPECT_FALSE (goneWhileRunning);
    EXPECT_EQ (countSeen, 1);
}

// Where the destructor cannot wait it must not: on the message thread from inside the function
// (the function destroys its own wake-up), and on a host thread that holds the message manager's
// lock, which keeps the message thread from running anything until it is let go. Both end, and
// nothing runs afterwards.
TEST (MessageThreadWakeUp, DestructionWhereItCannotWaitEnds)
{
    const struct
    {
        const char* name;
        bool byTheFunction;
        int expectedRuns;
    } cases[] = {
        { "by the function, on the message thread", true, 1 },
        { "on a host thread holding the message manager's lock, a request waiting", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int runs = 0;
        std::atomic<bool> destroyed { false };
        std::unique_ptr<MessageThreadWakeUp> wakeUp;
        wakeUp = std::make_unique<MessageThreadWakeUp> (
            [&runs, &destroyed, &wakeUp, byTheFunction = c.byTheFunction]
            {
            ++runs;
            if (! byTheFunction)
                return;
            destroyed = true; // first: the captures go with the wake-up
            wakeUp.reset();
        });

        std::thread host;
        if (c.byTheFunction)
            wakeUp->wakeUp();
        else
            host = std::thread (
                [&wakeUp, &destroyed]
                {
                const juce::MessageManagerLock lock;
                wakeUp->wakeUp();
                wakeUp.reset();
                destroyed = true;
            });

        runMessageLoopAsleep (5000, [&destroyed] { return destroyed.load(); });
        if (host.joinable())
            host.join();
        dispatchWhatIsReady();
        EXPECT_TRUE (destroyed.load());
        EXPECT_EQ (runs, c.expectedRuns);
    }
}

// A host may fork (a scanner, a helper it starts) and the child may run the event loop it
// inherited, or ask for wake-ups, before it execs or exits. The child's descriptor is the parent's
// eventfd: draining it would leave the parent's raised flag unserved for good (no later request
// writes again), adding to it would wake the parent for nothing. A wake-up the child makes itself
// still works, in the child.
TEST (MessageThreadWakeUp, AForkedChildLeavesTheParentsDescriptorAlone)
{
    enum ChildAction
    {
        runsTheLoop,
        asksThroughAnInheritedWakeUp,
        makesAWakeUpAndRunsIt
    };
    const struct
    {
        const char* name;
        bool parentAskedBeforeTheFork;
        ChildAction child;
    } cases[] = {
        { "the child runs the loop while the parent's request waits", true, runsTheLoop },
        { "the child asks through a wake-up it inherited", false, asksThroughAnInheritedWakeUp },
        { "the child makes a wake-up, asks and runs the loop", false, makesAWakeUpAndRunsIt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dispatchWhatIsReady();
        int parentRuns = 0;
        MessageThreadWakeUp parent ([&parentRuns] { ++parentRuns; });
        MessageThreadWakeUp inherited ([] {});
        ASSERT_TRUE (parent.isEventDriven());
        if (c.parentAskedBeforeTheFork)
            parent.wakeUp();

        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Only what a forked child may do; the exit status tells the parent how it went.
            int status = 0;
            if (c.child == runsTheLoop)
                dispatchWhatIsReady();
            if (c.child == asksThroughAnInheritedWakeUp)
                inherited.wakeUp();
            if (c.child == makesAWakeUpAndRunsIt)
            {
                bool ran = false;
                MessageThreadWakeUp own ([&ran] { ran = true; });
                own.wakeUp();
                dispatchWhatIsReady();
                status = ran ? 0 : 3;
            }
            ::_exit (status);
        }
        int status = -1;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0);

        // The parent's loop finds exactly its own requests, and serves each.
        const auto expectedRuns = c.parentAskedBeforeTheFork ? 1 : 0;
        EXPECT_EQ (dispatchWhatIsReady(), expectedRuns);
        EXPECT_EQ (parentRuns, expectedRuns);
        parent.wakeUp();
        EXPECT_EQ (dispatchWhatIsReady(), 1);
        EXPECT_EQ (parentRuns, expectedRuns + 1);
    }
}

} // namespace
