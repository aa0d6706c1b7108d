#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tarrow::test
{

/** Delivers the message thread's pending messages (async updates, posted tasks, timers) for
    about the given time, for tests that run on the message thread. */
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Delivers the message thread's messages one at a time until the condition holds after one
    of them; false when it did not within the time limit. The limit only ends a wait for
    something that never comes, so it is generous: what a test asserts must not depend on how
    long the wait took. (It allocates nothing of its own, for tests that count the allocations of
    the message thread.) */
template <typename Condition>
bool pumpMessagesUntil (Condition&& condition, int hangGuardMilliseconds = 120000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) hangGuardMilliseconds;
    for (;;)
    {
        const auto delivered = juce::dispatchNextMessageOnSystemQueue (true);
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! delivered)
            juce::Thread::sleep (1);
    }
}

/** Runs the message loop the way a host's message thread does, asleep until something arrives,
    until the condition holds or the time is up. The alarm that ends the wait is stopped when the
    loop ends, so nothing of it outlives the call (a posted one-shot would, if the condition ended
    the loop first). */
inline void runMessageLoopAsleep (
    int milliseconds, const std::function<bool()>& until = [] { return false; })
{
    struct Alarm : juce::Timer
    {
        std::atomic<bool> rang { false };
        void timerCallback() override
        {
            rang = true;
            stopTimer();
        }
    } alarm;

    alarm.startTimer (milliseconds);
    while (! alarm.rang && ! until())
        juce::dispatchNextMessageOnSystemQueue (false);
}

} // namespace tarrow::test
