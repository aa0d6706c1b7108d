#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What a VST3 host asks the plug-in's component directly, past JUCE's hosting layer.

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

/** The plug-in component's state as IComponent::getState writes it, asked for on the calling
    thread. JUCE's own AudioPluginInstance::getStateInformation first takes the message-manager
    lock, which serialises it with the message thread; DAWs that save projects on a worker thread
    call the component directly, and so does this. Empty when the plug-in refuses. */
juce::MemoryBlock saveComponentState (juce::AudioPluginInstance& plugin);

/** Hands the bytes to the plug-in component's IComponent::setState on the calling thread, as DAWs
    that open projects on a worker thread do. False when the plug-in reports a failure. */
bool restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

} // namespace tarrow::host
