#include "processor/MessageThreadWakeUp.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using tarrow::MessageThreadWakeUp;
using tarrow::test::runMessageLoopAsleep;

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

} // namespace
