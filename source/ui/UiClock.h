#pragma once

namespace tarrow
{

/** The time that the editor's timed behaviour reads: the node info box's resting delay, keep time
    and fades, and the pacing of the editor's ticks. It is the framework's high-resolution
    millisecond counter unless another clock has been put in its place: a test does that, so that
    everything it drives runs on one time it advances itself. Only the message thread changes it. */
class UiClock
{
public:
    virtual ~UiClock() = default;

    /** Milliseconds on this clock. */
    virtual double getMilliseconds() const = 0;

    /** Milliseconds on the clock in use. */
    static double nowMs();

    /** Puts clock in place of the real one, or the real one back for null. The caller keeps the
        clock alive while it is in place. */
    static void replaceWith (const UiClock* clock) noexcept;
};

} // namespace tarrow
