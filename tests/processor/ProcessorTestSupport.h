#pragma once

#include "processor/LumenfoldProcessor.h"

#include <algorithm>

namespace tarrow::test
{

/** Sets a parameter from its plain value, as a host does (normalised, notifying the listeners). */
inline void setParameter (LumenfoldProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** Processes the whole buffer in consecutive blocks of at most `block` samples, as a host does. */
template <typename Sample>
void processInBlocks (LumenfoldProcessor& p, juce::AudioBuffer<Sample>& audio, int block)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<Sample> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                        std::min (block, audio.getNumSamples() - start));
        p.processBlock (view, midi);
    }
}

} // namespace tarrow::test
