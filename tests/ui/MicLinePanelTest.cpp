// The mic/line panel's behaviour against a real processor: proxy knobs and their x3 keys, the
// input switch, clip mode, unity-to-clip memory, mutes, enablement, the auto-gain countdown and
// the value texts.

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/MicLinePanel.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

using namespace tarrow;
using tarrow::test::mouseAt;

namespace
{
    using tarrow::test::setPlain;

    // Returns the parameter's current value in plain units by mapping its normalised value back
    // through its range. The id must name a ranged parameter.
    float plain (LumenfoldProcessor& p, const juce::String& id)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** A click as the button delivers it (asynchronously). */
    void press (juce::Button& button)
    {
        // The test runs the message loop after triggering the click, so the click and anything it
        // posts are handled before the test reads state.
        button.triggerClick();
        tarrow::test::pumpMessages (20);
    }

    // The synthetic right-button events are given straight to the knob's mouseDown and mouseUp at
    // its centre, so no window or display is involved.
    void rightClick (KnobComponent& knob)
    {
        const juce::Point<float> p (knob.getWidth() / 2.0f, knob.getHeight() / 2.0f);
        knob.mouseDown (mouseAt (knob, p, juce::ModifierKeys::rightButtonModifier));
        knob.mouseUp (mouseAt (knob, p, juce::ModifierKeys::rightButtonModifier));
    }

    /** Counts the values a parameter reports to the host. */
    struct ValueRecorder : juce::AudioProcessorParameter::Listener
    {
        // The recorder listens from construction to destruction, so the parameter must outlive it.
        // Every value it records is the normalised value the host is told.
        explicit ValueRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ValueRecorder() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
    };

    struct MicLineFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        std::unique_ptr<MicLinePanel> panel;

        // Each call builds a fresh panel on the shared processor, 1100 wide, and by default 208
        // tall, the height at which the layout test shows the filter knobs. The look and feel is
        // set before setBounds, so the first resized runs with it in place.
        MicLinePanel& open (int height = 208)
        {
            panel = std::make_unique<MicLinePanel> (processor);
            panel->setLookAndFeel (&lookAndFeel);
            panel->setBounds (0, 0, 1100, height);
            return *panel;
        }

        void TearDown() override
        {
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
            panel.reset();
        }
    };
} // namespace

//==============================================================================
TEST (MicLineValueText, KnobTexts)
{
    // Percent texts read OFF below about 0.5, round 42.5 up to 43 and clamp 140 to 100. Core shows
    // a tenth of its value. Clip gain shows ±0.04 as an unsigned 0.0 dB. With the flag on, lpfText
    // names 24000 Off and drops trailing zeros; with it off, it prints three decimals, clamps
    // 22000 to 20.000 kHz and truncates 950.7 to 950 Hz.
    const std::vector<std::tuple<juce::String, juce::String>> cases {
        { MicLinePanel::percentText (0.0), "OFF" },        { MicLinePanel::percentText (0.004), "OFF" },
        { MicLinePanel::percentText (0.5), "1" },          { MicLinePanel::percentText (42.5), "43" },
        { MicLinePanel::percentText (140.0), "100" },      { MicLinePanel::coreText (0.001), "OFF" },
        { MicLinePanel::coreText (50.0), "5.0" },          { MicLinePanel::coreText (100.0), "10.0" },
        { MicLinePanel::clipGainText (0.04), "0.0 dB" },   { MicLinePanel::clipGainText (-0.04), "0.0 dB" },
        { MicLinePanel::clipGainText (6.0), "+6.0 dB" },   { MicLinePanel::clipGainText (-12.34), "-12.3 dB" },
        { MicLinePanel::lpfText (24000.0, true), "Off" },  { MicLinePanel::lpfText (16000.0, true), "16 kHz" },
        { MicLinePanel::lpfText (4700.0, true), "4.7 kHz" }, { MicLinePanel::lpfText (16000.0, false), "16.000 kHz" },
        { MicLinePanel::lpfText (22000.0, false), "20.000 kHz" }, { MicLinePanel::lpfText (950.7, false), "950 Hz" },
    };

    for (const auto& [actual, expected] : cases)
        EXPECT_EQ (actual, expected);
}

//==============================================================================
TEST_F (MicLineFixture, X3RescalesTheParameterAndKeepsTheKnob)
{
    setPlain (processor, "coreHystX3", 0.0f);
    setPlain (processor, "coreHyst", 20.0f);
    auto& p = open();

    // With x3 off, the knob reads three times the parameter, so 20 shows as 60.
    EXPECT_NEAR (p.coreKnob.getValue(), 60.0, 1.0e-3);
    EXPECT_FALSE ((bool) p.coreKnob.getProperties()["x3ValueActive"]);

    // Switching x3 on writes the knob's value into the parameter (20 becomes 60), so the knob does
    // not move.
    press (*p.coreX3Button);
    EXPECT_NEAR (plain (processor, "coreHyst"), 60.0f, 1.0e-3f);
    EXPECT_GT (plain (processor, "coreHystX3"), 0.5f);
    EXPECT_NEAR (p.coreKnob.getValue(), 60.0, 1.0e-3);
    EXPECT_TRUE ((bool) p.coreKnob.getProperties()["x3ValueActive"]);

    setPlain (processor, "coreHyst", 100.0f);
    press (*p.coreX3Button);
    // With x3 on, 100 shows as 100. Switching it off divides by three, and since the parameter
    // keeps 0.01 steps, the knob reads 33.33 × 3 ≈ 99.99.
    EXPECT_NEAR (plain (processor, "coreHyst"), 33.3333f, 0.01f); // the parameter keeps 0.01 steps
    EXPECT_NEAR (p.coreKnob.getValue(), 100.0, 0.05);

    // Automation beyond the third pins the knob at its end; switching x3 on makes it the value.
    setPlain (processor, "coreHyst", 50.0f);
    // 50 × 3 = 150 is beyond the knob's 100 end.
    EXPECT_NEAR (p.coreKnob.getValue(), 100.0, 1.0e-3);
    press (*p.coreX3Button);
    EXPECT_NEAR (plain (processor, "coreHyst"), 100.0f, 1.0e-3f);
}

TEST_F (MicLineFixture, X3RangeOnlyKeepsTheValueAndMovesTheKnob)
{
    // With x3RangeOnly set, the x3 key changes only how the knob maps the value. The parameter
    // keeps 20 while the knob moves from 60 to 20.
    setPlain (processor, "x3RangeOnly", 1.0f);
    setPlain (processor, "analogExpansionX3", 0.0f);
    setPlain (processor, "analogExpansion", 20.0f);
    auto& p = open();
    EXPECT_NEAR (p.expansionKnob.getValue(), 60.0, 1.0e-3);

    press (*p.expansionX3Button);
    EXPECT_NEAR (plain (processor, "analogExpansion"), 20.0f, 1.0e-3f);
    EXPECT_NEAR (p.expansionKnob.getValue(), 20.0, 1.0e-3);
}

TEST_F (MicLineFixture, TurningAProxyKnobWritesTheScaledValue)
{
    setPlain (processor, "coreHystX3", 0.0f);
    auto& p = open();
    ValueRecorder recorder (*processor.apvts.getParameter ("coreHyst"));

    p.coreKnob.setValue (60.0, juce::sendNotificationSync);
    // With x3 off, the knob's 60 is written back as 60 / 3 = 20, and the host hears exactly one
    // value.
    EXPECT_NEAR (plain (processor, "coreHyst"), 20.0f, 1.0e-3f);
    EXPECT_EQ (recorder.values.size(), 1u);

    // The double-click goes to the default (0) in knob units.
    EXPECT_TRUE (p.coreKnob.isDoubleClickReturnEnabled());
    EXPECT_NEAR (p.coreKnob.getDoubleClickReturnValue(), 0.0, 1.0e-9);
}

TEST_F (MicLineFixture, InputClickSwitchesInputAndDriveParameter)
{
    setPlain (processor, "driveX3", 1.0f);
    setPlain (processor, "driveMic", 10.0f);
    setPlain (processor, "driveLine", 70.0f);
    auto& p = open();

    EXPECT_TRUE (p.micInButton.getToggleState());
    EXPECT_NEAR (p.driveKnob.getValue(), 10.0, 1.0e-3);

    // The input parameter becomes 1 (line), and the drive knob switches to showing driveLine's 70.
    press (p.micInButton); // clicking the lit input selects the other one
    EXPECT_NEAR (plain (processor, "input"), 1.0f, 1.0e-6f);
    EXPECT_FALSE (p.micInButton.getToggleState());
    EXPECT_TRUE (p.lineInButton.getToggleState());
    EXPECT_NEAR (p.driveKnob.getValue(), 70.0, 1.0e-3);

    // Only the selected input's drive parameter is written; driveMic keeps its 10.
    p.driveKnob.setValue (40.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain (processor, "driveLine"), 40.0f, 1.0e-3f);
    EXPECT_NEAR (plain (processor, "driveMic"), 10.0f, 1.0e-3f);

    // x3 of the drive acts on the selected input's drive.
    press (*p.driveX3Button);
    // Switching x3 off divides the line drive by three: 40 becomes 13.33.
    EXPECT_NEAR (plain (processor, "driveLine"), 13.3333f, 0.01f);

    setPlain (processor, "input", 0.0f); // automation
    EXPECT_TRUE (p.micInButton.getToggleState());
    // The knob follows the automated input back to the mic drive. With x3 now off, that drive's 10
    // shows as 30.
    EXPECT_NEAR (p.driveKnob.getValue(), 30.0, 1.0e-3); // 10 of a third
}

TEST_F (MicLineFixture, ClipModeButtons)
{
    // The clipper parameter holds 0 for off, 1 for practical and 2 for accurate, so 1 lights the
    // practical key.
    setPlain (processor, "clipper", 1.0f);
    auto& p = open();
    EXPECT_TRUE (p.practicalButton.getToggleState());
    EXPECT_FALSE (p.accurateButton.getToggleState());

    ValueRecorder recorder (*processor.apvts.getParameter ("clipper"));
    press (p.accurateButton);
    EXPECT_EQ (std::lround (plain (processor, "clipper")), 2);
    EXPECT_EQ (recorder.values.size(), 1u); // no passing OFF on the way
    EXPECT_FALSE (p.practicalButton.getToggleState());
    EXPECT_TRUE (p.accurateButton.getToggleState());

    press (p.accurateButton); // the lit key turns the clipper off
    EXPECT_EQ (std::lround (plain (processor, "clipper")), 0);
    EXPECT_FALSE (p.practicalButton.getToggleState());
    EXPECT_FALSE (p.accurateButton.getToggleState());

    press (p.practicalButton);
    EXPECT_EQ (std::lround (plain (processor, "clipper")), 1);
    EXPECT_TRUE (p.practicalButton.getToggleState());
}

TEST_F (MicLineFixture, UnityToClipRestoresTheClipGainUnlessTheStateWasReplaced)
{
    setPlain (processor, "unityToClip", 0.0f);
    auto& p = open();
    EXPECT_NEAR (p.clipGainKnob.getMinimum(), 0.0, 1.0e-9);

    // With unity-to-clip off, the knob's minimum is 0 and the value goes straight to clipperDrive.
    p.clipGainKnob.setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain (processor, "clipperDrive"), 12.0f, 1.0e-2f);

    // Turning unity-to-clip on widens the knob's range to -36 and stores the current clip gain,
    // 12, for later.
    setPlain (processor, "unityToClip", 1.0f);
    tarrow::test::pumpMessages (20);
    EXPECT_NEAR (p.clipGainKnob.getMinimum(), -36.0, 1.0e-9);
    EXPECT_TRUE (p.savedClipGainValid);
    EXPECT_NEAR (p.savedClipGain, 12.0, 1.0e-2);

    setPlain (processor, "clipperDrive", -8.0f); // what the trim coupling might set
    setPlain (processor, "unityToClip", 0.0f);
    tarrow::test::pumpMessages (20);
    // Turning unity-to-clip off puts back the stored 12 over the -8 set in between, and the
    // minimum returns to 0.
    EXPECT_NEAR (plain (processor, "clipperDrive"), 12.0f, 1.0e-2f);
    EXPECT_NEAR (p.clipGainKnob.getMinimum(), 0.0, 1.0e-9);

    // A wholesale replacement in between: the clip gain stays as the processor left it.
    setPlain (processor, "unityToClip", 1.0f);
    tarrow::test::pumpMessages (20);
    setPlain (processor, "clipperDrive", 5.0f);
    // The bumped stateChangeCounter stands for a whole-state replacement. Because of it, turning
    // unity-to-clip off keeps the processor's 5 and drops the stored value.
    ++processor.stateChangeCounter;
    setPlain (processor, "unityToClip", 0.0f);
    tarrow::test::pumpMessages (20);
    EXPECT_NEAR (plain (processor, "clipperDrive"), 5.0f, 1.0e-2f);
    EXPECT_FALSE (p.savedClipGainValid);
}

TEST_F (MicLineFixture, RightClicksToggleMutes)
{
    auto& p = open();
    int parameterChanges = 0;
    // The callback fires for the filter mutes below but not for the drive, clip gain or core
    // mutes: the count stays 0 until the HPF click.
    p.onParametersChanged = [&] { ++parameterChanges; };

    rightClick (p.driveKnob);
    EXPECT_TRUE (processor.driveMuted.load());
    EXPECT_FALSE (p.driveKnob.isEnabled());
    rightClick (p.driveKnob);
    EXPECT_FALSE (processor.driveMuted.load());
    EXPECT_TRUE (p.driveKnob.isEnabled());

    rightClick (p.clipGainKnob);
    EXPECT_TRUE (processor.clipperDriveMuted.load());
    rightClick (p.coreKnob);
    EXPECT_TRUE (processor.coreHystMuted.load());

    // Unlinked, second channel edited: the HPF knob mutes channel 1, still editing "hpfStep".
    p.isStereoLinked = [] { return false; };
    p.getEditChannel = [] { return 1; };
    rightClick (p.hpfKnob);
    // The first index is the filter (0 HPF, 1 LPF) and the second is the channel, so only channel
    // 1's HPF is muted.
    EXPECT_TRUE (processor.filterMuted[0][1].load());
    EXPECT_FALSE (processor.filterMuted[0][0].load());
    EXPECT_FALSE (p.hpfKnob.isEnabled());
    EXPECT_EQ (parameterChanges, 1);

    // Once channel 0 is being edited, updateVisualState re-enables the HPF knob, since channel 0's
    // HPF is not muted.
    p.getEditChannel = [] { return 0; };
    p.updateVisualState();
    EXPECT_TRUE (p.hpfKnob.isEnabled());

    rightClick (p.lpfKnob);
    EXPECT_TRUE (processor.filterMuted[1][0].load());
    EXPECT_EQ (parameterChanges, 2);
}

TEST_F (MicLineFixture, EditWhileBypassedAndMonoInput)
{
    auto& p = open();
    // When a stage is muted and edit-while-bypassed is on, its knob stays usable but carries the
    // visuallyDisabled property, and its label is disabled.
    processor.analogExpansionMuted = true;
    processor.editWhileBypassed = true;
    p.updateEnablement();
    EXPECT_TRUE (p.expansionKnob.isEnabled());
    EXPECT_TRUE ((bool) p.expansionKnob.getProperties()["visuallyDisabled"]);
    EXPECT_FALSE (p.expansionLabel.isEnabled());

    processor.analogExpansionMuted = false;
    // A mono input disables the expansion knob, its x3 key and both labels outright. It also
    // clears visuallyDisabled, so the knob is not marked twice.
    p.setMonoInput (true);
    EXPECT_FALSE (p.expansionKnob.isEnabled());
    EXPECT_FALSE ((bool) p.expansionKnob.getProperties()["visuallyDisabled"]);
    EXPECT_FALSE (p.expansionLabel.isEnabled());
    EXPECT_FALSE (p.expansionX3Button->isEnabled());
    EXPECT_FALSE (p.expansionX3Label.isEnabled());

    // Leaving mono enables the expansion knob and its x3 key again.
    p.setMonoInput (false);
    EXPECT_TRUE (p.expansionKnob.isEnabled());
    EXPECT_TRUE (p.expansionX3Button->isEnabled());
}

TEST_F (MicLineFixture, AutoGainCountdownAndEvaluation)
{
    auto& p = open();
    auto& record = processor.autoGain;
    // An input measurement is running with 800 of its 1000 samples left. The panel shows a
    // countdown on the auto input key and disables the auto output key.
    record.phase = AutoGainMeasurement::Input;
    record.targetSamples = 1000;
    record.samplesMeasured = 200;
    record.state = AutoGainMeasurement::Running;

    p.updateAutoGainStatus();
    EXPECT_EQ (p.autoInputButton.getButtonText(), "Cal... 2.4s");
    EXPECT_TRUE (p.autoInputButton.isEnabled());
    EXPECT_FALSE (p.autoOutputButton.isEnabled());

    // In the output phase with every sample measured, the countdown reaches 0.0s and the auto
    // input key is disabled instead.
    record.phase = AutoGainMeasurement::Output;
    record.samplesMeasured = 1000;
    p.updateAutoGainStatus();
    EXPECT_EQ (p.autoOutputButton.getButtonText(), "Output... 0.0s");
    EXPECT_FALSE (p.autoInputButton.isEnabled());

    // Once the record reads Finished, a status update returns it to Idle and restores both keys'
    // normal texts and enablement.
    record.state = AutoGainMeasurement::Finished;
    p.updateAutoGainStatus();
    EXPECT_EQ (record.getState(), AutoGainMeasurement::Idle);
    EXPECT_EQ (p.autoInputButton.getButtonText(), "Auto Input");
    EXPECT_EQ (p.autoOutputButton.getButtonText(), "Auto Output");
    EXPECT_TRUE (p.autoInputButton.isEnabled() && p.autoOutputButton.isEnabled());
    tarrow::test::pumpMessages (20);

    // A click while idle starts a measurement; a second click cancels it.
    processor.prepareToPlay (48000.0, 256);
    press (p.autoInputButton);
    EXPECT_EQ (record.getState(), AutoGainMeasurement::Running);
    // While a measurement runs, the key's toggle state stays off; it shows progress through its
    // text instead.
    EXPECT_FALSE (p.autoInputButton.getToggleState());
    press (p.autoInputButton);
    EXPECT_EQ (record.getState(), AutoGainMeasurement::Idle);
    processor.releaseResources();
}

TEST_F (MicLineFixture, ValueEditorTextsReadBack)
{
    // With x3 on, core at 50 shows as 5.0. With stepFreq at 0, the LPF text is in the
    // three-decimal form, and setting stepFreq to 1 switches it to the short form.
    setPlain (processor, "coreHystX3", 1.0f);
    setPlain (processor, "coreHyst", 50.0f);
    setPlain (processor, "stepFreq", 0.0f);
    auto& p = open();

    EXPECT_EQ (p.coreKnob.getTextFromValue (50.0), "5.0");
    // Typed text is read back in knob units. A leading space and plus sign are accepted, a bare 16
    // on the LPF knob is taken as kHz, and the drive knob ignores a unit it does not use.
    EXPECT_NEAR (p.coreKnob.getValueFromText ("5.0"), 50.0, 1.0e-9);
    EXPECT_NEAR (p.coreKnob.getValueFromText (" +7.5"), 75.0, 1.0e-9);
    EXPECT_NEAR (p.lpfKnob.getValueFromText ("16"), 16000.0, 1.0e-6);
    EXPECT_NEAR (p.lpfKnob.getValueFromText ("8 kHz"), 8000.0, 1.0e-6);
    EXPECT_NEAR (p.driveKnob.getValueFromText ("16 kHz"), 16.0, 1.0e-9);
    EXPECT_EQ (p.hpfKnob.getTextFromValue (0.0), "Off");
    EXPECT_EQ (p.lpfKnob.getTextFromValue (16000.0), "16.000 kHz");

    setPlain (processor, "stepFreq", 1.0f);
    EXPECT_EQ (p.lpfKnob.getTextFromValue (16000.0), "16 kHz");

    // "off" typed into a knob whose off position it names turns it off.
    struct Typed { KnobComponent* knob; double start; double expected; };
    // Typing off moves each knob to its own off position: 24000 for the LPF and 0 for the HPF,
    // drive and core knobs.
    for (auto t : { Typed { &p.lpfKnob, 8200.0, 24000.0 }, Typed { &p.hpfKnob, 60.0, 0.0 },
                    Typed { &p.driveKnob, 40.0, 0.0 }, Typed { &p.coreKnob, 50.0, 0.0 } })
    {
        t.knob->setValue (t.start, juce::sendNotificationSync);
        t.knob->showValueEditor();
        t.knob->getValueEditor()->setText ("off", false);
        // Passing true commits the typed text when the editor closes.
        t.knob->closeValueEditor (true);
        EXPECT_NEAR (t.knob->getValue(), t.expected, 1.0e-9) << t.knob->getTextFromValue (t.start);
    }
}

TEST_F (MicLineFixture, HelpTargetsAndMissingTexts)
{
    auto& p = open();
    std::unordered_map<juce::Component*, juce::String> targets;
    const std::unordered_map<juce::String, juce::String> texts { { "drive", "Drive help" },
                                                                 { "clipper", "Clip help" } };
    // Only controls whose ids have a text get an entry. Here that is the drive knob, its x3 key
    // and the two clip-mode keys, four in all.
    p.registerHelpTargets (targets, texts);

    EXPECT_EQ (targets.size(), 4u);
    EXPECT_EQ (targets[&p.driveKnob], "Drive help");
    EXPECT_EQ (targets[p.driveX3Button.get()], "Drive help");
    EXPECT_EQ (targets[&p.accurateButton], "Clip help");
}

TEST_F (MicLineFixture, UnknownIdsAndBadValuesAreHarmless)
{
    auto& p = open();
    // An unknown id reads as 0, its proxy maximum defaults to 100, and a gesture on it changes
    // nothing.
    EXPECT_DOUBLE_EQ (p.getParameterValue ("noSuchParameter"), 0.0);
    EXPECT_DOUBLE_EQ (p.getProxyMaximum ("noSuchParameter"), 100.0);
    p.setParameterValueAsGesture ("noSuchParameter", 5.0);

    // A NaN and a negative value both put the knob at 0.
    p.setProxyKnobValue (p.coreKnob, "coreHyst", std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (p.coreKnob.getValue(), 0.0);
    p.setProxyKnobValue (p.coreKnob, "coreHyst", -5.0);
    EXPECT_DOUBLE_EQ (p.coreKnob.getValue(), 0.0);
    // updatingKnobs is false again afterwards, so the guard flag is not left set after a rejected
    // value.
    EXPECT_FALSE (p.updatingKnobs);
}
