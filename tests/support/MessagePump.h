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
