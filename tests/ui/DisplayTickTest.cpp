// The editor's 30 Hz tick on a simulated clock: vertical blanks at the rates displays have, its
// timer where the framework would fire it, a hidden window and a stalled message thread. Each
// case runs the same calls the framework makes, in the order the times give, so what is
// asserted follows from the times alone.

#include "SimulatedClock.h"

#include "ui/DisplayTick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace tarrow
{
struct DisplayTickTestAccess
{
    static void vblank (DisplayTick& t) { t.onVBlank(); }
    static void timer (DisplayTick& t) { t.timerCallback(); }
    static int timerInterval (const DisplayTick& t) { return t.getTimerInterval(); }
};
} // namespace tarrow

using namespace tarrow;
using Access = DisplayTickTestAccess;

namespace
{
constexpr double periodMs = 1000.0 / 30.0;
constexpr double none = std::numeric_limits<double>::infinity();
// A window shown as the tick starts: its first blank comes just before the first tick is due,
// ahead of the tick's timer, and takes that tick.
constexpr double firstDue = periodMs - 1.0;

/** A DisplayTick of a window, driven as the framework drives it: the window's vertical blanks
    at a given rate, and the tick's timer due its interval after it was last started or fired. */
struct TickBench
{
    test::SimulatedClock clock;
    juce::Component owner;
    std::vector<double> ticks; // the clock's time at each tick
    DisplayTick displayTick { owner, 30, [this] { ticks.push_back (clock.getMilliseconds()); } };
    double timerDue = none, nextBlank = none;

    TickBench()
    {
        displayTick.start();
        timerDue = clock.getMilliseconds() + Access::timerInterval (displayTick);
    }

    /** Runs for ms with vertical blanks blankHz apart (0: none come); when they were not coming,
        the first comes firstBlankMs from now. */
    void run (double ms, double blankHz, double firstBlankMs = 0.0)
    {
        const auto end = clock.getMilliseconds() + ms;
        const auto blankPeriod = blankHz > 0.0 ? 1000.0 / blankHz : none;
        if (blankHz <= 0.0)
            nextBlank = none;
        else if (nextBlank == none)
            nextBlank = clock.getMilliseconds() + firstBlankMs;

        for (;;)
        {
            const auto next = std::min (nextBlank, timerDue);
            if (next > end)
                break;
            clock.advance (next - clock.getMilliseconds());

            if (timerDue <= nextBlank)
            {
                Access::timer (displayTick);
                timerDue = clock.getMilliseconds() + Access::timerInterval (displayTick);
            }
            else
            {
                const auto before = displayTick.getVBlankTicks();
                Access::vblank (displayTick);
                if (displayTick.getVBlankTicks() != before) // it started its timer again
                    timerDue = clock.getMilliseconds() + Access::timerInterval (displayTick);
                nextBlank += blankPeriod;
            }
        }

        clock.advance (end - clock.getMilliseconds());
    }

    /** The message thread is held up: nothing runs for ms, then whatever was due comes at once. */
    void stall (double ms)
    {
        clock.advance (ms);
        timerDue = std::max (timerDue, clock.getMilliseconds());
        nextBlank = std::max (nextBlank, clock.getMilliseconds());
    }

    int ticksSince (double time) const
    {
        return (int) std::count_if (ticks.begin(), ticks.end(), [time] (double t) { return t > time; });
    }
};
} // namespace

TEST (DisplayTick, RidesOnTheVerticalBlanksOfEveryRateAtThirtyASecond)
{
    for (auto blankHz : { 30.0, 48.0, 50.0, 59.94, 60.0, 75.0, 90.0, 100.0, 120.0, 144.0, 165.0, 240.0 })
    {
        SCOPED_TRACE (blankHz);
        TickBench bench;
        bench.run (3000.0, blankHz, firstDue);

        EXPECT_NEAR ((double) bench.ticks.size(), 90.0, 1.0);
        EXPECT_EQ (bench.displayTick.getTimerTicks(), 0) << "the timer woke the process";
        EXPECT_EQ (bench.displayTick.getVBlankTicks(), (int) bench.ticks.size());
        EXPECT_EQ (Access::timerInterval (bench.displayTick), juce::roundToInt (2.0 * periodMs))
            << "waits behind the blanks";

        // Each tick on the blank closest to when it is due: never a blank period off the steady rate.
        for (size_t i = 1; i < bench.ticks.size(); ++i)
            EXPECT_LT (std::abs (bench.ticks[i] - bench.ticks[i - 1] - periodMs), 1000.0 / blankHz) << "tick " << i;
    }
}

TEST (DisplayTick, WithoutVerticalBlanksItsTimerTicksThirtyASecond)
{
    TickBench bench; // a window not on the screen: no blanks come
    bench.run (3000.0, 0.0);

    EXPECT_NEAR ((double) bench.displayTick.getTimerTicks(), 90.0, 1.0);
    EXPECT_EQ (bench.displayTick.getVBlankTicks(), 0);
    EXPECT_EQ (Access::timerInterval (bench.displayTick), juce::roundToInt (periodMs));
}

TEST (DisplayTick, TheTimerTakesOverAtTheFullRateWhileTheBlanksStop)
{
    TickBench bench;
    bench.run (1000.0, 60.0, firstDue);
    ASSERT_EQ (bench.displayTick.getTimerTicks(), 0);

    // The window is hidden: no blanks for a second. After the two periods the timer waits behind
    // the blanks, it goes on at the full rate.
    const auto hidden = bench.clock.getMilliseconds();
    const auto onBlanks = bench.displayTick.getVBlankTicks();
    bench.run (1000.0, 0.0);
    EXPECT_GE (bench.ticksSince (hidden), 28);
    EXPECT_LE (bench.ticksSince (hidden), 30);
    EXPECT_EQ (bench.displayTick.getVBlankTicks(), onBlanks);
    EXPECT_EQ (Access::timerInterval (bench.displayTick), juce::roundToInt (periodMs));
}

TEST (DisplayTick, AfterAStallItStartsAgainFromNowWithoutCatchingUp)
{
    TickBench bench;
    bench.run (1000.0, 60.0, firstDue);

    bench.stall (500.0);
    const auto resumed = bench.clock.getMilliseconds();
    bench.run (200.0, 60.0);

    // The half second missed is not made up with a burst: 200 ms bring their six ticks.
    EXPECT_GE (bench.ticksSince (resumed), 6);
    EXPECT_LE (bench.ticksSince (resumed), 7);
    for (size_t i = 1; i < bench.ticks.size(); ++i)
    {
        if (bench.ticks[i - 1] >= resumed)
        {
            EXPECT_GT (bench.ticks[i] - bench.ticks[i - 1], periodMs - 1000.0 / 60.0) << "tick " << i;
        }
    }
}
