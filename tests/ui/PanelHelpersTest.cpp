// The helpers panels share: rounding, the double-click default, the external knob scale, the
// knob content area, the look-and-feel font, the vintage button and the value-editor dismisser.

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/PanelHelpers.h"
#include "ui/widgets/ValueEditorDismisser.h"

#include <gtest/gtest.h>

using namespace tarrow;

// Ties go to the even neighbour (31.5 and 32.5 both give 32, -1.5 gives -2), while values off the
// half, such as 2.4999 and 2.5001, round to the nearest integer. The value is streamed on failure
// so the failing case is named.
TEST (PanelHelpers, RoundsHalvesToEven)
{
    struct Case { double in; int out; };
    for (auto c : { Case { 31.5, 32 }, Case { 32.5, 32 }, Case { 0.5, 0 }, Case { 1.5, 2 }, Case { -0.5, 0 },
                    Case { -1.5, -2 }, Case { 2.4999, 2 }, Case { 2.5001, 3 }, Case { -2.6, -3 } })
        EXPECT_EQ (roundHalfEven (c.in), c.out) << c.in;

    // Values with no integer to round to, NaN and infinity, are expected to come back as 0.
    EXPECT_EQ (roundHalfEven (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (roundHalfEven (std::numeric_limits<double>::infinity()), 0);
}

TEST (PanelHelpers, DoubleClickReturnsToTheParameterDefaultInRealUnits)
{
    auto processor = test::makeGainProcessor();
    juce::Slider slider;
    slider.setRange (0.0, 10.0);

    // An ID the state does not hold must leave double-click return switched off rather than set to
    // some value.
    setDoubleClickDefaultFromParameter (slider, processor->state, "missing");
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());

    setDoubleClickDefaultFromParameter (slider, processor->state, "gain");
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    // The return value is expected in the slider's own 0 to 10 units, so the parameter's default
    // lands at 2.5, not as a normalised fraction.
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 2.5);
}

TEST (PanelHelpers, ContentBoundsLeaveOutTheTextBox)
{
    juce::Slider slider;
    const juce::Rectangle<float> bounds (10.0f, 20.0f, 100.0f, 80.0f);

    struct Case { juce::Slider::TextEntryBoxPosition position; juce::Rectangle<float> expected; };
    // Bounds (10, 20, 100, 80) lose 2 on every side, giving (12, 22, 96, 76). A text box of height
    // 20 below takes 22 more off the height (76 - 22 = 54); above, it also moves the top down to
    // 44. A box on the left leaves the area as with no box.
    for (auto c : { Case { juce::Slider::NoTextBox, { 12.0f, 22.0f, 96.0f, 76.0f } },
                    Case { juce::Slider::TextBoxBelow, { 12.0f, 22.0f, 96.0f, 54.0f } },
                    Case { juce::Slider::TextBoxAbove, { 12.0f, 44.0f, 96.0f, 54.0f } },
                    Case { juce::Slider::TextBoxLeft, { 12.0f, 22.0f, 96.0f, 76.0f } } })
    {
        slider.setTextBoxStyle (c.position, false, 40, 20);
        EXPECT_EQ (getKnobContentBounds (slider, bounds), c.expected) << (int) c.position;
    }

    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 40, 20);
    // Too small to hold anything: the inset and the top box give x = 2 and y = 0 + 2 + 22 = 24.
    // The width 3 - 4 and height 10 - 4 - 22 would be negative, so both are expected to clamp to
    // 0.
    EXPECT_EQ (getKnobContentBounds (slider, { 0.0f, 0.0f, 3.0f, 10.0f }), juce::Rectangle<float> (2.0f, 24.0f, 0.0f, 0.0f));
}

// The "Play" typeface is expected only when the component uses a CustomLookAndFeel. The requested
// height is kept in both cases.
TEST (PanelHelpers, FontComesFromTheLookAndFeelWhenItIsOurs)
{
    CustomLookAndFeel lf;
    juce::Component plain, styled;
    styled.setLookAndFeel (&lf);

    const auto ours = makeLookAndFeelFont (styled, 13.0f);
    EXPECT_EQ (ours.getTypefaceName(), "Play");
    EXPECT_FLOAT_EQ (ours.getHeight(), 13.0f);
    EXPECT_NE (makeLookAndFeelFont (plain, 13.0f).getTypefaceName(), "Play");
    EXPECT_FLOAT_EQ (makeLookAndFeelFont (plain, 13.0f).getHeight(), 13.0f);
    styled.setLookAndFeel (nullptr);
}

TEST (PanelHelpers, VintageButtonTogglesAndCarriesTheStyle)
{
    juce::Component owner;
    juce::TextButton button ("Key");
    styleVintageButton (owner, button);

    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_TRUE ((bool) button.getProperties()["vintageButton"]);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), UiColours::highlightYellow);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), UiColours::textDark);
    // Styling is expected to leave the button parentless, so the caller still has to add it to the
    // owner.
    EXPECT_EQ (button.getParentComponent(), nullptr);
}

namespace
{
    /** Renders drawKnobScale for a knob in a parent and counts pixels close to a colour. */
    struct ScaleFixture : ::testing::Test
    {
        juce::Component parent;
        // The knob is laid out in a parent so that drawKnobScale draws in the parent's 200 by 200
        // coordinates, the same size as the image.
        KnobComponent knob { KnobComponent::KnobType::Grey };

        void SetUp() override
        {
            parent.setBounds (0, 0, 200, 200);
            parent.addAndMakeVisible (knob);
            knob.setBounds (20, 20, 160, 160);
            knob.setRange (0.0, 1.0);
            // The value text is fixed at "8888" so the area it covers does not move with the
            // value.
            knob.getProperties().set ("externalScale", true);
            knob.textFromValueFunction = [] (double) { return juce::String ("8888"); };
        }

        juce::Image draw (int ticks)
        {
            // A fresh picture for each call, cleared and then filled black, so that each draw is
            // counted on its own.
            juce::Image image (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            drawKnobScale (g, knob, ticks, 1.0f);
            return image;
        }

        // Only red, green and blue are compared, each within 19 either way, so anti-aliased edges
        // near the colour still count.
        static bool near (juce::Colour a, juce::Colour b) { return std::abs (a.getRed() - b.getRed()) < 20 && std::abs (a.getGreen() - b.getGreen()) < 20 && std::abs (a.getBlue() - b.getBlue()) < 20; }

        static int count (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
        {
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += near (image.getPixelAt (x, y), colour) ? 1 : 0;
            return n;
        }
    };
} // namespace

TEST_F (ScaleFixture, OneTickPointsToTheStartAndIsAlwaysActive)
{
    knob.setValue (1.0, juce::dontSendNotification);
    const auto image = draw (1);

    // Centre (100, 100 - 0.097 * 156), radius 0.44 * 156; the tick goes down-left at 5pi/4.
    const auto cy = 100.0f - 0.097f * 156.0f;
    const auto r = 0.44f * 156.0f;
    // Looks in a 3 by 3 box at fraction f of the radius towards the lower left, where 0.7071
    // splits the distance equally between x and y. For f = 0.5 the offset is 0.5 * 68.64 * 0.7071,
    // about 24.3, which gives the box around (76, 109).
    const auto yellowNear = [&] (float f)
    {
        const juce::Point<int> p ((int) std::round (100.0f - f * r * 0.7071f), (int) std::round (cy + f * r * 0.7071f));
        return count (image, UiColours::tickYellow, juce::Rectangle<int> (p.x - 1, p.y - 1, 3, 3)) > 0;
    };
    EXPECT_TRUE (yellowNear (0.5f));
    EXPECT_TRUE (yellowNear (0.9f));

    // The top-right quadrant holds only the arc, no tick.
    EXPECT_EQ (count (image, UiColours::tickYellow, { 110, 10, 80, (int) cy - 20 }), 0);
}

TEST_F (ScaleFixture, ValueTextTurnsYellowWhileTheX3RangeIsActive)
{
    const juce::Rectangle<int> textArea (40, 150, 120, 30);

    knob.getProperties().set ("x3ValueActive", false);
    auto image = draw (5);
    // More than 10 matching pixels, rather than any at all, so that stray edge pixels do not pass
    // for drawn text.
    EXPECT_GT (count (image, UiColours::textLight, textArea), 10);
    EXPECT_EQ (count (image, UiColours::highlightYellow, textArea), 0);

    knob.getProperties().set ("x3ValueActive", true);
    image = draw (5);
    EXPECT_GT (count (image, UiColours::highlightYellow, textArea), 10);
}

TEST (ValueEditorDismisser, ClosesOnAPressElsewhereButNotOnTheOpeningPress)
{
    juce::Component window, elsewhere;
    juce::TextEditor editor;
    window.setBounds (0, 0, 300, 100);
    window.addAndMakeVisible (editor);
    window.addAndMakeVisible (elsewhere);
    editor.setBounds (0, 0, 100, 20);
    elsewhere.setBounds (150, 0, 100, 20);

    int dismissed = 0;
    auto dismisser = std::make_unique<ValueEditorDismisser> (editor, [&] { ++dismissed; });
    // The opening press is recognised by its time. Reading the mouse source's last down time lets
    // the first press carry exactly that time.
    const auto openingTime = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
    const auto later = openingTime + juce::RelativeTime::seconds (1.0);

    auto press = [&] (juce::Component& target, juce::Time downTime)
    {
        dismisser->mouseDown (test::mouseAt (target, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, {}, 1, downTime));
    };

    press (elsewhere, openingTime); // the press that opened the editor
    press (editor, later);          // typing position inside the editor
    test::pumpMessages (20);
    EXPECT_EQ (dismissed, 0);

    press (elsewhere, later);
    EXPECT_EQ (dismissed, 0); // posted: the press itself is handled first
    test::pumpMessages (20);
    EXPECT_EQ (dismissed, 1);

    // A press whose message arrives after the editor has gone does nothing.
    auto gone = std::make_unique<juce::TextEditor>();
    int late = 0;
    {
        // The dismisser and the editor are both gone before the messages are pumped, so the
        // callback posted by this press must not run.
        ValueEditorDismisser other (*gone, [&] { ++late; });
        other.mouseDown (test::mouseAt (elsewhere, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, {}, 1, later));
        gone.reset();
    }
    test::pumpMessages (20);
    EXPECT_EQ (late, 0);
}
