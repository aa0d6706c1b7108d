// The lamp button: lamp size and place, the label, the fallback discs and the disabled look.

#include "WidgetTestSupport.h"

#include "ui/widgets/LedTextButton.h"

#include <gtest/gtest.h>

using namespace tarrow;

namespace
{
    // Fills a 64 x 64 picture with one colour, so that with both lamp pictures white the lamp's
    // centre pixel shows only the level the button draws it at.
    juce::Image solid (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }

    // Returns the highest red value in the half-open area, or 0 for an empty one; on a black
    // background with white text this is the label's brightest ink.
    int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    }
} // namespace

TEST (LedTextButton, LampAndLabelGeometry)
{
    LedTextButton button ("Eq In");
    button.setBounds (0, 0, 96, 38);
    button.lampScale = 0.743f;

    // Lamp width is lampScale times the height, 0.743 * 38 = 28.234, and its left edge is a tenth
    // of that width, 2.8234.
    const auto lamp = button.getLampBounds (false);
    EXPECT_NEAR (lamp.getWidth(), 28.234f, 1e-3f);
    EXPECT_NEAR (lamp.getX(), 2.8234f, 1e-3f);
    EXPECT_NEAR (lamp.getCentreY(), 19.0f, 1e-3f);
    // The label starts 5 units right of the lamp, where a unit is height / 36, here 38 / 36.
    EXPECT_NEAR (button.getLabelBounds().getX(), 2.8234f + 28.234f + 5.0f * 38.0f / 36.0f, 1e-3f);

    // Pressed: down by at least a pixel, never sideways.
    const auto pressed = button.getLampBounds (true);
    EXPECT_FLOAT_EQ (pressed.getX(), lamp.getX());
    // One unit, 38 / 36 ≈ 1.056 px, which keeps the shift at least a pixel.
    EXPECT_NEAR (pressed.getY() - lamp.getY(), 38.0f / 36.0f, 1e-4f);

    // Large lamps sit 2u lower; a narrow button limits the lamp to 0.42 of its width.
    button.lampScale = 1.0f;
    EXPECT_NEAR (button.getLampBounds (false).getCentreY(), 19.0f + 2.0f * 38.0f / 36.0f, 1e-3f);
    button.setBounds (0, 0, 20, 38);
    // 0.42 * 20 = 8.4 is smaller than 1.0 * 38, so the width cap wins.
    EXPECT_NEAR (button.getLampBounds (false).getWidth(), 8.4f, 1e-4f);
    button.setBounds (0, 0, 3, 38);
    // The label width stops at zero rather than going negative.
    EXPECT_EQ (button.getLabelBounds().getWidth(), 0.0f);
}

TEST (LedTextButton, WithoutPicturesTheLampIsAPlainDisc)
{
    LedTextButton button ("Link");
    button.setBounds (0, 0, 96, 38);
    button.lampScale = 0.743f;
    const auto centre = button.getLampBounds (false).getCentre().toInt();

    struct Case { bool on; juce::uint32 argb; };
    // With no lamp pictures set, each state gives one exact colour at the lamp's centre.
    for (auto c : { Case { true, 0xFFDA2C35 }, Case { false, 0xFF3B4790 } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (test::render (button).getPixelAt (centre.x, centre.y).getARGB(), c.argb) << c.on;
    }
}

TEST (LedTextButton, DisabledDimsLampAndLabel)
{
    LedTextButton button ("Mic");
    button.setBounds (0, 0, 120, 36);
    button.lampScale = 0.6f;
    button.setLedImages (solid (juce::Colours::white), solid (juce::Colours::white));

    const auto centre = button.getLampBounds (false).getCentre().toInt();
    const auto label = button.getLabelBounds().toNearestInt();

    struct Case { bool enabled; float lamp; float text; };
    // Disabled, the lamp draws at 0.35 and the label at 0.45 of its enabled 0.94.
    for (auto c : { Case { true, 0.96f, 0.94f }, Case { false, 0.35f, 0.45f * 0.94f } })
    {
        button.setEnabled (c.enabled);
        const auto image = test::render (button, juce::Colours::black);
        EXPECT_NEAR (image.getPixelAt (centre.x, centre.y).getRed(), 255.0f * c.lamp, 3.0f) << c.enabled;
        EXPECT_NEAR (brightestIn (image, label), 255.0f * c.text, 4.0f) << c.enabled;
    }
}
