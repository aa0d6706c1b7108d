// An open editor with nothing playing and nothing touched must not keep asking to be repainted,
// nor keep allocating: its 30 Hz timer reads the meters, the CPU figure, the clipper
// reduction and (with the curve shown) the analyser, and each of them may format or repaint only
// when what it shows changed.

#include "processor/LumenfoldProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "ui/DesktopMouse.h"
#include "ui/LumenfoldEditor.h"

#include <gtest/gtest.h>

namespace
{
using namespace tarrow;

/** Installed on the editor, it sees every repaint request of the editor and of everything
    inside it (a child's request travels up through its parents), and lets them all through. */
struct RepaintCounter : juce::CachedComponentImage
{
    int requests = 0;
    juce::Rectangle<int> lastArea;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++requests; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { ++requests; lastArea = area; return true; }
    void releaseResources() override {}
};

/** Runs the message loop until the editor's timer has ticked at least the given number of
    times (read from its undo counter, which steps once per tick and wraps at 15). Returns the
    ticks seen, or 0 when they never came. */
int waitForTicks (const LumenfoldEditor& editor, int ticks)
{
    auto last = editor.undoTicks;
    int seen = 0;
    const auto count = [&]
    {
        seen += (editor.undoTicks - last + 15) % 15;
        last = editor.undoTicks;
        return seen >= ticks;
    };
    return test::pumpMessagesUntil (count) ? seen : 0;
}

// The framework's own share of an idle editor's allocations on the message thread: its message
// loop and timers need none once the editor has settled (measured: none in 81 windows of 1.5 to
// 3 seconds, on a machine loaded past its eight cores and with the other editor tests running
// beside them); one is allowed for a one-off of the framework's, such as a list of its own
// growing once.
constexpr int frameworkOneOff = 1;

TEST (EditorIdle, TimerTicksNeitherRepaintNorAllocateWhileNothingChanges)
{
    struct Case { const char* name; bool curve, analyser; };
    const Case cases[] = {
        { "curve hidden", false, true },
        { "curve shown, analyser on", true, true },
        { "curve shown, analyser off", true, false },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor processor;
        processor.uiEqCurveExpanded = c.curve;
        processor.uiFftEnabled = c.analyser;
        LumenfoldEditor editor (processor);
        editor.setVisible (true);
        auto* counter = new RepaintCounter();
        editor.setCachedComponentImage (counter);

        // The first readouts settle: the meter texts, the CPU figure after ten ticks.
        ASSERT_GT (waitForTicks (editor, 20), 0) << c.name;
        counter->requests = 0;

        {
            // Counted on this thread, the message thread, over three seconds of ticks, bounded
            // by what the framework needs, not by the count of ticks: anything of ours that
            // allocates again and again, however rarely, exceeds it (once in 45 ticks already
            // makes two).
            const test::ScopedAllocationCounter allocations;
            ASSERT_GT (waitForTicks (editor, 90), 0) << c.name;
            EXPECT_LE (allocations.getCount(), frameworkOneOff) << c.name;
        }
        EXPECT_EQ (counter->requests, 0) << c.name << ", last at " << counter->lastArea.toString();

        // The counters do see what a tick repaints and allocates when something does change:
        // the clipper readout repaints, the new CPU figure is formatted as text.
        {
            const test::ScopedAllocationCounter allocations;
            processor.clipperGainReduction[0] = 0.5f;
            processor.cpuLoad = 0.5f;
            ASSERT_GT (waitForTicks (editor, 12), 0) << c.name;
            EXPECT_GT (counter->requests, 0) << c.name;
            EXPECT_GT (allocations.getCount(), 0) << c.name;
        }

        editor.setCachedComponentImage (nullptr);
    }
}

TEST (EditorIdle, OnTheScreenTheTicksRideOnTheDisplaysVerticalBlanks)
{
    // The framework wakes the message thread at every vertical blank of a shown window; the
    // editor's ticks come with those wake-ups, and from a timer of their own once the window is
    // gone. Which of the two brings a tick, and how many come a second, depends on when the
    // blanks come: that is for the tests of DisplayTick on a simulated clock. Here: that the
    // editor's ticks do reach the window's blanks, and leave them when the window goes.
    test::ignoreXErrors();
    LumenfoldProcessor processor;
    LumenfoldEditor editor (processor);
    editor.setVisible (true);
    editor.addToDesktop (0);
    ASSERT_NE (editor.getPeer(), nullptr);

    const auto& tick = editor.displayTick;
    const auto onBlanks = tick.getVBlankTicks();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return tick.getVBlankTicks() >= onBlanks + 10; }))
        << "no ticks on the window's vertical blanks";

    // Off the screen (the peer goes without telling the editor) the timer keeps the ticks coming.
    editor.removeFromDesktop();
    const auto onBlanksWhenGone = tick.getVBlankTicks(), onTimer = tick.getTimerTicks();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return tick.getTimerTicks() >= onTimer + 10; }))
        << "no ticks without the window";
    EXPECT_EQ (tick.getVBlankTicks(), onBlanksWhenGone);
}

} // namespace
