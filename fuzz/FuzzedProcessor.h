#pragma once

// One processor for the whole fuzzing run, in a temporary HOME, with JUCE initialised.

#include "ProcessorEntries.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tarrow::fuzz
{

inline LumenfoldProcessor& processor()
{
    // Made once and never destroyed: libFuzzer leaves through exit(), and tearing JUCE down from
    // static destructors races its own shutdown list.
    [[maybe_unused]] static juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
    static LumenfoldProcessor* instance = []
    {
        char pattern[] = "/tmp/lumenfold-fuzz-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            std::abort();
        setenv ("HOME", pattern, 1);
        juceRuntime = new juce::ScopedJuceInitialiser_GUI();
        return new LumenfoldProcessor();
    }();
    return *instance;
}

} // namespace tarrow::fuzz
