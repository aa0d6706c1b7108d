#include "ui/UiClock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace tarrow
{

namespace
{
// Atomic because an editor may be made on a host's thread while the message thread reads it.
std::atomic<const UiClock*> replacement { nullptr };
} // namespace

double UiClock::nowMs()
{
    if (const auto* clock = replacement.load (std::memory_order_acquire))
        return clock->getMilliseconds();

    return juce::Time::getMillisecondCounterHiRes();
}

void UiClock::replaceWith (const UiClock* clock) noexcept
{
    replacement.store (clock, std::memory_order_release);
}

} // namespace tarrow
