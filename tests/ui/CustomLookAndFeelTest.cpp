// The look and feel: palette, typefaces, text heights, the four button styles and the fallback
// for characters the Latin face lacks.

#include "ui/CustomLookAndFeel.h"
#include "support/ImageMeasures.h"

#include <gtest/gtest.h>

using namespace tarrow;

namespace
{
using tarrow::test::samePixels;
    // Text heights depend on the width of a component's parent, so tests put the component under
    // test inside one of these to pick that width.
    struct Window : juce::Component
    {
        explicit Window (int width) { setSize (width, 100); }
    };

    // Calls drawButtonBackground directly into a transparent image the size of the button. Only
    // the background is drawn, never the label, and the colour passed is the button's own
    // buttonColourId.
    juce::Image renderButton (CustomLookAndFeel& lf, juce::TextButton& button, bool highlighted = false, bool down = false)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
        return image;
    }

    /** Number of pixels with visible ink, and the ink's horizontal extent per row. */
    struct Ink
    {
        // Pixels across the whole image whose alpha exceeds 100.
        int count = 0;
        // One entry per row that has any ink, so index 0 is the first inked row, not image row 0.
        std::vector<int> rowWidths;
    };

    // A pixel counts as ink when its alpha is above 100, which leaves out faint antialiased edges.
    // A row's width runs from its leftmost to its rightmost inked pixel, gaps included; ink at x 3
    // and x 9 gives a width of 7.
    Ink measureInk (const juce::Image& image)
    {
        Ink ink;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            int left = -1, right = -1;
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (image.getPixelAt (x, y).getAlpha() > 100)
                {
                    ++ink.count;
                    if (left < 0)
                        left = x;
                    right = x;
                }
            }
            if (left >= 0)
                ink.rowWidths.push_back (right - left + 1);
        }
        return ink;
    }

    juce::Image renderText (const juce::Font& font, const juce::String& text, int width = 200, int height = 60)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The baseline sits 16 pixels above the bottom edge, which leaves room for descenders,
        // with a 4-pixel left margin.
        g.drawSingleLineText (text, 4, height - 16);
        return image;
    }

} // namespace

TEST (CustomLookAndFeel, LoadsTheEmbeddedTypefacesAndPalette)
{
    CustomLookAndFeel lf;
    ASSERT_NE (lf.playTypeface, nullptr);
    ASSERT_NE (lf.japaneseTypeface, nullptr);
    ASSERT_NE (lf.playBoldTypeface, nullptr);
    EXPECT_EQ (lf.playTypeface->getName(), "Play");
    EXPECT_TRUE (lf.japaneseTypeface->getName().contains ("Plex"));
    // uiScale starts at 1, which the menu and alert font cases below scale from.
    EXPECT_FLOAT_EQ (lf.uiScale, 1.0f);

    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), UiColours::windowBlue);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonOnColourId), UiColours::highlightYellow);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOnId), UiColours::textDark);
    EXPECT_EQ (lf.findColour (juce::ComboBox::outlineColourId), UiColours::outlineGrey);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), UiColours::barNavy);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), UiColours::textDark);
}

TEST (CustomLookAndFeel, MakeFontUsesTheTypefaceOrTheDefault)
{
    CustomLookAndFeel lf;
    const auto play = CustomLookAndFeel::makeFont (lf.playTypeface, 13.0f);
    EXPECT_FLOAT_EQ (play.getHeight(), 13.0f);
    EXPECT_EQ (play.getTypefacePtr(), lf.playTypeface);

    // A null typeface still gives a font at the requested height, built on a face other than Play.
    const auto fallback = CustomLookAndFeel::makeFont (nullptr, 11.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 11.0f);
    EXPECT_NE (fallback.getTypefacePtr(), lf.playTypeface);

    // Bold comes from the embedded bold face, not from boldened() (which drops the typeface).
    const auto bold = lf.makeBoldFont (15.0f);
    EXPECT_EQ (bold.getTypefacePtr(), lf.playBoldTypeface);
    EXPECT_FLOAT_EQ (bold.getHeight(), 15.0f);
}

TEST (CustomLookAndFeel, TextHeightsFollowTheWindowWidth)
{
    struct Case { int windowWidth; bool withOverride; float expected; };
    // The expected values follow clamp(base * parentWidth / 1100, 9, 20). Without an override the
    // base is 12: 825 gives 9, 2200 gives 24 clamped to 20, and 700 gives 7.6 raised to 9. With
    // the override the base is 14: 825 gives 10.5 and 1650 gives 21 clamped to 20.
    const Case cases[] = {
        { 825, false, 9.0f }, { 1100, false, 12.0f }, { 2200, false, 20.0f }, { 700, false, 9.0f },
        { 825, true, 10.5f }, { 1100, true, 14.0f }, { 1650, true, 20.0f }, { 2200, true, 20.0f },
    };

    for (const auto& c : cases)
    {
        Window window (c.windowWidth);
        juce::TextButton button;
        button.setSize (80, 24);
        window.addAndMakeVisible (button);
        if (c.withOverride)
            button.getProperties().set ("fontHeightOverride", 14.0f);

        EXPECT_FLOAT_EQ (CustomLookAndFeel::fontHeightFor (&button, 12.0f), c.expected)
            << c.windowWidth << (c.withOverride ? " with override" : "");

        // getTextButtonFont must agree with fontHeightFor at base 12, whatever button height it is
        // given.
        CustomLookAndFeel lf;
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 24).getHeight(), c.expected);
    }

    // no component: factor 1; a component without a parent scales by its own width
    EXPECT_FLOAT_EQ (CustomLookAndFeel::fontHeightFor (nullptr, 12.0f), 12.0f);
    // With no component the factor is 1, but the 20 ceiling still applies: 30 becomes 20.
    EXPECT_FLOAT_EQ (CustomLookAndFeel::fontHeightFor (nullptr, 30.0f), 20.0f);
    juce::Label loose;
    loose.setSize (550, 20);
    // 24 * 550 / 1100 = 12, using the label's own width because it has no parent.
    EXPECT_FLOAT_EQ (CustomLookAndFeel::fontHeightFor (&loose, 24.0f), 12.0f);
}

TEST (CustomLookAndFeel, ComboTextFollowsTheComboOverride)
{
    CustomLookAndFeel lf;
    Window window (1100);
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.setSize (120, 24);
    window.addAndMakeVisible (box);
    box.getProperties().set ("fontHeightOverride", 14.0f);

    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 14.0f);

    juce::Label* inner = nullptr;
    // The combo box's text is shown by a child Label. Its font must also honour the override set
    // on the combo box, not on the label.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            inner = label;
    ASSERT_NE (inner, nullptr);
    EXPECT_FLOAT_EQ (lf.getLabelFont (*inner).getHeight(), 14.0f);
    // Detaches the look and feel before the box is destroyed at the end of the test.
    box.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, MenuAndAlertFontsClampTheUiScale)
{
    struct Case { float uiScale; float popup; float alert; };
    // The popup font is clamp(14 * uiScale, 9, 20) and the alert fonts are clamp(12 * uiScale, 9,
    // 18). At 0.75 the popup gets 10.5 while the alert gets 9 raised to the floor; at 1.5 the
    // popup gets 21 cut to 20 and the alert gets exactly 18.
    const Case cases[] = { { 0.5f, 9.0f, 9.0f }, { 0.75f, 10.5f, 9.0f }, { 1.0f, 14.0f, 12.0f },
                           { 1.25f, 17.5f, 15.0f }, { 1.5f, 20.0f, 18.0f }, { 2.0f, 20.0f, 18.0f } };

    for (const auto& c : cases)
    {
        CustomLookAndFeel lf;
        lf.uiScale = c.uiScale;
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), c.popup) << c.uiScale;
        EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), c.alert) << c.uiScale;
        EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), c.alert);
        EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), c.alert);

        int width = 0, height = 0;
        lf.getIdealPopupMenuItemSize ("Window Size", false, -1, width, height);
        // An item must be at least 1.4 times the popup font height: at scale 1 that is ceil(19.6)
        // = 20 pixels.
        EXPECT_GE (height, (int) std::ceil (1.4f * c.popup));
        EXPECT_GT (width, 0);
    }

}

TEST (CustomLookAndFeel, DefaultStyleFillsTheOnColourAtFixedAlpha)
{
    CustomLookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (60, 30);
    button.setToggleState (true, juce::dontSendNotification);

    // The passed background colour plays no part: on-state colour at alpha 0.18 inside.
    const auto image = renderButton (lf, button);
    // Point (30, 22) lies well inside the rounded shape and away from the outline.
    const auto inside = image.getPixelAt (30, 22);
    // An alpha of 0.18 is about 46 out of 255.
    EXPECT_NEAR (inside.getAlpha(), 0.18 * 255, 1.5);
    EXPECT_NEAR (inside.getRed(), UiColours::highlightYellow.getRed(), 6);
    EXPECT_NEAR (inside.getGreen(), UiColours::highlightYellow.getGreen(), 6);
    EXPECT_NEAR (inside.getBlue(), UiColours::highlightYellow.getBlue(), 12);

    // The outline is stronger than the fill; the corner outside the rounded shape stays clear.
    EXPECT_GT (image.getPixelAt (30, 1).getAlpha(), inside.getAlpha());
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 20);

    // Pressed and hovered use their own alphas; off uses the button colour.
    EXPECT_NEAR (renderButton (lf, button, false, true).getPixelAt (30, 22).getAlpha(), 0.3 * 255, 1.5);
    EXPECT_NEAR (renderButton (lf, button, true, false).getPixelAt (30, 22).getAlpha(), 0.24 * 255, 1.5);
    button.setToggleState (false, juce::dontSendNotification);
    const auto off = renderButton (lf, button).getPixelAt (30, 22);
    // With the toggle off, the fill takes its hue from the passed button colour.
    EXPECT_NEAR (off.getBlue(), UiColours::buttonBlue.getBlue(), 12);
    button.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, StripStyleDrawsOneDividerRowUnlessSuppressed)
{
    CustomLookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (200, 24);
    button.getProperties().set ("noBorder", true);

    const auto background = button.findColour (juce::TextButton::buttonColourId);
    auto image = renderButton (lf, button);
    // The divider is checked at the left edge, the middle and the right edge to show it spans the
    // full width.
    for (int x : { 0, 100, 199 })
    {
        const auto divider = image.getPixelAt (x, 0);
        EXPECT_NEAR (divider.getRed(), UiColours::outlineGrey.getRed(), 2) << x;
        EXPECT_NEAR (divider.getBlue(), UiColours::outlineGrey.getBlue(), 2) << x;
        // Only row 0 carries the divider. Rows 1 and 23 must equal the button colour exactly, so
        // the rest of the strip is an opaque fill.
        EXPECT_EQ (image.getPixelAt (x, 1), background) << x;
        EXPECT_EQ (image.getPixelAt (x, 23), background) << x;
    }

    // noTopDivider is read on top of noBorder and removes the grey row entirely.
    button.getProperties().set ("noTopDivider", true);
    image = renderButton (lf, button);
    for (int x : { 0, 100, 199 })
        EXPECT_EQ (image.getPixelAt (x, 0), background) << x;
    button.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, SwitchStyleOffShowsOnlyItsWell)
{
    CustomLookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (60, 30);
    button.getProperties().set ("slideToggleButton", true);

    const auto off = renderButton (lf, button).getPixelAt (30, 22);
    // the dark well with a 10 % wash of the light text colour over it
    const auto expected = juce::Colour (0xFF1A1C24).overlaidWith (UiColours::textLight.withAlpha (0.1f));
    EXPECT_NEAR (off.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (off.getBlue(), expected.getBlue(), 2);
    EXPECT_EQ (off.getAlpha(), 255);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderButton (lf, button).getPixelAt (30, 22);
    // When on, the highlight colour at 0.18 is laid over that same washed well.
    const auto lit = expected.overlaidWith (UiColours::highlightYellow.withAlpha (0.18f));
    EXPECT_NEAR (on.getRed(), lit.getRed(), 2);
    EXPECT_NEAR (on.getGreen(), lit.getGreen(), 2);
    button.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, HardwareKeyStyleIsOpaqueAndLitWhenOn)
{
    CustomLookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (110, 28);
    button.getProperties().set ("vintageButton", true);

    const auto off = renderButton (lf, button).getPixelAt (55, 14);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderButton (lf, button).getPixelAt (55, 14);
    EXPECT_EQ (off.getAlpha(), 255);
    EXPECT_EQ (on.getAlpha(), 255);
    // The on state must be clearly brighter, by more than 0.2 on the 0 to 1 brightness scale,
    // while both states stay fully opaque.
    EXPECT_GT (on.getBrightness(), off.getBrightness() + 0.2f);
    EXPECT_GT (on.getRed(), on.getBlue()); // the yellow on-colour
    button.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, JapaneseTextRendersRealGlyphs)
{
    CustomLookAndFeel lf;
    const auto font = CustomLookAndFeel::makeFont (lf.japaneseTypeface, 36.0f);

    const auto text = renderText (font, juce::String (juce::CharPointer_UTF8 ("日本語")));
    const auto ink = measureInk (text);
    // Three glyphs at 36 pixels must leave more than 200 inked pixels, ruling out empty output.
    EXPECT_GT (ink.count, 200);

    // Different characters give different shapes, so these are not .notdef boxes.
    const auto first = renderText (font, juce::String (juce::CharPointer_UTF8 ("日")));
    const auto second = renderText (font, juce::String (juce::CharPointer_UTF8 ("本")));
    // samePixels comes from the shared test support code; different pictures for the two
    // characters show the face supplies each glyph.
    EXPECT_FALSE (samePixels (first, second));
}

TEST (CustomLookAndFeel, ArrowsMissingFromPlayComeFromTheJapaneseFace)
{
    CustomLookAndFeel lf;
    const auto arrowText = juce::String (juce::CharPointer_UTF8 ("▲"));

    // Play has no arrow: only the fallback route draws a triangle (narrow top, wide bottom).
    juce::Image image (juce::Image::ARGB, 80, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        lf.drawTextWithFallback (g, arrowText, { 0.0f, 0.0f, 80.0f, 60.0f }, juce::Justification::centred, 40.0f);
    }
    const auto ink = measureInk (image);
    // At least seven inked rows are needed so that the second row and the second-to-last row exist
    // and differ.
    ASSERT_GT (ink.rowWidths.size(), 6u);
    // The first and last rows are skipped to avoid antialiased tips. A triangle pointing up must
    // be more than three times wider near its base than near its apex.
    EXPECT_LT (ink.rowWidths[1] * 3, ink.rowWidths[ink.rowWidths.size() - 2]);

    // A strip button with an arrow draws both the arrow and the words.
    juce::TextButton button (juce::String (juce::CharPointer_UTF8 ("▼  EQ Curve")));
    Window window (1100);
    window.addAndMakeVisible (button);
    button.setBounds (0, 0, 300, 24);
    button.setLookAndFeel (&lf);
    juce::Image buttonImage (juce::Image::ARGB, 300, 24, true, juce::SoftwareImageType());
    {
        juce::Graphics g (buttonImage);
        // drawButtonText is called directly. With an arrow and words in one label, both must leave
        // ink, so the fallback path must not drop the Latin part.
        lf.drawButtonText (g, button, false, false);
    }
    EXPECT_GT (measureInk (buttonImage).count, 40);
    button.setLookAndFeel (nullptr);
}
