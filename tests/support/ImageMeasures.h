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

/** True when both pictures have the same size and format and every pixel's bytes agree. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat() && differingRows (a, b) == 0;
}

} // namespace tarrow::test
