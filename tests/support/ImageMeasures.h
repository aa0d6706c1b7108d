#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace tarrow::test
{

/** How many rows of two pictures of the same size and format differ in any byte. */
inline int differingRows (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) pa.width * (size_t) pa.pixelStride;
    int rows = 0;
    for (int y = 0; y < pa.height; ++y)
        rows += std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) != 0 ? 1 : 0;
    return rows;
}

/** The pixels that differ between two pictures: how many, and the area they cover. Pictures of
    different sizes differ in every pixel of the larger one. */
struct PixelDifference
{
    int pixels = 0;
    juce::Rectangle<int> area;
};

inline PixelDifference differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
    {
        const auto larger = a.getWidth() * a.getHeight() >= b.getWidth() * b.getHeight() ? a.getBounds()
                                                                                         : b.getBounds();
        return { juce::jmax (larger.getWidth() * larger.getHeight(), 1), larger };
    }

    PixelDifference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++d.pixels;
                d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
            }
    return d;
}

/** How two pictures of the same size differ, told apart by what a user can see. A part of a
    window repainted on its own comes out a few levels off here and there from the same part of a
    whole paint (the framework's rasteriser cuts shapes crossing the part's edges a little
    differently, and the window's peer paints a region with its corner as the origin, which moves
    gradients by a rounding), which no one can see; a stale knob frame, a wrong value or text, a
    part left out or anything laid out a pixel off differs by far more. */
struct LevelDifference
{
    /** The most levels a pixel may be off and nobody see it. Measured (EditorPartialRepaintTest),
        parts repainted alone leave at most 24, at the framework's resize grip whose lines run
        past the window's corner, and 13 elsewhere; a knob showing its neighbouring frame differs
        by 135 or more (the same test holds that it stays beyond this). */
    static constexpr int invisible = 32;

    int largest = 0;           // the largest difference of any channel at any pixel, 0..255
    int visible = 0;           // pixels differing by more than the tolerance
    juce::Rectangle<int> area; // the pixels that do

    juce::String describe() const
    {
        return "largest difference " + juce::String (largest) + " levels, " + juce::String (visible)
               + " pixels above the tolerance within " + area.toString();
    }
};

inline int largestChannelDifference (juce::Colour a, juce::Colour b) noexcept
{
    const auto d = [] (juce::uint8 x, juce::uint8 y) { return x > y ? x - y : y - x; };
    return juce::jmax (juce::jmax (d (a.getAlpha(), b.getAlpha()), d (a.getRed(), b.getRed())),
                       juce::jmax (d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue())));
}

/** Compares two pictures: pixels off by more than the tolerance are visible. Pictures of
    different sizes differ visibly in every pixel of the larger one. */
inline LevelDifference differingLevels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
    {
        const auto larger = a.getWidth() * a.getHeight() >= b.getWidth() * b.getHeight() ? a.getBounds()
                                                                                         : b.getBounds();
        return { 255, juce::jmax (larger.getWidth() * larger.getHeight(), 1), larger };
    }

    LevelDifference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
        {
            const auto level = largestChannelDifference (pa.getPixelColour (x, y), pb.getPixelColour (x, y));
            d.largest = juce::jmax (d.largest, level);
            if (level > tolerance)
            {
                ++d.visible;
                d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
            }
        }
    return d;
}

/** True when both pictures have the same size and format and every pixel's bytes agree. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat() && differingRows (a, b) == 0;
}

} // namespace tarrow::test
