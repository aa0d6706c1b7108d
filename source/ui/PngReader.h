#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

namespace tarrow
{

/** Reads PNG data from memory through libpng's own API, as BGRA pixels (the byte order of
    juce::PixelARGB in memory), every error reported as a failure rather than a crash. (JUCE's own
    PNG reader, built against the system libpng, jumps through a stale setjmp buffer on damaged
    data and crashes.)

    The pixel stream is checked by each chunk's CRC only; zlib's second checksum over it costs
    about as much as inflating it. The data must stay valid while the reader exists. */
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
        damaged data. Call once, instead of readRow. */
    juce::Image readImage();

    /** Reads the next row into dest (getWidth() pixels), not premultiplied. False on damaged
        data, on an interlaced picture and after the last row. */
    bool readRow (juce::PixelARGB* dest);

    /** Premultiplies pixels read as they are stored (straight alpha). */
    static void premultiply (juce::PixelARGB* pixels, int count) noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
    int width = 0, height = 0, passes = 1, rowsRead = 0;
    bool valid = false, alpha = false;

    JUCE_DECLARE_NON_COPYABLE (PngReader)
};

} // namespace tarrow
