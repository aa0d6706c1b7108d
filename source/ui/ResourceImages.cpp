#include "ui/ResourceImages.h"

#include <BinaryData.h>

#include <array>

namespace tarrow
{

juce::Image loadSoftwareImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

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

} // namespace ResourceImages

} // namespace tarrow
