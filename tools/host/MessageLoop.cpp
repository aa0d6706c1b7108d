#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace juce
{
// JUCE's Linux message loop step: dispatches one pending event, or blocks until one arrives.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tarrow::host
{

void runMessagesFor (int milliseconds)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [done] { done->store (true); });

    while (! done->load())
        juce::dispatchNextMessageOnSystemQueue (false);
}

} // namespace tarrow::host
