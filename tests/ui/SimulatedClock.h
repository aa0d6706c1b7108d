#pragma once

// One time for a test that drives the editor's timed behaviour itself: while a SimulatedClock
// exists the editor's code reads it in place of the real clock, and the mouse events the test
// synthesises carry it. It moves only when the test advances it (or a DesktopMouse moves the
// hand), so what the test sees follows from what it did, however fast or slow the machine runs it.

#include "ui/UiClock.h"

#include <juce_core/juce_core.h>

namespace tarrow::test
{

class SimulatedClock final : public UiClock
{
public:
    /** Puts itself in place of the real clock for as long as it exists. */
    SimulatedClock()
        : SimulatedClock (true)
    {
    }

    ~SimulatedClock() override
    {
        if (installed)
        {
            UiClock::replaceWith (nullptr);
            inPlace = nullptr;
        }
    }

    /** The clock synthesised mouse events are stamped with: the simulated clock in place, or else
        one that nothing but the test's own events move (the editor then reads the real clock). */
    static SimulatedClock& forEvents()
    {
        static SimulatedClock eventsOnly (false);
        return inPlace != nullptr ? *inPlace : eventsOnly;
    }

    double getMilliseconds() const override { return now; }

    void advance (double milliseconds) noexcept { now += milliseconds; }

    /** The time of a mouse event at this moment, dated from the real date at the clock's start
        as the events of a window are. */
    juce::Time eventTime() const noexcept { return juce::Time (startDate + (juce::int64) (now - startMs)); }

private:
    explicit SimulatedClock (bool install)
        : installed (install)
    {
        if (installed)
        {
            jassert (inPlace == nullptr); // one time per test
            inPlace = this;
            UiClock::replaceWith (this);
        }
    }

    // Not at 0: a time of 0 means "not yet" to the code that reads it.
    static constexpr double startMs = 1.0e6;
    inline static SimulatedClock* inPlace = nullptr;

    const bool installed;
    double now = startMs;
    const juce::int64 startDate = juce::Time::currentTimeMillis();

    JUCE_DECLARE_NON_COPYABLE (SimulatedClock)
};

} // namespace tarrow::test
