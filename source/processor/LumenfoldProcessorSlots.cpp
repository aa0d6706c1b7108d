// LumenfoldProcessor: the A/B slots: switching between them, copying one onto the other, and running
// a switch or snap later when a host's save or restore holds the slots.

#include "processor/LumenfoldProcessor.h"

#include "processor/NamedRoutes.h"

#include <algorithm>

namespace tarrow
{

void LumenfoldProcessor::switchPresetSlot (bool toB)
{
    // Never waits for the lock here: a caller inside a parameter's change callback holds framework
    // locks that a restore holding slotLock may need.
    const juce::ScopedTryLock lock (slotLock);
    if (lock.isLocked())
    {
        applySlotSwitch (toB, SlotSwitchOrigin::plugIn);
        return;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        runWithSlotsLater (slotDecisionQueued, [this, toB] { applySlotSwitch (toB, SlotSwitchOrigin::plugIn); });
        return;
    }

    // A save or restore holds the slots. The request goes into "presetAB", from which the switch
    // is decided once they are free: a newer value from the host then wins over it, as it would
    // over a switch already made.
    setParameterPlain (router.parameter (route::presetAB), toB ? 1.0f : 0.0f);
    switchPresetSlotLater();
}

void LumenfoldProcessor::applySlotSwitch (bool toB, SlotSwitchOrigin origin)
{
    // Slot trees came from a project; nothing thrown while applying one (out of memory) leaves for
    // the editor or the message loop that asked.
    try
    {
        if (toB == activeSlotIsB || slotSwitchGuard)
            return;

        const juce::ScopedValueSetter<bool> guard (slotSwitchGuard, true);
        const size_t from = activeSlotIsB ? 1 : 0;
        const size_t to = toB ? 1 : 0;

        slotState[from] = captureParameters();
        {
            const juce::SpinLock::ScopedLockType names (presetNameLock);
            slotPresetId[from] = currentPresetId.load();
            currentPresetId = slotPresetId[to].load();
            activeSlotIsB = toB;
        }

        const bool applies = slotState[to].isValid();
        if (applies)
        {
            ++stateChangeCounter;
            applySlotState (slotState[to]);
        }

        // A switch of the plug-in's own (the editor's button) is reported to the host. One
        // decided from "presetAB" never is, nor does it write "presetAB": the host may have
        // moved it again since the switch read it, and a report of the older slot would both
        // overwrite the host's newer request here and reach a host recording automation as an
        // edit. The host's newer request is decided in turn, once this switch is done.
        if (origin == SlotSwitchOrigin::plugIn)
            if (auto* p = router.parameter (route::presetAB); p != nullptr && (p->getValue() >= 0.5f) != toB)
                p->setValueNotifyingHost (toB ? 1.0f : 0.0f);

        if (applies)
            finishWholesaleReplacement();

        if (juce::MessageManager::existsAndIsCurrentThread())
            notifyActiveSlotChanged();
    }
    catch (...)
    {
    }
}

void LumenfoldProcessor::switchPresetSlotLater()
{
    // Decided when it runs, from "presetAB" as it is then: a restore or a newer change from the
    // host may have moved it since it was asked for.
    runWithSlotsLater (slotDecisionQueued,
                       [this] { applySlotSwitch (router.isOn (route::presetAB), SlotSwitchOrigin::parameter); });
}

int LumenfoldProcessor::addActiveSlotCallback (std::function<void()> callback)
{
    const juce::ScopedLock lock (activeSlotCallbackLock);
    const auto key = nextActiveSlotCallbackKey++;
    activeSlotCallbacks.emplace_back (key, std::move (callback));
    return key;
}

void LumenfoldProcessor::removeActiveSlotCallback (int key)
{
    const juce::ScopedLock lock (activeSlotCallbackLock);
    activeSlotCallbacks.erase (std::remove_if (activeSlotCallbacks.begin(), activeSlotCallbacks.end(),
                                               [key] (const auto& entry) { return entry.first == key; }),
                               activeSlotCallbacks.end());
}

void LumenfoldProcessor::notifyActiveSlotChanged()
{
    // Held while calling: a host may close an editor on a thread of its own, and its top bar
    // then waits here until the call it may be in has returned.
    const juce::ScopedLock lock (activeSlotCallbackLock);
    for (const auto& [key, callback] : activeSlotCallbacks)
        if (callback)
            callback();
}

void LumenfoldProcessor::runWithSlotsLater (std::atomic<bool>& queued, std::function<void()> work)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        // Nothing could run it later: wait here. A holder that takes longer than this may be
        // waiting in turn for a parameter lock that this thread holds, so give up then.
        const auto end = juce::Time::getMillisecondCounterHiRes() + slotWaitWithoutMessageLoopMs;
        for (;;)
        {
            const juce::ScopedTryLock lock (slotLock);
            if (lock.isLocked())
            {
                work();
                return;
            }
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return;
            juce::Thread::sleep (1);
        }
    }

    if (queued.exchange (true))
        return; // one already waits; it reads the state when it runs

    const auto posted = juce::MessageManager::callAsync (
        [this, alive = aliveFlag, &queued, work = std::move (work)]
        {
        const AliveFlag::Hold hold (*alive);
        if (! hold)
            return;
        queued = false;
        // Straight from the message loop, where no framework lock is held: waiting for a save
        // or restore is safe here.
        const juce::ScopedLock lock (slotLock);
        work();
    });
    if (! posted)
        queued = false;
}

void LumenfoldProcessor::copySlotAToB()
{
    copySlot (0, 1);
}

void LumenfoldProcessor::copySlotBToA()
{
    copySlot (1, 0);
}

void LumenfoldProcessor::copySlot (int fromIndex, int toIndex)
{
    // As for a switch, nothing thrown leaves for the editor that asked.
    try
    {
        const juce::ScopedLock lock (slotLock);
        const auto from = (size_t) fromIndex;
        const auto to = (size_t) toIndex;
        const size_t active = activeSlotIsB ? 1 : 0;

        if (active == from)
            slotState[from] = captureParameters();
        if (slotState[from].isValid())
            slotState[to] = slotState[from].createCopy();

        {
            const juce::SpinLock::ScopedLockType names (presetNameLock);
            slotPresetId[to] = slotPresetId[from].load();
            slotPresetName[to] = slotPresetName[from];
            if (active == to)
                currentPresetId = slotPresetId[to].load();
        }

        if (active == to)
        {
            if (slotState[to].isValid())
            {
                ++stateChangeCounter;
                applySlotState (slotState[to]);
                finishWholesaleReplacement();
            }
        }
    }
    catch (...)
    {
    }
}

void LumenfoldProcessor::applySlotState (const juce::ValueTree& slotTree)
{
    replaceParameters (slotTree, getPresetExcludedIds());
}

void LumenfoldProcessor::handlePresetSlotChange()
{
    // This runs inside the parameter's change callback, with the framework's locks of that
    // parameter held. A switch takes the parameter tree's lock and then sets parameters, the
    // opposite order to a restore on the host's thread, so it runs from the message loop instead,
    // and compares "presetAB" with the active slot only there, under the slot lock: read here, a
    // restore on the host's thread could be half way between selecting a slot and moving it.
    switchPresetSlotLater();
}

} // namespace tarrow
