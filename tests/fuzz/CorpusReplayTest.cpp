// Every seed of every fuzz corpus (fuzz/*-corpus), fed through the entry its fuzz target uses, in
// the normal test run: a known reproducer whose fallback breaks again fails here, without fuzzing.
// The folders are read when the test runs, so a new seed needs no change here; a new corpus folder
// needs its reader in the table below.

#include "fuzz/LoaderEntries.h"
#include "fuzz/ModelEntries.h"
#include "fuzz/ProcessorEntries.h"
#include "fuzz/UpdateEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace
{
using namespace tarrow;
using namespace tarrow::fuzz;

/** One seed fed to its reader, once for each way the fuzz target may feed it. */
using Reader = std::function<std::vector<Outcome> (const juce::MemoryBlock&)>;

std::vector<Outcome> asHostChunk (const juce::MemoryBlock& seed)
{
    LumenfoldProcessor p;
    return { restoreChunk (p, seed.getData(), seed.getSize()) };
}

std::vector<Outcome> asPresetFile (const juce::MemoryBlock& seed)
{
    // The fuzzer picks the kind of load from the input's length; here each seed gets both.
    const juce::TemporaryFile scratch ("trwp");
    std::vector<Outcome> outcomes;
    for (const bool asUserDefault : { false, true })
    {
        LumenfoldProcessor p;
        outcomes.push_back (loadPreset (p, scratch.getFile(), seed.getData(), seed.getSize(), asUserDefault));
    }
    return outcomes;
}

std::vector<Outcome> asRoundTrip (const juce::MemoryBlock& seed)
{
    return { roundTrip (seed.getData(), seed.getSize()) };
}

std::vector<Outcome> asTableOrClipperFit (const juce::MemoryBlock& seed)
{
    return { loadShaperAndClipper (seed.getData(), seed.getSize()) };
}

std::vector<Outcome> asWaveNetModel (const juce::MemoryBlock& seed)
{
    return { loadWaveNetModel (seed.getData(), seed.getSize()) };
}

std::vector<Outcome> asUpdateReply (const juce::MemoryBlock& seed)
{
    return { readUpdateReply (seed.getData(), seed.getSize()) };
}

std::vector<Outcome> asUpdateRecord (const juce::MemoryBlock& seed)
{
    const juce::TemporaryFile scratch ("json");
    return { readUpdateRecord (scratch.getFile(), seed.getData(), seed.getSize()) };
}

const std::map<juce::String, Reader> readers = {
    { "state-corpus", asHostChunk },          { "preset-corpus", asPresetFile },  { "roundtrip-corpus", asRoundTrip },
    { "loader-corpus", asTableOrClipperFit }, { "model-corpus", asWaveNetModel }, { "reply-corpus", asUpdateReply },
    { "record-corpus", asUpdateRecord },
};

juce::Array<juce::File> sortedChildren (const juce::File& folder, int kind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (kind, false, pattern);
    children.sort();
    return children;
}

TEST (CorpusReplay, EverySeedKeepsItsReadersPromises)
{
    const auto corpora = sortedChildren (juce::File (LUMENFOLD_FUZZ_DIR), juce::File::findDirectories, "*-corpus");
    ASSERT_GE (corpora.size(), (int) readers.size()) << LUMENFOLD_FUZZ_DIR;

    for (const auto& corpus : corpora)
    {
        const auto reader = readers.find (corpus.getFileName());
        if (reader == readers.end())
        {
            ADD_FAILURE() << corpus.getFileName() << " has no reader here";
            continue;
        }

        const auto seeds = sortedChildren (corpus, juce::File::findFiles, "*");
        EXPECT_FALSE (seeds.isEmpty()) << corpus.getFileName();

        for (const auto& seed : seeds)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (seed.loadFileAsData (bytes)) << seed.getFullPathName();
            const auto name = corpus.getFileName() + "/" + seed.getFileName();

            // A seed named for its fate must meet it: reproducers are "refused_", good files "accepted_".
            for (const auto& outcome : reader->second (bytes))
            {
                EXPECT_EQ (outcome.problem, "") << name;
                if (seed.getFileName().startsWith ("refused_"))
                {
                    EXPECT_FALSE (outcome.taken) << name << " was taken";
                }
                if (seed.getFileName().startsWith ("accepted_"))
                {
                    EXPECT_TRUE (outcome.taken) << name << " was refused";
                }
            }
        }
    }
}

} // namespace
