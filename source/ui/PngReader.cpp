/*
 * Decodes PNG data held in memory into juce::PixelARGB pixels by one of two paths, chosen once in
 * the PngReader constructor. Direct takes non-interlaced 8-bit RGB and RGBA pictures with no
 * palette or transparency chunk: it walks the chunks itself, checks CRCs, hands IDAT payloads to
 * zlib one row at a time and unfilters each row against the one above. Any data Direct::open turns
 * down goes to ThroughLibpng, where readHeader and readRows each wrap libpng calls in their own
 * setjmp and libpng is set up to deliver BGRA rows. Callers either call readImage once or call
 * nextRow then copyRow per row; reading the last row also checks the chunks that follow, up to
 * IEND.
 */
#include "ui/PngReader.h"

#include <png.h>
#include <zlib.h>

#include <emmintrin.h>

#include <cstring>
#include <vector>

namespace tarrow
{

namespace
{
// Both limits matter: a square at maxSide would be 1 Gi pixels, so maxPixels is what caps the
// area, e.g. 16384 x 4096 is exactly 64 Mi and still passes.
constexpr juce::uint32 maxSide = 32768, maxPixels = 64u * 1024u * 1024u;
constexpr png_alloc_size_t maxChunkBytes = 1u << 20; // no chunk libpng still reads needs more

// PNG stores lengths, sizes and CRCs big-endian; p must have four readable bytes.
juce::uint32 read32 (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

bool sizeIsReasonable (juce::uint32 w, juce::uint32 h) noexcept
{
    // The product is taken in 64 bits so two large sides cannot wrap around and slip under
    // maxPixels; a zero side is refused.
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && (juce::uint64) w * h <= maxPixels;
}

/** One chunk of the data: where its payload is and what it is called. */
struct Chunk
{
    const juce::uint8* type = nullptr;
    const juce::uint8* payload = nullptr;
    juce::uint32 length = 0;

    bool is (const char* name) const noexcept { return std::memcmp (type, name, 4) == 0; }
    // Bit 5 of the first type letter is clear (upper case) for critical chunks, which a decoder
    // must understand.
    bool isCritical() const noexcept { return (type[0] & 0x20) == 0; }

    bool crcMatches() const noexcept
    {
        // The CRC covers the four type bytes and the payload but not the length; chunkAt has
        // already made sure the four CRC bytes after the payload lie inside the data.
        const auto crc = crc32 (crc32 (0, type, 4), payload, (uInt) length);
        return crc == read32 (payload + length);
    }
};

/** The chunk at that offset, or false when the data ends inside it. */
bool chunkAt (const juce::uint8* data, size_t size, size_t offset, Chunk& chunk) noexcept
{
    // A chunk takes at least 12 bytes: length, type and CRC. Comparing size - offset instead of
    // offset + 12 avoids overflow, and the first test keeps the subtraction from wrapping.
    if (offset > size || size - offset < 12)
        return false;

    chunk.length = read32 (data + offset);

    // The claimed length must leave room for the trailing CRC, so payload and CRC both end inside
    // the data.
    if (chunk.length > size - offset - 12)
        return false;

    chunk.type = data + offset + 4;
    chunk.payload = data + offset + 8;
    return true;
}

//==============================================================================
// Unfiltering, in place on the current row against the previous one (zeros above the first).

inline juce::uint8 paethPredictor (int a, int b, int c) noexcept
{
    const auto pa = std::abs (b - c), pb = std::abs (a - c), pc = std::abs (a + b - 2 * c);
    // Ties go to a, then b, then c, the order the PNG Paeth filter requires; a is left, b above, c
    // above-left.
    return (juce::uint8) (pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Four-byte pixels: the four channels of a pixel at once, in 16-bit lanes; each pixel needs
// the one before it, so the pixels go one by one.

inline __m128i loadPixel (const juce::uint8* p) noexcept
{
    juce::uint32 v;
    std::memcpy (&v, p, 4);
    // The pixel's four bytes land in the low 32 bits of the register, the rest zero; memcpy allows
    // unaligned rows.
    return _mm_cvtsi32_si128 ((int) v);
}

inline void storePixel (juce::uint8* p, __m128i v) noexcept
{
    const auto packed = (juce::uint32) _mm_cvtsi128_si32 (v);
    std::memcpy (p, &packed, 4);
}

void unfilterSub4 (juce::uint8* row, size_t length) noexcept
{
    auto a = _mm_setzero_si128();

    // Bytes past the last whole four are left as they are; with four channels rowBytes is width *
    // 4, so there are none.
    for (size_t i = 0; i + 4 <= length; i += 4)
    {
        // Per-byte addition wraps modulo 256 as the Sub filter needs; a carries the decoded
        // previous pixel, zero before the first.
        a = _mm_add_epi8 (loadPixel (row + i), a);
        storePixel (row + i, a);
    }
}

void unfilterUp (juce::uint8* row, const juce::uint8* prev, size_t length) noexcept
{
    size_t i = 0;

    // Up needs no earlier pixel of the row, so sixteen bytes go at once, the rest one by one.
    for (; i + 16 <= length; i += 16)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (row + i),
                          _mm_add_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + i)),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (prev + i))));

    for (; i < length; ++i)
        row[i] = (juce::uint8) (row[i] + prev[i]);
}

void unfilterAverage4 (juce::uint8* row, const juce::uint8* prev, size_t length) noexcept
{
    const auto zero = _mm_setzero_si128();
    auto a = zero;

    for (size_t i = 0; i + 4 <= length; i += 4)
    {
        const auto b = _mm_unpacklo_epi8 (loadPixel (prev + i), zero);
        // Average takes floor ((left + above) / 2) in 16-bit lanes so the sum of two bytes cannot
        // wrap before the halving, e.g. 200 + 100 gives 150, not 22.
        const auto mean = _mm_srli_epi16 (_mm_add_epi16 (a, b), 1);
        // The mask reduces the sum modulo 256 while a stays unpacked for the next pixel.
        a = _mm_and_si128 (_mm_add_epi16 (_mm_unpacklo_epi8 (loadPixel (row + i), zero), mean), _mm_set1_epi16 (0xff));
        storePixel (row + i, _mm_packus_epi16 (a, zero));
    }
}

void unfilterPaeth4 (juce::uint8* row, const juce::uint8* prev, size_t length) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto load = loadPixel;
    const auto absolute = [zero] (__m128i v) { return _mm_max_epi16 (v, _mm_sub_epi16 (zero, v)); };
    auto a = zero, c = zero;

    for (size_t i = 0; i + 4 <= length; i += 4)
    {
        const auto b = _mm_unpacklo_epi8 (load (prev + i), zero);
        const auto pa = absolute (_mm_sub_epi16 (b, c));
        const auto pb = absolute (_mm_sub_epi16 (a, c));
        // pc = |a + b - 2c|, the same as |(a + b - c) - c| in paethPredictor; 16-bit lanes keep
        // the negative differences.
        const auto pc = absolute (_mm_sub_epi16 (_mm_add_epi16 (a, b), _mm_add_epi16 (c, c)));
        const auto smallest = _mm_min_epi16 (pc, _mm_min_epi16 (pa, pb));

        // a where pa is the smallest, else b where pb is, else c
        const auto useB = _mm_cmpeq_epi16 (smallest, pb);
        const auto useA = _mm_cmpeq_epi16 (smallest, pa);
        // Built from the lowest priority up: first b or c, then a overrides, so an equal pa wins
        // over pb as in paethPredictor.
        auto predictor = _mm_or_si128 (_mm_and_si128 (useB, b), _mm_andnot_si128 (useB, c));
        predictor = _mm_or_si128 (_mm_and_si128 (useA, a), _mm_andnot_si128 (useA, predictor));

        const auto x = _mm_and_si128 (_mm_add_epi16 (_mm_unpacklo_epi8 (load (row + i), zero), predictor),
                                      _mm_set1_epi16 (0xff));
        storePixel (row + i, _mm_packus_epi16 (x, zero));
        // The decoded pixel becomes the left neighbour and this pixel's above becomes the next
        // above-left.
        a = x;
        c = b;
    }
}

// type is the row's filter byte; bpp is the bytes per pixel and must be at least 1. Four-channel
// rows take the vector paths, three-channel ones the byte loops, whose first bpp bytes use zero
// for the missing left neighbour.
bool unfilter (int type, juce::uint8* row, const juce::uint8* prev, size_t length, size_t bpp) noexcept
{
    switch (type)
    {
        case 0: return true;

        case 1:
            if (bpp == 4)
            {
                unfilterSub4 (row, length);
                return true;
            }

            for (size_t i = bpp; i < length; ++i)
                row[i] = (juce::uint8) (row[i] + row[i - bpp]);
            return true;

        case 2: unfilterUp (row, prev, length); return true;

        case 3:
            if (bpp == 4)
            {
                unfilterAverage4 (row, prev, length);
                return true;
            }

            for (size_t i = 0; i < bpp; ++i)
                row[i] = (juce::uint8) (row[i] + (prev[i] >> 1));
            for (size_t i = bpp; i < length; ++i)
                row[i] = (juce::uint8) (row[i] + ((row[i - bpp] + prev[i]) >> 1));
            return true;

        case 4:
            if (bpp == 4)
            {
                unfilterPaeth4 (row, prev, length);
                return true;
            }

            for (size_t i = 0; i < bpp; ++i)
                row[i] = (juce::uint8) (row[i] + prev[i]);
            for (size_t i = bpp; i < length; ++i)
                row[i] = (juce::uint8) (row[i] + paethPredictor (row[i - bpp], prev[i], prev[i - bpp]));
            return true;

        // Filter types above 4 are not defined by PNG, so the row counts as damaged.
        default: return false;
    }
}

//==============================================================================
// libpng for everything else. The functions that call into it hold only plain data, so that
// its longjmp on an error skips no destructor; each returns false on damaged data.

struct Source
{
    // position only grows by lengths checked against what is left, so it never passes size.
    const png_byte* data;
    size_t size, position;
};

void readFromMemory (png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));

    // Asking for more than remains stops decoding through png_error, which lands in stopOnError.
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
    // Jumps back to the setjmp in whichever of readHeader or readRows made the libpng call.
    png_longjmp (png, 1);
}

struct Layout
{
    png_uint_32 width = 0, height = 0;
    // What png_set_interlace_handling returns: 7 for an Adam7 picture, 1 otherwise; readRows reads
    // every row that many times.
    int passes = 1;
    bool hasAlpha = false;
};

/** Reads the header and sets libpng up to deliver BGRA rows. */
bool readHeader (png_structp png, png_infop info, Source* source, Layout* layout)
{
    // A later error returns here with a nonzero value; libpng's structs are then freed by the
    // ThroughLibpng destructor.
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, source, readFromMemory);
    // Only the zlib stream's own checksum is skipped, matching the Direct path.
    png_set_option (png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);

    // Only the chunks that make the pixels are read (IHDR, PLTE, tRNS, IDAT, IEND). Everything
    // else (text, colour profiles...) is skipped a small piece at a time: libpng would otherwise
    // first allocate, and clear, whatever length a chunk claims, up to 2 GB for a few bytes of
    // data. The limits bound what libpng may still take for a picture of a size worth decoding.
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits (png, maxSide, maxSide);
    png_set_chunk_cache_max (png, 32);
    png_set_chunk_malloc_max (png, maxChunkBytes);

    png_read_info (png, info);

    layout->width = png_get_image_width (png, info);
    layout->height = png_get_image_height (png, info);

    if (! sizeIsReasonable (layout->width, layout->height))
        return false;

    // Recorded before the transforms, since png_set_expand turns a tRNS chunk into an alpha
    // channel afterwards.
    layout->hasAlpha = (png_get_color_type (png, info) & PNG_COLOR_MASK_ALPHA) != 0
                       || png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    png_set_expand (png); // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    png_set_strip_16 (png);
    png_set_gray_to_rgb (png);
    png_set_bgr (png);
    png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    layout->passes = png_set_interlace_handling (png);
    png_read_update_info (png, info);

    // After these transforms each pixel should take four bytes (B, G, R, A or filler), the layout
    // of juce::PixelARGB; any other row size is refused, since readImage writes rows straight into
    // image lines.
    return png_get_rowbytes (png, info) == (size_t) layout->width * 4;
}

bool readRows (png_structp png, png_bytep* rows, png_uint_32 count, int passes, bool last)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    // For interlaced data each pass revisits all rows, filling in the pixels of that pass.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows (png, rows, nullptr, count);

    if (last)
        png_read_end (png, nullptr);

    return true;
}
} // namespace

//==============================================================================
struct PngReader::Direct
{
    const juce::uint8* data = nullptr;
    // next starts at the first IDAT and moves past each chunk fed to zlib, so finish begins at the
    // chunk after the last one fed.
    size_t size = 0, next = 0; // the offset of the chunk after the current IDAT
    size_t channels = 4, rowBytes = 0;
    z_stream zlib {};
    bool zlibReady = false, zlibEnded = false;
    // Each half keeps one byte in front of the row so inflate can write the filter byte and the
    // pixels in one go at current - 1.
    std::vector<juce::uint8> buffer; // the previous row and the current one, each after its filter byte
    juce::uint8* previous = nullptr;
    juce::uint8* current = nullptr;

    ~Direct()
    {
        if (zlibReady)
            inflateEnd (&zlib);
    }

    /** Checks that the picture is one this reads (8-bit RGB or RGBA, no interlacing, no palette
        or transparency chunk) and finds its first IDAT. */
    bool open (const juce::uint8* d, size_t s, juce::uint32& width, juce::uint32& height, bool& hasAlpha)
    {
        data = d;
        size = s;
        Chunk header;

        if (! chunkAt (data, size, 8, header) || ! header.is ("IHDR") || header.length != 13 || ! header.crcMatches())
            return false;

        const auto* h = header.payload;
        width = read32 (h);
        height = read32 (h + 4);
        const auto depth = h[8], colourType = h[9];

        if (depth != 8 || (colourType != 2 && colourType != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0
            || ! sizeIsReasonable (width, height))
            return false;

        channels = colourType == 6 ? 4 : 3;
        hasAlpha = colourType == 6;
        rowBytes = (size_t) width * channels;

        // Signature (8 bytes) plus the IHDR chunk (12 + 13 bytes) puts the first chunk after the
        // header at 33.
        for (auto offset = (size_t) 8 + 25;;)
        {
            Chunk chunk;

            // Reaching IEND or the end of the data before an IDAT means no pixels; PLTE and tRNS
            // need libpng's handling, so the data goes to the libpng path instead.
            if (! chunkAt (data, size, offset, chunk) || chunk.is ("PLTE") || chunk.is ("tRNS") || chunk.is ("IEND"))
                return false;

            if (chunk.is ("IDAT"))
            {
                next = offset;
                break;
            }

            // An unknown critical chunk before the pixels could change their meaning; ancillary
            // ones are skipped without checking their CRC.
            if (chunk.isCritical())
                return false;

            offset += 12 + chunk.length;
        }

        if (inflateInit (&zlib) != Z_OK)
            return false;

        zlibReady = true;
        inflateValidate (&zlib, 0); // each IDAT's CRC guards the stream
        // Both rows start zeroed, so the first row is unfiltered against zeros.
        buffer.assign (2 * (rowBytes + 1), 0);
        previous = buffer.data() + 1;
        current = previous + rowBytes + 1;
        return true;
    }

    /** Hands zlib the next IDAT chunk; false when there is none or it is damaged. */
    bool feedNextChunk()
    {
        Chunk chunk;

        if (! chunkAt (data, size, next, chunk) || ! chunk.is ("IDAT") || ! chunk.crcMatches())
            return false;

        zlib.next_in = const_cast<Bytef*> (chunk.payload);
        zlib.avail_in = chunk.length;
        next += 12 + chunk.length;
        return true;
    }

    bool readRow()
    {
        // The row just finished becomes the previous one and its old buffer is overwritten.
        std::swap (previous, current);
        zlib.next_out = current - 1;
        zlib.avail_out = (uInt) (rowBytes + 1);

        // One row may span several IDAT chunks and one chunk several rows, so inflate is called
        // until the row's rowBytes + 1 bytes are full.
        while (zlib.avail_out > 0)
        {
            if (zlibEnded)
                return false; // not enough pixel data

            // Input runs out at the end of each chunk; the next IDAT is fed, and anything else
            // ends the read.
            if (zlib.avail_in == 0 && ! feedNextChunk())
                return false;

            const auto result = inflate (&zlib, Z_NO_FLUSH);

            // Z_BUF_ERROR with empty input only means inflate needs more input, so the loop feeds
            // another chunk; any other error fails the row.
            if (result == Z_STREAM_END)
                zlibEnded = true;
            else if (result != Z_OK && ! (result == Z_BUF_ERROR && zlib.avail_in == 0))
                return false;
        }

        return unfilter (current[-1], current, previous, rowBytes, channels);
    }

    /** After the last row: the remaining IDAT chunks, then the other chunks up to IEND, as
        libpng reads them at the end. */
    bool finish()
    {
        // Each remaining critical chunk's CRC is checked before IEND is accepted; IDAT chunks
        // after the last row are passed over, and any other critical chunk fails.
        for (auto offset = next;;)
        {
            Chunk chunk;

            if (! chunkAt (data, size, offset, chunk))
                return false;

            if (chunk.isCritical() && ! chunk.crcMatches())
                return false;

            if (chunk.is ("IEND"))
                return true;

            if (chunk.isCritical() && ! chunk.is ("IDAT"))
                return false;

            offset += 12 + chunk.length;
        }
    }

    void copy (int first, int count, juce::PixelARGB* dest, bool premultiplied) const noexcept
    {
        // juce::PixelARGB holds b, g, r, a in memory.
        const auto* p = current + (size_t) first * channels;
        auto* out = reinterpret_cast<juce::uint8*> (dest);
        int i = 0;

        if (channels == 3)
        {
            for (; i < count; ++i, p += 3, out += 4)
            {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 0xff;
            }

            return;
        }

        // Four pixels at a time: red and blue swapped in each 32-bit lane, and where a pixel is
        // not opaque its colours multiplied by its alpha.
        const auto zero = _mm_setzero_si128();
        // Bytes 0 and 2 of each little-endian 32-bit lane, R and B of an RGBA pixel; shifting them
        // by 16 bits each way swaps them while G and A stay.
        const auto lowAndThirdBytes = _mm_set1_epi32 (0x00ff00ff);
        const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
        const auto alphaLanes = _mm_set_epi16 (-1, 0, 0, 0, -1, 0, 0, 0);
        const auto rounding = _mm_set1_epi16 (0x7f);
        const auto full = _mm_set1_epi16 (0xff);

        const auto premultiplyHalf = [&] (__m128i pixels16)
        {
            const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (pixels16, 0xff), 0xff);
            // (c * a + 127) >> 8 in 16-bit lanes, the arithmetic of the scalar tail; e.g. c = 200,
            // a = 128 gives 25727 >> 8 = 100. 255 * 255 + 127 still fits an unsigned 16-bit lane.
            const auto scaled = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (pixels16, alpha), rounding), 8);
            // Lanes left as they are: every alpha lane, and every channel of a pixel whose alpha
            // is 255.
            const auto keep = _mm_or_si128 (alphaLanes, _mm_cmpeq_epi16 (alpha, full)); // alpha itself, opaque pixels
            return _mm_or_si128 (_mm_and_si128 (keep, pixels16), _mm_andnot_si128 (keep, scaled));
        };

        for (; i + 4 <= count; i += 4, p += 16, out += 16)
        {
            const auto rgba = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
            const auto redBlue = _mm_and_si128 (rgba, lowAndThirdBytes);
            auto bgra = _mm_or_si128 (_mm_andnot_si128 (lowAndThirdBytes, rgba),
                                      _mm_and_si128 (_mm_or_si128 (_mm_slli_epi32 (redBlue, 16),
                                                                   _mm_srli_epi32 (redBlue, 16)),
                                                     lowAndThirdBytes));

            // The multiply is skipped when all four alpha bytes are 255, in which case the mask of
            // compared bytes is all sixteen bits.
            if (premultiplied && _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (bgra, opaque), opaque)) != 0xffff)
                bgra = _mm_packus_epi16 (premultiplyHalf (_mm_unpacklo_epi8 (bgra, zero)),
                                         premultiplyHalf (_mm_unpackhi_epi8 (bgra, zero)));

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), bgra);
        }

        for (; i < count; ++i, p += 4, out += 4)
        {
            const juce::uint32 alpha = p[3];
            const auto multiply = premultiplied && alpha < 0xff; // as juce::PixelARGB::premultiply does
            out[0] = (juce::uint8) (multiply ? (p[2] * alpha + 0x7f) >> 8 : p[2]);
            out[1] = (juce::uint8) (multiply ? (p[1] * alpha + 0x7f) >> 8 : p[1]);
            out[2] = (juce::uint8) (multiply ? (p[0] * alpha + 0x7f) >> 8 : p[0]);
            out[3] = (juce::uint8) alpha;
        }
    }
};

struct PngReader::ThroughLibpng
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source {};
    int passes = 1;
    std::vector<juce::PixelARGB> row;

    ~ThroughLibpng()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

PngReader::PngReader (const void* data, size_t size)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

    // Data that lacks the eight signature bytes leaves the reader invalid, with neither path set
    // up.
    if (data == nullptr || size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
        return;

    juce::uint32 w = 0, h = 0;
    direct = std::make_unique<Direct>();

    if (direct->open (static_cast<const juce::uint8*> (data), size, w, h, alpha))
    {
        width = (int) w;
        height = (int) h;
        valid = true;
        return;
    }

    // The direct path refused the data: libpng reads it from the start, and with no Direct left,
    // copyRow reads libpng->row.
    direct.reset();
    libpng = std::make_unique<ThroughLibpng>();
    libpng->png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);

    if (libpng->png == nullptr)
        return;

    libpng->info = png_create_info_struct (libpng->png);
    libpng->source = { static_cast<const png_byte*> (data), size, 0 };
    Layout layout;

    if (libpng->info == nullptr || ! readHeader (libpng->png, libpng->info, &libpng->source, &layout))
        return;

    width = (int) layout.width;
    height = (int) layout.height;
    libpng->passes = layout.passes;
    alpha = layout.hasAlpha;
    valid = true;
}

PngReader::~PngReader() = default;

juce::Image PngReader::readImage()
{
    // A reader that has moved past its first row, or already read the image, cannot start over, so
    // an empty image comes back.
    if (! valid || rowsRead != 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    if (libpng != nullptr)
    {
        // Every pass at once, straight into the image's lines.
        std::vector<png_bytep> rows ((size_t) height);

        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = pixels.getLinePointer ((int) y);

        // Set before reading so a failed read leaves the reader unusable for readImage or nextRow.
        rowsRead = height;

        if (! readRows (libpng->png, rows.data(), (png_uint_32) height, libpng->passes, true))
            return {};

        // libpng delivers straight alpha; the image is premultiplied afterwards as ARGB images
        // expect.
        if (alpha)
            for (int y = 0; y < height; ++y)
                for (auto *p = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), *end = p + width;
                     p != end; ++p)
                    p->premultiply();

        return image;
    }

    for (int y = 0; y < height; ++y)
    {
        if (! nextRow())
            return {};

        // The Direct path premultiplies inside copyRow, only when the picture has alpha.
        copyRow (0, width, reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), true);
    }

    return image;
}

bool PngReader::nextRow()
{
    if (! valid || rowsRead >= height || (libpng != nullptr && libpng->passes != 1))
        return false; // interlaced pictures only whole, through readImage

    ++rowsRead;
    // The last row also reads the end of the data, so damage after the pixels still fails that
    // row.
    const auto last = rowsRead == height;

    if (direct != nullptr)
    {
        // A failure on any row leaves valid false, so every later call fails too.
        valid = direct->readRow() && (! last || direct->finish());
        return valid;
    }

    libpng->row.resize ((size_t) width);
    auto* row = reinterpret_cast<png_bytep> (libpng->row.data());
    // One row, one pass: nextRow has refused interlaced pictures above.
    valid = readRows (libpng->png, &row, 1, 1, last);
    return valid;
}

void PngReader::copyRow (int first, int count, juce::PixelARGB* dest, bool premultiplied) const noexcept
{
    // first and count are clamped to the row, so out-of-range arguments copy fewer pixels, none
    // when first is at or past width.
    first = juce::jlimit (0, width, first);
    count = juce::jlimit (0, width - first, count);

    if (direct != nullptr)
    {
        direct->copy (first, count, dest, premultiplied && alpha);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        dest[i] = libpng->row[(size_t) (first + i)];

        // Pixels from libpng carry straight alpha; without alpha every pixel is opaque and
        // premultiplying would change nothing.
        if (premultiplied && alpha)
            dest[i].premultiply();
    }
}

} // namespace tarrow
