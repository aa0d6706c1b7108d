#include "ui/DisplayTick.h"

#include "ui/UiClock.h"

namespace tarrow
{

namespace
{
// A vertical blank this close before a tick is due takes it: at 100 Hz (10 ms apart) ticks
// come 30 or 40 ms apart, 33.3 ms on average.
constexpr double earlinessMs = 5.0;
} // namespace

DisplayTick::DisplayTick (juce::Component& c, int ticksPerSecond, std::function<void()> f)
    : owner (c),
      periodMs (1000.0 / juce::jmax (1, ticksPerSecond)),
      tick (std::move (f))
{
    owner.addComponentListener (this);
}

DisplayTick::~DisplayTick()
{
    stop();
    owner.removeComponentListener (this);
}

void DisplayTick::start()
{
    if (running)
        return;

    running = true;
    nextDueMs = UiClock::nowMs() + periodMs;
    startTimer (juce::roundToInt (periodMs));
    followPeer();
}

void DisplayTick::stop()
{
    running = false;
    stopTimer();
    leavePeer();
}

bool DisplayTick::isStillOnPeer() const
{
    // A window taken off the desktop deletes its peer without telling the components in it, and
    // a new peer may take the same address: its id tells them apart.
    return peer != nullptr && juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == peerId;
}

void DisplayTick::followPeer()
{
    auto* current = running ? owner.getPeer() : nullptr;

    if (current != nullptr && current == peer && isStillOnPeer())
        return;

    leavePeer();

    if (current == nullptr)
        return;

    peer = current;
    peerId = current->getUniqueID();
    peer->addVBlankListener (this);
}

void DisplayTick::leavePeer()
{
    if (isStillOnPeer())
        peer->removeVBlankListener (this);

    peer = nullptr;
    peerId = 0;
}

void DisplayTick::componentParentHierarchyChanged (juce::Component&)
{
    followPeer();
}

void DisplayTick::componentBeingDeleted (juce::Component&)
{
    stop();
}

void DisplayTick::tickNow (double now)
{
    // Keep the average rate; after a gap (a stall, a hidden window) start again from now.
    nextDueMs = now - nextDueMs < periodMs ? nextDueMs + periodMs : now + periodMs;
    tick();
}

void DisplayTick::onVBlank()
{
    if (! running)
        return;

    const auto now = UiClock::nowMs();
    lastVBlankMs = now;

    if (now + earlinessMs < nextDueMs)
        return;

    ++vblankTicks;
    // The timer waits behind the vertical blanks: two periods, longer than any gap between
    // ticks taken here. (Restarting it from inside this callback wakes nothing.)
    startTimer (juce::roundToInt (2.0 * periodMs));
    tickNow (now);
}

void DisplayTick::timerCallback()
{
    const auto now = UiClock::nowMs();
    ++timerTicks;
    followPeer();

    // No vertical blank for a while: tick from the timer at the full rate until they return.
    if (now - lastVBlankMs > 2.0 * periodMs && getTimerInterval() != juce::roundToInt (periodMs))
        startTimer (juce::roundToInt (periodMs));

    tickNow (now);
}

} // namespace tarrow
