#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tarrow::host
{

/** One program list as a VST3 host reads it from the plug-in's unit information. */
struct ProgramList
{
    juce::String name;
    juce::StringArray programNames; // one entry per program; a name the plug-in refused to give is "?"
};

/** The program lists that the plug-in's component publishes through IUnitInfo, as a host (or
    Steinberg's validator) walks them. Empty when the component offers no unit information. */
std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& plugin);

} // namespace tarrow::host
