// The one-pass fills must draw exactly what the framework's software renderer draws for the same
// gradient and tiled-image fills, pixel for pixel.

#include "ui/PixelFills.h"
#include "support/ImageMeasures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using tarrow::PixelFills;
using tarrow::test::samePixels;

// With transparentBlack the picture stays as it was cleared, so a transparent under-colour never
// goes through a fill.
juce::Image blankPicture (int w, int h, juce::Colour under)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    if (! under.isTransparent())
        juce::Graphics (image).fillAll (under);
    return image;
}

// The bitmap is opened read-write once. Each row of the area is passed as a raw pointer with its
// column span [x0, x1). No clipping is done here, so callers must pass areas that lie inside the
// image.
template <typename Blend>
void blendEach (juce::Image& image, juce::Rectangle<int> area, Blend&& blend)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        blend (y, line, area.getX(), area.getRight());
    }
}

TEST (PixelFills, LinearGradientsMatchTheRenderer)
{
    // A fixed seed makes all 40 rounds the same on every run.
    std::mt19937 rng (11);
    const auto colour = [&] { return juce::Colour ((juce::uint32) rng()); };

    for (int round = 0; round < 40; ++round)
    {
        const int w = 7 + (int) (rng() % 300), h = 5 + (int) (rng() % 200);
        const auto coordinate = [&] (int size)
        { return (float) ((int) (rng() % (unsigned) (3 * size)) - size) * 0.37f; };
        juce::Point<float> p1 (coordinate (w), coordinate (h)), p2 (coordinate (w), coordinate (h));
        if (round % 4 == 1)
            p2.y = p1.y; // horizontal
        if (round % 4 == 2)
            p2.x = p1.x; // vertical
        // If the points coincide, the second is moved by (1, 3) so the gradient keeps a length and
        // a direction.
        if (p1 == p2)
            p2 += juce::Point<float> (1.0f, 3.0f);

        juce::ColourGradient gradient (colour(), p1, colour(), p2, false);
        for (int stops = (int) (rng() % 3); stops > 0; --stops)
            gradient.addColour ((double) (rng() % 1000) / 1000.0, colour());

        // The area starts anywhere in the picture with the picture's full size, so it usually runs
        // past the edge. The renderer clips it, and the fill loop covers only the intersection:
        // for w = 50, h = 30 and an area at (40, 10), that is (40, 10, 10, 20).
        const juce::Rectangle<int> area ((int) (rng() % (unsigned) w), (int) (rng() % (unsigned) h), w, h);
        const auto filled = area.getIntersection ({ w, h });
        // Every third round blends onto transparent pixels, the others onto an opaque random
        // colour.
        const auto under = round % 3 == 0 ? juce::Colours::transparentBlack : colour().withAlpha (1.0f);

        auto expected = blankPicture (w, h, under);
        {
            juce::Graphics g (expected);
            g.setGradientFill (gradient);
            g.fillRect (area.toFloat());
        }

        auto actual = blankPicture (w, h, under);
        PixelFills::LinearGradient fill (gradient);
        blendEach (actual, filled,
                   [&] (int y, juce::PixelARGB* line, int x0, int x1)
                   {
            // setRow is set once per row, before any at(x) for that row.
            fill.setRow (y);
            for (int x = x0; x < x1; ++x)
                line[x].blend (fill.at (x));
        });

        EXPECT_TRUE (samePixels (actual, expected)) << "round " << round;
    }
}

TEST (PixelFills, TiledImagesMatchTheRenderer)
{
    std::mt19937 rng (5);
    juce::Image tile (juce::Image::ARGB, 23, 17, true, juce::SoftwareImageType());
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            tile.setPixelAt (x, y, juce::Colour ((juce::uint32) rng()));

    for (const auto opacity : { 0.32f, 0.24f, 0.5f, 0.05f })
    {
        // Anchors at zero, slightly negative and far beyond the tile's size exercise the
        // wrap-around in both directions.
        for (const auto anchor : { juce::Point<int> (0, 0), juce::Point<int> (-7, -3), juce::Point<int> (40, -55) })
        {
            const juce::Rectangle<int> area (3, 5, 120, 60);
            auto expected = blankPicture (130, 70, juce::Colours::darkslateblue);
            {
                juce::Graphics g (expected);
                // The clip keeps the renderer to the same area the fill loops cover.
                g.reduceClipRegion (area);
                g.setTiledImageFill (tile, anchor.x, anchor.y, opacity);
                g.fillRect (area);
            }

            auto actual = blankPicture (130, 70, juce::Colours::darkslateblue);
            PixelFills::TiledImage fill (tile, anchor.x, anchor.y, opacity);
            blendEach (actual, area,
                       [&] (int y, juce::PixelARGB* line, int x0, int x1)
                       {
                fill.setRow (y);
                for (int x = x0; x < x1; ++x)
                    line[x].blend (fill.at (x), fill.getExtraAlpha());
            });

            EXPECT_TRUE (samePixels (actual, expected)) << opacity << " at " << anchor.toString();

            auto byRows = blankPicture (130, 70, juce::Colours::darkslateblue);
            // 130 entries, the picture's width, is enough for any row span of the 120-wide area.
            std::vector<juce::PixelARGB> colours (130);
            blendEach (byRows, area,
                       [&] (int y, juce::PixelARGB* line, int x0, int x1)
                       {
                fill.setRow (y);
                fill.colours (x0, x1 - x0, colours.data());
                // The run path (colours for a span, then blendRow) must match the per-pixel path
                // and the renderer exactly.
                PixelFills::blendRow (line + x0, colours.data(), x1 - x0, fill.getExtraAlpha());
            });
            EXPECT_TRUE (samePixels (byRows, expected)) << opacity << " at " << anchor.toString() << ", by rows";
        }
    }
}

TEST (PixelFills, RowBlendsAreThePixelBlends)
{
    // Every pair of a few hundred colours (premultiplied: alpha at least each channel), with
    // and without an extra alpha, and runs of every length up to nine (the four-at-a-time part
    // and the rest).
    std::mt19937 rng (3);
    std::vector<juce::PixelARGB> colours;
    for (int i = 0; i < 300; ++i)
    {
        // The first three alphas are fixed at 0, 127 and 254, and the rest are random.
        const auto a = (juce::uint8) (i < 3 ? (unsigned) i * 127u : rng());
        // Keeping each channel no greater than alpha keeps the colour premultiplied. An alpha of 0
        // forces all channels to 0.
        const auto channel = [&] { return (juce::uint8) (a == 0 ? 0 : rng() % ((unsigned) a + 1)); };
        colours.push_back (juce::PixelARGB (a, channel(), channel(), channel()));
    }

    // 256 stands for no extra alpha, so the expected blend then uses the one-argument overload.
    for (const auto extra : { 256u, 255u, 83u, 62u, 1u })
    {
        for (size_t start = 0; start + 9 <= colours.size(); start += 9)
        {
            for (int count = 0; count <= 9; ++count)
            {
                // The destinations come from the reversed list, so source and destination pixels
                // are different colours.
                auto dest = std::vector<juce::PixelARGB> (colours.rbegin() + (long) start,
                                                          colours.rbegin() + (long) start + 9);
                auto expected = dest;
                for (int i = 0; i < count; ++i)
                {
                    if (extra < 256)
                        expected[(size_t) i].blend (colours[start + (size_t) i], extra);
                    else
                        expected[(size_t) i].blend (colours[start + (size_t) i]);
                }

                PixelFills::blendRow (dest.data(), colours.data() + start, count, extra);
                // All nine pixels are compared, so pixels beyond count must come through
                // untouched.
                EXPECT_EQ (std::memcmp (dest.data(), expected.data(), dest.size() * sizeof (juce::PixelARGB)), 0)
                    << "extra " << extra << " from " << start << " count " << count;
            }
        }
    }
}

} // namespace
