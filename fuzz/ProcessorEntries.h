#pragma once

// The processor's two readers of outside XML, host chunks and preset files, fed as a host and the
// preset dialog do, with the checks every input must pass whatever it did to the state.

#include "FuzzOutcome.h"

#include "processor/LumenfoldProcessor.h"
#include "processor/StateChunk.h"
#include "processor/UiSettingsState.h"

#include <cmath>
#include <cstddef>

namespace tarrow::fuzz
{

inline juce::MemoryBlock chunkOf (LumenfoldProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Whatever came in: parameters and settings stay usable, and the state saved now reads back. */
inline void checkSane (LumenfoldProcessor& p, Outcome& outcome)
{
    for (auto* parameter : p.getParameters())
        outcome.require (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f
                             && parameter->getValue() <= 1.0f,
                         "a parameter left its range");

    outcome.require (p.uiScalePercent >= UiSettingsState::minScalePercent
                         && p.uiScalePercent <= UiSettingsState::maxScalePercent,
                     "the editor scale left its range");
    outcome.require (std::isfinite (p.refCalInDb.load())
                         && std::abs (p.refCalInDb.load()) <= UiSettingsState::refCalLimitDb,
                     "the reference calibration left its range");
    outcome.require (! p.slotSwitchGuard && ! p.trimCouplingSuppressed.load(), "a guard was left set");
    outcome.require (p.activeSlotIsB == (p.apvts.getRawParameterValue ("presetAB")->load() > 0.5f),
                     "the active slot and \"presetAB\" disagree");

    // Our own reader, not the framework's more lenient one: a project saved now must open again.
    const auto saved = chunkOf (p);
    const auto xml = StateChunk::read (saved.getData(), (int) saved.getSize());
    outcome.require (xml != nullptr && xml->hasTagName ("Parameters"), "the state saved afterwards does not read back");
}

/** Restores the bytes as a host chunk. A chunk that is refused changes nothing at all. */
inline Outcome restoreChunk (LumenfoldProcessor& p, const void* data, size_t size)
{
    Outcome outcome;
    const auto before = chunkOf (p);
    const auto counter = p.stateChangeCounter.load();

    p.setStateInformation (data, (int) size);

    outcome.taken = p.stateChangeCounter.load() != counter;
    if (! outcome.taken)
        outcome.require (chunkOf (p) == before, "a refused chunk changed the state");
    checkSane (p, outcome);
    return outcome;
}

/** Loads the bytes as a preset file (written to scratch first), from the dialog or as the user
    default. A file that is refused changes nothing; a dialog load keeps "oversample". */
inline Outcome loadPreset (LumenfoldProcessor& p, const juce::File& scratch, const void* data, size_t size,
                           bool asUserDefault)
{
    Outcome outcome;
    outcome.require (scratch.replaceWithData (data, size), "the preset file could not be written");

    const auto before = chunkOf (p);
    const auto counter = p.stateChangeCounter.load();
    const auto oversample = p.apvts.getRawParameterValue ("oversample")->load();

    p.loadPresetFile (scratch, asUserDefault);

    outcome.taken = p.stateChangeCounter.load() != counter;
    if (! outcome.taken)
        outcome.require (chunkOf (p) == before, "a refused preset changed the state");
    if (! asUserDefault)
        outcome.require (p.apvts.getRawParameterValue ("oversample")->load() == oversample,
                         "a dialog preset changed \"oversample\"");
    checkSane (p, outcome);
    return outcome;
}

/** Restores the bytes into a fresh instance that plays, plays a block, saves; restores that save
    into another fresh instance and saves again. Whatever came in, the save is taken (it is our own
    writer's) and the two saves are the same bytes: a project reopened and saved is not changed by
    it, and nothing a document may hold makes a save the plug-in refuses. */
inline Outcome roundTrip (const void* data, size_t size)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    Outcome outcome;

    LumenfoldProcessor first;
    first.prepareToPlay (rate, block);
    const auto counter = first.stateChangeCounter.load();
    first.setStateInformation (data, (int) size);
    outcome.taken = first.stateChangeCounter.load() != counter;

    juce::AudioBuffer<float> audio (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (0.01 * (i + 1) * (c + 1)));
    juce::MidiBuffer midi;
    first.processBlock (audio, midi);
    const auto saved = chunkOf (first);

    LumenfoldProcessor second;
    const auto secondCounter = second.stateChangeCounter.load();
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    outcome.require (second.stateChangeCounter.load() != secondCounter, "a saved state is refused when restored");
    outcome.require (chunkOf (second) == saved, "a saved state saves as other bytes once restored");
    checkSane (second, outcome);
    return outcome;
}

} // namespace tarrow::fuzz
