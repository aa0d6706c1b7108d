#include "ui/PolledParameterAttachment.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarrow
{
namespace
{
/** Every live attachment, oldest first. The lock lets a host's thread make or close an editor
    while the message thread polls another one; it is recursive because a delivery may make and
    destroy attachments. The audio thread never takes it. */
struct Registry
{
    std::recursive_mutex lock;
    std::vector<PolledParameterAttachment*> attachments;
    int delivering = 0;   // nesting depth of deliverPendingChanges
    bool hasGaps = false; // entries cleared while delivering, erased afterwards

    static Registry& get()
    {
        static Registry registry;
        return registry;
    }

    void add (PolledParameterAttachment* a)
    {
        const std::scoped_lock hold (lock);
        attachments.push_back (a);
    }

    void remove (PolledParameterAttachment* a)
    {
        const std::scoped_lock hold (lock);
        const auto found = std::find (attachments.rbegin(), attachments.rend(), a);
        if (found == attachments.rend())
            return;

        if (delivering > 0)
        {
            *found = nullptr; // the delivery loop holds an index into the list
            hasGaps = true;
        }
        else
        {
            attachments.erase (std::next (found).base());
        }
    }
};
} // namespace

PolledParameterAttachment::PolledParameterAttachment (juce::RangedAudioParameter& parameterToUse,
                                                      std::function<void (float)> callback,
                                                      std::function<void()> beginTransactionToUse)
    : parameter (parameterToUse),
      beginTransaction (std::move (beginTransactionToUse)),
      onChange (std::move (callback))
{
    Registry::get().add (this);
    parameter.addListener (this);
}

PolledParameterAttachment::~PolledParameterAttachment()
{
    // Once this returns, no notification is running in the listener any more (the parameter
    // holds its listener lock while it notifies).
    parameter.removeListener (this);
    Registry::get().remove (this);
}

void PolledParameterAttachment::sendInitialUpdate()
{
    changePending = false;
    lastValue = parameter.getValue();
    deliver();
}

void PolledParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);
    if (parameter.getValue() == normalised)
        return;

    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    endGesture();
}

void PolledParameterAttachment::beginGesture()
{
    if (beginTransaction != nullptr)
        beginTransaction();

    parameter.beginChangeGesture();
}

void PolledParameterAttachment::setValueAsPartOfGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void PolledParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

void PolledParameterAttachment::parameterValueChanged (int, float newValue)
{
    lastValue.store (newValue, std::memory_order_relaxed);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        changePending.store (false, std::memory_order_relaxed);
        deliver();
    }
    else
    {
        // Any other thread, the audio thread included: plain stores only, no message, no lock.
        changePending.store (true, std::memory_order_release);
    }
}

void PolledParameterAttachment::deliver()
{
    if (onChange != nullptr)
        onChange (parameter.convertFrom0to1 (lastValue.load (std::memory_order_relaxed)));
}

void PolledParameterAttachment::deliverPendingChanges()
{
    auto& registry = Registry::get();
    const std::scoped_lock hold (registry.lock);
    ++registry.delivering;

    // By index: a callback may add attachments (they come after the end read here and wait for
    // the next call) or destroy some (their entries become null).
    for (auto i = registry.attachments.size(); i-- > 0;)
        if (auto* attachment = registry.attachments[i])
            if (attachment->changePending.exchange (false, std::memory_order_acquire))
                attachment->deliver();

    if (--registry.delivering == 0 && registry.hasGaps)
    {
        auto& list = registry.attachments;
        list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
        registry.hasGaps = false;
    }
}

} // namespace tarrow
