#include "ui/ResourceImages.h"

#include <BinaryData.h>

#include <png.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>

namespace tarrow
{

namespace
{
    bool hasPngSignature (const void* data, size_t size)
    {
        static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        return size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
    }

    /** PNG through libpng's simplified API, which reports damaged data as a failure. (JUCE's own
        PNG reader, built against the system libpng, jumps through a stale setjmp buffer on
        damaged data and crashes.) */
    juce::Image decodePng (const void* data, size_t size)
    {
        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, data, size) == 0)
            return {};

        constexpr juce::uint32 maxSide = 32768, maxPixels = 64u * 1024u * 1024u;

        if (png.width == 0 || png.height == 0 || png.width > maxSide || png.height > maxSide
            || (juce::uint64) png.width * png.height > maxPixels)
        {
            png_image_free (&png);
            return {};
        }

        png.format = PNG_FORMAT_BGRA; // the byte order of juce::PixelARGB in memory
        juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
            return {};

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
    // arrives meanwhile waits for that initialisation to finish. The small pictures come first,
    // on a worker of their own: the backgrounds that the editor draws ahead need the textures.
    const std::function<void()> jobs[] = {
        []
        {
            windowTexture();
            panelTexture();
            knobShadow();
            rack (Rack::top1);
            ledSegment (0, false);
            screw (0);
        },
        [] { knobFilmstrip (false, false); },
        [] { knobFilmstrip (false, true); },
        [] { knobFilmstrip (true, false); },
        [] { knobFilmstrip (true, true); },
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
