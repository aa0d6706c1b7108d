// The mic/line panel's geometry at several widths, the tall/short switch, the plate, the x3 key's
// painting, and a rendered sheet for a person to look at.

#include "WidgetTestSupport.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/MicLinePanel.h"
#include "ui/widgets/PanelHelpers.h"

#include <gtest/gtest.h>

using namespace tarrow;

namespace
{
    struct MicLineLayoutFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        std::unique_ptr<MicLinePanel> panel;

        MicLinePanel& open (int width, int height)
        {
            panel = std::make_unique<MicLinePanel> (processor);
            panel->setLookAndFeel (&lookAndFeel);
            panel->setBounds (0, 0, width, height);
            return *panel;
        }

        void TearDown() override
        {
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
            panel.reset();
        }
    };

    int countPixelsDifferent (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }
} // namespace

// At 1100 by 104 the positions are exact pixels; the 825 by 78 bounds below are 75% of these, so
// every figure scales by 0.75.
TEST_F (MicLineLayoutFixture, BoundsAtFullAndThreeQuarterWidth)
{
    // The panel is 1100 wide and 104 tall here; the filter-knob test shows that 140 and below is
    // not the tall layout.
    auto& p = open (1100, 104);
    EXPECT_EQ (p.driveKnob.getBounds(), juce::Rectangle<int> (352, 26, 88, 68));
    EXPECT_EQ (p.coreX3Button->getBounds(), juce::Rectangle<int> (546, 57, 38, 38));
    EXPECT_EQ (p.practicalButton.getX(), 836);
    EXPECT_EQ (p.accurateButton.getBounds().getY(), 64);
    EXPECT_EQ (p.micInButton.getBounds(), juce::Rectangle<int> (248, 27, 96, 38));

    // Every button gets the same padding around its text; the auto keys are centred on their caption.
    const auto autoCentre = p.autoInputButton.getBounds().getCentreX();
    // The tolerance of 1 allows for integer rounding when a button is centred on its label.
    EXPECT_NEAR (autoCentre, p.autoGainLabel.getBounds().getCentreX(), 1);
    EXPECT_EQ (p.practicalButton.getWidth(), p.clipModeLabel.getWidth());

    // The plate runs from 20 left of the auto keys to 20 right of the clip-mode keys.
    const auto plate = p.getPlateBounds();
    EXPECT_EQ (plate.getX(), p.autoInputButton.getX() - 20);
    EXPECT_EQ (plate.getRight(), p.practicalButton.getRight() + 20);
    EXPECT_EQ (plate.getHeight(), 104);

    // 1100 × 0.75 = 825 and 104 × 0.75 = 78. The drive knob goes from 352, 26, 88, 68 to 264,
    // 19.5, 66, 51, and the practical key from 836 to 627.
    p.setBounds (0, 0, 825, 78);
    EXPECT_EQ (p.driveKnob.getBounds(), juce::Rectangle<int> (264, 20, 66, 51)); // 19.5 rounds to 20
    EXPECT_EQ (p.practicalButton.getX(), 627);
}

TEST_F (MicLineLayoutFixture, FilterKnobsOnlyWhenTall)
{
    auto& p = open (1100, 140); // exactly rnd(140) is not tall
    EXPECT_FALSE (p.hpfKnob.isVisible());
    EXPECT_FALSE (p.lpfLabel.isVisible());

    // 208 is twice the short height, so the filter knobs and their labels become visible.
    p.setBounds (0, 0, 1100, 208);
    ASSERT_TRUE (p.hpfKnob.isVisible());
    EXPECT_TRUE (p.lpfLabel.isVisible());
    EXPECT_EQ (p.hpfKnob.getY(), 108);
    EXPECT_EQ (p.hpfLabel.getY(), 178);
    // A step of 66 with an overlap of 22 means each knob box is 88 wide.
    EXPECT_EQ (p.lpfKnob.getX() - p.hpfKnob.getX(), 66); // the boxes overlap by 22
    const auto clipCentre = p.practicalButton.getBounds().getCentreX();
    // The midpoint of the span from the HPF knob's left edge to the LPF knob's right edge uses
    // integer division, so it must fall within 1 of the clip keys' centre.
    EXPECT_NEAR ((p.hpfKnob.getX() + p.lpfKnob.getRight()) / 2, clipCentre, 1);
}

TEST_F (MicLineLayoutFixture, X3KeyShowsItsStateAndDimsWhenDisabled)
{
    auto& p = open (1100, 104);
    auto& key = *p.coreX3Button;
    // Both pictures must load, or the on, off and disabled renders below would compare the painted
    // fallback and not the images.
    ASSERT_TRUE (key.offImage.isValid());
    ASSERT_TRUE (key.onImage.isValid());

    key.setToggleState (false, juce::dontSendNotification);
    const auto off = test::render (key);
    key.setToggleState (true, juce::dontSendNotification);
    const auto on = test::render (key);
    // More than 50 differing pixels shows that the two states look different, not that one pixel
    // was antialiased differently.
    EXPECT_GT (countPixelsDifferent (off, on), 50);

    key.setEnabled (false);
    const auto disabled = test::render (key);
    EXPECT_GT (countPixelsDifferent (on, disabled), 50);

    // Without its pictures the key is a painted disc, yellow when on.
    key.onImage = {};
    // The key is re-enabled so that the disc is not drawn dimmed, which would pull the centre
    // colour below the yellow thresholds.
    key.setEnabled (true);
    // On a black background, a high red, high green and low blue centre pixel can only come from
    // the key's own paint.
    const auto fallback = test::render (key, juce::Colours::black);
    const auto centre = fallback.getPixelAt (key.getWidth() / 2, key.getHeight() / 2);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_GT (centre.getGreen(), 180);
    EXPECT_LT (centre.getBlue(), 80);
}

TEST (MicLineScrew, MissingImageLeavesOnlyTheShadow)
{
    // The final true clears the image to transparent, so any alpha above 0 was drawn by drawScrew.
    juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        MicLinePanel::drawScrew (g, 20.0f, 20.0f, 11.0f, {});
    }
    EXPECT_GT (image.getPixelAt (21, 21).getAlpha(), 80);   // shadow centre
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);      // outside the shadow

    juce::Image withScrew (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (withScrew);
        MicLinePanel::drawScrew (g, 20.0f, 20.0f, 11.0f, MicLinePanel::getScrewImages (7)); // clamps to the last
    }
    // With screw pictures, the centre pixel is fully opaque.
    EXPECT_EQ (withScrew.getPixelAt (20, 20).getAlpha(), 255);
}

TEST_F (MicLineLayoutFixture, RendersAtOneHundredAndOneHundredFiftyPercent)
{
    // Any pixel still equal to this background was not painted by the panel.
    const juce::Colour windowBlue (0xFF4E5DBD);
    std::vector<juce::Image> images;

    // This gives four renders: 1100×104, 1100×208, 1650×156 and 1650×312. roundHalfEven leaves
    // these products exact.
    for (auto scale : { 1.0f, 1.5f })
        for (auto height : { 104, 208 })
        {
            auto& p = open (roundHalfEven (1100.0 * scale), roundHalfEven (height * scale));
            images.push_back (test::render (p, windowBlue));

            // The plate is painted and the screws sit in the corners outside it.
            const auto& image = images.back();
            const auto plate = p.getPlateBounds();
            EXPECT_NE (image.getPixelAt (plate.getX() + 4, plate.getCentreY()), windowBlue);
            // The screw probe is at 17,17 at 100%. At 150%, 25.5 rounds half-even to 26.
            EXPECT_NE (image.getPixelAt (roundHalfEven (17.0 * scale), roundHalfEven (17.0 * scale)), windowBlue);
            // TearDown is called by hand to detach the look and feel before the next open replaces
            // the panel. The later automatic TearDown then finds a null panel and only resets it,
            // and p must not be used after this call.
            TearDown();
        }

    // The sheet is as wide as the widest render (1650) and stacks the four heights with 6-pixel
    // gaps: 104 + 208 + 156 + 312 + 4 × 6 = 804.
    int width = 0, height = 0;
    for (const auto& image : images)
    {
        width = juce::jmax (width, image.getWidth());
        height += image.getHeight() + 6;
    }

    // The sheet starts transparent and is filled black, so the 6-pixel gaps between renders show
    // as black bands.
    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        int y = 0;
        for (const auto& image : images)
        {
            g.drawImageAt (image, 0, y);
            y += image.getHeight() + 6;
        }
    }

    const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("mic_line_panel.png");
    // A JUCE FileOutputStream on an existing file writes from its end, so deleting the old file
    // first keeps the PNG from being appended to a previous sheet.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
}
