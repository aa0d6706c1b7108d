// LumenfoldProcessor: what a parameter change does: the change handler and its routes, the work
// deferred to the message thread, the equaliser's redesign, the snap of the stepped values and the
// resynchronisation after a wholesale replacement.

#include "processor/LumenfoldProcessor.h"

#include "processor/DecibelGain.h"
#include "processor/NamedRoutes.h"

#include <cmath>
#include <utility>
#include <vector>

namespace tarrow
{

bool LumenfoldProcessor::deferToMessageThread (uint32_t mask)
{
    if (suppressDeferral.load())
        return false;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return false;
    // Only the mask, and a wake-up when it was empty (later bits ride on that one): posting a
    // message from here would allocate on the caller's thread, which may be the host's audio thread.
    if (pendingAsyncWork.fetch_or (mask) == 0)
        pendingWorkWakeUp.wakeUp();
    return true;
}

int LumenfoldProcessor::eqBandBitForParameter (const juce::String& id)
{
    const auto index = ParameterRouting::findByText (id);
    return index >= 0 ? ParameterRouting::routes[(size_t) index].band : -1;
}

void LumenfoldProcessor::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    setParameterPlain (apvts.getParameter (parameterID), plainValue);
}

void LumenfoldProcessor::setParameterPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (plainValue)));
}

void LumenfoldProcessor::setClipperDriveFromInputTrim (float inputTrimDb)
{
    setParameterPlain (router.parameter (route::clipperDrive), juce::jlimit (-36.0f, 36.0f, -inputTrimDb));
}

void LumenfoldProcessor::parameterChanged (const juce::String& id, float v)
{
    // The framework delivers every change through the route listeners, which know their route.
    // This entry is for callers that name a parameter on the message thread (reapplyParameter).
    const auto index = ParameterRouting::findByText (id);
    if (index >= 0)
        routeChanged (index, v);
}

void LumenfoldProcessor::routeChanged (int index, float v)
{
    const auto& entry = ParameterRouting::routes[(size_t) index];
    auto work = entry.work;
    const auto on = v > 0.5f;

    switch (entry.action)
    {
        case ParameterAction::eqBand:
        case ParameterAction::stereoLink:
        case ParameterAction::digitalSwitch:
        case ParameterAction::analogExpansion:
        case ParameterAction::presetSlot: break;

        case ParameterAction::eqOn:
        case ParameterAction::reconfigure: resetRequested = true; break;

        case ParameterAction::eqOnB:
            if (router.isOn (route::stereoLink))
                return;
            resetRequested = true;
            break;

        case ParameterAction::clipperDrive: updateClipperDriveGain (v); break;

        case ParameterAction::refCal: updateInputGain(); break;

        case ParameterAction::inputTrim:
            updateInputGain();
            if (router.isOn (route::unityGain) && ! router.isOn (route::unityToClip))
                unityGainTarget = decibelsToGain (-v);
            if (! router.isOn (route::unityToClip) || isReplacingState())
                work = 0;
            break;

        case ParameterAction::outputTrim: outputGainTarget = decibelsToGain (v); break;

        case ParameterAction::unityGain:
            unityGainTarget = (on && ! router.isOn (route::unityToClip))
                                  ? decibelsToGain (-router.value (route::inputTrim))
                                  : 1.0f;
            break;

        case ParameterAction::unityToClip:
            if (on)
                unityGainTarget = 1.0f;
            else if (router.isOn (route::unityGain))
                unityGainTarget = decibelsToGain (-router.value (route::inputTrim));
            runWork (on && ! isReplacingState() ? work : 0);
            // The switch changes how the clipper drive is clamped: recompute its gain at once.
            updateClipperDriveGain (router.value (route::clipperDrive));
            return;

        case ParameterAction::x3Switch:
            if (value (params.x3RangeOnly) < 0.5f)
                resetRequested = true;
            break;

        case ParameterAction::stepFreq:
        case ParameterAction::stepGain:
            (entry.action == ParameterAction::stepFreq ? stepFreqFlag : stepGainFlag) = on;
            // Turning a flag on moves the stored values onto its steps; a replacement brings
            // values that already fit its flags and is snapped as it finishes.
            if (! on || isReplacingState())
                work = 0;
            else
                stepFlagsTurnedOn.fetch_or (entry.action == ParameterAction::stepFreq ? 1u : 2u);
            break;
    }

    runWork (work);
}

void LumenfoldProcessor::runWork (uint32_t work)
{
    if (work != 0 && ! deferToMessageThread (work))
        applyWork (work);
}

void LumenfoldProcessor::applyWork (uint32_t work)
{
    using namespace DeferredWork;

    if ((work & SlotSwitch) != 0)
        handlePresetSlotChange();
    if ((work & UnityToClip) != 0 && router.isOn (route::unityToClip))
        setClipperDriveFromInputTrim (router.value (route::inputTrim));
    if ((work & StepSnap) != 0)
        snapSteppedValues (undoManager.isPerformingUndoRedo() ? nullptr : &undoManager);
    if ((work & DigitalFreq) != 0)
        eqEngine.setDigitalFreq (router.isOn (route::digitalF));
    if ((work & DigitalQ) != 0)
        eqEngine.setDigitalQ (router.isOn (route::digitalQ));
    if ((work & DigitalGain) != 0)
        eqEngine.setDigitalGain (router.isOn (route::digitalG));
    if ((work & Deviation) != 0)
        eqEngine.setDeviationAmount (analogExpansionMuted.load() ? 0.0f
                                                                 : router.value (route::analogExpansion) / 100.0f);

    for (int band = 0; band < ParameterRouting::numBands; ++band)
        if ((work & ParameterRouting::bandBit (band)) != 0)
            updateEqBand (band);

    if ((work & ChannelEnables) != 0)
    {
        const auto eqOn = router.isOn (route::eqOn);
        eqEngine.setChannelEnabled (eqOn, 0);
        eqEngine.setChannelEnabled (router.isOn (route::stereoLink) ? eqOn : router.isOn (route::eqOnB), 1);
    }
}

void LumenfoldProcessor::handleAsyncUpdate()
{
    const auto work = pendingAsyncWork.exchange (0);
    if (work == 0)
        return;

    applyWork (work);

    if (onPendingChangesApplied)
        onPendingChangesApplied();
}

void LumenfoldProcessor::updateEqBand (int band)
{
    if (band < 0 || band >= ParameterRouting::numBands)
        return;

    const auto linked = router.isOn (route::stereoLink);
    const auto frequency = [this, band] (int channel) { return router.bandValue (band, EqField::frequency, channel); };

    if (band < 2)
    {
        // A muted pass filter is set to its off position.
        const auto offValue = band == 0 ? 0.0f : 24000.0f;
        const auto& muted = filterMuted[(size_t) band];
        const auto a = muted[0].load() ? offValue : frequency (0);
        const auto b = muted[1].load() ? offValue : frequency (1);
        const auto set = [this, band] (float hz, int channel)
        {
            if (band == 0)
                eqEngine.setHighPass (hz, channel);
            else
                eqEngine.setLowPass (hz, channel);
        };
        if (linked)
        {
            set (a, -1);
        }
        else
        {
            set (a, 0);
            set (b, 1);
        }
        return;
    }

    // A muted band keeps its frequency and Q and only loses its gain.
    const auto& muted = bandMuted[(size_t) band - 2];
    const auto set = [this, band, &muted, &frequency] (int channel, int target)
    {
        const auto hz = frequency (channel);
        const auto dB = muted[(size_t) channel].load() ? 0.0f : router.bandValue (band, EqField::gain, channel);
        const auto q = router.bandValue (band, EqField::q, channel);
        switch (band)
        {
            case 2: eqEngine.setLowShelf (hz, dB, q, target); break;
            case 3: eqEngine.setLowMid (hz, dB, q, target); break;
            case 4: eqEngine.setHighMid (hz, dB, q, target); break;
            default: eqEngine.setHighShelf (hz, dB, q, target); break;
        }
    };

    if (linked)
    {
        set (0, -1);
        return;
    }
    set (0, 0);
    set (1, 1);
}

void LumenfoldProcessor::syncEqFromParameters()
{
    applyWork (ParameterRouting::allBands | DeferredWork::ChannelEnables);
}

void LumenfoldProcessor::updateInputGain()
{
    const auto calibration = router.isOn (route::refCal) ? refCalInDb.load() : 0.0f;
    inputGainTarget = decibelsToGain (router.value (route::inputTrim) + calibration);
}

void LumenfoldProcessor::updateClipperDriveGain (float driveDb)
{
    // A negative drive only counts while the unity compensation sits in the clipper drive.
    auto d = router.isOn (route::unityToClip) ? driveDb : std::max (driveDb, 0.0f);
    if (std::abs (d) < 0.0001f)
        d = 0.0f;
    clipperDriveGain = clipperDriveMuted.load() ? 1.0f : decibelsToGain (d);
}

namespace
{
/** An undoable change of a stored value that the parameter has made already: the first perform
    does nothing, undo and redo then set the value in the tree, which sets the parameter. */
class MadeValueChange : public juce::UndoableAction
{
public:
    MadeValueChange (juce::ValueTree childIn, float beforeIn, float afterIn)
        : child (std::move (childIn)),
          before (beforeIn),
          after (afterIn)
    {
    }

    bool perform() override
    {
        if (! std::exchange (made, false))
            child.setProperty ("value", after, nullptr);
        return true;
    }

    bool undo() override
    {
        child.setProperty ("value", before, nullptr);
        return true;
    }

private:
    juce::ValueTree child;
    float before, after;
    bool made = true;
};
} // namespace

void LumenfoldProcessor::snapSteppedValues (juce::UndoManager* undo)
{
    // The snap writes the tree and the undo history, which a host's save or restore reads or
    // replaces on its own thread. Inside a parameter's change callback the lock is only tried.
    const juce::ScopedTryLock lock (slotLock);
    if (! lock.isLocked())
    {
        runWithSlotsLater (snapQueued, [this] { snapSteppedValues (&undoManager); });
        return;
    }

    const auto turnedOn = stepFlagsTurnedOn.exchange (0);

    // A value stored while its step flag was off may lie between the steps. With the flag on, the
    // controls and the host show it snapped; store it snapped, so the equaliser uses what they show.
    std::vector<std::pair<int, float>> snaps;
    for (int index = 0; index < ParameterRouting::numRoutes; ++index)
    {
        const auto& entry = ParameterRouting::routes[(size_t) index];
        const auto stepped = entry.action == ParameterAction::eqBand
                             && ((entry.field == EqField::frequency && stepFreqFlag.load())
                                 || (entry.field == EqField::gain && stepGainFlag.load()));
        auto* parameter = router.parameter (index);
        if (! stepped || parameter == nullptr)
            continue;

        const auto shown = parameter->convertFrom0to1 (parameter->getValue());
        if (shown != router.value (index))
            snaps.emplace_back (index, shown);
    }
    if (snaps.empty())
        return;

    // The tree takes the parameters' values only on its timer, so it may still hold what they had
    // before the user typed a value and clicked a step key. It takes them now, as they were just
    // before the click (the flags that have just been turned on still off), as a step of its own:
    // undoing the click then brings back the typed values and the flags off, not older values.
    uint32_t flagsOffOnlyInHistory = 0;
    if (undo != nullptr && takeParameterValuesIntoTree (turnedOn, undo, flagsOffOnlyInHistory))
        undo->beginNewTransaction();

    for (const auto& [index, shown] : snaps)
        storeParameterValue (index, shown, undo);

    // The flags go into the same undoable step, after the values: undoing it turns the flags off
    // before the values return, so the values return unsnapped.
    for (uint32_t flag = 0; flag < 2; ++flag)
    {
        const auto index = flag == 0 ? route::stepFreq : route::stepGain;
        if ((flagsOffOnlyInHistory & (1u << flag)) != 0)
            undo->perform (new MadeValueChange (parameterInTree (index), 0.0f, router.value (index)));
        else
            storeParameterValue (index, router.value (index), undo);
    }
}

juce::ValueTree LumenfoldProcessor::parameterInTree (int index)
{
    return apvts.state.getChildWithProperty ("id", ParameterRouting::routes[(size_t) index].id);
}

bool LumenfoldProcessor::takeParameterValuesIntoTree (uint32_t flagsTurnedOn, juce::UndoManager* undo,
                                                      uint32_t& flagsOffOnlyInHistory)
{
    // Redo replays these records in order and undo in reverse, and a stepped value set while its
    // step flag is on is snapped. A flag that goes off is therefore recorded before the values and
    // one that goes on after them: each value is then set, either way, with the flags as they
    // stand at the point being returned to.
    enum Pass
    {
        flagsOff,
        values,
        flagsOn
    };

    bool changed = false;
    for (const auto pass : { flagsOff, values, flagsOn })
    {
        for (auto child : apvts.state)
        {
            const auto id = child.getProperty ("id").toString();
            auto* raw = apvts.getRawParameterValue (id);
            if (raw == nullptr)
                continue;

            const auto stored = (float) child.getProperty ("value");
            const auto flag = id == ParameterRouting::routes[(size_t) route::stepFreq].id   ? 0
                              : id == ParameterRouting::routes[(size_t) route::stepGain].id ? 1
                                                                                            : -1;
            if (flag >= 0 && (flagsTurnedOn & (1u << flag)) != 0)
            {
                // Turned on by the click being snapped, so off just before it. The tree may have
                // missed it going off: record that it did, leaving the parameter on as it is now.
                if (pass == flagsOff && stored != 0.0f)
                {
                    undo->perform (new MadeValueChange (child, stored, 0.0f));
                    flagsOffOnlyInHistory |= 1u << flag;
                    changed = true;
                }
                continue;
            }

            const auto value = raw->load();
            const auto passOfChange = flag < 0 ? values : value > 0.5f ? flagsOn : flagsOff;
            if (pass == passOfChange && stored != value)
            {
                child.setProperty ("value", value, undo);
                changed = true;
            }
        }
    }
    return changed;
}

void LumenfoldProcessor::storeParameterValue (int index, float plainValue, juce::UndoManager* undo)
{
    auto* parameter = router.parameter (index);
    if (parameter == nullptr)
        return;

    // Through the tree, so the undo manager records it; the tree sets the parameter, which
    // tells the host and the change handler. A tree that already holds the value sets nothing:
    // the parameter is then set itself, so the change is made whatever the tree held. Off the
    // message thread (a restore on the host's thread) the parameter alone is set: the framework
    // writes the tree there only under a lock of its own, and takes the value on its timer.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto treeIsOurs = messageManager == nullptr || messageManager->isThisTheMessageThread();
    auto child = treeIsOurs ? parameterInTree (index) : juce::ValueTree();
    const auto treeIsBehind = child.isValid() && (float) child.getProperty ("value") != plainValue;
    if (router.value (index) == plainValue)
    {
        // The parameter holds the value already (a step switch recorded as it stands): at most the
        // tree takes it. The host hears no gesture for a switch that did not move, and no lock of
        // it is taken: the snap runs inside the other switch's change callback, with that
        // switch's locks held, and the other switch's snap would take them the other way round.
        if (treeIsBehind)
            child.setProperty ("value", plainValue, undo);
        return;
    }

    parameter->beginChangeGesture();
    if (treeIsBehind)
        child.setProperty ("value", plainValue, undo);
    if (router.value (index) != plainValue)
        setParameterPlain (parameter, plainValue);
    parameter->endChangeGesture();
}

void LumenfoldProcessor::resynchroniseFromState()
{
    stepFreqFlag = router.isOn (route::stepFreq);
    stepGainFlag = router.isOn (route::stepGain);
    snapSteppedValues (nullptr);

    updateInputGain();
    outputGainTarget = decibelsToGain (router.value (route::outputTrim));
    unityGainTarget = router.isOn (route::unityGain) && ! router.isOn (route::unityToClip)
                          ? decibelsToGain (-router.value (route::inputTrim))
                          : 1.0f;
    updateClipperDriveGain (router.value (route::clipperDrive));

    using namespace DeferredWork;
    const auto engineWork = DigitalFreq | DigitalQ | DigitalGain | Deviation | ParameterRouting::allBands
                            | ChannelEnables;
    applyWork (engineWork);

    // Off the message thread, a pass of it that read the state before it changed may still be
    // designing; a setter of that pass could land after these. It runs once more, afterwards.
    deferToMessageThread (engineWork);
}

void LumenfoldProcessor::reapplyParameter (const juce::String& parameterID)
{
    const auto index = ParameterRouting::findByText (parameterID);
    if (index >= 0)
        routeChanged (index, router.value (index));
}

} // namespace tarrow
