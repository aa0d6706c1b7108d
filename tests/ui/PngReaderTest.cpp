// Reading PNG data: every colour type, filter and interlacing comes out exactly as the
// framework's own PNG reader gives it, whether the picture is read directly or through libpng,
// whole or row by row.

#include "ui/PngReader.h"
#include "support/ImageMeasures.h"
#include "ui/ResourceImages.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using tarrow::PngReader;
using tarrow::test::differingRows;

struct Encoding
{
    int colourType; // PNG_COLOR_TYPE_...
    int bitDepth;
    int interlace;                 // PNG_INTERLACE_NONE or PNG_INTERLACE_ADAM7
    int filters;                   // PNG_FILTER_... flags libpng may choose from
    bool transparentEntry = false; // a tRNS chunk
};

void appendTo (png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<char>*> (png_get_io_ptr (png));
    out->insert (out->end(), data, data + length);
}

/** A picture of random pixels (with clear, opaque and partly clear ones) encoded by libpng. */
std::vector<char> encode (const Encoding& e, int width, int height)
{
    std::vector<char> out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &out, appendTo, nullptr);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, e.bitDepth, e.colourType, e.interlace,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, e.filters);

    std::vector<png_color> palette (16);
    std::mt19937 rng ((unsigned) (e.colourType * 131 + e.bitDepth * 7 + e.interlace + e.filters));
    for (auto& c : palette)
        c = { (png_byte) rng(), (png_byte) rng(), (png_byte) rng() };
    if (e.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE (png, info, palette.data(), (int) palette.size());
    if (e.transparentEntry)
    {
        png_byte alphas[] = { 0, 128 };
        png_color_16 rgb { 0, 10, 20, 30, 0 };
        png_set_tRNS (png, info, alphas, e.colourType == PNG_COLOR_TYPE_PALETTE ? 2 : 0, &rgb);
    }
    png_write_info (png, info);

    const auto channels = png_get_channels (png, info);
    const auto bytesPerSample = e.bitDepth == 16 ? 2 : 1;
    std::vector<png_byte> row ((size_t) width * channels * (size_t) bytesPerSample + 8);
    const auto passes = png_set_interlace_handling (png);
    std::vector<std::vector<png_byte>> rows ((size_t) height);
    for (int y = 0; y < height; ++y)
    {
        for (auto& b : row)
        {
            const auto r = rng() % 10;
            b = (png_byte) (r < 2 ? 0 : (r < 4 ? 0xff : rng()));
        }
        if (e.colourType == PNG_COLOR_TYPE_PALETTE)
            for (auto& b : row)
                b &= 0x0f;
        if (e.colourType == PNG_COLOR_TYPE_RGB && e.transparentEntry && y == 1)
            std::memcpy (row.data(), "\0\x0a\0\x14\0\x1e", 3); // one pixel of the transparent colour
        rows[(size_t) y] = row;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (auto& r : rows)
            png_write_row (png, r.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out;
}

juce::Image frameworkDecode (const std::vector<char>& data)
{
    juce::MemoryInputStream stream (data.data(), data.size(), false);
    return juce::SoftwareImageType()
        .convert (juce::PNGImageFormat().decodeImage (stream))
        .convertedToFormat (juce::Image::ARGB);
}

TEST (PngReader, EveryKindOfPictureReadsAsTheFrameworkReadsIt)
{
    const int allFilters = PNG_ALL_FILTERS;
    const Encoding encodings[] = {
        // read directly: 8-bit RGB and RGBA, each filter on its own and all mixed
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, PNG_FILTER_NONE },
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, PNG_FILTER_SUB },
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, PNG_FILTER_UP },
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, PNG_FILTER_AVG },
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, PNG_FILTER_PAETH },
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, allFilters },
        { PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, PNG_FILTER_PAETH },
        { PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, PNG_FILTER_AVG },
        { PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, allFilters },
        // through libpng
        { PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, allFilters },
        { PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, allFilters, true },
        { PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE, allFilters },
        { PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_NONE, allFilters },
        { PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, allFilters, true },
        { PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, allFilters },
        { PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_ADAM7, allFilters },
    };

    for (const auto& e : encodings)
    {
        const auto what = "colour type " + std::to_string (e.colourType) + ", depth " + std::to_string (e.bitDepth)
                          + ", interlace " + std::to_string (e.interlace) + ", filters " + std::to_string (e.filters);
        const auto data = encode (e, 37, 23);
        const auto expected = frameworkDecode (data);
        ASSERT_TRUE (expected.isValid()) << what;

        const auto whole = tarrow::loadSoftwareImage (data.data(), data.size());
        ASSERT_EQ (whole.getBounds(), expected.getBounds()) << what;
        EXPECT_EQ (differingRows (whole, expected), 0) << what;

        PngReader reader (data.data(), data.size());
        ASSERT_TRUE (reader.isValid()) << what;
        if (e.interlace != PNG_INTERLACE_NONE)
        {
            EXPECT_FALSE (reader.nextRow()) << what << ": interlaced pictures are read whole only";
            continue;
        }

        // Row by row, in two pieces, comes to the same.
        juce::Image rowByRow (juce::Image::ARGB, 37, 23, true, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData pixels (rowByRow, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < 23; ++y)
            {
                ASSERT_TRUE (reader.nextRow()) << what << " row " << y;
                auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                reader.copyRow (0, 20, line, true);
                reader.copyRow (20, 17, line + 20, true);
            }
            EXPECT_FALSE (reader.nextRow()) << what;
        }
        EXPECT_EQ (differingRows (rowByRow, expected), 0) << what;
    }
}

TEST (PngReader, DamageAnywhereGivesNoPicture)
{
    for (const auto colourType : { PNG_COLOR_TYPE_RGBA, PNG_COLOR_TYPE_PALETTE })
    {
        const auto data = encode ({ colourType, 8, PNG_INTERLACE_NONE, PNG_ALL_FILTERS }, 64, 64);
        ASSERT_TRUE (tarrow::loadSoftwareImage (data.data(), data.size()).isValid());

        for (size_t cut = 0; cut < data.size(); cut += 7)
            EXPECT_FALSE (tarrow::loadSoftwareImage (data.data(), cut).isValid()) << colourType << " cut at " << cut;

        // A changed byte in a chunk's payload or CRC (past the signature).
        for (size_t at = 8; at < data.size(); at += 5)
        {
            auto damaged = data;
            damaged[at] = (char) (damaged[at] ^ 0x10);
            const auto image = tarrow::loadSoftwareImage (damaged.data(), damaged.size());
            // A damaged ancillary chunk is skipped, as libpng skips it; everything else fails.
            if (image.isValid())
            {
                EXPECT_EQ (differingRows (image, frameworkDecode (data)), 0) << colourType << " damaged at " << at;
            }
        }
    }
}

/** The most memory the process has held at once so far, in bytes. */
long long peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (long long) usage.ru_maxrss * 1024;
}

void appendBigEndian (std::vector<char>& out, juce::uint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((char) ((v >> shift) & 0xff));
}

/** A chunk as it stands in a file: length, type, payload and the CRC over type and payload. */
std::vector<char> chunk (const char* type, const std::string& payload)
{
    std::vector<char> out;
    appendBigEndian (out, (juce::uint32) payload.size());
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), payload.begin(), payload.end());
    auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
    crc = crc32 (crc, reinterpret_cast<const Bytef*> (payload.data()), (uInt) payload.size());
    appendBigEndian (out, (juce::uint32) crc);
    return out;
}

/** The picture with bytes put in before its first IDAT chunk, or before its IEND chunk. */
std::vector<char> withInserted (std::vector<char> picture, const std::vector<char>& bytes, bool beforeEnd)
{
    const auto at = beforeEnd ? picture.size() - 12 : (size_t) 8 + 25; // past the signature and IHDR
    picture.insert (picture.begin() + (std::ptrdiff_t) at, bytes.begin(), bytes.end());
    return picture;
}

TEST (PngReader, AChunkClaimingMoreThanThePictureHoldsTakesNoMemoryForIt)
{
    // A few hundred bytes whose text (or any other) chunk claims up to 2 GB: the reader must find
    // the picture damaged without first taking what the chunk claims.
    const char* const types[] = { "tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "hIST", "prVt" };
    const juce::uint32 claims[] = { 0x7fffffffu, 1900000000u, 600000000u, 8000001u, 70000u };
    const auto peakBefore = peakResidentBytes();

    for (const auto colourType : { PNG_COLOR_TYPE_RGBA, PNG_COLOR_TYPE_PALETTE })
    {
        const auto picture = encode ({ colourType, 8, PNG_INTERLACE_NONE, PNG_ALL_FILTERS }, 6, 5);

        for (const auto* type : types)
            for (const auto claim : claims)
                for (const auto beforeEnd : { false, true })
                {
                    std::vector<char> bogus;
                    appendBigEndian (bogus, claim);
                    bogus.insert (bogus.end(), type, type + 4);
                    bogus.insert (bogus.end(), 24, 'x');
                    const auto data = withInserted (picture, bogus, beforeEnd);

                    EXPECT_FALSE (tarrow::loadSoftwareImage (data.data(), data.size()).isValid())
                        << type << " claiming " << claim << (beforeEnd ? " after" : " before") << " the pixels";
                }
    }

    // Crafted chunks of every kind the reader skips, with random claims and contents, anywhere.
    std::mt19937 rng (30);
    const auto picture = encode ({ PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, PNG_ALL_FILTERS }, 7, 3);
    for (int i = 0; i < 300; ++i)
    {
        std::vector<char> bogus;
        appendBigEndian (bogus, rng() % 2 == 0 ? rng() : rng() % 100000);
        const char* const type = types[rng() % std::size (types)];
        bogus.insert (bogus.end(), type, type + 4);
        for (auto n = rng() % 40; n > 0; --n)
            bogus.push_back ((char) rng());
        const auto data = withInserted (picture, bogus, rng() % 2 == 0);
        tarrow::loadSoftwareImage (data.data(), data.size()); // whatever it gives, it must not take the claim
    }

    EXPECT_LT (peakResidentBytes() - peakBefore, 64ll << 20);
}

TEST (PngReader, WellFormedChunksItHasNoUseForAreSkipped)
{
    // Text, a colour profile and a private chunk beside the pixels change nothing of the picture.
    const auto picture = encode ({ PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, PNG_ALL_FILTERS }, 9, 4);
    const auto expected = frameworkDecode (picture);
    ASSERT_TRUE (expected.isValid());

    const std::vector<char> chunks[] = {
        chunk ("tEXt", std::string ("Comment\0a picture", 17)),
        chunk ("iTXt", std::string ("Title\0\0\0en\0\0lamp", 17)),
        chunk ("prVt", std::string (300, 'q')),
    };

    for (const auto& c : chunks)
        for (const auto beforeEnd : { false, true })
        {
            const auto data = withInserted (picture, c, beforeEnd);
            const auto image = tarrow::loadSoftwareImage (data.data(), data.size());
            ASSERT_TRUE (image.isValid()) << std::string (c.data() + 4, 4);
            EXPECT_EQ (differingRows (image, expected), 0) << std::string (c.data() + 4, 4);
        }
}

} // namespace
