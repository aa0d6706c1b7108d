#pragma once

#include "JuceCompat.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tarrow
{

/** Runs a function on the message thread soon after any thread asks for it, and costs nothing
    while nobody asks: no timer, no periodic wake-up.

    wakeUp() may be called from any thread, the audio thread included: it neither allocates, nor
    locks, nor waits. On Linux it raises the object's flag and, when the flag was down, adds to the
    one eventfd that every wake-up of the process shares, which the framework's event loop watches
    (in a plug-in, the VST3 wrapper hands that loop's descriptors to the host's run loop, or serves
    them on its own message thread while the host has given it none). The message thread then runs
    the function of each object whose flag is up, once for all the requests it finds.

    Where there is no such loop (no message manager when it is made, another platform, no
    descriptor to spare) it falls back to a timer that looks every 10 ms whether a request came.

    It may be made and destroyed on any thread: off the message thread, watching the descriptor
    and letting it go are posted there. Destroyed on another thread while the message thread runs
    the function, the destructor waits until the function has returned, and once the destructor
    has begun the function no longer starts; so the owner destroys it before anything the function
    uses, and the function never waits for a thread that may be destroying it. The function may
    destroy its own wake-up (and then must not use it). The fallback timer is the framework's: like
    any timer, it is destroyed on the message thread, or while it cannot tick.

    A process forked from one with wake-ups leaves the shared descriptor to its parent: it neither
    reads it nor adds to it, and wake-ups it makes get a descriptor of their own. */
class MessageThreadWakeUp
{
public:
    explicit MessageThreadWakeUp (std::function<void()> function);
    ~MessageThreadWakeUp();

    /** Any thread. */
    void wakeUp() noexcept;

    /** True when requests arrive through the event loop; false when the timer looks for them. */
    bool isEventDriven() const noexcept;

    /** How many times the message thread has woken for this object: runs of the function through
        the event loop, or ticks of the fallback timer. */
    int getMessageThreadWakeCount() const noexcept { return wakeCount.load (std::memory_order_relaxed); }

private:
    struct Request;
    struct Descriptor;

    /** The fallback timer's tick. */
    void lookForRequests();

    std::function<void()> function;
    std::shared_ptr<Request> request;       // shared with the descriptor
    std::shared_ptr<Descriptor> descriptor; // null when polling
    std::atomic<bool> requested { false };  // when polling
    std::atomic<int> wakeCount { 0 };
    juce::TimedCallback poller;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWakeUp)
};

} // namespace tarrow
