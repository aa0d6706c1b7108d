#include "processor/LumenfoldProcessor.h"

#include "processor/ParameterLayout.h"

#include <BinaryData.h>

namespace tarrow
{

LumenfoldProcessor::LumenfoldProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "Parameters", createParameterLayout (&stepFreqFlag, &stepGainFlag)),
      aliveFlag (std::make_shared<std::atomic<bool>> (true))
{
    // A resource that fails to load leaves its table empty (or the clipper at its defaults).
    const auto text = [] (const char* data, int size) { return std::string (data, (size_t) size); };
    shaperLut.loadFromJson (text (BinaryData::MicIn_L_lut_json, BinaryData::MicIn_L_lut_jsonSize), 0, 0);
    shaperLut.loadFromJson (text (BinaryData::MicIn_R_lut_json, BinaryData::MicIn_R_lut_jsonSize), 0, 1);
    shaperLut.loadFromJson (text (BinaryData::LineIn_L_lut_json, BinaryData::LineIn_L_lut_jsonSize), 1, 0);
    shaperLut.loadFromJson (text (BinaryData::LineIn_R_lut_json, BinaryData::LineIn_R_lut_jsonSize), 1, 1);
    clipperModel.loadFromJson (text (BinaryData::clipper_fit_asym_json, BinaryData::clipper_fit_asym_jsonSize));

    for (auto& id : getListenedParameterIds())
        apvts.addParameterListener (id, this);

    stepFreqFlag = *apvts.getRawParameterValue ("stepFreq") > 0.5f;
    stepGainFlag = *apvts.getRawParameterValue ("stepGain") > 0.5f;
}

LumenfoldProcessor::~LumenfoldProcessor()
{
    aliveFlag->exchange (false);
    cancelPendingUpdate();

    for (auto& id : getListenedParameterIds())
        apvts.removeParameterListener (id, this);
}

const juce::String LumenfoldProcessor::getName() const
{
    return "Tarrow Lumenfold";
}

void LumenfoldProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
}

void LumenfoldProcessor::releaseResources() {}

void LumenfoldProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void LumenfoldProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void LumenfoldProcessor::reset() {}

juce::AudioProcessorParameter* LumenfoldProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* LumenfoldProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void LumenfoldProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void LumenfoldProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

bool LumenfoldProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void LumenfoldProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "stepFreq")
        stepFreqFlag = newValue > 0.5f;
    else if (parameterID == "stepGain")
        stepGainFlag = newValue > 0.5f;
}

void LumenfoldProcessor::handleAsyncUpdate() {}

} // namespace tarrow

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarrow::LumenfoldProcessor();
}
