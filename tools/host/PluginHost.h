#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarrow::host
{

/** The description a host reads from the bundle's factory, or an empty one with an error. */
juce::PluginDescription describeBundle (const juce::File& bundle, juce::String& error);

/** Loads the first plug-in of a VST3 bundle as a DAW does: factory, component, controller. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** Finds a hosted parameter by its name as the host shows it. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

/** Sets a parameter from the text a user would type into a host's parameter field. */
bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text);

struct RenderStats
{
    double secondsPerBlock = 0.0;
    int blocks = 0;
};

/** Runs a buffer through the plug-in in blocks of blockSize, in place, and times it. The plug-in
    must have been prepared for the buffer's channel count. */
template <typename Sample>
RenderStats renderInPlace (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& audio, int blockSize);

/** Reads a WAV (or other supported) file, or returns false. */
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate);

/** Writes 32-bit float WAV. */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** Reads an area of the screen that a window of ours shows, raising the window and running the
    message loop between readings until two readings in a row agree (so a picture still being
    finished is not what is returned). Invalid when the screen cannot be read. */
juce::Image readSettledScreenArea (juce::Component& window, juce::Rectangle<int> area);

/** Opens the plug-in's editor in a real desktop window, lets it draw, and saves the window's
    pixels as PNG. Needs an X display (for example under xvfb-run). */
bool saveEditorScreenshot (juce::AudioPluginInstance& plugin, const juce::File& png, juce::String& error);

} // namespace tarrow::host
