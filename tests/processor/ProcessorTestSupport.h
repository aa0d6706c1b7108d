#pragma once

#include "processor/LumenfoldProcessor.h"
#include "support/ParameterValues.h"

#include <algorithm>

namespace tarrow::test
{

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
