// The embedded fonts read in place must draw exactly what the framework's own FreeType typeface
// draws from a copy of the same data: the same glyph shapes, advances and kerning.

#include "ui/EmbeddedTypeface.h"
#include "JuceCompat.h"
#include "support/ImageMeasures.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>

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

TEST (EmbeddedTypeface, DrawsWhatTheFrameworksTypefaceDraws)
{
    struct Case
    {
        const char* resource;
        const char* text;
    };
    const Case cases[] = {
        { "PlayRegular_ttf", "Step Freq -16 +16 AVATAR Wo 0.0 dB" },
        { "PlayBold_ttf", "Tarrow Lumenfold 1.0.2 Kerning: AV To" },
        { "IBMPlexSansJPRegular_ttf",
          "\xe2\x96\xb2 \xe2\x96\xbc \xe2\x96\xb6 \xe5\x85\xa5\xe5\x8a\x9b\xe3\x83\x88\xe3\x83\xaa\xe3\x83\xa0 AV" },
    };

    for (const auto& c : cases)
    {
        int size = 0;
        auto* data = BinaryData::getNamedResource (c.resource, size);
        ASSERT_NE (data, nullptr) << c.resource;

        const auto ours = EmbeddedTypeface::create (data, (size_t) size);
        const auto framework = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (ours, nullptr) << c.resource;
        EXPECT_EQ (ours->getName(), framework->getName()) << c.resource;
        EXPECT_EQ (ours->getStyle(), framework->getStyle()) << c.resource;
        EXPECT_EQ (ours->getAscent(), framework->getAscent()) << c.resource;

        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (ours->getStringWidth (text), framework->getStringWidth (text)) << c.resource;

        for (const auto height : { 9.0f, 12.0f, 17.5f, 31.0f })
            EXPECT_TRUE (samePixels (renderLine (ours, text, height), renderLine (framework, text, height)))
                << c.resource << " at " << height;
    }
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
