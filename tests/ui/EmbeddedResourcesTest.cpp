// Embedded artwork and fonts: the name lookup, and that every picture decodes with the shape the
// painters rely on.

#include "ui/ResourceImages.h"
#include "ui/ResourceLookup.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace tarrow;

namespace
{
    // The name of each picture that the painters load. The tests below look up each one, check
    // that it has a hash of its own among the resources, and compare its decoded pixels with the
    // framework's PNG reader.
    const char* const imageResourceNames[] = {
        "vintage_panel_texture_v2_png", "vintage_blue_panel_texture_v2_png",
        "knob_yellow_lit_128x384_png", "knob_grey_lit_128x384_png",
        "knob_yellow_gain_lit_128x384_png", "knob_grey_gain_lit_128x384_png",
        "harlow_knob_panel_shadow_768_png", "knob_ring_shadow_384_png",
        "screw_corner_tl_png", "screw_corner_tr_png", "screw_corner_bl_png", "screw_corner_br_png",
        "yellow_button_off_png", "yellow_button_on_png", "red_button_led_off_png", "red_button_led_on_png",
        "led_meter_cyan_off_png", "led_meter_cyan_on_png", "led_meter_green_off_png", "led_meter_green_on_png",
        "led_meter_yellow_off_png", "led_meter_yellow_on_png", "led_meter_red_off_png", "led_meter_red_on_png",
        "green_led_off_png", "green_led_on_png",
        "racking_t1_png", "racking_t2_png", "racking_t3_png", "racking_b1_png", "racking_b2_png", "racking_b3_png",
        "racking_top_wood_png", "racking_bottom_wood_png"
    };

    // Decodes one embedded resource by name through loadSoftwareImage. It works the same way as
    // the checks on damaged data further down.
    juce::Image decodeNamed (const char* name)
    {
        int size = 0;
        // For a name it does not know, getNamedResource returns null and sets size to 0, as
        // FindsFontsByResourceNameOnly asserts. Such a name reaches the decoder as an empty
        // buffer.
        auto* data = BinaryData::getNamedResource (name, size);
        // jmax keeps a negative size from wrapping to a huge size_t in the cast.
        return loadSoftwareImage (data, (size_t) juce::jmax (0, size));
    }
} // namespace

// The expected values are fixed. Any change to resourceNameHash breaks this test and the lookups
// that compare only hashes.
TEST (ResourceLookup, HashMatchesTheDocumentedExamples)
{
    EXPECT_EQ (resourceNameHash ("abc"), 96354u);
    EXPECT_EQ (resourceNameHash ("PlayRegular_ttf"), 0x91866ECFu);
    EXPECT_EQ (resourceNameHash ("IBMPlexSansJPRegular_ttf"), 0xA08E7A07u);
    EXPECT_EQ (resourceNameHash (nullptr), 0u);
    EXPECT_EQ (resourceNameHash (""), 0u);
    // bytes above 0x7F count as negative: "\xC3\xA9" = 31 * -61 + -87
    EXPECT_EQ (resourceNameHash ("\xC3\xA9"), (std::uint32_t) (31 * -61 - 87));
}

// findNamedResource must match the generated BinaryData lookup: the same pointer and size for each
// font, and null with size 0 for each name that misses.
TEST (ResourceLookup, FindsFontsByResourceNameOnly)
{
    for (auto* name : { "PlayRegular_ttf", "IBMPlexSansJPRegular_ttf", "PlayBold_ttf" })
    {
        int size = -1;
        auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_GT (size, 10000) << name;

        int ourSize = -1;
        EXPECT_EQ (findNamedResource (name, ourSize), data);
        EXPECT_EQ (ourSize, size);
    }

    // Miss wraps each name so the braced list has one element type. A plain list mixing string
    // literals with nullptr would deduce both const char* and std::nullptr_t, which does not
    // compile.
    struct Miss { const char* name; };
    for (auto miss : { Miss { "Play-Regular.ttf" }, Miss { "" }, Miss { "abc" }, Miss { nullptr } })
    {
        // Starting at 123 proves that each lookup writes 0 on a miss and does not leave the value
        // as it was.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (miss.name, size), nullptr);
        EXPECT_EQ (size, 0);

        size = 123;
        EXPECT_EQ (findNamedResource (miss.name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (ResourceLookup, EveryResourceHashIsUniqueAndFindsItself)
{
    // Only the hash is compared, so two names with one hash would shadow each other.
    std::set<std::uint32_t> hashes;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        // insert reports false when the hash is already in the set, which flags the second name of
        // a colliding pair.
        EXPECT_TRUE (hashes.insert (resourceNameHash (name)).second) << name;

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
    }

    // An image name whose hash is missing from the resource list fails here.
    for (auto* name : imageResourceNames)
        EXPECT_TRUE (hashes.count (resourceNameHash (name)) == 1) << "missing image " << name;
}

TEST (EmbeddedImages, EveryPictureDecodesAsSoftwareImage)
{
    for (auto* name : imageResourceNames)
    {
        const auto image = decodeNamed (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_GT (image.getWidth(), 0) << name;
        // Compares type IDs, so the pixels must be backed by the software image type, whatever
        // created them.
        EXPECT_EQ (image.getPixelData()->createType()->getTypeID(), juce::SoftwareImageType().getTypeID()) << name;
    }

}

TEST (EmbeddedImages, DecodesToTheFrameworksOwnPixels)
{
    // Intact data decodes, premultiplied, to exactly what the framework's PNG reader gives.
    for (auto* name : imageResourceNames)
    {
        int size = 0;
        auto* data = BinaryData::getNamedResource (name, size);
        // false: the stream reads the embedded bytes in place without copying them.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        // The reference takes the framework reader's result, moves it into a software image and
        // converts it to ARGB. In JUCE, ARGB is premultiplied, so both sides are compared in the
        // same form.
        const auto expected = juce::SoftwareImageType()
                                  .convert (juce::PNGImageFormat().decodeImage (stream))
                                  .convertedToFormat (juce::Image::ARGB);
        const auto image = decodeNamed (name);
        ASSERT_TRUE (expected.isValid()) << name;
        ASSERT_EQ (image.getBounds(), expected.getBounds()) << name;
        ASSERT_EQ (image.getFormat(), juce::Image::ARGB) << name;

        const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;
        // Rows are compared as raw bytes, width * 4 since ARGB holds 4 bytes per pixel. Counting
        // differing rows gives one failure per picture, not one per pixel.
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.width * 4) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << name << ": rows that differ";
    }
}

TEST (EmbeddedImages, DamagedDataGivesAnInvalidImageNotACrash)
{
    EXPECT_FALSE (loadSoftwareImage (nullptr, 0).isValid());
    EXPECT_FALSE (loadSoftwareImage ("abc", 3).isValid());
    // A valid PNG signature followed by bytes that are not a PNG stream.
    const char garbage[] = "\x89PNG\r\n\x1a\n not really a picture";
    EXPECT_FALSE (loadSoftwareImage (garbage, sizeof (garbage)).isValid());

    // a real picture cut short, and one with its pixel data overwritten
    const auto* png = BinaryData::screw_corner_tl_png;
    const auto size = (size_t) BinaryData::screw_corner_tl_pngSize;
    // A cut at 8 keeps only the 8-byte PNG signature. A cut at size - 13 drops the closing 12-byte
    // IEND chunk and one byte before it.
    for (auto cut : { (size_t) 8, (size_t) 40, size / 2, size - 13 })
        EXPECT_FALSE (loadSoftwareImage (png, cut).isValid()) << cut;

    std::vector<char> damaged (png, png + size);
    // Overwrites 64 bytes starting a third of the way in, while the length stays intact. The
    // decoder must still report an invalid image.
    for (size_t i = size / 3; i < size / 3 + 64; ++i)
        damaged[i] = (char) 0x5A;
    EXPECT_FALSE (loadSoftwareImage (damaged.data(), damaged.size()).isValid());

    // the intact picture decodes with premultiplied alpha: clear corners, opaque centre
    const auto image = loadSoftwareImage (png, size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // Probes 20 rows below the centre of the screw artwork, where the test expects full opacity.
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2 + 20).getAlpha(), 255);
}

TEST (EmbeddedImages, SizesFitWherePanelsDrawThem)
{
    struct Expect { const char* name; int width; int height; };
    const Expect sizes[] = {
        { "harlow_knob_panel_shadow_768_png", 768, 768 },
        { "knob_ring_shadow_384_png", 384, 384 },
    };

    for (const auto& e : sizes)
    {
        const auto image = decodeNamed (e.name);
        EXPECT_EQ (image.getWidth(), e.width) << e.name;
        EXPECT_EQ (image.getHeight(), e.height) << e.name;
    }

    // Rails are stretched across windows up to 2200 units wide.
    for (auto* name : { "racking_t1_png", "racking_t2_png", "racking_t3_png", "racking_b1_png", "racking_b2_png",
                        "racking_b3_png", "racking_top_wood_png", "racking_bottom_wood_png" })
        EXPECT_GE (decodeNamed (name).getWidth(), 2200) << name;

    // Round artwork is square.
    for (auto* name : { "screw_corner_tl_png", "yellow_button_on_png", "red_button_led_on_png", "green_led_off_png",
                        "led_meter_cyan_on_png" })
    {
        const auto image = decodeNamed (name);
        EXPECT_EQ (image.getWidth(), image.getHeight()) << name;
    }
}

TEST (EmbeddedImages, FilmstripsHold64FramesFromMaximumToMinimum)
{
    for (auto grey : { false, true })
    {
        for (auto gain : { false, true })
        {
            const auto& strip = ResourceImages::knobFilmstrip (grey, gain);
            ASSERT_TRUE (strip.isValid());
            // Frames are square and side by side: the strip's height is the frame size, and frame
            // n starts at x = n * fs.
            const int fs = strip.getHeight();
            EXPECT_EQ (strip.getWidth(), 64 * fs) << "grey " << grey << " gain " << gain;
            EXPECT_GE (fs, 128);

            // The knob turns about (31/64, 27/64) of each frame; outside it the frame is clear.
            const auto axisX = fs * 31 / 64, axisY = fs * 27 / 64;
            for (int frame : { 0, 31, 63 })
            {
                // Pixels one in from each top corner of the frame must be clear, and the axis must
                // be opaque.
                EXPECT_EQ (strip.getPixelAt (frame * fs + 1, 1).getAlpha(), 0);
                EXPECT_EQ (strip.getPixelAt (frame * fs + fs - 2, 1).getAlpha(), 0);
                EXPECT_EQ (strip.getPixelAt (frame * fs + axisX, axisY).getAlpha(), 255);
            }

            // The pointer line is dark: at the maximum (frame 0) it points to 11π/4 (down right),
            // at the minimum (frame 63) to 5π/4 (down left).
            auto brightnessAt = [&] (int frame, float angle)
            {
                // The radius is 0.15 * fs, which is 19.2 pixels at fs = 128. Angles turn clockwise
                // from straight up: x adds the sine, and y subtracts the cosine because screen y
                // grows downward. For example, at fs = 128, maxAngle lands 14 pixels right and 14
                // down, so in frame 0 it probes (76, 68).
                const auto r = 0.15f * (float) fs;
                const auto x = frame * fs + axisX + juce::roundToInt (r * std::sin (angle));
                const auto y = axisY - juce::roundToInt (r * std::cos (angle));
                return strip.getPixelAt (x, y).getBrightness();
            };
            // 11π/4 is a full turn plus 3π/4, so it points to the same spot as 3π/4.
            const auto maxAngle = 11.0f * juce::MathConstants<float>::pi / 4.0f;
            const auto minAngle = 5.0f * juce::MathConstants<float>::pi / 4.0f;
            // At frame 0 the pointer sits at the maximum angle, so the pixel there is dark and the
            // opposite side is bright. At frame 63 this is reversed, which proves the strip runs
            // from maximum to minimum.
            EXPECT_LT (brightnessAt (0, maxAngle), 0.25f);
            EXPECT_GT (brightnessAt (0, minAngle), 0.5f);
            EXPECT_LT (brightnessAt (63, minAngle), 0.25f);
            EXPECT_GT (brightnessAt (63, maxAngle), 0.5f);
        }
    }
}

TEST (EmbeddedImages, CachedAccessorsDecodeOnceAndShareTheImage)
{
    const auto* first = &ResourceImages::panelTexture();
    // The same address on a second call shows that the accessor hands back one cached image and
    // does not decode again.
    EXPECT_EQ (first, &ResourceImages::panelTexture());
    EXPECT_TRUE (first->isValid());

    const juce::Image* all[] = {
        &ResourceImages::windowTexture(), &ResourceImages::knobShadow(),
        &ResourceImages::screw (-5), &ResourceImages::screw (9), &ResourceImages::ledSegment (3, true),
        &ResourceImages::rack (ResourceImages::Rack::top1), &ResourceImages::rack (ResourceImages::Rack::bottomWood)
    };
    for (auto* image : all)
        EXPECT_TRUE (image->isValid());

    // out-of-range indices clamp to the first and last entries
    EXPECT_EQ (&ResourceImages::screw (-5), &ResourceImages::screw (0));
    // Indices outside 0 to 3 resolve to the same cached image as the nearest end.
    EXPECT_EQ (&ResourceImages::screw (9), &ResourceImages::screw (3));
    EXPECT_EQ (&ResourceImages::ledSegment (7, false), &ResourceImages::ledSegment (3, false));
    // Lit and unlit segments at one index are separate images.
    EXPECT_NE (&ResourceImages::ledSegment (0, false), &ResourceImages::ledSegment (0, true));
}
