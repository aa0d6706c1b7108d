// The LED meter: which LEDs a level lights (any level, NaN and infinities included), the
// partial glow above the top LED, the window scale and the repaint test.

#include "WidgetTestSupport.h"

#include "ui/widgets/LEDMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarrow;

TEST (LEDMeter, LitCountByLevel)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case { float level; int lit; };
    for (auto c : { Case { -36.1f, 0 }, Case { -36.0f, 1 }, Case { -35.5f, 2 }, Case { -18.0f, 19 }, Case { -1.5f, 36 },
                    Case { -1.6f, 35 }, Case { 0.0f, 36 }, Case { 24.0f, 36 }, Case { 3.0e38f, 36 }, Case { inf, 36 },
                    Case { -inf, 0 }, Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
    {
        EXPECT_EQ (LEDMeter::litCountFor (c.level), c.lit) << c.level;
        const auto strip = LEDMeter::stripIndexFor (c.level);
        EXPECT_GE (strip, 0);
        EXPECT_LT (strip, LEDMeter::numStrips);
    }
}

TEST (LEDMeter, PartialOverlaysAboveTheTopLitLed)
{
    const int lit = LEDMeter::litCountFor (-18.0f);
    EXPECT_EQ (LEDMeter::onOverlayOpacity (lit - 1, lit), 1.0f);
    EXPECT_EQ (LEDMeter::onOverlayOpacity (lit, lit), 0.42f);
    EXPECT_EQ (LEDMeter::onOverlayOpacity (lit + 1, lit), 0.16f);
    EXPECT_EQ (LEDMeter::onOverlayOpacity (lit + 2, lit), 0.0f);

    // In the picture: LEDs 18 (lit), 19 (42 %), 20 (16 %), 21 (off) dim step by step, and 21
    // looks as it does with nothing lit.
    juce::Component window;
    window.setSize (1100, 200);
    LEDMeter meter;
    window.addAndMakeVisible (meter);
    meter.setBounds (0, 0, 400, 70);

    auto brightness = [&] (float level, int led)
    {
        meter.setRmsLevels (level, -100.0f);
        const auto image = test::render (meter, juce::Colours::black);
        const auto c = meter.getLedCentre (0, led).toInt();
        return image.getPixelAt (c.x, c.y).getBrightness();
    };

    const auto b18 = brightness (-18.0f, 18), b19 = brightness (-18.0f, 19), b20 = brightness (-18.0f, 20),
               b21 = brightness (-18.0f, 21);
    EXPECT_GT (b18, b19 + 0.05f);
    EXPECT_GT (b19, b20 + 0.02f);
    EXPECT_GT (b20, b21 + 0.01f);
    EXPECT_FLOAT_EQ (b21, brightness (-36.1f, 21));

    // The right row shows the right channel only.
    meter.setRmsLevels (-100.0f, 0.0f);
    const auto image = test::render (meter, juce::Colours::black);
    const auto left = meter.getLedCentre (0, 35).toInt(), right = meter.getLedCentre (1, 35).toInt();
    EXPECT_GT (image.getPixelAt (right.x, right.y).getBrightness(), image.getPixelAt (left.x, left.y).getBrightness() + 0.2f);
}

TEST (LEDMeter, PeakModeShowsThePeakValues)
{
    juce::Component window;
    window.setSize (1100, 200);
    LEDMeter meter;
    window.addAndMakeVisible (meter);
    meter.setBounds (0, 0, 400, 70);
    meter.setRmsLevels (-30.0f, -30.0f);
    meter.setPeakLevels (-3.0f, -3.0f);

    auto led30 = [&] { const auto c = meter.getLedCentre (0, 30).toInt(); return test::render (meter, juce::Colours::black).getPixelAt (c.x, c.y).getBrightness(); };
    const auto rms = led30();
    meter.peakMode = true;
    EXPECT_GT (led30(), rms + 0.2f);
}

TEST (LEDMeter, ScaleFollowsTheWindowWithinLimits)
{
    struct Case { int width; float scale; };
    for (auto c : { Case { 700, 0.72f }, Case { 1100, 1.0f }, Case { 1320, 1.2f }, Case { 2000, 1.45f } })
    {
        juce::Component window;
        window.setSize (c.width, 200);
        LEDMeter meter;
        window.addAndMakeVisible (meter);
        EXPECT_FLOAT_EQ (meter.getScale(), c.scale) << c.width;
    }
}

TEST (LEDMeter, DegenerateSizesAndLevelsDrawAsSilenceOrFullScale)
{
    // A level that is not a number draws as silence and an infinite one as full scale, at every
    // size, the degenerate ones included.
    juce::Component window;
    window.setSize (1100, 200);
    LEDMeter meter;
    window.addAndMakeVisible (meter);

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (10, 400),
                       juce::Point<int> (3000, 8), juce::Point<int> (400, 70) })
    {
        SCOPED_TRACE (size.toString());
        meter.setSize (size.x, size.y);
        meter.setRmsLevels (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
        const auto odd = test::render (meter, juce::Colours::black);
        meter.setRmsLevels (-200.0f, 100.0f);
        const auto plain = test::render (meter, juce::Colours::black);

        int differing = 0;
        for (int y = 0; y < odd.getHeight(); ++y)
            for (int x = 0; x < odd.getWidth(); ++x)
                differing += odd.getPixelAt (x, y) != plain.getPixelAt (x, y);
        EXPECT_EQ (differing, 0);
    }

    // At a usable size the two rows really differ: nothing lit on the left, all lit on the right.
    meter.setRmsLevels (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    const auto image = test::render (meter, juce::Colours::black);
    const auto left = meter.getLedCentre (0, 35).toInt(), right = meter.getLedCentre (1, 35).toInt();
    EXPECT_GT (image.getPixelAt (right.x, right.y).getBrightness(), image.getPixelAt (left.x, left.y).getBrightness() + 0.1f);
}
