#include "processor/LumenfoldProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/StateChunk.h"
#include "processor/StateVocabulary.h"
#include "support/CraftedDocuments.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Restoring the crafted documents of support/CraftedDocuments.h at the sizes of the reports that
// found them (names: 100,000; references in one value: 800,000; empty parameters: 1.2 million;
// a repeated parameter: 330,000; parameters in each slot: 160,000; text between elements: 4 MB;
// references there: 838,000): what a host waits for when a project or a user default holds one.
// Every distinct name stays in the framework's pool for the whole process, so run each case in a
// process of its own (--benchmark_filter) for its first cost.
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
    ->Args ({ 8, 4000000 }) // text between elements
    ->Args ({ 9, 838000 })  // references between elements
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

namespace
{
struct FreshProcessCase
{
    std::string what;
    juce::MemoryBlock chunk;
};

/** Chunks as long as the readers take (4 MB), and the dearest ones they take: only the one asked
    for is made, so that a process timed whole makes nothing else. */
FreshProcessCase freshProcessCase (int index)
{
    using namespace tarrow::test;
    using tarrow::StateVocabulary;
    constexpr auto longest = tarrow::StateChunk::maxDocumentBytes;

    switch (index)
    {
        case 0:
        {
            auto chunk = chunkHolding (paddedDocument (longest));
            std::memcpy (chunk.getData(), "XXXX", 4);
            return { "4 MB refused at its magic", chunk };
        }
        case 1:
        case 2:
        {
            const auto c = longNameDocuments (longest, 256)[(size_t) index - 1];
            return { "4 MB: " + c.what, chunkHolding (c.document) };
        }
        case 3: return { "4 MB of text between elements", chunkHolding (paddedDocument (longest, 'x')) };
        case 4:
            return { "838,000 references between elements",
                     chunkHolding ("<Parameters>" + lfGainSeven + repeated ("&amp;", 838000) + "</Parameters>") };
        case 5:
        {
            // Values as long as they may be, a letter and a reference throughout (each a copy of
            // the value read so far), as many as the document's references allow.
            const auto perValue = StateVocabulary::maxValueBytes / 5;
            std::string names;
            for (size_t references = 0; references < StateVocabulary::maxReferences; references += perValue)
                names += std::string (names.empty() ? " abPresetNameB=\"" : " abPresetNameA=\"")
                         + repeated ("a&lt;", (int) std::min (perValue, StateVocabulary::maxReferences - references))
                         + "\"";
            return { "the dearest names taken",
                     chunkHolding ("<Parameters" + names + ">" + lfGainSeven + "</Parameters>") };
        }
        default:
        {
            // A project of ours with the longest slot names the top bar makes, in both slots.
            tarrow::LumenfoldProcessor ours;
            ours.switchPresetSlot (true);
            for (auto& name : ours.slotPresetName)
                name = juce::String::repeatedString ("\"", (int) StateVocabulary::maxSlotNameBytes);
            juce::MemoryBlock project;
            ours.getStateInformation (project);
            return { "a project with the longest slot names", project };
        }
    }
}
} // namespace

// One restore into a fresh instance: run each case in a process of its own (--benchmark_filter)
// for what a host opening a project waits for, with MALLOC_MMAP_THRESHOLD_=131072 for a process
// whose allocator has no big blocks to reuse. Repeated restores in one process reuse the blocks of
// the restore before and show a fraction of that.
static void restoreOnceInAFreshInstance (benchmark::State& state)
{
    const auto c = freshProcessCase ((int) state.range (0));
    tarrow::LumenfoldProcessor processor;
    const auto counter = processor.stateChangeCounter.load();
    for (auto _ : state)
        processor.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
    state.SetLabel (c.what);
    state.counters["bytes"] = (double) c.chunk.getSize();
    state.counters["taken"] = processor.stateChangeCounter.load() != counter ? 1.0 : 0.0;
}
BENCHMARK (restoreOnceInAFreshInstance)->DenseRange (0, 6)->Iterations (1)->Unit (benchmark::kMillisecond);

// The same documents as the user default, which every new instance reads as it is made: one
// instance made, in a home folder of its own. In place of the chunk refused at its magic, an
// instance that writes its own user default, as a first one does.
static void makeAnInstanceReadingTheUserDefault (benchmark::State& state)
{
    const auto c = freshProcessCase ((int) state.range (0));
    const juce::TemporaryFile home;
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    const auto userDefault = tarrow::PresetFiles::getUserDefaultFile();
    userDefault.getParentDirectory().createDirectory();
    if (state.range (0) > 0)
        userDefault.replaceWithData (static_cast<const char*> (c.chunk.getData()) + 8, c.chunk.getSize() - 9);

    for (auto _ : state)
        tarrow::LumenfoldProcessor processor;

    home.getFile().deleteRecursively();
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    state.SetLabel (state.range (0) > 0 ? c.what : "an instance writing its own user default");
}
BENCHMARK (makeAnInstanceReadingTheUserDefault)->DenseRange (0, 6)->Iterations (1)->Unit (benchmark::kMillisecond);
