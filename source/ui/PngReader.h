#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

namespace tarrow
{

/** Reads PNG data from memory, every error reported as a failure rather than a crash, row by row
    or whole, into juce::PixelARGB pixels exactly as libpng delivers them.

    8-bit RGB and RGBA pictures without interlacing (all the editor's artwork) are read here
    directly: zlib inflates the pixel stream, each chunk's CRC is checked (zlib's second checksum
    over the stream is not: it costs about as much as inflating) and the rows are unfiltered with
    the four channels of a pixel side by side, which is where libpng spends half its time.
    Everything else goes through libpng's own API. (JUCE's own PNG reader, built against the
    system libpng, jumps through a stale setjmp buffer on damaged data and crashes.)

    The data must stay valid while the reader exists. */
class PngReader
{
public:
    /** Reads the header; isValid() tells whether it could be read and describes a picture of a
        size worth decoding. */
    PngReader (const void* data, size_t size);
    ~PngReader();

    bool isValid() const noexcept { return valid; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool hasAlpha() const noexcept { return alpha; }

    /** Reads the whole picture into a new ARGB software image, premultiplied; invalid on
        damaged data. Call instead of nextRow, not after it. */
    juce::Image readImage();

    /** Moves on to the next row (the first, at the start). False on damaged data, on an
        interlaced picture and after the last row. */
    bool nextRow();

    /** Copies count pixels of the current row, from the given one on, premultiplied or with
        straight alpha as stored. */
    void copyRow (int first, int count, juce::PixelARGB* dest, bool premultiplied) const noexcept;

private:
    struct Direct;
    struct ThroughLibpng;
    std::unique_ptr<Direct> direct;
    std::unique_ptr<ThroughLibpng> libpng;
    int width = 0, height = 0, rowsRead = 0;
    bool valid = false, alpha = false;

    JUCE_DECLARE_NON_COPYABLE (PngReader)
};

} // namespace tarrow
