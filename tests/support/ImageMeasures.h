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

/** True when both pictures have the same size and format and every pixel's bytes agree. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat() && differingRows (a, b) == 0;
}

} // namespace tarrow::test
