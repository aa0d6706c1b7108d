// The embedded fonts read in place must draw exactly what the framework's own FreeType typeface
// draws from a copy of the same data: the same glyph shapes, advances and kerning. The compared
// texts hold, in each face, glyphs with a contour that starts at a point off the curve: those
// take their own path through the outline conversion, and a test without them would not see it.

#include "ui/EmbeddedTypeface.h"
#include "JuceCompat.h"
#include "support/ImageMeasures.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>

namespace
{
using tarrow::EmbeddedTypeface;
using tarrow::test::samePixels;

juce::Image renderLine (juce::Typeface::Ptr typeface, const juce::String& text, float height)
{
    // The framework's glyph cache knows fonts by name, height and style, not by typeface: without
    // emptying it, the second typeface of a comparison would be drawn with the first one's glyphs.
    juce::Typeface::clearTypefaceCache();

    juce::Image image (juce::Image::ARGB, 900, 80, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::FontOptions().withTypeface (typeface).withHeight (height)));
    g.drawSingleLineText (text, 3, 56);
    return image;
}

/** How many characters of the text have a glyph in the face (read by FreeType straight from the
    data, as the typefaces read it) with a contour whose first point lies off the curve. */
int countContoursStartingOffCurve (const void* fontData, int size, const juce::String& text)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return 0;

    FT_Face face = nullptr;
    int count = 0;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData), (FT_Long) size, 0, &face) == 0)
    {
        FT_Select_Charmap (face, FT_ENCODING_UNICODE);

        for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
        {
            const auto glyph = FT_Get_Char_Index (face, (FT_ULong) *t);
            if (glyph == 0
                || FT_Load_Glyph (face, glyph,
                                  FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
                       != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                continue;

            const auto& outline = face->glyph->outline;
            for (int c = 0; c < outline.n_contours; ++c)
            {
                const auto start = c == 0 ? 0 : outline.contours[c - 1] + 1;
                if (FT_CURVE_TAG (outline.tags[start]) != FT_CURVE_TAG_ON)
                {
                    ++count;
                    break;
                }
            }
        }

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return count;
}

TEST (EmbeddedTypeface, DrawsWhatTheFrameworksTypefaceDraws)
{
    struct Case
    {
        const char* resource;
        const char* text;
    };
    // Among the plain text, glyphs whose outline starts a contour off the curve: in Play Regular
    // the breve and Greek letters, the eighths and the bullet; in Play Bold the figure 8 and the
    // ogoneks; in the Japanese face much of the kana and kanji of the help texts.
    const Case cases[] = {
        { "PlayRegular_ttf", "Step Freq -16 +16 AVATAR Wo 0.0 dB" },
        { "PlayRegular_ttf", "\xc4\x9f \xc5\xad \xce\xa9 \xe2\x85\x9c \xe2\x80\xa2 \xe2\x81\xb8" },
        { "PlayBold_ttf", "Tarrow Lumenfold 1.0.2 Kerning: AV To" },
        { "PlayBold_ttf", "-18.8 dB 880 Hz \xc4\x99 \xe2\x85\x9e" },
        { "IBMPlexSansJPRegular_ttf",
          "\xe2\x96\xb2 \xe2\x96\xbc \xe2\x96\xb6 \xe5\x85\xa5\xe5\x8a\x9b\xe3\x83\x88\xe3\x83\xaa\xe3\x83\xa0 AV" },
        // "Undo: cancels the last parameter change." and "raising the value narrows the band."
        { "IBMPlexSansJPRegular_ttf",
          "\xe5\x85\x83\xe3\x81\xab\xe6\x88\xbb\xe3\x81\x99: \xe7\x9b\xb4\xe5\x89\x8d\xe3\x81\xae\xe3\x83\x91\xe3\x83\xa9"
          "\xe3\x83\xa1\xe3\x83\xbc\xe3\x82\xbf\xe3\x83\xbc\xe5\xa4\x89\xe6\x9b\xb4\xe3\x82\x92\xe5\x8f\x96\xe3\x82\x8a"
          "\xe6\xb6\x88\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82" },
        { "IBMPlexSansJPRegular_ttf",
          "\xe5\x80\xa4\xe3\x82\x92\xe5\xa4\xa7\xe3\x81\x8d\xe3\x81\x8f\xe3\x81\x99\xe3\x82\x8b\xe3\x81\xa8\xe5\xb8\xaf"
          "\xe5\x9f\x9f\xe3\x81\x8c\xe7\x8b\xad\xe3\x81\x8f\xe3\x81\xaa\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82" },
    };

    // Each face is drawn with at least one such glyph.
    std::map<juce::String, int> offCurveStarts;

    for (const auto& c : cases)
    {
        int size = 0;
        auto* data = BinaryData::getNamedResource (c.resource, size);
        ASSERT_NE (data, nullptr) << c.resource;
        const auto text = juce::String::fromUTF8 (c.text);
        offCurveStarts[c.resource] += countContoursStartingOffCurve (data, size, text);

        const auto ours = EmbeddedTypeface::create (data, (size_t) size);
        const auto framework = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (ours, nullptr) << c.resource;
        EXPECT_EQ (ours->getName(), framework->getName()) << c.resource;
        EXPECT_EQ (ours->getStyle(), framework->getStyle()) << c.resource;
        EXPECT_EQ (ours->getAscent(), framework->getAscent()) << c.resource;

        EXPECT_EQ (ours->getStringWidth (text), framework->getStringWidth (text)) << c.resource << " " << c.text;

        for (const auto height : { 9.0f, 12.0f, 17.5f, 31.0f })
            EXPECT_TRUE (samePixels (renderLine (ours, text, height), renderLine (framework, text, height)))
                << c.resource << " " << c.text << " at " << height;
    }

    for (const auto& [resource, count] : offCurveStarts)
        EXPECT_GT (count, 0) << resource << ": no compared glyph starts a contour off the curve";
}

TEST (EmbeddedTypeface, KnowsWhichCharactersTheFaceHas)
{
    int size = 0;
    auto* play = BinaryData::getNamedResource ("PlayRegular_ttf", size);
    const auto typeface = EmbeddedTypeface::create (play, (size_t) size);
    auto* embedded = dynamic_cast<EmbeddedTypeface*> (typeface.get());
    ASSERT_NE (embedded, nullptr);
    EXPECT_TRUE (embedded->hasGlyphFor ('A'));
    EXPECT_FALSE (embedded->hasGlyphFor (0x25BC)); // the down arrow: Play has none
}

TEST (EmbeddedTypeface, DataFreeTypeCannotReadGivesNoTypeface)
{
    const char garbage[] = "not a font at all, not even close";
    EXPECT_EQ (EmbeddedTypeface::create (garbage, sizeof (garbage)), nullptr);
    EXPECT_EQ (EmbeddedTypeface::create (nullptr, 0), nullptr);
}

} // namespace
