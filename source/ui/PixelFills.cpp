#include "ui/PixelFills.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace tarrow
{

void PixelFills::blendRow (juce::PixelARGB* dest, const juce::PixelARGB* src, int count,
                           juce::uint32 extraAlpha) noexcept
{
    // juce::PixelARGB::blend per channel, in 16-bit lanes, two pixels to a register: the source
    // (first scaled by the extra alpha, floor (c * extra / 256)) plus floor (d * (256 - source
    // alpha) / 256), capped at 255. Products of 8-bit values and factors up to 256 fit 16 bits.
    auto* d = reinterpret_cast<juce::uint8*> (dest);
    const auto* s = reinterpret_cast<const juce::uint8*> (src);
    const auto zero = _mm_setzero_si128();
    const auto cap = _mm_set1_epi16 (255);
    const auto full = _mm_set1_epi16 (256);
    const auto extra = _mm_set1_epi16 ((short) extraAlpha);
    const auto scaled = extraAlpha < 256;

    const auto blendHalf = [&] (__m128i d16, __m128i s16)
    {
        if (scaled)
            s16 = _mm_srli_epi16 (_mm_mullo_epi16 (s16, extra), 8);

        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s16, 0xff), 0xff);
        const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (d16, _mm_sub_epi16 (full, alpha)), 8);
        return _mm_min_epi16 (_mm_add_epi16 (s16, kept), cap);
    };

    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto dv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + 4 * i));
        const auto sv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + 4 * i));
        const auto low = blendHalf (_mm_unpacklo_epi8 (dv, zero), _mm_unpacklo_epi8 (sv, zero));
        const auto high = blendHalf (_mm_unpackhi_epi8 (dv, zero), _mm_unpackhi_epi8 (sv, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + 4 * i), _mm_packus_epi16 (low, high));
    }

    for (; i < count; ++i)
    {
        if (scaled)
            dest[i].blend (src[i], extraAlpha);
        else
            dest[i].blend (src[i]);
    }
}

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

void PixelFills::LinearGradient::colours (int x, int count, juce::PixelARGB* out) const noexcept
{
    if (vertical)
    {
        std::fill (out, out + count, rowColour);
        return;
    }

    for (int i = 0; i < count; ++i)
        out[i] = lookupTable[juce::jlimit (0, numEntries, ((x + i) * scale - start) >> scaleBits)];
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

void PixelFills::TiledImage::colours (int x, int count, juce::PixelARGB* out) const noexcept
{
    if (row == nullptr)
        return;

    // The row repeats: copy it in runs up to its end.
    auto column = (x - xOffset) % width;

    while (count > 0)
    {
        const auto run = juce::jmin (count, width - column);
        std::memcpy (out, row + column, (size_t) run * sizeof (juce::PixelARGB));
        out += run;
        count -= run;
        column = 0;
    }
}

} // namespace tarrow
