#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

namespace tarrow::test
{

/** Loads the built bundle through the VST3 host, as a DAW does. */
class HostedPluginTest : public ::testing::Test
{
protected:
    static juce::File bundle() { return juce::File (LUMENFOLD_VST3_PATH); }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto plugin = host::loadPlugin (bundle(), rate, block, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** Loads and prepares the plug-in, as a DAW does before it plays. */
    std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double rate, int block)
    {
        auto plugin = load (rate, block);
        if (plugin != nullptr)
            plugin->prepareToPlay (rate, block);
        return plugin;
    }

    static bool setLayout (juce::AudioPluginInstance& plugin, juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return plugin.setBusesLayout (layout);
    }
};

} // namespace tarrow::test
