// LumenfoldProcessor: the host's state chunk, the wholesale replacements of the parameters (a
// restore, a preset, a slot, the factory default), the top bar's undo and redo, and the
// remembered editor settings.

#include "processor/LumenfoldProcessor.h"

#include "processor/ParameterTreeSanitiser.h"
#include "processor/RememberedUiSettings.h"
#include "processor/StateChunk.h"
#include "processor/StateDocument.h"
#include "processor/StateVocabulary.h"
#include "processor/UiSettingsState.h"

#include <algorithm>
#include <vector>

namespace tarrow
{

namespace
{
const auto& slotElementIds = StateVocabulary::slotElementIds;
const auto& slotNameKeys = StateVocabulary::slotNameKeys;

/** What a host chunk holds of ours, or an invalid tree. */
juce::ValueTree readChunk (const void* data, int sizeInBytes)
{
    const auto xml = StateChunk::read (data, sizeInBytes);
    if (xml == nullptr)
        return {};

    auto rootKeys = UiSettingsState::chunkPropertyNames();
    for (const auto& key : slotNameKeys)
        rootKeys.add (key.toString());
    return StateDocument::read (*xml, rootKeys, { slotElementIds[0].toString(), slotElementIds[1].toString() });
}

const juce::StringArray& getFactoryResetKeptIds()
{
    static const juce::StringArray ids { "mode", "oversample", "input", "presetAB", "bypass" };
    return ids;
}

/** Gives every value the form its parameter will hold it in (its range snaps and rounds), so the
    tree and the parameters agree from the start and the framework, taking the tree over, finds
    nothing to write back: it would write with the undo manager, on the host's thread. */
void settleValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;

        auto value = (float) child.getProperty ("value");
        for (int pass = 0; pass < 4; ++pass)
        {
            const auto held = parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
            if (held == value)
                break;
            value = held;
        }
        child.setProperty ("value", value, nullptr);
    }
}

/** Holds a guard count raised for the lifetime of the object; nested and overlapping holders
    (a preset load and a change from the host's thread) each add their own. */
class ScopedHold
{
public:
    explicit ScopedHold (std::atomic<int>& c)
        : count (c)
    {
        count.fetch_add (1);
    }
    ~ScopedHold() { count.fetch_sub (1); }

private:
    std::atomic<int>& count;
};
} // namespace

void LumenfoldProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing thrown (out of memory) reaches the host, nor does part of a chunk.
    try
    {
        juce::ValueTree tree;
        {
            // The parameters, both slots and the active one as one picture: a switch or a replacement
            // on another thread lands wholly before or wholly after it.
            const juce::ScopedLock lock (slotLock);
            const size_t active = activeSlotIsB ? 1 : 0;
            const auto live = captureParameters();

            // A host may have moved "presetAB" an instant ago, before the switch it asks for has run:
            // the chunk names the slot whose values it holds.
            auto presetAB = live.getChildWithProperty ("id", "presetAB");
            if (presetAB.isValid())
                presetAB.setProperty ("value", active == 1 ? 1.0 : 0.0, nullptr);

            tree = live.createCopy();
            UiSettingsState::writeChunkProperties (tree, *this);

            // The active slot is stored as it sounds now, not as it was when it was last switched to.
            for (size_t i = 0; i < 2; ++i)
            {
                const auto& slot = i == active ? live : slotState[i];
                if (! slot.isValid())
                    continue;
                juce::ValueTree wrapper (slotElementIds[i]);
                wrapper.appendChild (slot.createCopy(), nullptr);
                tree.appendChild (wrapper, nullptr);
            }

            const juce::SpinLock::ScopedLockType names (presetNameLock);
            for (size_t i = 0; i < 2; ++i)
                tree.setProperty (slotNameKeys[i], slotPresetName[i], nullptr);
        }

        if (auto xml = tree.createXml())
            StateChunk::write (*xml, destData);
    }
    catch (...)
    {
        destData.reset();
    }
}

void LumenfoldProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The chunk is read whole before anything changes, and the host would meet anything thrown
    // on the way: nothing leaves.
    try
    {
        const auto tree = readChunk (data, sizeInBytes);
        if (! tree.isValid())
            return;

        // A slot comes back only from a wrapper that holds a parameter tree. A malformed wrapper is
        // refused on its own: that slot keeps what it holds, and the rest of the chunk is restored.
        std::array<juce::ValueTree, 2> restoredSlots;
        for (size_t i = 0; i < 2; ++i)
        {
            const auto slot = tree.getChildWithName (slotElementIds[i]).getChild (0);
            if (slot.hasType (ParameterTreeSanitiser::treeType))
                restoredSlots[i] = ParameterTreeSanitiser::clean (slot, apvts);
        }

        auto parameters = ParameterTreeSanitiser::clean (tree, apvts);
        const auto presetAB = ParameterTreeSanitiser::findValue (parameters, "presetAB");

        const juce::ScopedLock lock (slotLock);
        UiSettingsState::readChunkProperties (tree, *this);
        ++stateChangeCounter;

        for (size_t i = 0; i < 2; ++i)
            if (restoredSlots[i].isValid())
                slotState[i] = restoredSlots[i];

        // Select the slot first, so the "presetAB" change of the replacement finds it active already.
        // The stored switch is written back as exactly off or on, so parameter and slot cannot disagree.
        const size_t active = presetAB.has_value() && *presetAB > 0.5 ? 1 : 0;
        {
            const juce::SpinLock::ScopedLockType names (presetNameLock);
            for (size_t i = 0; i < 2; ++i)
                if (tree.hasProperty (slotNameKeys[i]))
                    slotPresetName[i] = tree[slotNameKeys[i]].toString();
            activeSlotIsB = active == 1;
            currentPresetId = slotPresetId[active].load();
        }
        if (presetAB.has_value())
            parameters.getChildWithProperty ("id", "presetAB").setProperty ("value", active == 1 ? 1.0 : 0.0, nullptr);

        replaceParameters (parameters, {});
        updateInputGain();
        finishWholesaleReplacement();
        slotState[active] = captureParameters();
    }
    catch (...)
    {
    }
}

juce::ValueTree LumenfoldProcessor::captureParameters() const
{
    // From the parameters alone: the framework's copyState would first write values the tree has
    // not caught up with into it, recording them as undoable changes, on whatever thread asks.
    // The same values, in the order of the tree's own IDs.
    std::vector<std::pair<juce::String, float>> values;
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (auto* raw = apvts.getRawParameterValue (withId->paramID))
                values.emplace_back (withId->paramID, raw->load());
    std::sort (values.begin(), values.end(),
               [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

    juce::ValueTree tree (ParameterTreeSanitiser::treeType);
    for (const auto& [id, value] : values)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void LumenfoldProcessor::resetParametersToDefaults (const std::vector<std::pair<juce::String, float>>& overrides)
{
    const juce::ScopedLock lock (slotLock);
    ++stateChangeCounter;
    {
        const ScopedHold noCoupling (trimCouplingSuppressed);

        // The ranges snap with the step flags: give them their default state before any value moves.
        const auto isOnByDefault = [this] (const char* id)
        {
            auto* p = apvts.getParameter (id);
            return p != nullptr && p->getDefaultValue() > 0.5f;
        };
        stepFreqFlag = isOnByDefault ("stepFreq");
        stepGainFlag = isOnByDefault ("stepGain");

        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (! getFactoryResetKeptIds().contains (withId->paramID))
                    parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (const auto& [id, value] : overrides)
            setParameterPlain (id, value);
    }
    finishWholesaleReplacement();
}

bool LumenfoldProcessor::undo()
{
    // A step rewrites the parameter tree that a restore on the host's thread replaces.
    const juce::ScopedLock lock (slotLock);
    return undoManager.undo();
}

bool LumenfoldProcessor::redo()
{
    const juce::ScopedLock lock (slotLock);
    return undoManager.redo();
}

void LumenfoldProcessor::beginUndoTransaction()
{
    // A restore on the host's thread records into the history and clears it, under slotLock. A
    // gesture may begin inside a parameter's change callback (a button following the host), with
    // framework locks held that such a restore needs, so the lock is only tried here.
    const juce::ScopedTryLock lock (slotLock);
    if (lock.isLocked())
        undoManager.beginNewTransaction();
    else
        runWithSlotsLater (undoStepQueued, [this] { undoManager.beginNewTransaction(); });
}

void LumenfoldProcessor::publishUiSettings()
{
    UiSettingsState::publish (*this, RememberedUiSettings::get());
}

void LumenfoldProcessor::replaceParameters (const juce::ValueTree& incoming, const juce::StringArray& keptIds)
{
    // Always taken before the framework's own lock inside replaceState, never after it.
    const juce::ScopedLock lock (slotLock);

    // Protected parameters enter the tree with their current values rather than being set back
    // afterwards: the replacement then never changes them, not even for a moment, and a "presetAB"
    // inside a preset cannot start a slot switch half way through.
    auto tree = ParameterTreeSanitiser::clean (incoming, apvts);
    ParameterTreeSanitiser::pinParameters (tree, keptIds, apvts);

    // The equaliser ranges snap with the step flags as each value is applied, and the flags'
    // own parameters come late in the tree: take them from the incoming state first.
    if (const auto v = ParameterTreeSanitiser::findValue (tree, "stepFreq"))
        stepFreqFlag = *v > 0.5;
    if (const auto v = ParameterTreeSanitiser::findValue (tree, "stepGain"))
        stepGainFlag = *v > 0.5;
    settleValues (tree, apvts);

    const ScopedHold noCoupling (trimCouplingSuppressed);

    if (keptIds.isEmpty())
    {
        apvts.replaceState (tree);
        return;
    }

    // With parameters to keep, the values go into the parameters' own tree one entry at a time
    // and the kept entries are not touched at all. Taking a whole new tree over, the framework
    // would set each kept parameter to the value pinned above: a host that had moved one since
    // (a switch of "presetAB" asked for a moment ago) would lose its newer request and hear the
    // older value reported back as an edit.
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr || keptIds.contains (withId->paramID))
            continue;

        const auto value = (float) ParameterTreeSanitiser::findValue (tree, withId->paramID)
                               .value_or (withId->convertFrom0to1 (withId->getDefaultValue()));
        auto entry = apvts.state.getChildWithProperty ("id", withId->paramID);
        if (entry.isValid() && (float) entry.getProperty ("value") != value)
            entry.setProperty ("value", value, nullptr); // the framework sets the parameter
        else if (withId->convertFrom0to1 (withId->getValue()) != value)
            setParameterPlain (withId, value); // the tree holds it already, the parameter not yet
    }
    undoManager.clearUndoHistory();
}

void LumenfoldProcessor::finishWholesaleReplacement()
{
    // The replacement may have changed mute flags, the calibration or the step flags without
    // changing a parameter, and changes made off the message thread may still wait for it:
    // derive everything from the state as it now stands, as a fresh instance would.
    resynchroniseFromState();
    resetRequested = true;
}

} // namespace tarrow
