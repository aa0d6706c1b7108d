#include "ui/ResourceImages.h"

#include <BinaryData.h>

#include <png.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

namespace tarrow
{

namespace
{
    bool hasPngSignature (const void* data, size_t size)
    {
        static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        return size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
    }

    struct PngSource
    {
        const png_byte* data;
        size_t size, position;
    };

    void readFromMemory (png_structp png, png_bytep out, size_t length)
    {
        auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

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

    struct PngLayout
    {
        png_uint_32 width = 0, height = 0;
        int passes = 1;
        bool hasAlpha = false;
    };

    // The two steps below hold only plain data, so that libpng's longjmp on an error skips no
    // destructor; each returns false on damaged data.

    /** Reads the header and sets libpng up to deliver BGRA rows (the byte order of
        juce::PixelARGB in memory). */
    bool readHeader (png_structp png, png_infop info, PngSource* source, PngLayout* layout)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_set_read_fn (png, source, readFromMemory);
        // Each chunk's CRC still catches damaged data; the second checksum over the pixel stream
        // costs about as much as inflating it.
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

    bool readPixels (png_structp png, png_bytep* rows, png_uint_32 height, int passes)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        for (int pass = 0; pass < passes; ++pass)
            png_read_rows (png, rows, nullptr, height);

        png_read_end (png, nullptr);
        return true;
    }

    /** PNG through libpng's own API, straight into the image's lines, with every error reported
        as a failure. (JUCE's own PNG reader, built against the system libpng, jumps through a
        stale setjmp buffer on damaged data and crashes.) */
    juce::Image decodePng (const void* data, size_t size)
    {
        auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);

        if (png == nullptr)
            return {};

        auto* info = png_create_info_struct (png);
        PngSource source { static_cast<const png_byte*> (data), size, 0 };
        PngLayout layout;
        juce::Image image;

        if (info != nullptr && readHeader (png, info, &source, &layout))
        {
            image = juce::Image (juce::Image::ARGB, (int) layout.width, (int) layout.height, false,
                                 juce::SoftwareImageType());
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            std::vector<png_bytep> rows ((size_t) layout.height);

            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = pixels.getLinePointer ((int) y);

            if (! readPixels (png, rows.data(), layout.height, layout.passes))
                image = {};
        }

        png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);

        if (! image.isValid() || ! layout.hasAlpha)
            return image;

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < pixels.height; ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

            for (auto* end = pixel + pixels.width; pixel != end; ++pixel)
                pixel->premultiply();
        }

        return image;
    }
} // namespace

juce::Image loadSoftwareImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    if (hasPngSignature (data, size))
        return decodePng (data, size);

    auto image = juce::ImageFileFormat::loadFrom (data, size);

    if (! image.isValid())
        return {};

    return juce::SoftwareImageType().convert (image);
}

namespace
{
    juce::Image decode (const char* data, int size)
    {
        return loadSoftwareImage (data, static_cast<size_t> (juce::jmax (0, size)));
    }
} // namespace

namespace ResourceImages
{

const juce::Image& windowTexture()
{
    static const juce::Image image = decode (BinaryData::vintage_blue_panel_texture_v2_png,
                                             BinaryData::vintage_blue_panel_texture_v2_pngSize);
    return image;
}

const juce::Image& panelTexture()
{
    static const juce::Image image = decode (BinaryData::vintage_panel_texture_v2_png,
                                             BinaryData::vintage_panel_texture_v2_pngSize);
    return image;
}

const juce::Image& knobFilmstrip (bool grey, bool gainVariant)
{
    // Each strip has its own static: only the strips that are actually painted get decoded.
    if (grey)
    {
        if (gainVariant)
        {
            static const juce::Image image = decode (BinaryData::knob_grey_gain_lit_128x384_png,
                                                     BinaryData::knob_grey_gain_lit_128x384_pngSize);
            return image;
        }

        static const juce::Image image = decode (BinaryData::knob_grey_lit_128x384_png,
                                                 BinaryData::knob_grey_lit_128x384_pngSize);
        return image;
    }

    if (gainVariant)
    {
        static const juce::Image image = decode (BinaryData::knob_yellow_gain_lit_128x384_png,
                                                 BinaryData::knob_yellow_gain_lit_128x384_pngSize);
        return image;
    }

    static const juce::Image image = decode (BinaryData::knob_yellow_lit_128x384_png,
                                             BinaryData::knob_yellow_lit_128x384_pngSize);
    return image;
}

const juce::Image& knobShadow()
{
    static const juce::Image image = decode (BinaryData::harlow_knob_panel_shadow_768_png,
                                             BinaryData::harlow_knob_panel_shadow_768_pngSize);
    return image;
}

const juce::Image& screw (int index)
{
    static const std::array<juce::Image, 4> images {
        decode (BinaryData::screw_corner_tl_png, BinaryData::screw_corner_tl_pngSize),
        decode (BinaryData::screw_corner_tr_png, BinaryData::screw_corner_tr_pngSize),
        decode (BinaryData::screw_corner_bl_png, BinaryData::screw_corner_bl_pngSize),
        decode (BinaryData::screw_corner_br_png, BinaryData::screw_corner_br_pngSize)
    };
    return images[static_cast<size_t> (juce::jlimit (0, 3, index))];
}

const juce::Image& ledSegment (int band, bool on)
{
    static const std::array<juce::Image, 8> images {
        decode (BinaryData::led_meter_cyan_off_png, BinaryData::led_meter_cyan_off_pngSize),
        decode (BinaryData::led_meter_cyan_on_png, BinaryData::led_meter_cyan_on_pngSize),
        decode (BinaryData::led_meter_green_off_png, BinaryData::led_meter_green_off_pngSize),
        decode (BinaryData::led_meter_green_on_png, BinaryData::led_meter_green_on_pngSize),
        decode (BinaryData::led_meter_yellow_off_png, BinaryData::led_meter_yellow_off_pngSize),
        decode (BinaryData::led_meter_yellow_on_png, BinaryData::led_meter_yellow_on_pngSize),
        decode (BinaryData::led_meter_red_off_png, BinaryData::led_meter_red_off_pngSize),
        decode (BinaryData::led_meter_red_on_png, BinaryData::led_meter_red_on_pngSize)
    };
    return images[static_cast<size_t> (juce::jlimit (0, 3, band) * 2 + (on ? 1 : 0))];
}

const juce::Image& lamp (Lamp colour, bool lit)
{
    static const std::array<juce::Image, 4> images {
        decode (BinaryData::red_button_led_off_png, BinaryData::red_button_led_off_pngSize),
        decode (BinaryData::red_button_led_on_png, BinaryData::red_button_led_on_pngSize),
        decode (BinaryData::green_led_off_png, BinaryData::green_led_off_pngSize),
        decode (BinaryData::green_led_on_png, BinaryData::green_led_on_pngSize)
    };
    return images[static_cast<size_t> ((colour == Lamp::green ? 2 : 0) + (lit ? 1 : 0))];
}

const juce::Image& x3Key (bool latched)
{
    static const std::array<juce::Image, 2> images {
        decode (BinaryData::yellow_button_off_png, BinaryData::yellow_button_off_pngSize),
        decode (BinaryData::yellow_button_on_png, BinaryData::yellow_button_on_pngSize)
    };
    return images[latched ? 1 : 0];
}

const juce::Image& rack (Rack which)
{
    static const std::array<juce::Image, 8> images {
        decode (BinaryData::racking_t1_png, BinaryData::racking_t1_pngSize),
        decode (BinaryData::racking_t2_png, BinaryData::racking_t2_pngSize),
        decode (BinaryData::racking_t3_png, BinaryData::racking_t3_pngSize),
        decode (BinaryData::racking_b1_png, BinaryData::racking_b1_pngSize),
        decode (BinaryData::racking_b2_png, BinaryData::racking_b2_pngSize),
        decode (BinaryData::racking_b3_png, BinaryData::racking_b3_pngSize),
        decode (BinaryData::racking_top_wood_png, BinaryData::racking_top_wood_pngSize),
        decode (BinaryData::racking_bottom_wood_png, BinaryData::racking_bottom_wood_pngSize)
    };
    return images[static_cast<size_t> (which)];
}

Preloader::Preloader()
{
    static std::atomic<bool> started { false };

    if (started.exchange (true))
        return;

    // Each accessor decodes into its function-local static; a caller on another thread that
    // arrives meanwhile waits for that initialisation to finish. The lamps and keys come first:
    // the panels take them as they are made. Then what the backgrounds drawn ahead need.
    const std::function<void()> jobs[] = {
        []
        {
        lamp (Lamp::red, false);
        lamp (Lamp::green, false);
        x3Key (false);
        windowTexture();
        rack (Rack::top1);
        ledSegment (0, false);
        screw (0);
        },
        []
        {
        panelTexture();
        knobShadow();
    },
                                [] { knobFilmstrip (false, false); }, [] { knobFilmstrip (false, true); },
                                [] { knobFilmstrip (true, false); }, [] { knobFilmstrip (true, true); },
                                };

    try
    {
        for (const auto& job : jobs)
            workers.emplace_back (job);
    }
    catch (const std::system_error&)
    {
        // No threads to be had: whatever was not started is decoded on first use instead.
    }
}

Preloader::~Preloader()
{
    for (auto& worker : workers)
        worker.join();
}

} // namespace ResourceImages

} // namespace tarrow
