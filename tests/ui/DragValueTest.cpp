// The caption-and-value box bound to one parameter: dragging, double-click reset, right-click,
// the in-place value editor and its painting.

#include "support/MessagePump.h"
#include "WidgetTestSupport.h"

#include "ui/UiColours.h"
#include "ui/widgets/DragValue.h"
#include "ui/widgets/ValueEditorDismisser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarrow;

namespace
{
    /** Counts the gestures and the values the host sees. */
    struct HostSide : juce::AudioProcessorParameter::Listener
    {
        // Each counter tracks one kind of host notification: begins and ends count gesture edges
        // and changes counts value changes, so a test can check that a drag is one closed gesture
        // and that a disabled control sent nothing.
        int begins = 0, ends = 0, changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        // The starting flag picks the counter to bump, so after any complete gesture begins equals
        // ends.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    };

    struct DragValueFixture : ::testing::Test
    {
        std::unique_ptr<test::TestProcessor> processor = test::makeGainProcessor(); // 0..10, default 2.5
        juce::RangedAudioParameter& gain = *processor->state.getParameter ("gain");
        std::unique_ptr<DragValue> control;
        HostSide host;

        void SetUp() override
        {
            // The value is reset before the listener is attached, so this change is not counted
            // and every test starts from normalised 0 with host at zero.
            gain.setValueNotifyingHost (0.0f);
            control = std::make_unique<DragValue> (&gain, "LECF", juce::Colour (0xFF4CAF50), 1);
            // The 84 pixel width matters to the area tests: with a 13 pixel margin on each side
            // the inner width is 84 - 26 = 58.
            control->setBounds (0, 0, 84, 28);
            control->setVisible (true);
            gain.addListener (&host);
        }

        void TearDown() override
        {
            // The control is destroyed while host still listens, so a gesture its destructor ends
            // still reaches a live listener before the listener is removed.
            control.reset();
            gain.removeListener (&host);
        }

        // Converts the normalised value to the 0..10 range, for example 0.25 becomes 2.5.
        float realValue() const { return gain.convertFrom0to1 (gain.getValue()); }

        // The handlers are called directly rather than through a window; the drag and up events
        // carry from as their press position, which is what the control measures travel from.
        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            const auto mods = juce::ModifierKeys::leftButtonModifier;
            control->mouseDown (test::mouseAt (*control, from, mods));
            control->mouseDrag (test::mouseAt (*control, to, mods, from));
            control->mouseUp (test::mouseAt (*control, to, mods, from));
        }

        void doubleClick (juce::Point<float> at)
        {
            // A click count of 2 with no press before it, so only the double-click handler's own
            // rules decide what happens.
            control->mouseDoubleClick (test::mouseAt (*control, at, juce::ModifierKeys::leftButtonModifier, {}, 2));
        }
    };
} // namespace

TEST_F (DragValueFixture, TwoHundredPixelsOfTheLargerTravelCoverTheRange)
{
    struct Case { float startValue; juce::Point<float> to; float expected; };
    const juce::Point<float> start { 40.0f, 20.0f };

    // Travel is the larger of the horizontal and vertical distance, with up and right counting
    // positive, divided by 200: from (40, 20) to (100, -10) is 60 right against 30 up, so 60 / 200
    // = 0.3.
    for (auto c : { Case { 0.0f, { 40.0f, -80.0f }, 0.5f },   // 100 up
                    Case { 0.0f, { 100.0f, -10.0f }, 0.3f },  // 60 right beats 30 up
                    Case { 0.5f, { 50.0f, 60.0f }, 0.3f },    // 40 down beats 10 right
                    Case { 0.5f, { -10.0f, 10.0f }, 0.25f },  // 50 left
                    Case { 0.2f, { 40.0f, -400.0f }, 1.0f },  // clamped at the top
                    Case { 0.2f, { 40.0f, 400.0f }, 0.0f } }) // and at the bottom
    {
        gain.setValueNotifyingHost (c.startValue);
        // Assigning resets the counts but keeps the same object, so the listener stays registered
        // for each case.
        host = {};
        drag (start, c.to);
        EXPECT_NEAR (gain.getValue(), c.expected, 1.0e-5f) << c.startValue << " to " << c.to.toString();
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
}

TEST_F (DragValueFixture, RightOrCtrlClickOnlyCallsTheHookEvenWhenDisabled)
{
    int rightClicks = 0;
    control->onRightClick = [&] { ++rightClicks; };

    // Two presses on each of two passes is why the hook count below is 4.
    for (bool enabled : { true, false })
    {
        control->setEnabled (enabled);
        control->mouseDown (test::mouseAt (*control, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
        control->mouseDown (test::mouseAt (*control, { 10.0f, 10.0f },
                                           juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    }

    EXPECT_EQ (rightClicks, 4);
    EXPECT_EQ (host.begins, 0);
    // The right and ctrl presses never start a drag, even while enabled.
    EXPECT_FALSE (control->isDragging());

    // A disabled control ignores a plain drag and double-click.
    drag ({ 40.0f, 20.0f }, { 40.0f, -80.0f });
    doubleClick ({ 5.0f, 14.0f });
    // The loop left the control disabled, so the value stays at the fixture's normalised 0.
    EXPECT_EQ (gain.getValue(), 0.0f);
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (control->getValueEditor(), nullptr);
}

TEST_F (DragValueFixture, DoubleClickOnTheCaptionResetsUnlessThePressDraggedAndOnTheValueEdits)
{
    const auto caption = juce::Point<float> (5.0f, 14.0f);

    drag ({ 40.0f, 20.0f }, { 40.0f, 10.0f }); // 10 pixels: a real drag
    doubleClick (caption);
    // The 10 pixel drag moved the value by 10 / 200 = 0.05, and the caption double-click that
    // followed left it there.
    EXPECT_NEAR (gain.getValue(), 0.05f, 1.0e-5f);

    drag ({ 40.0f, 20.0f }, { 41.0f, 19.0f }); // under 4 pixels: a click
    doubleClick (caption);
    // After a press of under 4 pixels the caption double-click resets to the parameter's default,
    // 2.5 in real units.
    EXPECT_NEAR (realValue(), 2.5f, 1.0e-5f);
    EXPECT_EQ (host.begins, host.ends);

    const auto value = control->getValueArea();
    EXPECT_FALSE (value.contains (caption.toInt()));
    // On the value area a double-click opens the editor with the current value as text instead of
    // resetting.
    doubleClick (value.getCentre().toFloat());
    ASSERT_NE (control->getValueEditor(), nullptr);
    EXPECT_EQ (control->getValueEditor()->getText(), "2.5");
    EXPECT_NEAR (realValue(), 2.5f, 1.0e-5f);
}

TEST_F (DragValueFixture, AreasFollowTheFontHeight)
{
    control->fontHeight = 14.0f; // margin 13, inner width 58, caption 30
    // The value area starts after margin and caption, at 13 + 30 = 43, and takes what is left of
    // the inner width, 58 - 30 = 28.
    EXPECT_EQ (control->getValueArea(), juce::Rectangle<int> (43, 0, 28, 28));

    const auto box = control->getValueEditorBounds();
    EXPECT_EQ (box.getHeight(), 21);
    EXPECT_EQ (box.getY(), 14 - 10);
    EXPECT_EQ (box.getRight(), 58 + 13 + 10);
    EXPECT_GT (box.getWidth(), 11 + 5);

    control->setSize (10, 28); // narrower than its margins: nothing negative
    // The width of 10 is less than the two 13 pixel margins together; the area keeps its x of 13
    // and its width stops at 0.
    EXPECT_EQ (control->getValueArea(), juce::Rectangle<int> (13, 0, 0, 28));
}

TEST_F (DragValueFixture, ValueEditorCommitsTextCancelsOnEscapeAndIgnoresBlankOrNonNumbers)
{
    struct Case { const char* text; bool commit; float expected; };
    // A committed number is read past spaces and units and clamped to 0..10, so 50 gives 10;
    // Escape, blank text and nan leave 2.5, and off gives 0.
    for (auto c : { Case { "7.25", true, 7.25f }, Case { " 4 Hz ", true, 4.0f }, Case { "9", false, 2.5f },
                    Case { "   ", true, 2.5f }, Case { "nan", true, 2.5f }, Case { "off", true, 0.0f },
                    Case { "50", true, 10.0f } })
    {
        // Normalised 0.25 is 2.5 in real units, the value each case expects when the text is not
        // used.
        gain.setValueNotifyingHost (0.25f);
        host = {};
        control->showValueEditor();
        ASSERT_NE (control->getValueEditor(), nullptr);
        EXPECT_EQ (control->getValueEditor()->getParentComponent(), control.get());
        control->getValueEditor()->setText (c.text, false);
        control->getValueEditor()->keyPressed (juce::KeyPress (c.commit ? juce::KeyPress::returnKey
                                                                          : juce::KeyPress::escapeKey));
        test::pumpMessages (20); // the text editor posts its Return and Escape handling
        // Return and Escape both close the editor and its dismisser alike.
        EXPECT_EQ (control->getValueEditor(), nullptr) << c.text;
        EXPECT_EQ (control->getValueEditorDismisser(), nullptr);
        EXPECT_TRUE (std::isfinite (gain.getValue()));
        EXPECT_NEAR (realValue(), c.expected, 1.0e-4f) << c.text;
        EXPECT_EQ (host.begins, host.ends);
    }
}

TEST_F (DragValueFixture, TheOpeningDoubleClickKeepsTheEditorAndALaterPressElsewhereCommits)
{
    juce::Component window, elsewhere;
    window.setBounds (0, 0, 300, 40);
    window.addAndMakeVisible (*control);
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (200, 0, 50, 28);

    doubleClick (control->getValueArea().getCentre().toFloat());
    ASSERT_NE (control->getValueEditorDismisser(), nullptr);
    control->getValueEditor()->setText ("6", false);

    // A dismisser press carrying this same time counts as part of the opening double-click, so the
    // editor must stay open.
    const auto opening = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
    control->getValueEditorDismisser()->mouseDown (
        test::mouseAt (*control, { 50.0f, 14.0f }, juce::ModifierKeys::leftButtonModifier, {}, 2, opening));
    test::pumpMessages (20);
    ASSERT_NE (control->getValueEditor(), nullptr);

    // A press on another component one second after the opening one is a new click, so the
    // dismisser commits the typed 6.
    control->getValueEditorDismisser()->mouseDown (test::mouseAt (elsewhere, { 5.0f, 5.0f },
                                                                  juce::ModifierKeys::leftButtonModifier, {}, 1,
                                                                  opening + juce::RelativeTime::seconds (1.0)));
    test::pumpMessages (20);
    EXPECT_EQ (control->getValueEditor(), nullptr);
    EXPECT_NEAR (realValue(), 6.0f, 1.0e-4f);
    // Takes the control out of the local window before that window is destroyed; the fixture still
    // owns the control.
    window.removeAllChildren();
}

TEST_F (DragValueFixture, DestroyingItMidDragEndsTheGestureAndDropsAnOpenEditor)
{
    control->mouseDown (test::mouseAt (*control, { 40.0f, 20.0f }));
    control->mouseDrag (test::mouseAt (*control, { 40.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier,
                                       juce::Point<float> (40.0f, 20.0f)));
    control->showValueEditor();
    control->getValueEditor()->setText ("9", false);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 0);

    // Destroying the control ends the open gesture and discards the editor without reading its
    // text.
    control.reset();
    EXPECT_EQ (host.ends, 1);
    EXPECT_NEAR (gain.getValue(), 0.1f, 1.0e-5f); // the editor's text was not committed
}

TEST_F (DragValueFixture, ShadesUpToTheValueAndDimsWhenDisabled)
{
    const juce::Colour background (0xFF000000);
    const auto brightness = [&] (juce::Point<int> p)
    {
        // Each call renders the control anew, so a reading always shows its current value and
        // enabled state.
        const auto image = test::render (*control, background);
        return image.getPixelAt (p.x, p.y).getPerceivedBrightness();
    };

    const juce::Point<int> lowerLeft { 20, 3 }, right { 70, 3 }; // above the text, below the frame
    const auto emptyLeft = brightness (lowerLeft);

    gain.setValueNotifyingHost (0.5f); // the attachment repaints; the shade covers the left half
    const auto halfLeft = brightness (lowerLeft);
    const auto halfRight = brightness (right);
    EXPECT_GT (halfLeft, emptyLeft + 0.02f);
    // At half the value the shade stops at the middle, so the right side still reads as empty.
    EXPECT_NEAR (halfRight, emptyLeft, 0.01f);

    control->setEnabled (false);
    EXPECT_LT (brightness (lowerLeft), halfLeft - 0.02f);
    control->setEnabled (true);
    // The visuallyDisabled property dims the control as setEnabled (false) does, while leaving it
    // enabled.
    control->getProperties().set ("visuallyDisabled", true);
    EXPECT_LT (brightness (lowerLeft), halfLeft - 0.02f);
}
