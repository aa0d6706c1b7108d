// The filmstrip knob: frame choice, ticks, geometry, dimming, mouse ownership, detents and the
// in-place value editor.

#include "DesktopMouse.h"
#include "WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "ui/PolledSliderAttachment.h"
#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/PanelHelpers.h"

#include <gtest/gtest.h>

using namespace tarrow;
using tarrow::test::mouseAt;

namespace
{
    using Type = KnobComponent::KnobType;

    /** A knob 0..100 in an 88 x 68 box, the mic/line panel's size. */
    struct KnobFixture : ::testing::Test
    {
        KnobComponent knob { Type::Yellow };

        void SetUp() override
        {
            knob.setBounds (0, 0, 88, 68);
            knob.setRange (0.0, 100.0);
            knob.setValue (50.0, juce::dontSendNotification);
            knob.setDoubleClickReturnValue (true, 20.0);
        }

        juce::Point<float> centre() const { return { 44.0f, 28.0f }; }

        /** Press, move by dx pixels (right is up the scale), release. */
        void drag (float dx)
        {
            const auto start = centre();
            knob.mouseDown (mouseAt (knob, start));
            if (dx != 0.0f)
                knob.mouseDrag (mouseAt (knob, start + juce::Point<float> (dx, 0.0f), juce::ModifierKeys::leftButtonModifier, start));
            knob.mouseUp (mouseAt (knob, start + juce::Point<float> (dx, 0.0f), {}, start));
        }

        void doubleClickAt (juce::Point<float> pos)
        {
            const auto e = mouseAt (knob, pos, juce::ModifierKeys::leftButtonModifier, pos, 2);
            knob.mouseDown (e);
            knob.mouseDoubleClick (e);
            knob.mouseUp (mouseAt (knob, pos, {}, pos, 2));
        }
    };
} // namespace

TEST (KnobFrames, FrameRunsFromMaximumToMinimum)
{
    struct Case { float p; int frame; };
    for (auto c : { Case { 0.0f, 63 }, Case { 1.0f, 0 }, Case { 0.5f, 32 }, Case { -2.0f, 63 }, Case { 3.0f, 0 },
                    Case { std::numeric_limits<float>::quiet_NaN(), 63 } })
        EXPECT_EQ (KnobComponent::frameIndexFor (c.p, 64), c.frame) << c.p;

    // 0.5 gives 31.5, a tie that goes to the even frame; the next frames round normally.
    EXPECT_EQ (KnobComponent::frameIndexFor (0.5f - 0.6f / 63.0f, 64), 32);
    EXPECT_EQ (KnobComponent::frameIndexFor (0.5f + 0.6f / 63.0f, 64), 31);
}

TEST_F (KnobFixture, ShowsTheFrameOfItsValueFromTheEmbeddedFilmstrip)
{
    const auto& strip = KnobComponent::getFilmstrip (Type::Yellow, false);
    ASSERT_TRUE (strip.isValid());
    EXPECT_EQ (strip.getWidth() / strip.getHeight(), 64);

    for (auto [value, frame] : { std::pair { 0.0, 63 }, std::pair { 100.0, 0 }, std::pair { 50.0, 32 } })
    {
        knob.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (knob.getCurrentFrame(), frame) << value;
    }
}

TEST_F (KnobFixture, BodyIsOpaqueAtEveryValueWithItsTicks)
{
    // Below the axis (six o'clock) the pointer never passes: the body looks the same everywhere,
    // whichever tick (lit or faint) was drawn last.
    const auto face = knob.getFaceBounds();
    const juce::Point<int> probe ((int) (face.getX() + 0.484375f * face.getWidth()),
                                  (int) (face.getY() + 0.66f * face.getHeight()));
    knob.setValue (100.0, juce::dontSendNotification);
    const auto reference = test::render (knob).getPixelAt (probe.x, probe.y);

    for (auto value : { 0.0, 30.0, 50.0, 99.0 })
    {
        knob.setValue (value, juce::dontSendNotification);
        const auto pixel = test::render (knob).getPixelAt (probe.x, probe.y);
        EXPECT_NEAR (pixel.getBrightness(), reference.getBrightness(), 0.04f) << value;
        EXPECT_NEAR (pixel.getSaturation(), reference.getSaturation(), 0.06f) << value;
    }
}

TEST_F (KnobFixture, OwnTicksFollowTheTickCountAndTheExternalScale)
{
    struct Case { Type type; int tickCount; bool external; size_t expected; float innerRatio; float unlitAlpha; };
    const Case cases[] = { { Type::Yellow, 0, false, 13, 0.88f, 0.42f },
                           { Type::Grey, 0, false, 9, 0.88f, 0.42f },
                           { Type::Yellow, 9, false, 9, 0.84f, 0.76f },
                           { Type::Yellow, 1, false, 13, 0.88f, 0.42f },
                           { Type::Yellow, 0, true, 0, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        KnobComponent k (c.type);
        k.setBounds (0, 0, 88, 68);
        k.setRange (0.0, 1.0);
        k.setValue (0.5, juce::dontSendNotification);
        k.setTickCount (c.tickCount);
        k.getProperties().set ("externalScale", c.external);

        const auto ticks = k.getOwnTicks();
        ASSERT_EQ (ticks.size(), c.expected) << (int) c.type << " " << c.tickCount;
        if (ticks.empty())
            continue;

        // r = 0.48 * 64; the centre sits 0.097 * 64 above the middle of the content area.
        const juce::Point<float> axis (44.0f, 34.0f - 0.097f * 64.0f);
        const auto r = 0.48f * 64.0f;
        EXPECT_NEAR (ticks.front().line.getStart().getDistanceFrom (axis), c.innerRatio * r, 1e-3f);
        EXPECT_NEAR (ticks.front().line.getEnd().getDistanceFrom (axis), 0.99f * r, 1e-3f);

        // At p = 0.5 only the middle tick is lit.
        int lit = 0;
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            lit += ticks[i].lit ? 1 : 0;
            EXPECT_EQ (ticks[i].lit, i == ticks.size() / 2);
            EXPECT_NEAR (ticks[i].colour.getFloatAlpha(), ticks[i].lit ? 1.0f : c.unlitAlpha, 1.0f / 255.0f);
        }
        EXPECT_EQ (lit, 1);
    }
}

TEST (KnobGeometry, FaceSitsOnTheKnobAxisInAMicLineKnob)
{
    struct Case { Type type; int x, y, size; };
    for (auto c : { Case { Type::Yellow, 18, 5, 53 }, Case { Type::Grey, 17, 4, 55 } })
    {
        KnobComponent knob (c.type);
        knob.setBounds (0, 0, 88, 68);
        const auto face = knob.getFaceBounds();
        EXPECT_EQ (roundHalfEven (face.getX()), c.x);
        EXPECT_EQ (roundHalfEven (face.getY()), c.y);
        EXPECT_EQ (roundHalfEven (face.getWidth()), c.size);
    }

    // The value box: centred under the knob, at least 90 x 12, inside the bounds.
    KnobComponent knob (Type::Yellow);
    knob.setBounds (0, 0, 88, 68);
    const auto box = knob.getValueEditorBounds();
    EXPECT_FLOAT_EQ (box.getX(), 0.0f);
    EXPECT_FLOAT_EQ (box.getRight(), 88.0f);
    EXPECT_NEAR (box.getY(), 34.0f - 0.097f * 64.0f + 0.44f * 64.0f - 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ (box.getHeight(), 15.0f);

    // In a tiny knob the box is cut to the bounds.
    knob.setBounds (0, 0, 6, 4);
    EXPECT_EQ (knob.getValueEditorBounds(), juce::Rectangle<float> (0.0f, 0.0f, 6.0f, 4.0f));
}

TEST_F (KnobFixture, DisabledDarkensOnlyTheKnobsOwnPixels)
{
    knob.getProperties().set ("externalScale", true);
    const auto enabled = test::render (knob);
    knob.setEnabled (false);
    const auto disabled = test::render (knob);
    knob.setEnabled (true);
    knob.getProperties().set ("visuallyDisabled", true);
    const auto muted = test::render (knob);

    const auto face = knob.getFaceBounds().toNearestInt();
    int darkened = 0;

    for (int y = 0; y < enabled.getHeight(); ++y)
    {
        for (int x = 0; x < enabled.getWidth(); ++x)
        {
            const auto a = enabled.getPixelAt (x, y), b = disabled.getPixelAt (x, y);
            EXPECT_EQ (b.getARGB(), muted.getPixelAt (x, y).getARGB());

            if (a == b)
                continue;

            ++darkened;
            ASSERT_TRUE (face.expanded (1).contains (x, y)) << x << "," << y;
            EXPECT_LE (b.getBrightness(), a.getBrightness() + 0.01f);
        }
    }

    // The knob body darkens to about 45 %; the plate in the face's corners does not change.
    EXPECT_GT (darkened, face.getWidth() * face.getHeight() / 3);
    const auto c = face.getCentre();
    EXPECT_NEAR (disabled.getPixelAt (c.x, c.y).getBrightness(), enabled.getPixelAt (c.x, c.y).getBrightness() * 0.45f, 0.03f);
    EXPECT_EQ (disabled.getPixelAt (face.getX() + 1, face.getY() + 1), enabled.getPixelAt (face.getX() + 1, face.getY() + 1));
}

TEST (KnobVector, FallbackDrawsABodyAndAPointer)
{
    for (auto type : { Type::Yellow, Type::Grey })
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            // Pointer straight up (the middle of the travel).
            KnobComponent::drawVectorKnob (g, type, { 50.0f, 50.0f }, 40.0f, 2.0f * juce::MathConstants<float>::pi);
        }
        const auto body = image.getPixelAt (35, 60);
        EXPECT_EQ (body.getAlpha(), 255);
        if (type == Type::Yellow)
            EXPECT_GT (body.getRed(), body.getBlue() + 80);
        else
            EXPECT_NEAR (body.getRed(), body.getBlue(), 12);

        EXPECT_LT (image.getPixelAt (50, 40).getBrightness(), 0.3f); // the pointer, above the centre
        EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);           // beyond the body
    }
}

TEST_F (KnobFixture, RightClickAndCtrlClickOnlyCallTheHook)
{
    int calls = 0;
    knob.onRightClick = [&] (const juce::MouseEvent&) { ++calls; };

    // A left drag first leaves the slider ready to drag; a right drag must still not move it.
    drag (30.0f);
    const auto value = knob.getValue();

    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        const auto start = centre();
        knob.mouseDown (mouseAt (knob, start, mods));
        knob.mouseDrag (mouseAt (knob, start + juce::Point<float> (40.0f, -40.0f), mods, start));
        knob.mouseDoubleClick (mouseAt (knob, start, mods, start, 2));
        knob.mouseUp (mouseAt (knob, start + juce::Point<float> (40.0f, -40.0f), mods, start));
        EXPECT_EQ (knob.getValue(), value);
    }

    EXPECT_EQ (calls, 2);
}

TEST_F (KnobFixture, DoubleClickResetsUnlessThePressBeforeDragged)
{
    struct Case { float dx; bool resets; };
    for (auto c : { Case { 0.0f, true }, Case { 3.0f, true }, Case { 4.0f, false }, Case { 25.0f, false } })
    {
        knob.setValue (50.0, juce::dontSendNotification);
        drag (c.dx);
        const auto before = knob.getValue();
        doubleClickAt (centre());
        EXPECT_EQ (knob.getValue(), c.resets ? 20.0 : before) << c.dx;
    }

    // The 4-pixel mark does not hold the drag back: 25 px of 250 for the full travel is 10 %.
    knob.setValue (50.0, juce::dontSendNotification);
    drag (25.0f);
    EXPECT_NEAR (knob.getValue(), 60.0, 1e-9);
}

TEST_F (KnobFixture, SnapsMouseValuesToTheNearestDetent)
{
    knob.setDetents ({ 36.0, 60.0 });
    EXPECT_EQ (knob.snapValue (48.0, juce::Slider::absoluteDrag), 36.0); // a tie: the earlier entry
    EXPECT_EQ (knob.snapValue (48.1, juce::Slider::absoluteDrag), 60.0);
    EXPECT_EQ (knob.snapValue (-5.0, juce::Slider::absoluteDrag), 36.0);

    knob.setValue (36.0, juce::dontSendNotification);
    drag (40.0f); // 36 + 16 = 52 before snapping
    EXPECT_EQ (knob.getValue(), 60.0);

    knob.setDetents ({});
    EXPECT_EQ (knob.snapValue (48.0, juce::Slider::absoluteDrag), 48.0);
}

TEST (KnobOwnership, AutomationDuringAHoldIsUndoneOnTheKnobAndShownOnRelease)
{
    auto processor = test::makeGainProcessor();
    auto* parameter = processor->state.getParameter ("gain");
    KnobComponent knob (Type::Grey);
    knob.setBounds (0, 0, 88, 68);
    PolledSliderAttachment attachment (*parameter, knob); // as the panels bind their knobs
    const juce::Point<float> start (44.0f, 28.0f);

    struct Case { const char* name; bool dragAfterAutomation; };
    for (auto c : { Case { "automation last", false }, Case { "drag after automation", true } })
    {
        parameter->setValueNotifyingHost (0.5f);
        ASSERT_DOUBLE_EQ (knob.getValue(), 5.0);

        knob.mouseDown (mouseAt (knob, start));
        knob.mouseDrag (mouseAt (knob, start + juce::Point<float> (25.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, start));
        EXPECT_NEAR (knob.getValue(), 6.0, 1e-6) << c.name;
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), 6.0f, 1e-5f);

        parameter->setValueNotifyingHost (0.9f); // automation while the user holds the knob
        EXPECT_NEAR (knob.getValue(), 6.0, 1e-6) << c.name;

        auto end = start + juce::Point<float> (25.0f, 0.0f);
        if (c.dragAfterAutomation)
        {
            end = start + juce::Point<float> (50.0f, 0.0f);
            knob.mouseDrag (mouseAt (knob, end, juce::ModifierKeys::leftButtonModifier, start));
        }

        knob.mouseUp (mouseAt (knob, end, {}, start));

        // After the release the knob and the parameter agree.
        const auto expected = c.dragAfterAutomation ? 7.0 : 9.0;
        EXPECT_NEAR (knob.getValue(), expected, 1e-5) << c.name;
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected, 1e-5) << c.name;
    }

    // Without a hold, automation moves the knob at once.
    parameter->setValueNotifyingHost (0.1f);
    EXPECT_NEAR (knob.getValue(), 1.0, 1e-6);
}

TEST_F (KnobFixture, ValueEditorKeepsOnlyTheNumberAndCommitsOnReturn)
{
    knob.textFromValueFunction = [] (double v) { return v < 1.0 ? juce::String ("Off") : "+" + juce::String (v, 1) + " dB"; };
    int notifications = 0;
    knob.onValueChange = [&] { ++notifications; };

    knob.setValue (3.0, juce::dontSendNotification);
    knob.showValueEditor();
    ASSERT_NE (knob.getValueEditor(), nullptr);
    EXPECT_EQ (knob.getValueEditor()->getText(), "+3.0");
    EXPECT_EQ (knob.getValueEditor()->getParentComponent(), &knob);

    knob.getValueEditor()->setText ("12", false);
    knob.getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    test::pumpMessages (20);
    EXPECT_EQ (knob.getValueEditor(), nullptr);
    EXPECT_EQ (knob.getValue(), 12.0);
    EXPECT_EQ (notifications, 1);

    // Escape leaves the value.
    knob.showValueEditor();
    knob.getValueEditor()->setText ("40", false);
    knob.getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    test::pumpMessages (20);
    EXPECT_EQ (knob.getValueEditor(), nullptr);
    EXPECT_EQ (knob.getValue(), 12.0);

    // "Off" leaves nothing to commit; neither does a lone sign.
    for (auto* text : { "", "-", " . " })
    {
        knob.setValue (0.0, juce::dontSendNotification);
        knob.showValueEditor();
        if (juce::String (text).isEmpty())
            EXPECT_EQ (knob.getValueEditor()->getText(), "");
        else
            knob.getValueEditor()->setText (text, false);
        knob.closeValueEditor (true);
        EXPECT_EQ (knob.getValue(), 0.0) << text;
    }
    EXPECT_EQ (notifications, 1);

    // A word commits where the knob's rule reads it as the value the knob shows by that word.
    struct Word { const char* text; double expected; };
    for (auto w : { Word { "off", 0.0 }, Word { " OFF ", 0.0 }, Word { "abc", 12.0 }, Word { "dB", 12.0 } })
    {
        knob.setValue (12.0, juce::dontSendNotification);
        knob.showValueEditor();
        knob.getValueEditor()->setText (w.text, false);
        knob.closeValueEditor (true);
        EXPECT_EQ (knob.getValue(), w.expected) << w.text;
    }
}

TEST_F (KnobFixture, DoubleClickOnTheValueTextOpensTheEditorInsteadOfResetting)
{
    knob.setValue (70.0, juce::dontSendNotification);
    const auto box = knob.getValueEditorBounds();

    doubleClickAt (box.getCentre());
    ASSERT_NE (knob.getValueEditor(), nullptr);
    EXPECT_EQ (knob.getValue(), 70.0);
    EXPECT_EQ (knob.getValueEditor()->getBounds(), box.toNearestInt());

    // Opening again replaces the open editor without committing it.
    knob.getValueEditor()->setText ("5", false);
    knob.showValueEditor();
    EXPECT_EQ (knob.getNumChildComponents(), 1);
    EXPECT_EQ (knob.getValue(), 70.0);
    knob.closeValueEditor (false);
}

TEST (KnobShadow, ScaledCopiesAreCachedAndDrawnOnlyForVisibleKnobs)
{
    EXPECT_FALSE (getKnobShadowImage (0, 10).isValid());
    const auto a = getKnobShadowImage (90, 90);
    ASSERT_TRUE (a.isValid());
    EXPECT_EQ (a.getPixelData(), getKnobShadowImage (90, 90).getPixelData());

    juce::Component panel;
    panel.setBounds (0, 0, 200, 100);
    KnobComponent shown (Type::Yellow), hidden (Type::Yellow);
    panel.addAndMakeVisible (shown);
    panel.addChildComponent (hidden);
    shown.setBounds (0, 0, 88, 68);
    hidden.setBounds (100, 0, 88, 68);

    juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        drawKnobPanelShadow (g, panel);
    }

    auto inkIn = [&] (int x0, int x1)
    {
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = x0; x < x1; ++x)
                ink += image.getPixelAt (x, y).getAlpha() > 8 ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkIn (0, 95), 500);
    EXPECT_EQ (inkIn (120, 200), 0);
}

TEST (KnobStandIn, AKnobTurnedToAFrameNotAtHandShowsTheNearestThenRepaintsOnItsOwnFrame)
{
    // In a window, as in an editor that opened a moment ago: the frame the knob showed was cut
    // ahead, the strip is not decoded whole. Turned by automation, the knob must not wait for
    // the strip: it draws the frame at hand, and repaints itself once its own frame has come.
    KnobComponent knob { Type::Grey };
    knob.setGainVariant (true);
    knob.setBounds (0, 0, 88, 68);
    knob.setRange (0.0, 100.0);
    knob.setValue (50.0, juce::dontSendNotification);
    ASSERT_FALSE (KnobFilmstrips::isDecodedWhole (knob.getStrip()));

    ResourceImages::Preloader preloader;
    preloader.cutKnobFrames ({ { knob.getStrip(), knob.getCurrentFrame() } });
    test::ignoreXErrors();
    knob.addToDesktop (0);
    knob.setVisible (true);
    // The bounds of these waits only guard against a hang: a loaded machine decodes slowly.
    test::runMessageLoopAsleep (120000, [&] { return knob.getDrawnFrame() == 32; });
    ASSERT_EQ (knob.getDrawnFrame(), 32);

    knob.setValue (90.0, juce::dontSendNotification);
    const auto wanted = knob.getCurrentFrame();
    ASSERT_EQ (wanted, 6);
    test::render (knob);
    EXPECT_EQ (knob.getDrawnFrame(), 32) << "the knob waited for its strip";

    test::runMessageLoopAsleep (120000, [&] { return knob.getDrawnFrame() == wanted; });
    EXPECT_TRUE (KnobFilmstrips::isDecodedWhole (knob.getStrip()));
    EXPECT_EQ (knob.getDrawnFrame(), wanted) << "the knob did not repaint once its frame came";
}
