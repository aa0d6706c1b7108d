/*
 * Checks that chunk and preset text is accepted only when it is shortest-form UTF-8 within
 * Unicode, and that a document failing that rule changes nothing in a processor. A table of byte
 * sequences is checked directly against StateChunk::isStrictUtf8. For the end-to-end checks, a
 * snapshot taken before each load records the parameter values, the state change counter and the
 * saved chunk. After loading a preset file both ways and restoring a host chunk, all three must
 * still match the snapshot.
 */
#include "processor/StateTestSupport.h"

#include <cstring>
#include <string>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

std::string fromHex (const char* hex)
{
    std::string bytes;
    // Reads two hex digits per byte and stops once fewer than two characters remain, so an odd
    // trailing digit is dropped: "3c3" gives the single byte 0x3c.
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        bytes.push_back ((char) std::stoi (std::string (hex + i, 2), nullptr, 16));
    return bytes;
}

// Found by the preset fuzzer: overlong three-byte forms after a declaration. The framework's own
// check accepts them, and cutting the declaration off then wrote past the end of a string buffer.
const std::string overlongReproducer = fromHex ("3c3f786d6c3f3e6d6ce0899ae0899a20766ce0899ae0899a316ce0899a20766ce0899a20316ce0899a31766ce0899a204131");

// A document that would restore cleanly but for one overlong "A" (C1 81) in a preset name.
const std::string overlongInAName = "<Parameters abPresetNameA=\"\xc1\x81\"><PARAM id=\"lfGain\" value=\"7\"/></Parameters>";

TEST (StateChunkUtf8, OnlyShortestFormsWithinUnicodeAreAccepted)
{
    // A hex escape takes every hex digit that follows it, so literals such as "a\x80" "b" are
    // split to keep the next letter out of the escape. The boundary cases pair each limit with its
    // neighbour: U+D7FF and U+E000 are accepted, while the surrogates just between them are
    // refused.
    const struct { const char* what; std::string bytes; bool valid; } cases[] = {
        { "ASCII", "<Parameters/>", true },
        { "two bytes (U+00E9)", "\xc3\xa9", true },
        { "three bytes (Japanese)", "\xe3\x83\x97\xe3\x83\xaa", true },
        { "lowest three-byte form (U+0800)", "\xe0\xa0\x80", true },
        { "last before the surrogates (U+D7FF)", "\xed\x9f\xbf", true },
        { "first after the surrogates (U+E000)", "\xee\x80\x80", true },
        { "U+FFFF", "\xef\xbf\xbf", true },
        { "four bytes (U+1F600)", "\xf0\x9f\x98\x80", true },
        { "highest code point (U+10FFFF)", "\xf4\x8f\xbf\xbf", true },
        { "overlong two-byte NUL", std::string ("\xc0\x80", 2), false },
        { "overlong two-byte A", "\xc1\x81", false },
        { "overlong three-byte (the fuzzer's E0 89 9A)", "\xe0\x89\x9a", false },
        { "overlong three-byte slash", "\xe0\x80\xaf", false },
        { "overlong four-byte", "\xf0\x8f\xbf\xbf", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead F5", "\xf5\x80\x80\x80", false },
        { "lead FF", "\xff", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
        { "stray continuation", "a\x80" "b", false },
        { "truncated two-byte", "ab\xc3", false },
        { "truncated four-byte", "\xf0\x9f\x98", false },
        { "continuation missing in the middle", "\xe3\x83" "a", false },
        { "the fuzzer's document", overlongReproducer, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateChunk::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

// The snapshot compares three separate views of the state because a refused load could disturb any
// one of them alone.
class MalformedUtf8Test : public StateTest
{
protected:
    /** Everything a refused document must leave alone. */
    struct Snapshot
    {
        explicit Snapshot (LumenfoldProcessor& p)
            : values (allValues (p)), counter (p.stateChangeCounter.load()), chunk (chunkOf (p)) {}

        void expectUnchanged (LumenfoldProcessor& p, const char* what) const
        {
            EXPECT_EQ (allValues (p), values) << what;
            EXPECT_EQ (p.stateChangeCounter.load(), counter) << what;
            EXPECT_EQ (chunkOf (p), chunk) << what;
        }

        std::vector<float> values;
        int counter;
        juce::MemoryBlock chunk;
    };
};

TEST_F (MalformedUtf8Test, PresetFilesAndHostChunksWithOverlongFormsAreRefused)
{
    const struct { const char* what; const std::string& document; } documents[] = {
        { "fuzzer reproducer", overlongReproducer },
        { "overlong character in a name", overlongInAName },
    };

    // The folder is created first so that writing the file can succeed, and the assertion on that
    // write ends the test if it does not.
    PresetFiles::getPresetFolder().createDirectory();
    const auto file = PresetFiles::getPresetFolder().getChildFile ("Overlong.trwp");

    for (const auto& d : documents)
    {
        // Each document gets a fresh processor, so nothing from the previous document's load can
        // leak into the next snapshot.
        LumenfoldProcessor p;
        // The value -1 differs from both the default and the 7 the document holds, so either a
        // reset or a partial restore would show in the values.
        setPlain (p, "lfGain", -1.0f);
        const Snapshot before (p);

        ASSERT_TRUE (file.replaceWithData (d.document.data(), d.document.size()));
        // Both forms of loadPresetFile must refuse the document.
        p.loadPresetFile (file, false);
        p.loadPresetFile (file, true);
        before.expectUnchanged (p, d.what);

        // The same bytes arrive again through the host chunk path, which must refuse them too.
        restore (p, chunkHolding (d.document));
        before.expectUnchanged (p, d.what);
    }

    // The same document with the name spelt correctly is restored: only the encoding was at fault.
    LumenfoldProcessor p;
    auto fixed = overlongInAName;
    // The two bytes C1 81 become a single "A", so the encoding is the only difference from the
    // refused document.
    fixed.replace (fixed.find ("\xc1\x81"), 2, "A");
    restore (p, chunkHolding (fixed));
    // Both the parameter and the name taken from the attribute must arrive, proving the whole
    // document was restored.
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 7.0f);
    EXPECT_EQ (p.slotPresetName[0], "A");
}

} // namespace
