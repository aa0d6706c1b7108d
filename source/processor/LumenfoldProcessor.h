#pragma once

#include "dsp/core/CoreHysteresis.h"
#include "dsp/delay/LatencyDelay.h"
#include "dsp/eq/EQEngine.h"
#include "dsp/filters/KWeighting.h"
#include "dsp/filters/SvfFilter.h"
#include "dsp/metering/AnalyserRing.h"
#include "dsp/metering/AutoGainMeasurement.h"
#include "dsp/metering/LevelMeterState.h"
#include "dsp/oversampling/HalfBandOversampler.h"
#include "dsp/resample/PolyphaseResampler.h"
#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"
#include "dsp/wavenet/WaveNetEngine.h"
#include "dsp/wavenet/WaveNetMemory.h"
#include "processor/AliveFlag.h"
#include "processor/MessageThreadWakeUp.h"
#include "processor/ParameterRouter.h"
#include "processor/PresetDialogs.h"
#include "processor/ProcessingStates.h"
#include "processor/UiSettingsFields.h"
#include "update/UpdateChecker.h"
#include "JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarrow
{

/** The plug-in object the host talks to: identity, buses, parameters and the state that the
    audio path, the presets and the editor share. */
class LumenfoldProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public UiSettingsFields
{
public:
    //==============================================================================
    // LumenfoldProcessor.cpp: construction, identity, buses, the editor and the framework's small
    // overrides

    LumenfoldProcessor();
    ~LumenfoldProcessor() override;

    const juce::String getName() const override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; } // hosts and validators expect a name
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // LumenfoldProcessorAudioPath.cpp: preparing the chain and the audio path

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    /** Reads "mode", "input", "msStereoMode", "clipper" and "oversample" and reconfigures the chain.
        Called at the end of prepareToPlay and, on the audio thread, at the silent point of the fade. */
    void applyProcessingSettings() noexcept;

    /** Runs the whole chain over at most preparedBlockSize samples, in place. */
    void processChunk (juce::AudioBuffer<float>& buffer) noexcept;

    /** Loads each embedded model whose slot is still empty; a model that fails leaves its slot empty. */
    void loadWaveNetModels();

    int getInternalBlockSize() const noexcept { return internalBlockSize; }
    double getInternalSampleRate() const noexcept { return internalSampleRate; }
    int getOversamplingIndex() const noexcept { return oversamplingIndex; }

    //==============================================================================
    // LumenfoldProcessorStages.cpp: the stages a chunk runs

    /** "Standard": adds the waveshaper tables' residual, scaled by the drive, to the dry signal. */
    void processAnalogPath (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels, bool inputIsMic,
                            const double* drive, const double* expansion, bool lecfActive) noexcept;

    /** "Hybrid": adds the residual of the selected input's neural models, scaled by the drive. */
    void processHybridPath (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels, bool inputIsMic,
                            const double* drive, const double* expansion, bool expansionActive,
                            bool lecfActive) noexcept;

    /** The clipper drive ramp, then (unless the clipper is off) the clipper curve and its gain reduction. */
    void processClipper (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept;

    void processDcBlocker (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;
    void applyResetFade (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;

    //==============================================================================
    // LumenfoldProcessorParameterChanges.cpp: what a parameter change does

    /** Handles a change of a listened parameter named by its ID (message thread: the registered
        listeners deliver changes by route, without the name). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Message thread: applies the work that changes on other threads left in pendingAsyncWork,
        in a fixed order, then calls onPendingChangesApplied. pendingWorkWakeUp calls it when work
        waits. */
    void handleAsyncUpdate();

    /** Returns false (work inline) when deferral is suppressed, there is no message manager yet or the
        caller is the message thread; otherwise ORs mask into the pending work and, when none was
        waiting, wakes the message thread for it. Never allocates or locks. */
    bool deferToMessageThread (uint32_t mask);
    static int eqBandBitForParameter (const juce::String& parameterID);
    void updateEqBand (int band);
    void syncEqFromParameters();
    void updateInputGain();
    void reapplyParameter (const juce::String& parameterID);

    /** What wakes the message thread for the work in pendingAsyncWork. */
    const MessageThreadWakeUp& getPendingWorkWakeUp() const noexcept { return pendingWorkWakeUp; }

    //==============================================================================
    // What the audio path, the change handler and the editor share

    std::atomic<uint32_t> pendingAsyncWork { 0 };
    std::atomic<bool> suppressDeferral { false };
    bool waveNetPathActive = false;

    std::function<void()> onPendingChangesApplied;
    std::atomic<int> stateChangeCounter { 0 };

    // Read by the equaliser ranges on any thread whenever they convert a value.
    std::atomic<bool> stepFreqFlag { true }, stepGainFlag { true };

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;

    EQEngine eqEngine;
    CoreHysteresis coreHysteresis;
    ShaperLUT shaperLut;
    ClipperModel clipperModel;
    std::unique_ptr<WaveNetEngine> waveNetEngines[2][2]; // [Mic, Line][L, R]
    /** The working memory of the engines of each side [L, R], shared by its Mic and Line engines. */
    std::array<std::shared_ptr<WaveNetMemory>, 2> waveNetMemory { std::make_shared<WaveNetMemory>(),
                                                                  std::make_shared<WaveNetMemory>() };

    double hostSampleRate = 48000.0;
    int preparedBlockSize = 512;
    std::unique_ptr<HalfBandOversampler> oversampler2x, oversampler4x;
    int oversamplingIndex = 0;
    bool resamplingActive = false;
    double internalSampleRate = 48000.0;
    int baseRateFactor = 1;
    PolyphaseResampler upResampler, downResampler;
    juce::AudioBuffer<float> resampledBuffer;
    int internalBlockSize = 0;
    int latencySamples = 0;

    juce::AudioBuffer<float> doubleConversionBuffer;
    SvfFilter lecfFilters[2];
    double dcBlockerCoefficient = 0.9993;
    double dcPrevInput[2] { 0.0, 0.0 }, dcPrevOutput[2] { 0.0, 0.0 };

    int nonlinearMode = 0;
    std::atomic<bool> resetRequested { false };
    int inputSelect = 0;
    bool midSideActive = false;
    ResetFadeState resetFadeState = ResetFadeState::Idle;
    double resetFadeGain = 1.0;
    double resetFadeStep = 1.0;

    // Written by the audio thread or the change handler, read elsewhere: relaxed atomics.
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> clipperDriveGain { 1.0f };
    std::array<std::atomic<float>, 2> clipperGainReduction { 0.0f, 0.0f }; // raised here, zeroed by the editor
    juce::SmoothedValue<float> inputGainRamp, outputGainRamp, unityGainRamp;
    std::atomic<float> inputGainTarget { 1.0f }, outputGainTarget { 1.0f }, unityGainTarget { 1.0f };
    juce::SmoothedValue<float> clipperDriveRamp, driveMuteRamp, expansionMuteRamp, coreMuteRamp;
    std::vector<float> waveNetInput[2];
    std::vector<float> waveNetOutput[3];
    std::vector<double> driveBuffer, expansionBuffer;
    std::vector<float> coreGainBuffer;

    /** Shared with the work the processor hands to the message thread and its workers; that
        work holds it while it uses the processor, and the destructor clears it first. */
    std::shared_ptr<AliveFlag> aliveFlag;

    //==============================================================================
    // LumenfoldProcessorLevels.cpp: the meters, the analyser rings and the automatic level
    // measurement

    /** Sets up the loudness filters and the meter ballistics for the host rate and clears the
        meters. Called by prepareToPlay. */
    void prepareLevelMeasurement (double sampleRate);

    /** Audio thread, before the input trim: the automatic measurement's input sums. stateSnapshot
        is the measurement state read once for the block. */
    void measureInputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples, int stateSnapshot) noexcept;

    /** Audio thread, after the output filters and the unity ramp, before the output trim: the
        output sums and the completion test. */
    void measureOutputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples, int stateSnapshot) noexcept;

    /** Audio thread. With one channel pass the same channel twice. */
    void updateMeter (const float* first, const float* second, int numSamples, LevelMeterState& meter) noexcept;

    /** Audio thread: a double block passed through untouched still moves both meters. */
    void meterDoublePassThrough (const juce::AudioBuffer<double>& buffer) noexcept;

    // Message thread: the "Auto Input" / "Auto Output" handshake (the editor plays its part).
    void startAutoInputMeasurement();
    void startAutoOutputMeasurement();
    void cancelAutoGainMeasurement();
    void evaluateAutoGainMeasurement();
    void applyAutoInputResult (float resultDb);
    void applyAutoOutputResult (float resultDb);

    // Message thread: the n newest samples before / after the equaliser, oldest first.
    void copyPreEqAnalyserSamples (float* destination, int n) const noexcept;
    void copyPostEqAnalyserSamples (float* destination, int n) const noexcept;

    LevelMeterState inputMeter, outputMeter;
    double meterRmsCoefficient = 0.1;
    float meterPeakDecay = 0.99995208f; // 10^(-1/48000): 20 dB per second
    int meterPeakHoldSamples = 0;
    KWeighting inputKWeighting, outputKWeighting;
    AutoGainMeasurement autoGain;

    AnalyserRing preEqAnalyserRing, postEqAnalyserRing;
    std::atomic<bool> analyserCaptureEnabled { false };
    std::atomic<int> analyserChannelMode { Average };

    //==============================================================================
    // LumenfoldProcessorUpdateCheck.cpp: the update check

    /** Message thread, from the start-up task: starts the once-a-process update check when due. */
    void startUpdateCheck();

    /** The update worker's body. */
    void runUpdateCheck (std::shared_ptr<AliveFlag> alive, juce::File recordFile, juce::URL endpoint, int timeoutMs);

    std::vector<std::thread> updateThreads;
    /** Where the update check asks: the update server the build was configured with. Tests point it
        at a loopback server of their own before the start-up task runs. */
    std::optional<juce::URL> updateEndpoint = UpdateChecker::getEndpoint();
    /** The bound on the whole exchange with the update server. */
    int updateTimeoutMs = UpdateRequest::defaultTimeoutMs;
    std::atomic<bool> updateAvailable { false };
    juce::String latestVersion, updateUrl; // message thread only

    //==============================================================================
    // What the host state, the presets, the A/B slots and the snap of the stepped values share

    /** Guards the slot trees, every wholesale replacement of the parameters, the snap of the
        stepped values and every use of the undo history by the plug-in's own code (the snap
        writes the parameter tree and the history; a restore records into the history and clears
        it), so a save or restore on the host's thread sees the state wholly before or
        wholly after a switch, a restore, a preset load or a snap. Taken on the message thread and
        on the threads the host saves and restores on, never on the audio thread; always before the
        framework's own locks. Inside parameter listeners it is only ever tried (the framework holds
        a parameter lock there); a switch or snap that finds it taken runs later instead of being
        lost. Recursive: a switch moves "presetAB", whose change comes back on the same thread. */
    juce::CriticalSection slotLock;
    std::array<juce::ValueTree, 2> slotState;       // stored parameter trees of slots A and B (slotLock)
    std::atomic<bool> activeSlotIsB { false };      // written under both locks, read anywhere
    bool slotSwitchGuard = false;                   // re-entry guard of switchPresetSlot (slotLock)
    std::atomic<bool> slotDecisionQueued { false }; // a switch waits for slotLock, to be decided then
    std::atomic<bool> snapQueued { false };         // a snap of the stepped values waits for slotLock
    std::atomic<bool> undoStepQueued { false };     // a new step of the undo history waits for slotLock
    std::atomic<uint32_t> stepFlagsTurnedOn { 0 };  // turned on since the last snap: 1 frequency, 2 gain
    /** Guards the names and IDs below; held only to copy them, nothing is called under it. */
    juce::SpinLock presetNameLock;
    std::atomic<int> currentPresetId { 1 };         // preset-menu ID of what is loaded; 1000 = user default
    std::array<std::atomic<int>, 2> slotPresetId { 1, 1 };
    std::array<juce::String, 2> slotPresetName;     // presetNameLock; the editor uses the functions below
    std::atomic<bool> presetListChanged { false };  // raised by a successful save from the dialog

    /** Set while the whole parameter state is being replaced. A change of "inputTrim" or
        "unityToClip" must then neither move "clipperDrive" nor defer that follow-up: the incoming
        state already holds the clipper drive it was saved with. Nor does a step flag turned on by
        the replacement snap values: the replacement ends by snapping what its flags ask for. */
    std::atomic<int> trimCouplingSuppressed { 0 }; // above zero while suppressed (nests and overlaps)

    /** The file chooser and message boxes of the preset operations; tests replace them. */
    PresetDialogs presetDialogs = PresetDialogs::native();

    //==============================================================================
    // LumenfoldProcessorState.cpp: the host's state chunk, the wholesale replacements of the
    // parameters, the top bar's undo and redo and the remembered editor settings

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Factory default: every parameter but "mode", "oversample", "input", "presetAB" and "bypass"
        goes to its default, then the overrides (plain values) are applied. */
    void resetParametersToDefaults (const std::vector<std::pair<juce::String, float>>& overrides = {});

    /** The top bar's undo and redo: a step back or forward through the parameter history, kept
        apart from a save or restore on the host's thread. Message thread. Return whether there was
        a step to take. */
    bool undo();
    bool redo();

    /** Starts a new step of the undo history: the editor's tick every half second, a control's
        gesture, the channel copy. Message thread. Never waits: while a save or restore on the
        host's thread holds the history, the step starts from the message loop once it is free. */
    void beginUndoTransaction();
    /** beginUndoTransaction as a callable, for the attachments of the editor's controls. */
    std::function<void()> undoTransactionStarter()
    {
        return [this] { beginUndoTransaction(); };
    }

    /** Remembers the editor settings for instances created later in this process. */
    void publishUiSettings();

    //==============================================================================
    // LumenfoldProcessorPresets.cpp: the preset files and dialogs, the user default and the active
    // slot's preset name

    /** Parameters that loading a preset or applying a slot leaves as they are. */
    static const juce::StringArray& getPresetExcludedIds();

    juce::File getPresetFolder() const;
    void loadPresetFile (const juce::File& file, bool isUserDefault);
    void loadUserDefaultPreset();
    void saveUserDefaultPreset (bool showAlertOnFailure);
    void showLoadPresetDialog();
    void showSavePresetDialog();
    void onSavePresetChosen (const juce::File& chosen, std::shared_ptr<const juce::XmlElement> xml);
    bool writePresetXml (const juce::XmlElement& xml, const juce::File& file, bool japanese, bool showAlertOnFailure);

    /** The preset menu's choice for the active slot: its ID, and its name unless that is empty. */
    void setActivePreset (int presetId, const juce::String& name);
    juce::String getActivePresetName();

    //==============================================================================
    // LumenfoldProcessorSlots.cpp: the A/B slots

    /** The user's A/B click. Any thread but the audio thread. When a save or restore holds the
        slots, "presetAB" takes the request and the switch is decided from it once they are free. */
    void switchPresetSlot (bool toB);

    /** Adds a callback that the message thread calls after each switch between the slots, once
        the other slot is active, and returns the key that removes it. Every editor's top bar
        adds its own: a host may make a new editor before it destroys the old one. */
    int addActiveSlotCallback (std::function<void()> callback);
    /** Removes the callback added under that key; others stay. */
    void removeActiveSlotCallback (int key);

    /** With no message loop to run it later, how long a switch or snap that finds the slots held
        by a save or restore waits for them. A save or restore holds them for milliseconds; one
        that holds them longer may itself wait for a parameter lock the waiting thread holds. Set
        before the instance is shared between threads. */
    double slotWaitWithoutMessageLoopMs = 1000.0;

    void copySlotAToB();
    void copySlotBToA();
    void applySlotState (const juce::ValueTree& slotTree);

    /** What a change of "presetAB" does once it reaches the message thread (or arrives while
        deferral is off): switch, from the message loop, to the slot it names then, unless that
        slot is already active. */
    void handlePresetSlotChange();

private:
    /** The raw values the audio thread and the change handler read, looked up once by name. */
    struct RawParameters
    {
        std::atomic<float>* bypass {}, *polarity {}, *mode {}, *input {}, *driveMic {}, *driveLine {},
            *lecfFreq {}, *coreHyst {}, *analogExpansion {}, *clipper {}, *clipperDrive {}, *oversample {},
            *eqOn {}, *eqOnB {}, *stereoLink {}, *inputTrim {}, *outputTrim {}, *unityGain {}, *unityToClip {},
            *refCal {}, *msStereoMode {}, *x3RangeOnly {};
    };

    static float value (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed); }
    static bool isOn (const std::atomic<float>* raw) noexcept { return value (raw) > 0.5f; }

    // LumenfoldProcessorAudioPath.cpp
    bool isNeutralForDoublePath() const noexcept;
    bool sanitiseAndCheck (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void clearSignalState() noexcept;
    /** Clears the state of every stage that the reconfiguration at silence starts afresh. */
    void resetStageStates() noexcept;

    template <typename Function>
    void forEachEngine (Function&& function)
    {
        for (auto& row : waveNetEngines)
            for (auto& engine : row)
                if (engine != nullptr)
                    function (*engine);
    }

    // LumenfoldProcessorParameterChanges.cpp
    /** Sets a parameter from its plain value as the host sees it (clamped to its range). */
    void setParameterPlain (const juce::String& parameterID, float plainValue);
    void setParameterPlain (juce::RangedAudioParameter* parameter, float plainValue);
    void setClipperDriveFromInputTrim (float inputTrimDb);

    /** The change handler proper: what a change of the route's parameter to v does (any thread). */
    void routeChanged (int route, float v);
    /** Defers the work, or does it at once where deferral does not apply. */
    void runWork (uint32_t work);
    /** Does the DeferredWork bits in the fixed order, reading every value afresh. */
    void applyWork (uint32_t work);
    void updateClipperDriveGain (float driveDb);
    /** Stores every equaliser frequency and gain whose step flag is on as the steps show it. */
    void snapSteppedValues (juce::UndoManager* undo);
    void storeParameterValue (int route, float plainValue, juce::UndoManager* undo);
    /** Writes each parameter value the tree has not taken yet into it, the step flags named in
        flagsTurnedOn (1 frequency, 2 gain) as they were just before, off: where the tree holds
        one on, that is recorded in the undo history alone and its bit set in
        flagsOffOnlyInHistory. Step flags that go off are recorded before the values, those that
        go on after them, so that redo and undo set each value under the flags it had. True when
        anything was written or recorded. */
    bool takeParameterValuesIntoTree (uint32_t flagsTurnedOn, juce::UndoManager* undo, uint32_t& flagsOffOnlyInHistory);
    /** The tree's child that holds a routed parameter's value. */
    juce::ValueTree parameterInTree (int route);
    /** Derives every field the change handler keeps (gains, step flags, the whole equaliser)
        from the parameters, mute flags and calibration as they stand. */
    void resynchroniseFromState();
    bool isReplacingState() const noexcept { return trimCouplingSuppressed.load() > 0; }

    // LumenfoldProcessorState.cpp
    void replaceParameters (const juce::ValueTree& incoming, const juce::StringArray& keptIds);
    void finishWholesaleReplacement();
    /** The parameters' values as a parameter tree, as the framework's copyState gives them, but
        read from the parameters: neither its tree nor its undo history is touched, so any
        thread may call it. */
    juce::ValueTree captureParameters() const;

    // LumenfoldProcessorSlots.cpp
    /** Who asked for a switch: the plug-in itself (the editor's button), or the "presetAB"
        parameter (the host, or the editor's attachment), whose value the switch then follows. */
    enum class SlotSwitchOrigin
    {
        plugIn,
        parameter
    };

    void copySlot (int from, int to);
    /** The switch proper, with slotLock held. Only a switch of the plug-in's own moves "presetAB". */
    void applySlotSwitch (bool toB, SlotSwitchOrigin origin);
    void notifyActiveSlotChanged();
    void switchPresetSlotLater();
    /** Runs work with slotLock held once the lock is free: from the message loop, or, without
        one, after waiting here for a bounded time (given up after it). While one waits, queued is
        set and further requests join it. */
    void runWithSlotsLater (std::atomic<bool>& queued, std::function<void()> work);

    RawParameters params;

    juce::CriticalSection activeSlotCallbackLock;
    std::vector<std::pair<int, std::function<void()>>> activeSlotCallbacks; // activeSlotCallbackLock
    int nextActiveSlotCallbackKey = 1;                                      // activeSlotCallbackLock

    bool prepared = false;
    bool rightModelRunning = false; // whether the right-channel model ran in the last hybrid chunk
    std::vector<float> monoScratch;
    std::vector<float> inputMeterScratch; // the chunk's input as the input meter reads it (2 x block)
    LatencyDelay<float> bypassDelay;
    LatencyDelay<double> bypassDelayDouble;

    // Last, so that they go first: no change is delivered or applied while members go away.
    ParameterRouter router;
    MessageThreadWakeUp pendingWorkWakeUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenfoldProcessor)
};

} // namespace tarrow
