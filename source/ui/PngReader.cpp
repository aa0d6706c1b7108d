#include "ui/PngReader.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace tarrow
{

namespace
{
struct Source
{
    const png_byte* data;
    size_t size, position;
};

void readFromMemory (png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));

    if (length > source->size - source->position)
        png_error (png, "truncated");

    std::memcpy (out, source->data + source->position, length);
    source->position += length;
}

void ignoreWarning (png_structp, png_const_charp)
{
}

[[noreturn]] void stopOnError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

constexpr png_uint_32 maxSide = 32768, maxPixels = 64u * 1024u * 1024u;

struct Layout
{
    png_uint_32 width = 0, height = 0;
    int passes = 1;
    bool hasAlpha = false;
};

// The functions that call into libpng hold only plain data, so that its longjmp on an error
// skips no destructor; each returns false on damaged data.

/** Reads the header and sets libpng up to deliver BGRA rows. */
bool readHeader (png_structp png, png_infop info, Source* source, Layout* layout)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, source, readFromMemory);
    png_set_option (png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info (png, info);

    layout->width = png_get_image_width (png, info);
    layout->height = png_get_image_height (png, info);

    if (layout->width == 0 || layout->height == 0 || layout->width > maxSide || layout->height > maxSide
        || (juce::uint64) layout->width * layout->height > maxPixels)
        return false;

    layout->hasAlpha = (png_get_color_type (png, info) & PNG_COLOR_MASK_ALPHA) != 0
                       || png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    png_set_expand (png); // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    png_set_strip_16 (png);
    png_set_gray_to_rgb (png);
    png_set_bgr (png);
    png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    layout->passes = png_set_interlace_handling (png);
    png_read_update_info (png, info);

    return png_get_rowbytes (png, info) == (size_t) layout->width * 4;
}

bool readRows (png_structp png, png_bytep* rows, png_uint_32 count, int passes, bool last)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    for (int pass = 0; pass < passes; ++pass)
        png_read_rows (png, rows, nullptr, count);

    if (last)
        png_read_end (png, nullptr);

    return true;
}
} // namespace

struct PngReader::State
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source {};

    ~State()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

PngReader::PngReader (const void* data, size_t size)
    : state (std::make_unique<State>())
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

    if (data == nullptr || size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
        return;

    state->png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);

    if (state->png == nullptr)
        return;

    state->info = png_create_info_struct (state->png);
    state->source = { static_cast<const png_byte*> (data), size, 0 };
    Layout layout;

    if (state->info == nullptr || ! readHeader (state->png, state->info, &state->source, &layout))
        return;

    width = (int) layout.width;
    height = (int) layout.height;
    passes = layout.passes;
    alpha = layout.hasAlpha;
    valid = true;
}

PngReader::~PngReader() = default;

juce::Image PngReader::readImage()
{
    if (! valid || rowsRead != 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        std::vector<png_bytep> rows ((size_t) height);

        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = pixels.getLinePointer ((int) y);

        rowsRead = height;
        valid = readRows (state->png, rows.data(), (png_uint_32) height, passes, true);

        if (! valid)
            return {};

        if (alpha)
            for (int y = 0; y < height; ++y)
                premultiply (reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), width);
    }

    return image;
}

bool PngReader::readRow (juce::PixelARGB* dest)
{
    if (! valid || passes != 1 || rowsRead >= height)
        return false;

    auto* row = reinterpret_cast<png_bytep> (dest);
    ++rowsRead;
    valid = readRows (state->png, &row, 1, 1, rowsRead == height);
    return valid;
}

void PngReader::premultiply (juce::PixelARGB* pixels, int count) noexcept
{
    for (auto* end = pixels + count; pixels != end; ++pixels)
        pixels->premultiply();
}

} // namespace tarrow
