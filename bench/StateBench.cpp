#include "processor/LumenfoldProcessor.h"
#include "support/CraftedDocuments.h"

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

// Restoring the crafted documents of support/CraftedDocuments.h at the sizes of the report that
// found them (names: 100,000; references in one value: 800,000; empty parameters: 1.2 million;
// a repeated parameter: 330,000; parameters in each slot: 160,000): what a host waits for when a
// project or a user default holds one. Every distinct name stays in the framework's pool for the
// whole process, so run each case in a process of its own (--benchmark_filter) for its first cost.
static void restoreCraftedDocument (benchmark::State& state)
{
    const auto documents = tarrow::test::costlyDocuments ((int) state.range (1));
    const auto& document = documents[(size_t) state.range (0)];
    const auto chunk = tarrow::test::chunkHolding (document.document);
    tarrow::LumenfoldProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    state.SetLabel (document.what);
    state.counters["bytes"] = (double) chunk.getSize();
}
BENCHMARK (restoreCraftedDocument)
    ->Args ({ 0, 100000 })  // distinct element names, descending
    ->Args ({ 1, 100000 })  // distinct attribute names, descending
    ->Args ({ 2, 100000 })  // distinct element names, ascending
    ->Args ({ 3, 100000 })  // distinct attribute names, ascending
    ->Args ({ 4, 800000 })  // references in one value
    ->Args ({ 5, 1200000 }) // empty parameters
    ->Args ({ 6, 330000 })  // a repeated parameter
    ->Args ({ 7, 160000 })  // parameters in each slot
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// The dearest value the readers still take: a preset name as long as a chunk may be, holding as
// many references as a value may, spread through it (each copies the value read so far).
static void restoreLongestValueWithReferences (benchmark::State& state)
{
    const int references = 256;
    const std::string gap (4 * 1024 * 1024 / references - 64, 'x');
    std::string name;
    for (int i = 0; i < references; ++i)
        name += gap + "&amp;";
    const auto chunk = tarrow::test::chunkHolding ("<Parameters abPresetNameA=\"" + name + "\">"
                                                   + tarrow::test::lfGainSeven + "</Parameters>");
    tarrow::LumenfoldProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    state.counters["bytes"] = (double) chunk.getSize();
    state.counters["taken"] = processor.slotPresetName[0].length() > 0 ? 1.0 : 0.0;
}
BENCHMARK (restoreLongestValueWithReferences)->Unit (benchmark::kMillisecond);
