#pragma once

// One processor for the whole fuzzing run, in a temporary HOME, with JUCE initialised.

#include "ProcessorEntries.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tarrow::fuzz
{

/** A temporary HOME and JUCE's runtime for the whole fuzzing run, made on the first call. */
inline void initialiseRuntime()
{
    // Made once and never destroyed: libFuzzer leaves through exit(), and tearing JUCE down from
    // static destructors races its own shutdown list.
    [[maybe_unused]] static const auto* juceRuntime = []
    {
        char pattern[] = "/tmp/lumenfold-fuzz-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            std::abort();
        setenv ("HOME", pattern, 1);
        return new juce::ScopedJuceInitialiser_GUI();
    }();
}

inline LumenfoldProcessor& processor()
{
    static LumenfoldProcessor* instance = []
    {
        initialiseRuntime();
        return new LumenfoldProcessor();
    }();
    return *instance;
}

} // namespace tarrow::fuzz
