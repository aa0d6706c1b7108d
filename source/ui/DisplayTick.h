#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarrow
{

/** Calls a function at a steady rate (30 times a second for the editor) on the message thread,
    without waking the process up for it while the component is on the screen.

    The framework already wakes the message thread at every vertical blank of the display that
    shows a native window (its repaints are dispatched there); the ticks ride along on those
    wake-ups, on the vertical blank closest to when each is due, so that on average they keep the
    rate exactly. A timer ticks instead while no vertical blank arrives: before the component has
    a native window, when it is hidden or minimised, on a platform without them. Message thread
    only. */
class DisplayTick final : private juce::Timer,
                          private juce::ComponentPeer::VBlankListener,
                          private juce::ComponentListener
{
public:
    DisplayTick (juce::Component& owner, int ticksPerSecond, std::function<void()> tick);
    ~DisplayTick() override;

    void start();
    void stop();
    bool isRunning() const noexcept { return running; }

    /** Ticks so far that rode on a vertical blank, and that a timer of their own woke. */
    int getVBlankTicks() const noexcept { return vblankTicks; }
    int getTimerTicks() const noexcept { return timerTicks; }

private:
    friend struct DisplayTickTestAccess;

    void timerCallback() override;
    void onVBlank() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void followPeer();
    void leavePeer();
    bool isStillOnPeer() const;
    void tickNow (double now);

    juce::Component& owner;
    const double periodMs;
    const std::function<void()> tick;
    juce::ComponentPeer* peer = nullptr; // whose vertical blanks the ticks ride on
    juce::uint32 peerId = 0;
    bool running = false;
    double nextDueMs = 0.0, lastVBlankMs = -1.0e9;
    int vblankTicks = 0, timerTicks = 0;

    JUCE_DECLARE_NON_COPYABLE (DisplayTick)
};

} // namespace tarrow
