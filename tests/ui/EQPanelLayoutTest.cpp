// Where the EQ panel's controls sit in its two layouts, what it paints (cached plates, scales,
// readouts), and a rendering of the panel at 100 % and 150 % into the build folder
// (eq_panel.png) for a person to look at.

#include "WidgetTestSupport.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"
#include "ui/EQPanelArt.h"
#include "support/ParameterValues.h"

#include <gtest/gtest.h>

using namespace tarrow;

namespace
{
    using tarrow::test::setPlain;

    // panel is built from processor and lookAndFeel, which are both declared before it, so the
    // panel is destroyed first; TearDown also detaches the look and feel beforehand.
    struct EQPanelLayoutFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        EQPanel panel { processor };

        void SetUp() override
        {
            panel.setLookAndFeel (&lookAndFeel);
            // 1100 x 410 is the panel's design size, where the scale is 1.
            panel.setBounds (0, 0, 1100, 410);
        }

        void TearDown() override { panel.setLookAndFeel (nullptr); }
    };

    // True only when every pixel inside area matches; an empty area always gives true.
    bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Counts pixels that are strongly red and green but low in blue, which is how the glowing
    // yellow tick shows up in a picture.
    int countYellowish (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() < 140)
                    ++count;
            }
        return count;
    }
} // namespace

TEST_F (EQPanelLayoutFixture, FullLayoutAtDesignSize)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        juce::Component* control;
        R bounds;
    };

    // Captions 0 and 5 sit at x 10 and 910, so there are 180 pixels per band; eqModeLabel has zero
    // bounds in the full layout.
    const Case cases[] = {
        { &panel.bandCaptions[0], { 10, 8, 176, 24 } },
        { &panel.bandCaptions[5], { 910, 8, 176, 24 } },
        { &panel.hpfKnob, { 25, 42, 146, 118 } },
        { &panel.lmfFreqKnob, { 385, 42, 146, 118 } },
        { &panel.lmfQKnob, { 414, 204, 88, 68 } },
        { &panel.hfGainKnob, { 745, 282, 146, 118 } },
        { &panel.lpfKnob, { 925, 42, 146, 118 } },
        { &panel.eqInButton, { 43, 226, 110, 38 } },
        { &panel.digitalModeButton, { 43, 268, 110, 28 } },
        { &panel.digitalFreqButton, { 43, 300, 110, 28 } },
        { &panel.digitalQButton, { 43, 332, 110, 28 } },
        { &panel.digitalGainButton, { 43, 364, 110, 28 } },
        { &panel.stereoLinkButton, { 943, 226, 110, 38 } },
        { &panel.channelButtonA, { 943, 268, 53, 28 } },
        { &panel.channelButtonB, { 1000, 268, 53, 28 } },
        { &panel.stepModeButton, { 943, 300, 110, 28 } },
        { &panel.stepFreqButton, { 943, 332, 110, 28 } },
        { &panel.stepGainButton, { 943, 364, 110, 28 } },
        { &panel.eqModeLabel, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.bounds) << c.control->getName();

    EXPECT_EQ (panel.hpfKnob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Zero in the full layout, against 12 in the compact one.
    EXPECT_EQ (panel.eqInButton.labelFontHeight, 0.0f);

    // s = 0.75: halves go to the even neighbour (142.5 -> 142).
    panel.setBounds (0, 0, 825, 300);
    EXPECT_EQ (panel.bandCaptions[1].getX(), 142);
    EXPECT_EQ (panel.lfFreqKnob.getX(), 153);
    EXPECT_EQ (panel.lfFreqKnob.getWidth(), 110);
}

TEST_F (EQPanelLayoutFixture, CompactLayoutShowsOnlyTheKeysAndNoPlates)
{
    // Only 96 pixels high: room for the key rows alone.
    panel.setBounds (0, 0, 1100, 96);
    panel.setCompactLayout (true);

    using R = juce::Rectangle<int>;
    struct Case
    {
        juce::Component* control;
        R bounds;
    };

    const Case cases[] = {
        { &panel.eqInButton, { 248, 3, 96, 38 } },
        { &panel.stereoLinkButton, { 248, 35, 96, 38 } },
        { &panel.eqModeLabel, { 248, 72, 96, 16 } },
        { &panel.digitalModeButton, { 360, 8, 112, 28 } },
        { &panel.digitalFreqButton, { 476, 8, 112, 28 } },
        { &panel.digitalQButton, { 592, 8, 112, 28 } },
        { &panel.digitalGainButton, { 708, 8, 112, 28 } },
        { &panel.channelButtonA, { 360, 40, 54, 28 } },
        { &panel.channelButtonB, { 418, 40, 54, 28 } },
        { &panel.stepModeButton, { 476, 40, 112, 28 } },
        { &panel.stepFreqButton, { 592, 40, 112, 28 } },
        { &panel.stepGainButton, { 708, 40, 112, 28 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.bounds) << c.control->getName();

    // Each knob and caption is given empty bounds rather than being left where it was.
    for (int i = 0; i < EQPanel::numKnobs; ++i)
        EXPECT_TRUE (panel.getKnob (i).getBounds().isEmpty());
    for (auto& caption : panel.bandCaptions)
        EXPECT_TRUE (caption.getBounds().isEmpty());

    EXPECT_FLOAT_EQ (panel.eqInButton.labelFontHeight, 12.0f);

    // Nothing of the panel's own is painted: the corners stay the background colour.
    const auto image = test::render (panel, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (1090, 90), juce::Colours::black);
    // No plate image is built while in the compact layout.
    EXPECT_FALSE (panel.artCache.image.isValid());

    panel.setCompactLayout (false);
    // Going back to the full layout puts the knobs back at their design bounds.
    EXPECT_EQ (panel.hpfKnob.getBounds(), juce::Rectangle<int> (25, 42, 146, 118));
}

TEST_F (EQPanelLayoutFixture, CachedPlatesFollowSizeAndPositionInTheWindow)
{
    juce::Component window;
    window.setBounds (0, 0, 1200, 600);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 100, 1100, 410);

    test::render (window);
    ASSERT_TRUE (panel.artCache.image.isValid());
    EXPECT_EQ (panel.artCache.originY, 100);
    // The pixel data address shows whether the cache image was rebuilt or kept.
    const auto* firstPixels = panel.artCache.image.getPixelData();

    test::render (window); // unchanged: the cache is reused
    EXPECT_EQ (panel.artCache.image.getPixelData(), firstPixels);

    // The plate texture is anchored to the panel's place in the window, so a move without a resize
    // still rebuilds the cache.
    panel.setTopLeftPosition (40, 120); // moved without resizing: the texture anchor changed
    test::render (window);
    EXPECT_EQ (panel.artCache.originX, 40);
    EXPECT_EQ (panel.artCache.originY, 120);
    EXPECT_NE (panel.artCache.image.getPixelData(), firstPixels);

    // The panel is a fixture member that outlives this local window, so it is detached first.
    window.removeChildComponent (&panel);
}

TEST_F (EQPanelLayoutFixture, QReadoutOnlyWhileTheQKnobIsEnabled)
{
    setPlain (processor, "digitalQ", 0.0f);
    const auto centre = getKnobFaceCentre (panel.lfQKnob);
    // The readout is an 80 x 15 area centred under the knob face, 26 pixels below its centre.
    const juce::Rectangle<int> readout (juce::roundToInt (centre.x - 40.0f), juce::roundToInt (centre.y + 26.0f), 80, 15);

    EXPECT_FALSE (panel.lfQKnob.isEnabled());
    const auto off = test::render (panel);
    setPlain (processor, "digitalQ", 1.0f);
    EXPECT_TRUE (panel.lfQKnob.isEnabled());
    const auto on = test::render (panel);

    EXPECT_FALSE (sameRegion (off, on, readout));

    // The mid bands keep their Q knobs usable but show no value without "Digital Q".
    const auto lmf = getKnobFaceCentre (panel.lmfQKnob);
    const juce::Rectangle<int> lmfReadout (juce::roundToInt (lmf.x - 40.0f), juce::roundToInt (lmf.y + 26.0f), 80, 15);
    // The LMF readout also differs between off and on, even though its knob stays enabled either
    // way.
    EXPECT_FALSE (sameRegion (off, on, lmfReadout));
}

TEST_F (EQPanelLayoutFixture, ScaleHighlightsTheTickNearestTheValue)
{
    // LMF frequency at its lowest detent: the first of 15 spokes glows (lower left).
    setPlain (processor, "lmfFreq", 40.0f);
    auto image = test::render (panel);
    // Both spoke boxes are placed from this face centre.
    const auto c = getKnobFaceCentre (panel.lmfFreqKnob);
    // Just inside the arc (radius 45) the knob no longer covers the spokes.
    const auto spokeArea = [c] (float direction)
    {
        // 0.7071 is cos 45°, so each box sits 43 pixels out at 45° below the centre, to the left
        // for -1 and to the right for +1, with a 7 x 7 area around that point.
        const auto p = c + juce::Point<float> (direction * 0.7071f, 0.7071f) * 43.0f;
        return juce::Rectangle<int> (juce::roundToInt (p.x) - 3, juce::roundToInt (p.y) - 3, 7, 7);
    };
    const auto lowEnd = spokeArea (-1.0f), highEnd = spokeArea (1.0f);
    EXPECT_GT (countYellowish (image, lowEnd), 3);
    EXPECT_EQ (countYellowish (image, highEnd), 0);

    // At 1200 Hz the glow moves from the low end to the high end.
    setPlain (processor, "lmfFreq", 1200.0f);
    image = test::render (panel);
    EXPECT_EQ (countYellowish (image, lowEnd), 0);
    EXPECT_GT (countYellowish (image, highEnd), 3);
}

TEST (EQPanelArt, KnobFaceCentreIsTheKnobsOwnAxis)
{
    for (auto box : { juce::Rectangle<int> (25, 42, 146, 118), juce::Rectangle<int> (414, 204, 88, 68) })
    {
        KnobComponent knob (KnobComponent::KnobType::Yellow);
        knob.setBounds (box);
        const auto face = knob.getFaceBounds();
        // The axis sits at fixed fractions of the face width, offset by the knob's own position.
        const auto axis = face.getPosition() + juce::Point<float> (0.484375f, 0.421875f) * face.getWidth()
                          + box.getPosition().toFloat();
        const auto centre = getKnobFaceCentre (knob);
        EXPECT_NEAR (centre.x, axis.x, 1e-3f);
        EXPECT_NEAR (centre.y, axis.y, 1e-3f);

        // A text box below moves the face: for the 146 x 118 box, y = 42 + 2 + 98 / 2 - 0.097 x
        // min(142, 98), which is about 83.49.
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 70, 14);
        EXPECT_NEAR (getKnobFaceCentre (knob).y,
                     box.getY() + 2.0f + (box.getHeight() - 20.0f) / 2.0f
                         - 0.097f * juce::jmin (box.getWidth() - 4.0f, box.getHeight() - 20.0f),
                     1e-3f);
    }
}

TEST_F (EQPanelLayoutFixture, ValueChangesRepaintTheKnobsReadoutArea)
{
    const auto area = panel.getKnobRepaintArea (panel.hpfKnob);
    // The area reaches 58 pixels past each side and 88 above and below: x -33, y -46, 262 wide and
    // 294 high.
    EXPECT_EQ (area, juce::Rectangle<int> (25 - 58, 42 - 88, 146 + 116, 118 + 176));

    // The compact layout hides the knobs: a value change has nothing to repaint.
    panel.setCompactLayout (true);
    ASSERT_TRUE (panel.hpfKnob.getBounds().isEmpty());
    // With the knob hidden the area is an empty rectangle.
    EXPECT_EQ (panel.getKnobRepaintArea (panel.hpfKnob), juce::Rectangle<int>());
}

//==============================================================================
TEST (EQPanelRendering, WritesThePanelAt100And150Percent)
{
    LumenfoldProcessor processor;
    CustomLookAndFeel lookAndFeel;

    setPlain (processor, "msStereoMode", 0.0f);
    setPlain (processor, "stereoLink", 0.0f);
    setPlain (processor, "digitalQ", 1.0f);
    setPlain (processor, "hpfStep", 60.0f);
    setPlain (processor, "lfGain", 4.5f);
    setPlain (processor, "lmfGain", -3.25f);
    setPlain (processor, "hmfFreq", 2200.0f);
    setPlain (processor, "hfGain", 2.0f);
    setPlain (processor, "lpfStep", 12000.0f);
    processor.bandMuted[2][0].store (true);

    const int widths[] = { 1100, 1650 };
    // Room for four renders: 410 and 615 pixels for the full layout at scales 1 and 1.5, 96 and
    // 144 for the compact one, plus 30 for the 6-pixel gaps.
    juce::Image sheet (juce::Image::ARGB, 1650, 410 + 615 + 96 + 144 + 30, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF4E5DBD));
    int y = 0;

    for (bool compact : { false, true })
    {
        for (auto width : widths)
        {
            // A fresh panel for each size and layout, so no cached plates carry over from one
            // render to the next.
            EQPanel panel (processor);
            panel.setLookAndFeel (&lookAndFeel);
            const auto s = (float) width / 1100.0f;
            // The height scales with the width: 410 or 96 times 1.5 at 1650 pixels.
            panel.setBounds (0, 0, width, juce::roundToInt ((compact ? 96.0f : 410.0f) * s));
            panel.setCompactLayout (compact);
            const auto image = test::render (panel, juce::Colour (0xFF4E5DBD));
            g.drawImageAt (image, 0, y);
            y += image.getHeight() + 6;
            panel.setLookAndFeel (nullptr);
        }
    }

    const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("eq_panel.png");
    // JUCE's FileOutputStream appends to a file that already exists, so the old sheet is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (sheet, stream));
}
