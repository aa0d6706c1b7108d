#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarrow
{

/** Fills for pictures drawn straight into an ARGB image (no transform, whole pixels), pixel for
    pixel what the framework's software renderer draws for the same calls, in tight loops that
    several fills can share: the software renderer spends about four times as long per pixel
    going through its edge tables.

    Each source writes the colours of a run of pixels of a row; blendRow then blends such a run
    onto the picture's pixels, four at a time with exactly juce::PixelARGB::blend's arithmetic. A
    caller blends the runs in the order the framework would draw the fills. */
class PixelFills
{
public:
    /** dest[i].blend (src[i]) for count pixels; with an extra alpha below 256,
        dest[i].blend (src[i], extraAlpha). */
    static void blendRow (juce::PixelARGB* dest, const juce::PixelARGB* src, int count,
                          juce::uint32 extraAlpha = 256) noexcept;

    /** What g.setGradientFill (gradient) and g.fillRect (...) give: a linear gradient. */
    class LinearGradient
    {
    public:
        explicit LinearGradient (const juce::ColourGradient& gradient);

        void setRow (int y) noexcept;
        juce::PixelARGB at (int x) const noexcept
        {
            return vertical ? rowColour : lookupTable[juce::jlimit (0, numEntries, (x * scale - start) >> scaleBits)];
        }

        /** The colours of count pixels of the row set last, from x on. */
        void colours (int x, int count, juce::PixelARGB* out) const noexcept;

        /** Every row has the same colours (the gradient runs left to right). */
        bool isHorizontal() const noexcept { return horizontal; }

    private:
        static constexpr int scaleBits = 12;
        juce::HeapBlock<juce::PixelARGB> lookupTable;
        int numEntries = 0, start = 0, scale = 0;
        double grad = 0.0, yTerm = 0.0;
        bool vertical = false, horizontal = false;
        juce::PixelARGB rowColour;
    };

    /** What g.setTiledImageFill (image, anchorX, anchorY, opacity) and g.fillRect (...) give:
        the image repeated from the anchor, each pixel blended with blendExtraAlpha. */
    class TiledImage
    {
    public:
        TiledImage (const juce::Image& image, int anchorX, int anchorY, float opacity);

        void setRow (int y) noexcept;
        const juce::PixelARGB& at (int x) const noexcept { return row[(x - xOffset) % width]; }

        /** The pixels of count pixels of the row set last, from x on. */
        void colours (int x, int count, juce::PixelARGB* out) const noexcept;

        /** The extra alpha to blend each pixel with (juce::PixelARGB::blend (pixel, alpha)). */
        juce::uint32 getExtraAlpha() const noexcept { return extraAlpha; }

        bool isValid() const noexcept { return data != nullptr; }

    private:
        juce::Image image; // keeps the pixels alive
        std::unique_ptr<juce::Image::BitmapData> data;
        const juce::PixelARGB* row = nullptr;
        int width = 1, height = 1, xOffset = 0, yOffset = 0;
        juce::uint32 extraAlpha = 0;
    };
};

} // namespace tarrow
