/*
 * Declares a processor whose audio, program and state hooks all do nothing: processBlock leaves
 * the buffer untouched, so the input passes straight through, there is one unnamed program and no
 * saved state; its layout rule and editor are defined in the matching source file.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A pass-through effect with no parameters whose editor draws nothing but a background: the
// framework's own cost, to compare the plug-in's editor timing with.
class ReferenceProcessor final : public juce::AudioProcessor
{
public:
    ReferenceProcessor();

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // Leaving the buffer as the host filled it is the whole effect: output equals input.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    juce::AudioProcessorEditor* createEditor() override;
    // Reporting an editor lets a host open the reference window and time it against the plug-in's.
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Lumenfold Reference"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceProcessor)
};
