#include "processor/AliveFlag.h"
#include "processor/ReleaseRace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using tarrow::AliveFlag;

TEST (AliveFlag, NoHoldIsTakenOnceCleared)
{
    AliveFlag flag;
    EXPECT_TRUE (flag.load());
    {
        const AliveFlag::Hold hold (flag);
        EXPECT_TRUE (static_cast<bool> (hold));
    }
    flag.clear();
    EXPECT_FALSE (flag.load());
    EXPECT_FALSE (flag.asAtomic().load());
    const AliveFlag::Hold late (flag);
    EXPECT_FALSE (static_cast<bool> (late));
    flag.clear(); // again: nothing more
}

// Work on another thread that holds the flag keeps its object: clear() returns only once the
// work has given the hold back.
TEST (AliveFlag, ClearWaitsForAHoldOnAnotherThread)
{
    tarrow::test::ReleaseRace race;
    auto flag = std::make_shared<AliveFlag>();
    std::atomic<bool> goneWhileHeld { true };
    std::thread work (
        [&race, flag, &goneWhileHeld]
        {
        const AliveFlag::Hold hold (*flag);
        ASSERT_TRUE (static_cast<bool> (hold));
        goneWhileHeld = race.atWork();
    });
    race.startHost ([flag] { flag->clear(); });
    work.join();
    race.finish();
    EXPECT_TRUE (race.wasReleased());
    EXPECT_FALSE (goneWhileHeld.load());
}

// Work that destroys its own object (clear() on the holding thread) would wait for itself.
TEST (AliveFlag, ClearOnTheHoldingThreadDoesNotWaitForItself)
{
    AliveFlag flag;
    const AliveFlag::Hold outer (flag);
    {
        const AliveFlag::Hold inner (flag);
        flag.clear();
    }
    EXPECT_FALSE (flag.load());
}

} // namespace
