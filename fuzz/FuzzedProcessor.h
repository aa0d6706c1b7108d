#pragma once

// One processor for the whole fuzzing run, in a temporary HOME, with JUCE initialised, plus the
// checks every input must pass whatever it did to the state.

#include "processor/LumenfoldProcessor.h"
#include "processor/UiSettingsState.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace tarrow::fuzz
{

inline void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

inline LumenfoldProcessor& processor()
{
    // Made once and never destroyed: libFuzzer leaves through exit(), and tearing JUCE down from
    // static destructors races its own shutdown list.
    static juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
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

inline juce::MemoryBlock chunkOf (LumenfoldProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Whatever came in: parameters and settings stay usable, and the state still saves. */
inline void checkSane (LumenfoldProcessor& p)
{
    for (auto* parameter : p.getParameters())
        check (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    check (p.uiScalePercent >= UiSettingsState::minScalePercent && p.uiScalePercent <= UiSettingsState::maxScalePercent);
    check (std::isfinite (p.refCalInDb.load()) && std::abs (p.refCalInDb.load()) <= UiSettingsState::refCalLimitDb);
    check (! p.slotSwitchGuard && ! p.trimCouplingSuppressed.load());
    check (p.activeSlotIsB == (p.apvts.getRawParameterValue ("presetAB")->load() > 0.5f));

    const auto saved = chunkOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    check (xml != nullptr && xml->hasTagName ("Parameters"));
}

} // namespace tarrow::fuzz
