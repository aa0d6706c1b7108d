#include "processor/LumenfoldProcessor.h"

#include "dsp/wavenet/CpuFeatures.h"
#include "ui/LumenfoldEditor.h"
#include "processor/DecibelGain.h"
#include "processor/EmbeddedModels.h"
#include "processor/NamedRoutes.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTreeSanitiser.h"
#include "processor/PresetFiles.h"
#include "processor/RememberedUiSettings.h"
#include "processor/StateChunk.h"
#include "processor/UiSettingsState.h"
#include "update/UpdateCheckFile.h"
#include "update/UpdateChecker.h"

#include <cmath>

namespace tarrow
{

LumenfoldProcessor::LumenfoldProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, ParameterTreeSanitiser::treeType, createParameterLayout (&stepFreqFlag, &stepGainFlag)),
      aliveFlag (std::make_shared<std::atomic<bool>> (true)),
      router (apvts, [this] (int index, float newValue) { routeChanged (index, newValue); }),
      pendingWorkWakeUp ([this]
                         {
                             if (pendingAsyncWork.load (std::memory_order_relaxed) != 0)
                                 handleAsyncUpdate();
                         })
{
    const auto find = [this] (const char* id)
    {
        auto* raw = apvts.getRawParameterValue (id);
        jassert (raw != nullptr); // every id here is one of the layout's
        return raw;
    };
    params = { find ("bypass"),       find ("polarity"),   find ("mode"),        find ("input"),
               find ("driveMic"),     find ("driveLine"),  find ("lecfFreq"),    find ("coreHyst"),
               find ("analogExpansion"), find ("clipper"), find ("clipperDrive"), find ("oversample"),
               find ("eqOn"),         find ("eqOnB"),      find ("stereoLink"),  find ("inputTrim"),
               find ("outputTrim"),   find ("unityGain"),  find ("unityToClip"), find ("refCal"),
               find ("msStereoMode"), find ("x3RangeOnly") };

    detectCpuFeatures(); // fills the once-per-process record early, off the audio thread

    juce::MessageManager::callAsync ([this, alive = aliveFlag]
                                     {
                                         if (alive->load())
                                             startUpdateCheck();
                                     });

    // Loaded once for the process and shared: the tables never change. A resource that fails to
    // load leaves its table empty (or the clipper at its defaults).
    shaperLut = EmbeddedModels::shaperTables();
    clipperModel = EmbeddedModels::clipperFit();

    stepFreqFlag = router.isOn (route::stepFreq);
    stepGainFlag = router.isOn (route::stepGain);

    loadUserDefaultPreset();
    UiSettingsState::adopt (RememberedUiSettings::get(), *this);
}

LumenfoldProcessor::~LumenfoldProcessor()
{
    aliveFlag->exchange (false);
    for (auto& worker : updateThreads) // an update request in flight is cut short by the cleared flag
        if (worker.joinable())
            worker.join();
}

const juce::String LumenfoldProcessor::getName() const
{
    return "Tarrow Lumenfold";
}

//==============================================================================
juce::AudioProcessorParameter* LumenfoldProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* LumenfoldProcessor::createEditor()
{
    return new LumenfoldEditor (*this);
}

bool LumenfoldProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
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
        case ParameterAction::presetSlot:
            break;

        case ParameterAction::eqOn:
        case ParameterAction::reconfigure:
            resetRequested = true;
            break;

        case ParameterAction::eqOnB:
            if (router.isOn (route::stereoLink))
                return;
            resetRequested = true;
            break;

        case ParameterAction::clipperDrive:
            updateClipperDriveGain (v);
            break;

        case ParameterAction::refCal:
            updateInputGain();
            break;

        case ParameterAction::inputTrim:
            updateInputGain();
            if (router.isOn (route::unityGain) && ! router.isOn (route::unityToClip))
                unityGainTarget = decibelsToGain (-v);
            if (! router.isOn (route::unityToClip) || isReplacingState())
                work = 0;
            break;

        case ParameterAction::outputTrim:
            outputGainTarget = decibelsToGain (v);
            break;

        case ParameterAction::unityGain:
            unityGainTarget = (on && ! router.isOn (route::unityToClip)) ? decibelsToGain (-router.value (route::inputTrim))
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
        eqEngine.setDeviationAmount (analogExpansionMuted.load() ? 0.0f : router.value (route::analogExpansion) / 100.0f);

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
            undo->perform (new MadeValueChange (stepFlagInTree (index), 0.0f, router.value (index)));
        else
            storeParameterValue (index, router.value (index), undo);
    }
}

juce::ValueTree LumenfoldProcessor::stepFlagInTree (int index)
{
    return apvts.state.getChildWithProperty ("id", ParameterRouting::routes[(size_t) index].id);
}

bool LumenfoldProcessor::takeParameterValuesIntoTree (uint32_t flagsTurnedOn, juce::UndoManager* undo,
                                                      uint32_t& flagsOffOnlyInHistory)
{
    bool changed = false;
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
            if (stored != 0.0f)
            {
                undo->perform (new MadeValueChange (child, stored, 0.0f));
                flagsOffOnlyInHistory |= 1u << flag;
                changed = true;
            }
            continue;
        }

        const auto value = raw->load();
        if (stored != value)
        {
            child.setProperty ("value", value, undo);
            changed = true;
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
    auto child = treeIsOurs ? apvts.state.getChildWithProperty ("id", ParameterRouting::routes[(size_t) index].id)
                            : juce::ValueTree();
    parameter->beginChangeGesture();
    if (child.isValid() && (float) child.getProperty ("value") != plainValue)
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
    const auto engineWork = DigitalFreq | DigitalQ | DigitalGain | Deviation | ParameterRouting::allBands | ChannelEnables;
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

//==============================================================================
// Level measurement, meters, analyser rings and the update check

void LumenfoldProcessor::prepareLevelMeasurement (double sampleRate)
{
    inputKWeighting.prepare (sampleRate);
    outputKWeighting.prepare (sampleRate);
    meterRmsCoefficient = 1.0 - std::exp (-1.0 / (0.1 * sampleRate)); // 100 ms
    meterPeakDecay = (float) std::pow (10.0, -1.0 / sampleRate);      // 20 dB per second
    meterPeakHoldSamples = 0;
    inputMeter.reset();
    outputMeter.reset();
}

void LumenfoldProcessor::measureInputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples,
                                               int stateSnapshot) noexcept
{
    const auto channels = buffer.getNumChannels();
    if (channels < 1)
        return;
    autoGain.measureInput (buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, channels - 1)),
                           juce::jmin (numSamples, buffer.getNumSamples()), stateSnapshot, inputKWeighting,
                           outputKWeighting);
}

void LumenfoldProcessor::measureOutputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples,
                                                int stateSnapshot) noexcept
{
    const auto channels = buffer.getNumChannels();
    if (channels < 1)
        return;
    autoGain.measureOutput (buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, channels - 1)),
                            juce::jmin (numSamples, buffer.getNumSamples()), stateSnapshot, outputKWeighting);
}

void LumenfoldProcessor::updateMeter (const float* first, const float* second, int numSamples,
                                      LevelMeterState& meter) noexcept
{
    meter.update (first, second, numSamples, meterRmsCoefficient, meterPeakDecay, meterPeakHoldSamples);
}

void LumenfoldProcessor::meterDoublePassThrough (const juce::AudioBuffer<double>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), doubleConversionBuffer.getNumChannels());
    const auto k = std::min (buffer.getNumSamples(), doubleConversionBuffer.getNumSamples());
    if (channels <= 0 || k <= 0)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto* source = buffer.getReadPointer (c);
        auto* destination = doubleConversionBuffer.getWritePointer (c);
        for (int i = 0; i < k; ++i)
            destination[i] = (float) source[i];
    }
    const auto* first = doubleConversionBuffer.getReadPointer (0);
    const auto* second = doubleConversionBuffer.getReadPointer (channels > 1 ? 1 : 0);
    LevelMeterState::updateBoth (inputMeter, first, second, outputMeter, first, second, k, meterRmsCoefficient,
                                 meterPeakDecay, meterPeakHoldSamples);
}

void LumenfoldProcessor::startAutoInputMeasurement()
{
    autoGain.start (AutoGainMeasurement::Input, hostSampleRate);
}

void LumenfoldProcessor::startAutoOutputMeasurement()
{
    autoGain.start (AutoGainMeasurement::Output, hostSampleRate);
}

void LumenfoldProcessor::cancelAutoGainMeasurement()
{
    autoGain.cancel();
}

void LumenfoldProcessor::evaluateAutoGainMeasurement()
{
    const auto result = autoGain.evaluate();
    if (! result)
        return;

    const auto gainDb = result->gainDb;
    const auto inputPhase = result->phase == AutoGainMeasurement::Input;
    juce::MessageManager::callAsync ([this, alive = aliveFlag, gainDb, inputPhase]
                                     {
                                         if (! alive->load())
                                             return;
                                         if (inputPhase)
                                             applyAutoInputResult (gainDb);
                                         else
                                             applyAutoOutputResult (gainDb);
                                     });
}

void LumenfoldProcessor::applyAutoInputResult (float resultDb)
{
    if (isOn (params.refCal))
    {
        refCalInDb = resultDb;
        updateInputGain();
    }
    else
    {
        setParameterPlain ("inputTrim", resultDb);
    }

    // One press of "Auto Input" goes on to match the output to the newly trimmed input.
    autoGain.start (AutoGainMeasurement::Output, hostSampleRate);
}

void LumenfoldProcessor::applyAutoOutputResult (float resultDb)
{
    setParameterPlain ("outputTrim", resultDb);
}

void LumenfoldProcessor::copyPreEqAnalyserSamples (float* destination, int n) const noexcept
{
    preEqAnalyserRing.copyLatest (destination, n);
}

void LumenfoldProcessor::copyPostEqAnalyserSamples (float* destination, int n) const noexcept
{
    postEqAnalyserRing.copyLatest (destination, n);
}

void LumenfoldProcessor::startUpdateCheck()
{
    bool expected = false;
    if (! UpdateChecker::updateCheckStarted.compare_exchange_strong (expected, true))
        return; // only the first processor of the process ever checks

    const auto record = UpdateCheckFile::getLocation();
    if (! UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()))
        return;

    const auto endpoint = updateEndpoint;
    if (! endpoint)
        return;

    try
    {
        updateThreads.emplace_back ([this, alive = aliveFlag, record, url = *endpoint]
                                    { runUpdateCheck (alive, record, url); });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: skip the check quietly.
    }
}

void LumenfoldProcessor::runUpdateCheck (std::shared_ptr<std::atomic<bool>> alive, juce::File recordFile,
                                         juce::URL endpoint)
{
    const auto reply = UpdateChecker::run (endpoint, recordFile, *alive);
    if (! reply || ! alive->load())
        return;

    juce::MessageManager::callAsync ([this, alive, latest = reply->latestVersion, url = reply->downloadUrl]
                                     {
                                         if (! alive->load())
                                             return;
                                         latestVersion = latest;
                                         updateUrl = url;
                                         updateAvailable = true;
                                     });
}

//==============================================================================
// Host state, presets, A/B slots and remembered editor settings

namespace
{
const juce::Identifier slotElementIds[2] { "abSlotA", "abSlotB" };
const juce::Identifier slotNameKeys[2] { "abPresetNameA", "abPresetNameB" };

const juce::StringArray& getUserDefaultKeptIds()
{
    static const juce::StringArray ids { "presetAB", "bypass" };
    return ids;
}

const juce::StringArray& getFactoryResetKeptIds()
{
    static const juce::StringArray ids { "mode", "oversample", "input", "presetAB", "bypass" };
    return ids;
}

// How long a request that finds the slots busy waits for them when there is no message loop to
// run it later. A save or restore holds them for milliseconds.
constexpr double slotWaitWithoutMessageLoopMs = 1000.0;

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
    explicit ScopedHold (std::atomic<int>& c) : count (c) { count.fetch_add (1); }
    ~ScopedHold() { count.fetch_sub (1); }

private:
    std::atomic<int>& count;
};
} // namespace

void LumenfoldProcessor::getStateInformation (juce::MemoryBlock& destData)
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

void LumenfoldProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateChunk::read (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (ParameterTreeSanitiser::treeType.toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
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

const juce::StringArray& LumenfoldProcessor::getPresetExcludedIds()
{
    static const juce::StringArray ids { "oversample", "presetAB", "bypass" };
    return ids;
}

juce::File LumenfoldProcessor::getPresetFolder() const
{
    return PresetFiles::getPresetFolder();
}

void LumenfoldProcessor::loadPresetFile (const juce::File& file, bool isUserDefault)
{
    const auto xml = PresetFiles::read (file);
    if (xml == nullptr || ! xml->hasTagName (ParameterTreeSanitiser::treeType.toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const juce::ScopedLock lock (slotLock);

    // Editor settings travel only with the user default; other presets' settings are dropped.
    if (isUserDefault)
        UiSettingsState::readPresetProperties (tree, *this);

    ++stateChangeCounter;
    replaceParameters (tree, isUserDefault ? getUserDefaultKeptIds() : getPresetExcludedIds());
    finishWholesaleReplacement();
}

void LumenfoldProcessor::loadUserDefaultPreset()
{
    setActivePreset (1000, {});

    // Anything at that path, even an unreadable file, is the user's: it is never written over here.
    const auto file = PresetFiles::getUserDefaultFile();
    if (file.exists())
        loadPresetFile (file, true);
    else
        saveUserDefaultPreset (false);
}

void LumenfoldProcessor::saveUserDefaultPreset (bool showAlertOnFailure)
{
    auto tree = apvts.copyState();
    UiSettingsState::writePresetProperties (tree, *this);

    if (auto xml = tree.createXml())
    {
        const auto file = PresetFiles::getUserDefaultFile();
        file.getParentDirectory().createDirectory();
        writePresetXml (*xml, file, uiLanguageJa, showAlertOnFailure);
    }
}

void LumenfoldProcessor::showLoadPresetDialog()
{
    const auto folder = getPresetFolder();
    const auto start = folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    presetDialogs.chooseFile ({ "Load Preset", start, "*.trwp", false },
                              [this, alive = aliveFlag] (const juce::File& chosen)
                              {
                                  if (! alive->load() || chosen == juce::File())
                                      return;
                                  loadPresetFile (chosen, false);
                              });
}

void LumenfoldProcessor::showSavePresetDialog()
{
    // What is saved is the sound at the moment the dialog opens.
    std::shared_ptr<const juce::XmlElement> xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    const auto folder = getPresetFolder();
    folder.createDirectory();

    presetDialogs.chooseFile ({ "Save Preset", folder, "*.trwp", true },
                              [this, alive = aliveFlag, xml] (const juce::File& chosen)
                              {
                                  if (! alive->load())
                                      return;
                                  onSavePresetChosen (chosen, xml);
                              });
}

void LumenfoldProcessor::onSavePresetChosen (const juce::File& chosen, std::shared_ptr<const juce::XmlElement> xml)
{
    if (chosen == juce::File() || xml == nullptr)
        return;

    const bool japanese = uiLanguageJa;
    const auto target = PresetFiles::saveTargetFor (chosen);
    if (target == juce::File())
    {
        presetDialogs.showWarning (PresetFiles::messageTitle(), PresetFiles::unusableNameMessage (japanese));
        return;
    }

    auto save = [this, xml, target, japanese]
    {
        if (writePresetXml (*xml, target, japanese, true))
            presetListChanged = true;
    };

    // The chooser asked about the name the user typed; trimming or adding the extension may point
    // at another file, which must not be replaced without asking again.
    if (target != chosen && target.exists())
    {
        presetDialogs.askToReplace (PresetFiles::messageTitle(), PresetFiles::replaceQuestion (target, japanese),
                                    [alive = aliveFlag, save] (bool replace)
                                    {
                                        if (replace && alive->load())
                                            save();
                                    });
        return;
    }

    save();
}

bool LumenfoldProcessor::writePresetXml (const juce::XmlElement& xml, const juce::File& file, bool japanese,
                                         bool showAlertOnFailure)
{
    if (PresetFiles::write (xml, file))
        return true;

    if (showAlertOnFailure)
        presetDialogs.showWarning (PresetFiles::messageTitle(), PresetFiles::saveFailedMessage (file, japanese));
    return false;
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

void LumenfoldProcessor::switchPresetSlot (bool toB)
{
    // Never waits for the lock here: a caller inside a parameter's change callback holds framework
    // locks that a restore holding slotLock may need.
    const juce::ScopedTryLock lock (slotLock);
    if (lock.isLocked())
    {
        applySlotSwitch (toB);
        return;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        runWithSlotsLater (slotDecisionQueued, [this, toB] { applySlotSwitch (toB); });
        return;
    }

    // A save or restore holds the slots. The request goes into "presetAB", from which the switch
    // is decided once they are free: a newer value from the host then wins over it, as it would
    // over a switch already made.
    setParameterPlain (router.parameter (route::presetAB), toB ? 1.0f : 0.0f);
    switchPresetSlotLater();
}

void LumenfoldProcessor::applySlotSwitch (bool toB)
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

    if (auto* p = apvts.getParameter ("presetAB"))
        p->setValueNotifyingHost (toB ? 1.0f : 0.0f);

    if (applies)
        finishWholesaleReplacement();
}

void LumenfoldProcessor::switchPresetSlotLater()
{
    // Decided when it runs, from "presetAB" as it is then: a restore or a newer change from the
    // host may have moved it since it was asked for.
    runWithSlotsLater (slotDecisionQueued, [this] { applySlotSwitch (router.isOn (route::presetAB)); });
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
        if (! alive->load())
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

void LumenfoldProcessor::setActivePreset (int presetId, const juce::String& name)
{
    const juce::SpinLock::ScopedLockType names (presetNameLock);
    const size_t active = activeSlotIsB ? 1 : 0;
    currentPresetId = presetId;
    slotPresetId[active] = presetId;
    if (name.isNotEmpty())
        slotPresetName[active] = name;
}

juce::String LumenfoldProcessor::getActivePresetName()
{
    const juce::SpinLock::ScopedLockType names (presetNameLock);
    return slotPresetName[activeSlotIsB ? 1 : 0];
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

    apvts.replaceState (tree);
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarrow::LumenfoldProcessor();
}
