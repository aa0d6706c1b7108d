#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tarrow
{

/** One equaliser control; each is added twice, for the first channel and as its "B" twin. */
struct EqParameterSpec
{
    juce::String id;
    juce::String name;
    juce::NormalisableRange<float> range;
    float defaultValue;
    juce::String unit;
};

/** Builds the 60 host parameters in their fixed host order. The equaliser frequency ranges read
    *stepFreqFlag and the gain ranges *stepGainFlag at every conversion, so both flags must outlive
    the parameters. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const std::atomic<bool>* stepFreqFlag,
                                                                           const std::atomic<bool>* stepGainFlag);

/** The IDs the processor listens to, in registration order. */
const juce::StringArray& getListenedParameterIds();

} // namespace tarrow
