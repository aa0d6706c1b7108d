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

/** How two pictures of the same size differ, told apart by what a user can see. The framework's
    rasteriser leaves the pixels along the edge of an area painted on its own a few levels off from
    the same pixels painted with their surroundings (shapes crossing the edge are cut a little
    differently), which no one can see; a stale knob frame, a wrong value or text, or anything laid
    out a pixel off differs by far more, or away from where a part's edge lay. */
struct LevelDifference
{
    /** The most levels a pixel at the edge of an area painted on its own may be off: measured, the
        rasteriser leaves at most 4 at any size and content scale (EditorPartialRepaintTest), while
        a knob's neighbouring frame differs by far more (the same test checks that too). */
    static constexpr int invisible = 12;

    int largest = 0;           // the largest difference of any channel at any pixel, 0..255
    int visible = 0;           // pixels differing by more than the tolerance
    int awayFromEdges = 0;     // pixels differing at all outside the given edge bands
    juce::Rectangle<int> area; // the pixels counted in either of the two counts

    bool isInvisible() const noexcept { return visible == 0 && awayFromEdges == 0; }

    juce::String describe() const
    {
        return "largest difference " + juce::String (largest) + " levels, " + juce::String (visible)
               + " pixels above the tolerance, " + juce::String (awayFromEdges) + " away from edges, within "
               + area.toString();
    }
};

inline int largestChannelDifference (juce::Colour a, juce::Colour b) noexcept
{
    const auto d = [] (juce::uint8 x, juce::uint8 y) { return x > y ? x - y : y - x; };
    return juce::jmax (juce::jmax (d (a.getAlpha(), b.getAlpha()), d (a.getRed(), b.getRed())),
                       juce::jmax (d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue())));
}

/** Compares two pictures: differences above the tolerance are visible anywhere, and any
    difference outside the edge bands counts too (an empty list of bands leaves that count out).
    Pictures of different sizes differ visibly in every pixel of the larger one. */
inline LevelDifference differingLevels (const juce::Image& a, const juce::Image& b, int tolerance,
                                        const juce::RectangleList<int>& edgeBands = {})
{
    if (a.getBounds() != b.getBounds())
    {
        const auto larger = a.getWidth() * a.getHeight() >= b.getWidth() * b.getHeight() ? a.getBounds()
                                                                                         : b.getBounds();
        return { 255, juce::jmax (larger.getWidth() * larger.getHeight(), 1), 0, larger };
    }

    LevelDifference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
        {
            const auto level = largestChannelDifference (pa.getPixelColour (x, y), pb.getPixelColour (x, y));
            if (level == 0)
                continue;
            d.largest = juce::jmax (d.largest, level);
            const auto visible = level > tolerance;
            const auto away = ! edgeBands.isEmpty() && ! edgeBands.containsPoint ({ x, y });
            d.visible += visible ? 1 : 0;
            d.awayFromEdges += away ? 1 : 0;
            if (visible || away)
                d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
        }
    return d;
}

/** The pixels within that distance of the area's border, on either side. */
inline juce::RectangleList<int> edgeBand (juce::Rectangle<int> area, int distance)
{
    juce::RectangleList<int> band (area.expanded (distance));
    band.subtract (area.reduced (distance));
    return band;
}

/** True when both pictures have the same size and format and every pixel's bytes agree. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat() && differingRows (a, b) == 0;
}

} // namespace tarrow::test
