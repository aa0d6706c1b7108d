#pragma once

#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace tarrow
{

/** The plug-in object the host talks to: identity, buses, parameters and the state that the
    audio path, the presets and the editor share. */
class LumenfoldProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public juce::AsyncUpdater
{
public:
    LumenfoldProcessor();
    ~LumenfoldProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    std::atomic<uint32_t> pendingAsyncWork { 0 };
    std::atomic<bool> suppressDeferral { false };

    std::atomic<bool> driveMuted { false }, coreHystMuted { false }, analogExpansionMuted { false },
        clipperDriveMuted { false }, lecfMuted { false };
    std::array<std::array<std::atomic<bool>, 2>, 4> bandMuted {}; // [LF, LMF, HMF, HF][channel]
    std::array<std::array<std::atomic<bool>, 2>, 2> filterMuted {}; // [HPF, LPF][channel]

    std::function<void()> onPendingChangesApplied;
    std::atomic<int> stateChangeCounter { 0 };

    // Read by the equaliser ranges on any thread whenever they convert a value.
    std::atomic<bool> stepFreqFlag { true }, stepGainFlag { true };

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;

    ShaperLUT shaperLut;
    ClipperModel clipperModel;

    double hostSampleRate = 48000.0;
    int preparedBlockSize = 512;

    std::shared_ptr<std::atomic<bool>> aliveFlag;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenfoldProcessor)
};

} // namespace tarrow
