#include "ui/PixelFills.h"

namespace tarrow
{

PixelFills::LinearGradient::LinearGradient (const juce::ColourGradient& source)
{
    // The software renderer samples at pixel centres: it moves the gradient by half a pixel.
    auto gradient = source;
    gradient.point1 = gradient.point1.translated (-0.5f, -0.5f);
    gradient.point2 = gradient.point2.translated (-0.5f, -0.5f);
    numEntries = gradient.createLookupTable ({}, lookupTable) - 1;

    const auto p1 = gradient.point1, p2 = gradient.point2;
    vertical = std::abs (p1.x - p2.x) < 0.001f;
    horizontal = std::abs (p1.y - p2.y) < 0.001f;

    if (vertical)
    {
        scale = juce::roundToInt ((double) ((int64_t) numEntries << scaleBits) / (double) (p2.y - p1.y));
        start = juce::roundToInt (p1.y * (float) scale);
    }
    else if (horizontal)
    {
        scale = juce::roundToInt ((double) ((int64_t) numEntries << scaleBits) / (double) (p2.x - p1.x));
        start = juce::roundToInt (p1.x * (float) scale);
    }
    else
    {
        grad = (p2.getY() - p1.y) / (double) (p1.x - p2.x);
        yTerm = p1.getY() - p1.x / grad;
        scale = juce::roundToInt ((double) ((int64_t) numEntries << scaleBits) / (yTerm * grad - (p2.y * grad - p2.x)));
        grad *= scale;
    }
}

void PixelFills::LinearGradient::setRow (int y) noexcept
{
    if (vertical)
        rowColour = lookupTable[juce::jlimit (0, numEntries, (y * scale - start) >> scaleBits)];
    else if (! horizontal)
        start = juce::roundToInt ((y - yTerm) * grad);
}

PixelFills::TiledImage::TiledImage (const juce::Image& source, int anchorX, int anchorY, float opacity)
    : image (source.convertedToFormat (juce::Image::ARGB))
{
    if (! image.isValid())
        return;

    data = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::readOnly);
    width = data->width;
    height = data->height;
    // As the renderer's tiled image fill: the opacity becomes the fill colour's alpha, one more
    // is the extra alpha of every pixel, and the anchor is brought to just left of and above 0.
    extraAlpha = (juce::uint32) juce::Colours::black.withAlpha (opacity).getAlpha() + 1;
    xOffset = ((anchorX % width) + width) % width - width;
    yOffset = ((anchorY % height) + height) % height - height;
}

void PixelFills::TiledImage::setRow (int y) noexcept
{
    if (data != nullptr)
        row = reinterpret_cast<const juce::PixelARGB*> (data->getLinePointer ((y - yOffset) % height));
}

} // namespace tarrow
