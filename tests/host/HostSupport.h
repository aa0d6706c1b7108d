#pragma once

#include "PluginHost.h"
#include "support/BufferMeasures.h"
#include "support/CraftedDocuments.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <pthread.h>

namespace tarrow::test
{

/** The plug-in's own chunk inside the hosted instance's state (the host wraps it as the base-64
    text of "IComponent" in an XML document of its own). */
inline juce::MemoryBlock innerChunk (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock outer;
    plugin.getStateInformation (outer);
    juce::MemoryBlock inner;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            inner.fromBase64Encoding (component->getAllSubText());
    return inner;
}

/** Restores a chunk of the plug-in's own format, wrapped as the host stores it. */
inline void setInnerChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& inner)
{
    juce::XmlElement outer ("VST3PluginState");
    outer.createNewChildElement ("IComponent")->addTextElement (inner.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (outer, block);
    plugin.setStateInformation (block.getData(), (int) block.getSize());
}

/** Runs the work on a thread of its own with a stack of the given size, as hosts that restore on
    worker threads with small stacks do, and waits for it. False when no such thread could start. */
inline bool runOnThreadWithStack (size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init (&attributes) != 0)
        return false;
    pthread_t thread {};
    const auto body = [] (void* w) -> void*
    {
        (*static_cast<std::function<void()>*> (w))();
        return nullptr;
    };
    const bool started = pthread_attr_setstacksize (&attributes, stackBytes) == 0
                         && pthread_create (&thread, &attributes, body, &work) == 0;
    pthread_attr_destroy (&attributes);
    return started && pthread_join (thread, nullptr) == 0;
}

/** The XML document inside the plug-in's chunk. */
inline std::unique_ptr<juce::XmlElement> innerXml (juce::AudioPluginInstance& plugin)
{
    const auto inner = innerChunk (plugin);
    return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
}

/** A chunk of the plug-in's format holding the document. */
inline juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

/** The plain value the plug-in stores for a parameter, as its chunk holds it; NaN when absent. */
inline double storedValue (juce::AudioPluginInstance& plugin, const char* id)
{
    auto xml = innerXml (plugin);
    auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
    return param != nullptr ? param->getDoubleAttribute ("value") : std::nan ("");
}

/** Sets a parameter as a host's control does, in one gesture. */
inline void setNormalised (juce::AudioPluginInstance& plugin, const char* name, float value)
{
    auto* p = host::findParameter (plugin, name);
    ASSERT_NE (p, nullptr) << name;
    p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    p->endChangeGesture();
}

/** A parameter's value as the host shows it. */
inline juce::String textOf (juce::AudioPluginInstance& plugin, const char* name)
{
    auto* p = host::findParameter (plugin, name);
    return p == nullptr ? juce::String() : p->getCurrentValueAsText();
}

/** Whether an X display is there for editors on the screen (xvfb-run gives one). */
inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** Some changes reach the plug-in's own message thread later, as in a DAW: waits for the
    condition, running the host's message loop meanwhile (false only when it never came). */
inline bool waitFor (const std::function<bool()>& condition)
{
    return condition() || pumpMessagesUntil (condition);
}

/** Stereo noise, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int length, unsigned seed, float amplitude = 0.25f)
{
    juce::AudioBuffer<float> audio (2, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, distribution (random));
    return audio;
}

} // namespace tarrow::test
