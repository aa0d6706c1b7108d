#include "processor/LumenfoldProcessor.h"

#include <benchmark/benchmark.h>

// Hosts save the state for autosave and undo snapshots, often while audio runs: keep it cheap.
static void saveState (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    processor.switchPresetSlot (true); // both slots filled
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (saveState)->Unit (benchmark::kMicrosecond);

static void restoreState (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    processor.switchPresetSlot (true);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (restoreState)->Unit (benchmark::kMicrosecond);

static void switchSlots (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    bool toB = true;
    for (auto _ : state)
    {
        processor.switchPresetSlot (toB);
        toB = ! toB;
    }
}
BENCHMARK (switchSlots)->Unit (benchmark::kMicrosecond);
