// The trim and meter row against a real processor: value texts, layout, the unity modes and
// their parameters, the meters and readouts, help targets, and a picture of the row.

#include "processor/LumenfoldProcessor.h"
#include "support/MessagePump.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/ResourceImages.h"
#include "ui/TrimMeterRow.h"
#include "ui/UiColours.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

using namespace tarrow;

namespace
{
    // Non-finite levels used to check that the formatters and the meter smoothing fall back to the
    // -80 floor instead of printing or spreading NaN or infinity.
    constexpr float nanLevel = std::numeric_limits<float>::quiet_NaN();
    constexpr float infLevel = std::numeric_limits<float>::infinity();

    // Each test gets a fresh processor and a row sized 1100 x 80, the size the layout expectations
    // are written against. The parameters start from their defaults every time.
    struct TrimRowFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lf;
        std::unique_ptr<TrimMeterRow> row;

        void SetUp() override
        {
            row = std::make_unique<TrimMeterRow> (processor);
            row->setLookAndFeel (&lf);
            row->setBounds (0, 0, 1100, 80);
        }

        // The look and feel is detached before the row is destroyed, so no component is left
        // pointing at `lf` when the fixture's members go out of scope.
        void TearDown() override
        {
            row->setLookAndFeel (nullptr);
            row.reset();
        }

        // Converts a plain value, such as -6 dB, to the parameter's 0..1 range and sets it with
        // host notification, so the row's attachments react as they would to host automation. The
        // id must name a parameter in `apvts`.
        void set (const char* id, float plain)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        // Boolean parameters hold 0 or 1 in their raw value, so 0.5 separates off from on.
        bool on (const char* id) { return processor.apvts.getRawParameterValue (id)->load() > 0.5f; }

        // Writes the per-channel levels straight into the processor's meter state (index 0 left, 1
        // right), as the audio side would, without running any audio.
        void setLevels (LevelMeterState& meter, float rmsL, float rmsR, float peakL, float peakR)
        {
            meter.rmsDb[0] = rmsL;
            meter.rmsDb[1] = rmsR;
            meter.peakDb[0] = peakL;
            meter.peakDb[1] = peakR;
        }

        // (5, 5) lies inside the button at both sizes tested. The modifiers decide the direction
        // the mode steps in.
        void clickUnity (juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            test::click (row->getUnityButton(), { 5.0f, 5.0f }, mods);
        }
    };
} // namespace

// The readout clamps to -80..+24, sends every non-finite value to -80, and rounds to one decimal.
// A plus sign appears only for inputs above zero: 0.04 gives "+0.0", while -0.04 gives "0.0" with
// no minus.
TEST (TrimMeterRowText, MeterReadoutFormatting)
{
    const std::pair<float, const char*> cases[] = {
        { -79.95f, "-80.0" }, { -100.0f, "-80.0" }, { nanLevel, "-80.0" }, { infLevel, "-80.0" }, { -infLevel, "-80.0" },
        { 30.0f, "+24.0" },   { 24.0f, "+24.0" },   { -79.9f, "-79.9" }, { 0.04f, "+0.0" }, { 0.0f, "0.0" },
        { -0.04f, "0.0" },    { -12.34f, "-12.3" }, { 3.26f, "+3.3" },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (TrimMeterRow::formatMeterDb (value), juce::String (expected)) << value;
}

// Unlike the meter readout, the trim text adds " dB" and shows no sign when the value rounds to
// zero. For example, 0.04 gives "0.0 dB", while -35.96 rounds to "-36.0 dB".
TEST (TrimMeterRowText, TrimValueFormatting)
{
    const std::pair<double, const char*> cases[] = {
        { 0.04, "0.0 dB" }, { -0.04, "0.0 dB" }, { 0.0, "0.0 dB" }, { 6.0, "+6.0 dB" },
        { -6.0, "-6.0 dB" }, { 36.0, "+36.0 dB" }, { -35.96, "-36.0 dB" },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (TrimMeterRow::formatDb (value), juce::String (expected)) << value;
}

TEST_F (TrimRowFixture, LayoutAtDesignWidth)
{
    // The knobs sit 20 px in from each edge: 1100 - 20 - 68 = 1012. Each readout is flush with its
    // knob (20 + 68 = 88, and 960 + 52 = 1012), and each caption sits above its readout.
    EXPECT_EQ (row->getInputTrimKnob().getBounds(), juce::Rectangle<int> (20, 5, 68, 68));
    EXPECT_EQ (row->getOutputTrimKnob().getBounds(), juce::Rectangle<int> (1012, 5, 68, 68));
    EXPECT_EQ (row->getInputCaption().getBounds(), juce::Rectangle<int> (96, 20, 36, 18));
    EXPECT_EQ (row->getOutputCaption().getBounds(), juce::Rectangle<int> (968, 20, 36, 18));
    EXPECT_EQ (row->getInputReadout().getBounds(), juce::Rectangle<int> (88, 40, 52, 16));
    EXPECT_EQ (row->getOutputReadout().getBounds(), juce::Rectangle<int> (960, 40, 52, 16));

    // The two unity buttons share one column, stacked at y 9 and y 43, and the column is centred
    // on x 550.
    const auto unity = row->getUnityButton().getBounds();
    const auto toClip = row->getUnityToClipButton().getBounds();
    EXPECT_EQ (unity.getY(), 9);
    EXPECT_EQ (toClip.getY(), 43);
    EXPECT_EQ (unity.getHeight(), 28);
    EXPECT_EQ (toClip.getHeight(), 28);
    EXPECT_EQ (unity.getX(), toClip.getX());
    EXPECT_EQ (unity.getWidth(), toClip.getWidth());
    EXPECT_NEAR (unity.getCentreX(), 550, 1);
    // Wide enough for the longest text the button shows.
    const auto font = lf.getTextButtonFont (row->getUnityButton(), 28);
    EXPECT_GT ((float) unity.getWidth(), font.getStringWidthFloat ("Ref Cal (-36.0)"));

    const auto in = row->getInputMeter().getBounds();
    const auto out = row->getOutputMeter().getBounds();
    // Each meter fills the gap between its readout side and the button column, leaving 18 px to
    // the buttons. The meters are 64 px high at y 8, which leaves 8 px above and below in the 80
    // px row.
    EXPECT_EQ (in, juce::Rectangle<int> (136, 8, unity.getX() - 18 - 136, 64));
    EXPECT_EQ (out, juce::Rectangle<int> (unity.getRight() + 18, 8, 964 - unity.getRight() - 18, 64));
    EXPECT_NEAR (in.getWidth(), out.getWidth(), 1); // the buttons are centred with integer halving
}

TEST_F (TrimRowFixture, LayoutScalesWithTheWindow)
{
    // This is 1.5 times the design size, so every design measure scales by 1.5 and is rounded: 20
    // becomes 30, 68 becomes 102, 96 becomes 144, and a 28 px button becomes 42.
    row->setBounds (0, 0, 1650, 120);

    EXPECT_EQ (row->getInputTrimKnob().getBounds(), juce::Rectangle<int> (30, 8, 102, 102)); // 7.5 -> 8
    EXPECT_EQ (row->getOutputTrimKnob().getBounds(), juce::Rectangle<int> (1650 - 30 - 102, 8, 102, 102));
    EXPECT_EQ (row->getInputCaption().getBounds(), juce::Rectangle<int> (144, 30, 54, 27));
    EXPECT_EQ (row->getUnityButton().getHeight(), 42);
    EXPECT_EQ (row->getInputMeter().getY(), 12);
    EXPECT_EQ (row->getInputMeter().getHeight(), 120 - 24);
    EXPECT_NEAR (row->getInputCaption().getFont().getHeight(), 18.0f, 0.01f);
    EXPECT_NEAR (row->getInputReadout().getFont().getHeight(), 14.0f, 0.01f);
}

// Mode 0 is off, 1 is unity and 2 is Ref Cal. A left click steps forward modulo 3, while a right
// click or ctrl-left click steps back. The table traces 0 back to 2, then 1, then 0, then forward
// to 1, 2 and round to 0. Each mode sets at most one of the two parameters.
TEST_F (TrimRowFixture, UnityModeCyclesThroughItsThreeStates)
{
    struct Step
    {
        juce::ModifierKeys mods;
        int mode;
        const char* text;
    };

    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const Step steps[] = {
        { right, 2, "Ref Cal" }, // from off, backwards
        { ctrl, 1, "Unity" },    { ctrl, 0, "Unity" }, { left, 1, "Unity" },
        { left, 2, "Ref Cal" },  { left, 0, "Unity" },
    };

    // A fresh processor starts with both unity parameters off.
    ASSERT_EQ (row->getUnityModeIndex(), 0);

    for (const auto& step : steps)
    {
        clickUnity (step.mods);
        EXPECT_EQ (row->getUnityModeIndex(), step.mode);
        EXPECT_EQ (on ("unityGain"), step.mode == 1);
        EXPECT_EQ (on ("refCal"), step.mode == 2);
        EXPECT_EQ (row->getUnityButton().getButtonText(), juce::String (step.text));
        EXPECT_EQ (row->getUnityButton().getToggleState(), step.mode != 0);
    }
}

// Leaving Ref Cal with a left click wraps the mode to off, and that also clears unityToClip. The
// to-clip button follows the parameter.
TEST_F (TrimRowFixture, LeavingRefCalSwitchesEverythingOffIncludingUnityToClip)
{
    set ("unityToClip", 1.0f);
    set ("refCal", 1.0f);
    ASSERT_TRUE (row->getUnityToClipButton().getToggleState());

    clickUnity();

    EXPECT_FALSE (on ("refCal"));
    EXPECT_FALSE (on ("unityGain"));
    EXPECT_FALSE (on ("unityToClip"));
    EXPECT_FALSE (row->getUnityToClipButton().getToggleState());
}

// One click must produce exactly one begin and one end gesture on unityGain, so a host records it
// as a single edit.
TEST_F (TrimRowFixture, UnityWritesAreHostGestures)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } counter;

    auto* unity = processor.apvts.getParameter ("unityGain");
    unity->addListener (&counter);
    clickUnity();
    unity->removeListener (&counter);

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}

// The calibration is shown only when it rounds to a non-zero tenth. Values of ±0.04 and non-finite
// values give plain "Ref Cal", while 0.05 rounds up to "+0.1". updateUnityButtonText is called
// directly here instead of waiting for the timer.
TEST_F (TrimRowFixture, RefCalTextShowsTheCalibration)
{
    const std::pair<float, const char*> cases[] = {
        { -0.04f, "Ref Cal" }, { 0.04f, "Ref Cal" }, { -36.0f, "Ref Cal (-36.0)" }, { 2.5f, "Ref Cal (+2.5)" },
        { 0.05f, "Ref Cal (+0.1)" }, { nanLevel, "Ref Cal" }, { infLevel, "Ref Cal" },
    };

    set ("refCal", 1.0f);

    for (const auto& [calibration, expected] : cases)
    {
        processor.refCalInDb = calibration;
        row->updateUnityButtonText();
        EXPECT_EQ (row->getUnityButton().getButtonText(), juce::String (expected)) << calibration;
    }

    auto& button = row->getUnityButton();
    // Ref Cal shows a red lamp with light text, while unity shows yellow with dark text.
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), UiColours::lampRed);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), UiColours::textLight);

    // These are host-side parameter changes with no explicit update call, so the row must rebuild
    // the text and colours from its parameter listeners.
    set ("refCal", 0.0f);
    set ("unityGain", 1.0f);
    EXPECT_EQ (button.getButtonText(), juce::String ("Unity"));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), UiColours::highlightYellow);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), UiColours::textDark);
}

TEST_F (TrimRowFixture, TimerFollowsACalibrationChangedElsewhere)
{
    set ("refCal", 1.0f);
    ASSERT_EQ (row->getUnityButton().getButtonText(), juce::String ("Ref Cal"));

    // The automatic input measurement writes the field without touching a parameter.
    processor.refCalInDb = -12.5f;
    const auto looked = [&] { return row->getUnityButton().getButtonText() != "Ref Cal"; };
    ASSERT_TRUE (test::pumpMessagesUntil (looked)) << "the row's timer never looked";
    EXPECT_EQ (row->getUnityButton().getButtonText(), juce::String ("Ref Cal (-12.5)"));

    // Changes below the display's resolution do not rebuild the text: a tick (as the timer makes
    // it) leaves it.
    processor.refCalInDb = -12.47f;
    // The text is overwritten so that any rebuild would show. -12.47 still displays as -12.5, so
    // tick must leave the text, while -12.4 displays differently and forces a rebuild.
    row->getUnityButton().setButtonText ("marker");
    row->tick();
    EXPECT_EQ (row->getUnityButton().getButtonText(), juce::String ("marker"));
    processor.refCalInDb = -12.4f;
    row->tick();
    EXPECT_EQ (row->getUnityButton().getButtonText(), juce::String ("Ref Cal (-12.4)"));
}

// A to-clip click from off switches on unityToClip and unityGain and moves the mode to 1. The
// second click clears only unityToClip and leaves unity on.
TEST_F (TrimRowFixture, UnityToClipTurnsUnityOnButNotOff)
{
    auto& toClip = row->getUnityToClipButton();
    ASSERT_EQ (row->getUnityModeIndex(), 0);

    test::click (toClip, { 5.0f, 5.0f });
    EXPECT_TRUE (on ("unityToClip"));
    EXPECT_TRUE (on ("unityGain"));
    EXPECT_EQ (row->getUnityModeIndex(), 1);
    EXPECT_TRUE (row->getUnityButton().getToggleState());

    test::click (toClip, { 5.0f, 5.0f });
    EXPECT_FALSE (on ("unityToClip"));
    EXPECT_TRUE (on ("unityGain"));
}

TEST_F (TrimRowFixture, TrimKnobsAreBoundWithTheirDefaultAndText)
{
    auto& knob = row->getInputTrimKnob();
    // The knob takes the parameter's ±36 dB range, and a double-click resets it to 0 dB.
    EXPECT_EQ (knob.getMinimum(), -36.0);
    EXPECT_EQ (knob.getMaximum(), 36.0);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE ((bool) knob.getProperties()["externalScale"]);

    // A host-side change moves the bound knob, and the knob's text comes from formatDb.
    set ("outputTrim", -6.0f);
    EXPECT_DOUBLE_EQ (row->getOutputTrimKnob().getValue(), -6.0);
    EXPECT_EQ (row->getOutputTrimKnob().getTextFromValue (row->getOutputTrimKnob().getValue()), juce::String ("-6.0 dB"));

    // A synchronous knob change writes the parameter at once, so the raw value can be read
    // immediately afterwards.
    knob.setValue (4.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("inputTrim")->load(), 4.5f);
}

TEST_F (TrimRowFixture, RmsReadoutSmoothsAndPeakReadoutFollowsAtOnce)
{
    setLevels (processor.inputMeter, -20.0f, -10.0f, -6.0f, -3.0f);
    setLevels (processor.outputMeter, -30.0f, -40.0f, -12.0f, -15.0f);

    // RMS uses the louder channel as its target: -10 dB in, -30 dB out. Each update moves the
    // smoothed value 0.917 of the way from its previous value, which starts at -80. For the input,
    // the first update gives -80 + 70 * 0.917 ≈ -15.8.
    row->updateMeters();
    EXPECT_NEAR (row->getSmoothedInputDb(), -80.0f + 70.0f * 0.917f, 1e-3f);
    EXPECT_NEAR (row->getSmoothedOutputDb(), -80.0f + 50.0f * 0.917f, 1e-3f);

    row->updateMeters();
    // After two updates, the remaining gap is 0.083 squared: -80 + 70 * (1 - 0.006889) ≈ -10.48,
    // which displays as "-10.5".
    const auto expectedInput = -80.0f + 70.0f * (1.0f - 0.083f * 0.083f);
    EXPECT_NEAR (row->getSmoothedInputDb(), expectedInput, 1e-3f);
    row->updateMeterTexts();
    EXPECT_EQ (row->getInputReadout().getText(), TrimMeterRow::formatMeterDb (expectedInput));

    // Peak mode switches both meters and shows the louder peak unsmoothed: max(-6, -3) = -3 in,
    // and max(-12, -15) = -12 out.
    row->setMeterMode (true);
    EXPECT_TRUE (row->getInputMeter().peakMode);
    EXPECT_TRUE (row->getOutputMeter().peakMode);
    row->updateMeterTexts();
    EXPECT_EQ (row->getInputReadout().getText(), juce::String ("-3.0"));
    EXPECT_EQ (row->getOutputReadout().getText(), juce::String ("-12.0"));

    row->setMeterMode (false);
    EXPECT_FALSE (row->getInputMeter().peakMode);
    row->updateMeterTexts();
    EXPECT_NE (row->getInputReadout().getText(), juce::String ("-3.0"));
}

TEST_F (TrimRowFixture, ABadLevelDoesNotFreezeTheReadout)
{
    // With every level NaN, the smoothed value must stay finite and the readout shows the floor.
    setLevels (processor.inputMeter, nanLevel, nanLevel, nanLevel, nanLevel);
    row->updateMeters();
    row->updateMeterTexts();
    EXPECT_TRUE (std::isfinite (row->getSmoothedInputDb()));
    EXPECT_EQ (row->getInputReadout().getText(), juce::String ("-80.0"));

    // One channel bad: the other still counts.
    setLevels (processor.inputMeter, nanLevel, -6.0f, nanLevel, -2.0f);
    // After 20 updates the remaining gap, 0.083 to the 20th power, is far below the display's
    // resolution, so the readout settles on the good channel's -6.0.
    for (int i = 0; i < 20; ++i)
        row->updateMeters();
    row->updateMeterTexts();
    EXPECT_EQ (row->getInputReadout().getText(), juce::String ("-6.0"));
    row->setMeterMode (true);
    row->updateMeterTexts();
    EXPECT_EQ (row->getInputReadout().getText(), juce::String ("-2.0"));
}

TEST_F (TrimRowFixture, HelpTargetsOnlyForKnownIds)
{
    const TrimMeterRow::HelpTexts texts { { "inputTrim", "in" }, { "unityGain", "unity" }, { "unityToClip", "clip" } };
    TrimMeterRow::HelpTargets targets;

    // Only components whose parameter id appears in the texts are registered. outputTrim has no
    // entry, so its knob stays out.
    row->registerHelpTargets (targets, texts);

    EXPECT_EQ (targets.size(), 3u);
    EXPECT_EQ (targets[&row->getInputTrimKnob()], juce::String ("in"));
    EXPECT_EQ (targets[&row->getUnityButton()], juce::String ("unity"));
    EXPECT_EQ (targets[&row->getUnityToClipButton()], juce::String ("clip"));
    EXPECT_EQ (targets.count (&row->getOutputTrimKnob()), 0u);
}

// Renders the row at 100 % and 150 % into trim_meter_row.png in the build folder.
TEST_F (TrimRowFixture, RendersAPictureForAPerson)
{
    // Four updates leave the smoothed meters partway up. The picture therefore shows rising RMS
    // bars next to the set peaks.
    set ("inputTrim", 4.5f);
    set ("outputTrim", -6.0f);
    set ("unityGain", 1.0f);
    set ("unityToClip", 1.0f);
    setLevels (processor.inputMeter, -14.0f, -17.0f, -6.0f, -8.0f);
    setLevels (processor.outputMeter, -4.0f, -30.0f, -1.0f, -20.0f);
    for (int i = 0; i < 4; ++i)
        row->updateMeters();
    row->updateMeterTexts();

    const auto paintRow = [&] (int width)
    {
        // The height keeps the 1100:80 proportion, so 1650 gives 120.
        row->setBounds (0, 0, width, juce::roundToInt (80.0 * width / 1100.0));
        juce::Image image (juce::Image::ARGB, row->getWidth(), row->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (UiColours::windowBlue);
        // Below the row, the background is filled with window blue, and the texture is tiled over
        // it at 0.32 scale when its image loads.
        if (const auto& texture = ResourceImages::windowTexture(); texture.isValid())
            g.setTiledImageFill (texture, 0, 0, 0.32f), g.fillAll();
        // paintEntireComponent also draws the child knobs, buttons, meters and labels, not just
        // the row's own paint.
        row->paintEntireComponent (g, false);
        return image;
    };

    const auto normal = paintRow (1100);
    const auto large = paintRow (1650);

    // The sheet stacks both renders with a 10 px black gap and takes the width of the larger one.
    juce::Image sheet (juce::Image::ARGB, large.getWidth(), normal.getHeight() + large.getHeight() + 10, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (normal, 0, 0);
        g.drawImageAt (large, 0, normal.getHeight() + 10);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("trim_meter_row.png");
    // FileOutputStream writes at the end of an existing file, so the old picture is removed first
    // to avoid appending to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (sheet, stream));
    std::cout << "Trim row picture: " << file.getFullPathName() << std::endl;
}
