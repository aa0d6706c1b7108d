/*
 * Gives the reference processor stereo input and output buses, both enabled, accepts only layouts
 * whose main input equals a mono or stereo main output, and creates the reference editor;
 * createPluginFilter is the factory JUCE's plug-in wrappers call.
 */
#include "ReferenceProcessor.h"

#include "ReferenceEditor.h"

ReferenceProcessor::ReferenceProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool ReferenceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* ReferenceProcessor::createEditor()
{
    return new ReferenceEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReferenceProcessor();
}
