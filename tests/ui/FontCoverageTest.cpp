// Reading which characters an embedded font maps, and splitting text between two faces.

#include "ui/FallbackText.h"
#include "ui/FontCoverage.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <random>

using namespace tarrow;

namespace
{
    // Passes the resource's int size on as size_t, which is what the FontCoverage constructor is
    // given here.
    FontCoverage coverageOf (const char* data, int size) { return FontCoverage (data, (size_t) size); }

    // The test strings hold characters such as ▲, ⚙ and 日, so the bytes are read explicitly as
    // UTF-8 before they are compared or split.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

TEST (FontCoverage, ReadsTheEmbeddedFaces)
{
    const auto play = coverageOf (BinaryData::PlayRegular_ttf, BinaryData::PlayRegular_ttfSize);
    const auto plex = coverageOf (BinaryData::IBMPlexSansJPRegular_ttf, BinaryData::IBMPlexSansJPRegular_ttfSize);
    ASSERT_FALSE (play.isEmpty());
    ASSERT_FALSE (plex.isEmpty());

    // Each row gives a code point and whether Play and the Japanese face are expected to map it.
    // The last three lie outside both faces, and 0x1F600 and 0x10FFFF lie beyond 16 bits, up to
    // the highest code point.
    struct Case { juce::juce_wchar c; bool inPlay; bool inPlex; };
    const Case cases[] = {
        { 'A', true, true }, { '0', true, true }, { 0x00D8 /* Ø */, true, true },
        { 0x25B2 /* ▲ */, false, true }, { 0x25BC /* ▼ */, false, true }, { 0x25B6 /* ▶ */, false, true },
        { 0x21B6 /* ↶ */, false, true }, { 0x65E5 /* 日 */, false, true }, { 0x30A2 /* ア */, false, true },
        { 0x2699 /* ⚙ */, false, false }, { 0x1F600, false, false }, { 0x10FFFF, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (play.contains (c.c), c.inPlay) << std::hex << (int) c.c;
        EXPECT_EQ (plex.contains (c.c), c.inPlex) << std::hex << (int) c.c;
    }
}

TEST (FontCoverage, MalformedDataGivesEmptyCoverage)
{
    // A null pointer with a nonzero size, and three bytes too short for any header, must both give
    // empty coverage rather than reading past what was given.
    EXPECT_TRUE (FontCoverage (nullptr, 100).isEmpty());
    EXPECT_TRUE (FontCoverage ("abc", 3).isEmpty());

    // truncated at every length through the table directory and into the cmap
    const auto* font = BinaryData::PlayRegular_ttf;
    // These cut the real font short at several lengths. Only the absence of an exception is
    // checked, because a long enough prefix may still hold a readable part of the font.
    for (int size : { 11, 12, 40, 200, 1000, 5000 })
        EXPECT_NO_THROW (FontCoverage (font, (size_t) size).contains ('A')) << size;

    // random bytes behind a valid-looking header with a huge table count
    std::mt19937 rng (7);
    std::vector<char> junk (4096);
    for (auto& b : junk)
        b = (char) (rng() & 0xFF);
    // Bytes 4 and 5 hold the big-endian table count of the font header. 0xFFFF claims 65535
    // directory entries of 16 bytes each, far more than the 4096 bytes can hold.
    junk[4] = (char) 0xFF;
    junk[5] = (char) 0xFF;
    EXPECT_TRUE (FontCoverage (junk.data(), junk.size()).isEmpty());

    // a damaged copy of the real font never crashes the parser
    std::vector<char> damaged (font, font + BinaryData::PlayRegular_ttfSize);
    for (int round = 0; round < 50; ++round)
    {
        // Each round damages a fresh copy of the intact font, so the damage never piles up across
        // rounds. The 64 writes stay within the first 2048 bytes, where the header and table
        // directory start.
        auto copy = damaged;
        for (int i = 0; i < 64; ++i)
            copy[rng() % 2048] = (char) (rng() & 0xFF);
        FontCoverage coverage (copy.data(), copy.size());
        (void) coverage.contains (0x41);
    }
}

TEST (FallbackText, SplitsRunsByFace)
{
    const auto play = coverageOf (BinaryData::PlayRegular_ttf, BinaryData::PlayRegular_ttfSize);
    const auto plex = coverageOf (BinaryData::IBMPlexSansJPRegular_ttf, BinaryData::IBMPlexSansJPRegular_ttfSize);
    // With these coverages, characters Play holds go to the primary face and characters only the
    // Japanese face holds go to fallback. A character in neither face goes to the symbol face, as
    // the gear case below shows.
    FallbackText::Faces faces { juce::Font (12.0f), juce::Font (12.0f), &play, &plex };

    EXPECT_FALSE (FallbackText::needsFallback ("EQ Curve", &play));
    EXPECT_TRUE (FallbackText::needsFallback (utf8 ("▲  EQ Curve"), &play));
    // Without a coverage to consult, nothing is sent to the fallback face.
    EXPECT_FALSE (FallbackText::needsFallback (utf8 ("▲"), nullptr)); // unknown coverage: draw as is

    // The two spaces stay in the ▲ run instead of opening the primary run, which starts at 'E'.
    const auto runs = FallbackText::split (utf8 ("▲  EQ Knob"), faces);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].face, FallbackText::Face::fallback);
    EXPECT_EQ (runs[0].text, utf8 ("▲  "));
    EXPECT_EQ (runs[1].face, FallbackText::Face::primary);
    EXPECT_EQ (runs[1].text, "EQ Knob");

    // ⚙ is in neither face, so it gets a run of its own. That run is drawn from a path, which must
    // not be empty for a 20 by 20 box.
    const auto gear = FallbackText::split (utf8 ("A⚙日"), faces);
    ASSERT_EQ (gear.size(), 3u);
    EXPECT_EQ (gear[0].face, FallbackText::Face::primary);
    EXPECT_EQ (gear[1].face, FallbackText::Face::symbol);
    EXPECT_EQ (gear[2].face, FallbackText::Face::fallback);
    EXPECT_FALSE (FallbackText::makeGearPath ({ 0, 0, 20, 20 }).isEmpty());
}
