// The EQ panel's behaviour against a real processor: value texts, detents, step and digital
// modes, the channel selector in L/R and M/S mode, mutes and the mono state.

#include "DesktopMouse.h"
#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"
#include "ui/EQValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace tarrow;
using tarrow::test::mouseAt;

namespace
{
    using tarrow::test::setPlain;
    using tarrow::test::plain;

    /** A click as the button delivers it (asynchronously). */
    void press (juce::Button& button)
    {
        // JUCE's triggerClick posts the click as a message, so pumping afterwards lets the click
        // handler and its parameter writes run before the test reads the parameters back.
        button.triggerClick();
        tarrow::test::pumpMessages (20);
    }

    // The processor is built with the fixture, but the panel only when a test calls open(), so a
    // test can first set the parameters the panel should find when it is constructed.
    struct EQPanelFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        // The panel is held by pointer so it can be built late and destroyed in TearDown while the
        // look-and-feel and processor it uses are still alive.
        std::unique_ptr<EQPanel> panel;
        // Every channel the panel reports through onEditChannelChanged, in order; tests check the
        // most recent entry with back().
        std::vector<int> channelsReported;
        // Counts onParametersChanged calls; the right-click test expects exactly one per mute
        // toggle and none for a knob without a mute.
        int parameterChanges = 0;

        /** Builds the panel (after the test has set up the parameters it opens with). */
        EQPanel& open()
        {
            // Anything the panel reports during its own construction goes uncounted, because the
            // callbacks below are attached only after make_unique returns.
            panel = std::make_unique<EQPanel> (processor);
            panel->setLookAndFeel (&lookAndFeel);
            // The fixed bounds give the knobs and buttons real sizes, so clicks at their centres,
            // value-editor bounds and rendered images all land on something.
            panel->setBounds (0, 0, 1100, 410);
            panel->onEditChannelChanged = [this] (int c) { channelsReported.push_back (c); };
            panel->onParametersChanged = [this] { ++parameterChanges; };
            return *panel;
        }

        void TearDown() override
        {
            // Tests that skip before calling open() never built a panel, so the look-and-feel is
            // detached only when one exists.
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
            panel.reset();
        }

        // L/R mode with the link off is the state in which the channel selector is enabled; tests
        // call this before open() so the panel starts that way.
        void unlinkInLrMode()
        {
            setPlain (processor, "msStereoMode", 0.0f);
            setPlain (processor, "stereoLink", 0.0f);
        }

        // Calls mouseDown and mouseUp on the knob directly, with the right-button modifier at its
        // centre, so no display or desktop mouse is needed.
        static void rightClick (KnobComponent& knob)
        {
            const juce::Point<float> p (knob.getWidth() / 2.0f, knob.getHeight() / 2.0f);
            knob.mouseDown (mouseAt (knob, p, juce::ModifierKeys::rightButtonModifier));
            knob.mouseUp (mouseAt (knob, p, juce::ModifierKeys::rightButtonModifier));
        }
    };
} // namespace

//==============================================================================
TEST (EQPanelValueText, KnobTexts)
{
    // Inputs to EQValueText::format (id, value and the two mode flags) and the exact text expected
    // back.
    struct Case
    {
        const char* id;
        double value;
        bool stepFreq;
        bool digitalQ;
        const char* text;
    };

    // The same value can read differently by mode: hfStep 6800 reads "6.8 kHz" when stepping and
    // "6.800 kHz" when not. Stepped frequency ids drop the fraction (105.7 reads "105 Hz"), while
    // lmfFreq rounds (358.7 reads "359 Hz"). Gains keep two decimals and a sign, but ±0.004 reads
    // "0.00 dB". A mid Q reads empty unless digitalQ is set. An id with no format, such as
    // driveMic, reads empty.
    const Case cases[] = {
        { "hpfStep", 0.0, true, false, "Off" },
        { "hpfStep", 3.0, false, false, "5 Hz" },
        { "hpfStep", 105.7, false, false, "105 Hz" },
        { "lfStep", 56.9, true, false, "56 Hz" },
        { "lmfFreq", 358.7, false, false, "359 Hz" },
        { "hmfFreq", 18000.0, true, false, "18000 Hz" },
        { "hfStep", 6800.0, true, false, "6.8 kHz" },
        { "hfStep", 6800.0, false, false, "6.800 kHz" },
        { "hfStep", 10000.0, true, false, "10 kHz" },
        { "hfStepB", 15000.0, true, false, "15 kHz" },
        { "lpfStep", 24000.0, false, false, "Off" },
        { "lpfStep", 21000.0, false, false, "20.000 kHz" },
        { "lpfStep", 3900.0, true, false, "3.9 kHz" },
        { "lpfStep", 12000.0, true, false, "12 kHz" },
        { "lfQ", 0.49, false, false, "0.49" },
        { "hfQB", 0.7071, false, false, "0.71" },
        { "lmfQ", 0.5, false, false, "" },
        { "hmfQ", 0.5, false, true, "0.50" },
        { "lfGain", 0.004, false, false, "0.00 dB" },
        { "lmfGain", -0.004, false, false, "0.00 dB" },
        { "hmfGain", 2.0, false, false, "+2.00 dB" },
        { "hfGainB", -3.5, false, false, "-3.50 dB" },
        { "driveMic", 1.0, false, false, "" },
    };

    // The id and value are streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ (EQValueText::format (c.id, c.value, c.stepFreq, c.digitalQ), juce::String (c.text))
            << c.id << " at " << c.value;

    // Every HF and LPF detent reads as its legend.
    const char* hf[] = { "3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz" };
    // The loop indexes hf[i] for each detent, so it relies on makeHfDetents giving at most the
    // five legends listed.
    const auto hfDetents = makeHfDetents();
    for (size_t i = 0; i < hfDetents.size(); ++i)
        EXPECT_EQ (EQValueText::compactKilohertz ((float) hfDetents[i]), juce::String (hf[i]));

    const char* lpf[] = { "3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "16 kHz" };
    // Only the first five LPF detents are checked; the sixth, 24000, is the off position, which
    // reads "Off" rather than a kilohertz legend.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (EQValueText::compactKilohertz ((float) makeLpfDetents()[i]), juce::String (lpf[i]));

    // Below 1 kHz the compact form switches to whole hertz: 999.9 reads "999 Hz", not "1 kHz".
    EXPECT_EQ (EQValueText::compactKilohertz (999.9f), "999 Hz");
}

TEST (EQPanelValueText, FrequencyTextToValue)
{
    // One reading for the knobs and the curve view's value editor.
    constexpr auto none = std::numeric_limits<double>::quiet_NaN();
    // parseFrequency takes the text, the control's range and an optional off value, and returns
    // hertz.
    struct Case
    {
        const char* text;
        double minimum, maximum;
        std::optional<double> off;
        double expected;
    };

    // A bare number below the minimum is read as kilohertz only if the result fits the range:
    // "4.7" with 3900..24000 gives 4700, while "30" with 40..1200 stays 30 because 30000 is above
    // the maximum. A "k" suffix, in any case and with surrounding spaces, always means kilohertz.
    // "off" gives the off value only when one is passed, and text that is not a number gives 0.
    // "1e999" overflows and gives NaN.
    const Case cases[] = {
        { "4.7", 3900.0, 24000.0, {}, 4700.0 },  // below the minimum, fits as kHz
        { "3.9", 3900.0, 24000.0, {}, 3900.0 },
        { "4.7k", 3300.0, 15000.0, {}, 4700.0 }, // explicit kilohertz, whatever the range
        { " 5k ", 40.0, 1200.0, {}, 5000.0 },
        { " 6.8 KHZ ", 3300.0, 15000.0, {}, 6800.0 },
        { "2.2K", 600.0, 18000.0, {}, 2200.0 },
        { "120", 40.0, 1200.0, {}, 120.0 },      // already within the range
        { "330", 0.0, 330.0, {}, 330.0 },
        { "30", 40.0, 1200.0, {}, 30.0 },        // 30000 would not fit either
        { "0.5", 600.0, 18000.0, {}, 0.5 },      // 500 Hz is still below: left as typed
        { "abc", 33.0, 270.0, {}, 0.0 },         // no number
        { "Off", 0.0, 330.0, {}, 0.0 },          // a control without an off position: no number
        { "off", 3900.0, 24000.0, {}, 0.0 },
        { " OFF ", 3900.0, 24000.0, 24000.0, 24000.0 }, // the LPF's off position, at the top
        { "off", 0.0, 330.0, 0.0, 0.0 },               // the HPF's, at the bottom
        { "offset", 0.0, 330.0, 0.0, 0.0 },            // only the word itself
        { "1e999", 0.0, 330.0, {}, none },              // no value at all
    };

    for (const auto& c : cases)
    {
        // Rows that expect NaN are checked with isnan, because NaN never compares equal to itself.
        const auto hz = EQValueText::parseFrequency (c.text, c.minimum, c.maximum, c.off);
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (hz)) << c.text;
        else
            EXPECT_DOUBLE_EQ (hz, c.expected) << c.text;
    }
}

TEST_F (EQPanelFixture, TypedOffTurnsAPassFilterOffAndIsIgnoredWhereItMeansNothing)
{
    // DesktopMouse sends real mouse events, which need a display; without one the test is skipped
    // rather than failed.
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    // With stepMode off, the value typed in is stored as it is, so the expected values are not
    // snapped to a detent.
    setPlain (processor, "stepMode", 0.0f); // typed frequencies stay as typed, off the detents
    auto& p = open();
    tarrow::test::DesktopMouse mouse (p);

    struct Case
    {
        KnobComponent* knob;
        const char* id;
        float start;
        const char* typed;
        float expected;
    };
    // "abc" keeps 60 rather than writing the 0 that parseFrequency returns for it, and empty text
    // keeps 6800. "off" on a gain or a mid frequency, which have no off position, leaves the value
    // unchanged.
    const Case cases[] = {
        { &p.hpfKnob, "hpfStep", 60.0f, "off", 0.0f },
        { &p.lpfKnob, "lpfStep", 8200.0f, " OFF ", 24000.0f },
        { &p.lpfKnob, "lpfStep", 8200.0f, "4.7", 4700.0f },
        { &p.hpfKnob, "hpfStep", 60.0f, "abc", 60.0f },   // means nothing: ignored, not 0
        { &p.lmfGainKnob, "lmfGain", 3.0f, "off", 3.0f }, // 0 dB is no off position
        { &p.lmfFreqKnob, "lmfFreq", 330.0f, "off", 330.0f },
        { &p.hfFreqKnob, "hfStep", 6800.0f, "", 6800.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.typed + "\"");
        // Each case restores its start value, so an earlier case's result cannot make this one
        // pass.
        setPlain (processor, c.id, c.start);

        // A double-click on the value text under the knob opens its editor; type, then Return.
        const auto text = mouse.centreOf (*c.knob) + (c.knob->getValueEditorBounds().getCentre()
                                                      - c.knob->getLocalBounds().toFloat().getCentre());
        mouse.doubleClick (text);
        auto* editor = c.knob->getValueEditor();
        ASSERT_NE (editor, nullptr);
        // The editor opens holding the current value text, so it is cleared before the typed text
        // is inserted.
        editor->setText ({}, false);
        editor->insertTextAtCaret (c.typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        tarrow::test::pumpMessages (20);

        // Return must both close the editor and commit the value.
        EXPECT_EQ (c.knob->getValueEditor(), nullptr);
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.expected);
    }
}

// The HPF list begins with its off position, 0, and the LPF list ends with its off position,
// 24000.
TEST (EQPanelDetents, PassFilterListsIncludeTheirOffPositions)
{
    EXPECT_EQ (makeHpfDetents(), (std::vector<double> { 0, 36, 60, 105, 185, 330 }));
    EXPECT_EQ (makeLpfDetents(), (std::vector<double> { 3900, 5600, 8200, 12000, 16000, 24000 }));
    EXPECT_EQ (makeLmfDetents().size(), 15u);
    EXPECT_EQ (makeHmfDetents().size(), 19u);
}

//==============================================================================
TEST_F (EQPanelFixture, KnobsAreBoundAndFormattedByThePanel)
{
    auto& p = open();
    // These parameters are set after open(), so this also checks that the knobs follow parameter
    // changes made while the panel exists.
    setPlain (processor, "stepFreq", 1.0f);
    setPlain (processor, "hfStep", 6800.0f);
    setPlain (processor, "lpfStep", 24000.0f);

    EXPECT_DOUBLE_EQ (p.hfFreqKnob.getValue(), 6800.0);
    EXPECT_EQ (p.hfFreqKnob.getTextFromValue (p.hfFreqKnob.getValue()), "6.8 kHz");
    EXPECT_EQ (p.lpfKnob.getTextFromValue (p.lpfKnob.getValue()), "Off");

    setPlain (processor, "stepFreq", 0.0f);
    EXPECT_EQ (p.hfFreqKnob.getTextFromValue (p.hfFreqKnob.getValue()), "6.800 kHz");

    // Typed kilohertz reach the parameter.
    EXPECT_DOUBLE_EQ (p.lpfKnob.getValueFromText ("4.7"), 4700.0);
    EXPECT_DOUBLE_EQ (p.lmfFreqKnob.getValueFromText ("120"), 120.0);

    // Double-click returns to the parameter's default.
    EXPECT_DOUBLE_EQ (p.lmfFreqKnob.getDoubleClickReturnValue(), 330.0);
}

TEST_F (EQPanelFixture, SteppedFrequencyKnobsWearTheGainArtwork)
{
    // The four switch-like frequency knobs (HPF, LF, HF, LPF) are drawn from the gain
    // filmstrip; the two sweepable mid frequencies from the plain one.
    auto& p = open();
    // Builds a twin knob of the same type at the same proportion on a 0–1 range, copies every
    // property, and forces one artwork, so the only difference from the real knob is the artwork
    // chosen.
    const auto drawnAs = [] (const KnobComponent& knob, bool gainArt)
    {
        KnobComponent twin (knob.getType());
        twin.setBounds (knob.getLocalBounds());
        twin.setRange (0.0, 1.0);
        twin.setValue (knob.getValueProportion(), juce::dontSendNotification); // the same frame
        for (const auto& property : knob.getProperties())
            twin.getProperties().set (property.name, property.value);
        twin.setGainVariant (gainArt);
        return test::render (twin, juce::Colours::black);
    };
    // Compares pixel by pixel and assumes both images are the same size, which holds because the
    // twin takes the knob's own bounds.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    struct Case { const char* name; KnobComponent* knob; bool gainArt; };
    for (const auto c : { Case { "HPF", &p.hpfKnob, true }, Case { "LF", &p.lfFreqKnob, true },
                          Case { "HF", &p.hfFreqKnob, true }, Case { "LPF", &p.lpfKnob, true },
                          Case { "LMF", &p.lmfFreqKnob, false }, Case { "HMF", &p.hmfFreqKnob, false } })
    {
        const auto image = test::render (*c.knob, juce::Colours::black);
        EXPECT_TRUE (same (image, drawnAs (*c.knob, c.gainArt))) << c.name;
        // The negative check guards against both artworks drawing this frame identically, which
        // would let the first check pass for either choice.
        EXPECT_FALSE (same (image, drawnAs (*c.knob, ! c.gainArt))) << c.name;
    }
}

TEST_F (EQPanelFixture, OpeningAndHostChangesOfStepModeSetBothStepSwitches)
{
    // stepMode is off when the panel opens, so the panel turns off both step switches even though
    // they were set on.
    setPlain (processor, "stepMode", 0.0f);
    setPlain (processor, "stepFreq", 1.0f);
    setPlain (processor, "stepGain", 1.0f);
    auto& p = open();

    EXPECT_LT (plain (processor, "stepFreq"), 0.5f);
    EXPECT_LT (plain (processor, "stepGain"), 0.5f);
    EXPECT_FALSE (p.stepModeButton.getToggleState());
    // With stepping off, 7000 Hz is kept as it is and gain knobs have no interval.
    EXPECT_DOUBLE_EQ (p.hfFreqKnob.snapValue (7000.0, juce::Slider::notDragging), 7000.0);
    EXPECT_DOUBLE_EQ (p.lfGainKnob.getInterval(), 0.0);

    setPlain (processor, "stepMode", 1.0f);
    EXPECT_GT (plain (processor, "stepFreq"), 0.5f);
    EXPECT_GT (plain (processor, "stepGain"), 0.5f);
    EXPECT_TRUE (p.stepModeButton.getToggleState());
    // With stepping on, 7000 snaps to the nearest detent, 6800. 10 Hz snaps to 0 (off) rather than
    // 36, and 21000 snaps to 24000, which is 3000 away, rather than 16000, which is 5000 away.
    EXPECT_DOUBLE_EQ (p.hfFreqKnob.snapValue (7000.0, juce::Slider::notDragging), 6800.0);
    EXPECT_DOUBLE_EQ (p.hpfKnob.snapValue (10.0, juce::Slider::notDragging), 0.0);
    EXPECT_DOUBLE_EQ (p.lpfKnob.snapValue (21000.0, juce::Slider::notDragging), 24000.0);
    EXPECT_DOUBLE_EQ (p.lfGainKnob.getInterval(), 0.25);
}

// Only stepFreq is on at first, so the lamp is off and the first press turns both switches on.
TEST_F (EQPanelFixture, StepModeKeyTurnsBothOnUnlessBothAreOn)
{
    auto& p = open();
    setPlain (processor, "stepFreq", 1.0f);
    setPlain (processor, "stepGain", 0.0f);
    EXPECT_FALSE (p.stepModeButton.getToggleState());

    press (p.stepModeButton);
    EXPECT_GT (plain (processor, "stepFreq"), 0.5f);
    EXPECT_GT (plain (processor, "stepGain"), 0.5f);
    EXPECT_TRUE (p.stepModeButton.getToggleState());

    const auto stepModeBefore = plain (processor, "stepMode");
    press (p.stepModeButton);
    EXPECT_LT (plain (processor, "stepFreq"), 0.5f);
    EXPECT_LT (plain (processor, "stepGain"), 0.5f);
    EXPECT_FALSE (p.stepModeButton.getToggleState());
    EXPECT_EQ (plain (processor, "stepMode"), stepModeBefore); // the key never writes "stepMode"
}

// The lamp lights only when digitalF, digitalQ and digitalG are all on. Here digitalQ is off, so
// the Q knobs are disabled and the mid Q text is empty.
TEST_F (EQPanelFixture, DigitalModeKeyAndDigitalQ)
{
    auto& p = open();
    setPlain (processor, "digitalF", 1.0f);
    setPlain (processor, "digitalQ", 0.0f);
    setPlain (processor, "digitalG", 1.0f);

    EXPECT_FALSE (p.digitalModeButton.getToggleState());
    EXPECT_FALSE (p.lfQKnob.isEnabled());
    EXPECT_FALSE (p.hfQKnob.isEnabled());
    EXPECT_EQ (p.lmfQKnob.getTextFromValue (p.lmfQKnob.getValue()), "");

    press (p.digitalModeButton);
    for (auto* id : { "digitalF", "digitalQ", "digitalG" })
        EXPECT_GT (plain (processor, id), 0.5f) << id;
    EXPECT_TRUE (p.digitalModeButton.getToggleState());
    EXPECT_TRUE (p.lfQKnob.isEnabled());
    EXPECT_EQ (p.lmfQKnob.getTextFromValue (p.lmfQKnob.getValue()), "0.50");

    press (p.digitalModeButton);
    for (auto* id : { "digitalF", "digitalQ", "digitalG" })
        EXPECT_LT (plain (processor, id), 0.5f) << id;
    EXPECT_FALSE (p.digitalModeButton.getToggleState());

    // The lamp follows the three switches however they are set.
    setPlain (processor, "digitalF", 1.0f);
    setPlain (processor, "digitalQ", 1.0f);
    // Two of the three switches are on, which is still not enough to light the lamp.
    EXPECT_FALSE (p.digitalModeButton.getToggleState());
    setPlain (processor, "digitalG", 1.0f);
    EXPECT_TRUE (p.digitalModeButton.getToggleState());
    EXPECT_TRUE (p.hfQKnob.isEnabled());
}

//==============================================================================
TEST_F (EQPanelFixture, LinkDisablesTheSelectorAndUnlinkingRestoresTheChannel)
{
    unlinkInLrMode();
    auto& p = open();
    EXPECT_EQ (p.editChannel, 0);
    EXPECT_TRUE (p.channelButtonA.isEnabled());
    EXPECT_EQ (p.channelButtonA.getButtonText(), "L");

    // In L/R mode button B selects channel 1, and the panel reports the change through its
    // callback.
    press (p.channelButtonB);
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_TRUE (p.channelButtonB.getToggleState());
    EXPECT_FALSE (p.channelButtonA.getToggleState());
    ASSERT_FALSE (channelsReported.empty());
    EXPECT_EQ (channelsReported.back(), 1);

    // Channel 1 edits the twins.
    setPlain (processor, "lmfGainB", 5.0f);
    setPlain (processor, "lmfGain", -3.0f);
    EXPECT_DOUBLE_EQ (p.lmfGainKnob.getValue(), 5.0);

    // Linking forces channel 0, disables both selector buttons and untoggles them, and reports 0.
    setPlain (processor, "stereoLink", 1.0f);
    EXPECT_EQ (p.editChannel, 0);
    EXPECT_FALSE (p.channelButtonA.isEnabled());
    EXPECT_FALSE (p.channelButtonB.isEnabled());
    EXPECT_FALSE (p.channelButtonA.getToggleState() || p.channelButtonB.getToggleState());
    EXPECT_DOUBLE_EQ (p.lmfGainKnob.getValue(), -3.0);
    EXPECT_EQ (channelsReported.back(), 0);

    // Unlinking returns to channel 1, the channel chosen before linking.
    press (p.stereoLinkButton); // off again, through the lamp
    EXPECT_LT (plain (processor, "stereoLink"), 0.5f);
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_TRUE (p.channelButtonB.getToggleState());
    EXPECT_DOUBLE_EQ (p.lmfGainKnob.getValue(), 5.0);
}

TEST_F (EQPanelFixture, MidSideSelectorMapsMToChannelOneAndSToChannelZero)
{
    setPlain (processor, "msStereoMode", 1.0f);
    setPlain (processor, "stereoLink", 0.0f);
    auto& p = open();
    EXPECT_EQ (p.channelButtonA.getButtonText(), "M");
    EXPECT_EQ (p.channelButtonB.getButtonText(), "S");
    // In M/S mode button A is M, which is channel 1, and the panel opens on it; button B, S, is
    // channel 0.
    EXPECT_EQ (p.editChannel, 1); // M/S opens on M

    press (p.channelButtonB);
    EXPECT_EQ (p.editChannel, 0);
    EXPECT_TRUE (p.channelButtonB.getToggleState());
    EXPECT_FALSE (p.channelButtonA.getToggleState());
    EXPECT_EQ (channelsReported.back(), 0);

    press (p.channelButtonA);
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_TRUE (p.channelButtonA.getToggleState());
    EXPECT_EQ (channelsReported.back(), 1);
    setPlain (processor, "hfGainB", 2.0f);
    EXPECT_DOUBLE_EQ (p.hfGainKnob.getValue(), 2.0);
}

TEST_F (EQPanelFixture, EachStereoModeRemembersItsOwnChannel)
{
    unlinkInLrMode();
    auto& p = open();
    press (p.channelButtonB); // R
    ASSERT_EQ (p.editChannel, 1);

    // M/S has no remembered choice yet, so it starts on M.
    setPlain (processor, "msStereoMode", 1.0f); // first time in M/S: M
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_TRUE (p.channelButtonA.getToggleState());

    press (p.channelButtonB); // S
    ASSERT_EQ (p.editChannel, 0);

    setPlain (processor, "msStereoMode", 0.0f); // back to the last L/R choice, R
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_TRUE (p.channelButtonB.getToggleState());

    setPlain (processor, "msStereoMode", 1.0f); // and to the last M/S choice, S
    EXPECT_EQ (p.editChannel, 0);
    EXPECT_TRUE (p.channelButtonB.getToggleState());
}

TEST_F (EQPanelFixture, MonoInputGreysOutTheLinkAndSelectorWithoutChangingThem)
{
    unlinkInLrMode();
    auto& p = open();
    press (p.channelButtonB);

    // Mono input disables the link and selector but keeps the chosen channel and the stored link
    // state.
    p.setMonoInput (true);
    EXPECT_FALSE (p.stereoLinkButton.isEnabled());
    EXPECT_FALSE (p.channelButtonA.isEnabled());
    EXPECT_FALSE (p.channelButtonB.isEnabled());
    EXPECT_EQ (p.editChannel, 1);
    EXPECT_LT (plain (processor, "stereoLink"), 0.5f);

    p.setMonoInput (false);
    EXPECT_TRUE (p.stereoLinkButton.isEnabled());
    EXPECT_TRUE (p.channelButtonA.isEnabled());
}

TEST_F (EQPanelFixture, MonoInputKeepsTheSelectorOffThroughLaterLinkAndStereoModeChanges)
{
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    struct Change { const char* id; float value; };
    const Change changes[] = { { "stereoLink", 0.0f }, { "msStereoMode", 1.0f }, { "stereoLink", 1.0f },
                               { "stereoLink", 0.0f }, { "msStereoMode", 0.0f } };

    setPlain (processor, "stereoLink", 1.0f);
    auto& p = open();
    tarrow::test::DesktopMouse mouse (p);
    p.setMonoInput (true);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (juce::String (change.id) + " = " + juce::String (change.value));
        setPlain (processor, change.id, change.value);
        EXPECT_FALSE (p.stereoLinkButton.isEnabled());
        EXPECT_FALSE (p.channelButtonA.isEnabled());
        EXPECT_FALSE (p.channelButtonB.isEnabled());

        // Clicks on the greyed-out buttons change nothing.
        const auto channel = p.editChannel;
        const auto link = plain (processor, "stereoLink");
        // Real desktop clicks on the disabled buttons must change neither the edited channel nor
        // the stored link.
        for (auto* button : std::initializer_list<juce::Component*> { &p.channelButtonA, &p.channelButtonB, &p.stereoLinkButton })
        {
            mouse.click (mouse.centreOf (*button));
            tarrow::test::pumpMessages (20);
        }
        EXPECT_EQ (p.editChannel, channel);
        EXPECT_EQ (plain (processor, "stereoLink"), link);
    }

    // A stereo input again: unlinked, the selector works.
    p.setMonoInput (false);
    EXPECT_TRUE (p.stereoLinkButton.isEnabled());
    EXPECT_TRUE (p.channelButtonA.isEnabled());
    EXPECT_TRUE (p.channelButtonB.isEnabled());
}

//==============================================================================
TEST_F (EQPanelFixture, RightClickTogglesTheEditedChannelsMuteAndReappliesTheBand)
{
    // The mute flags' first index follows the edited channel: right-clicks on channel 1 set
    // [1][...], and the HPF right-click on channel 0 sets filterMuted[0][0].
    unlinkInLrMode();
    auto& p = open();
    press (p.channelButtonB);
    setPlain (processor, "lmfGainB", 12.0f);

    const float frequency = 330.0f;
    float before = 0.0f, after = 0.0f;
    // Reads the designed response at 330 Hz with the last argument 1, the same channel the
    // lmfGainB boost was written to; a 12 dB boost gives more than 6 dB there before the mute.
    processor.eqEngine.getMagnitudeDb (&before, &frequency, 1, 1);

    rightClick (p.lmfGainKnob);
    EXPECT_TRUE (processor.bandMuted[1][1].load());
    EXPECT_FALSE (processor.bandMuted[1][0].load());
    EXPECT_EQ (parameterChanges, 1);
    EXPECT_FALSE (p.lmfGainKnob.isEnabled()); // not editable while bypassed
    processor.eqEngine.getMagnitudeDb (&after, &frequency, 1, 1);
    EXPECT_GT (before, 6.0f);
    EXPECT_NEAR (after, 0.0f, 1.0f); // the band was re-applied with its mute

    // With "edit while bypassed" the knob stays usable but looks disabled.
    processor.editWhileBypassed.store (true);
    // The panel is asked by hand to refresh its visual state after the flag is stored, before the
    // knob is checked.
    p.updateVisualState();
    EXPECT_TRUE (p.lmfGainKnob.isEnabled());
    EXPECT_TRUE ((bool) p.lmfGainKnob.getProperties()["visuallyDisabled"]);

    // The filters toggle their own flags; channel 0 has its own mutes.
    rightClick (p.lpfKnob);
    EXPECT_TRUE (processor.filterMuted[1][1].load());
    press (p.channelButtonA);
    EXPECT_TRUE (p.lmfGainKnob.isEnabled());
    EXPECT_FALSE ((bool) p.lmfGainKnob.getProperties()["visuallyDisabled"]);
    rightClick (p.hpfKnob);
    EXPECT_TRUE (processor.filterMuted[0][0].load());

    // A second right-click unmutes; right-clicks on other knobs do nothing.
    press (p.channelButtonB);
    rightClick (p.lmfGainKnob);
    EXPECT_FALSE (processor.bandMuted[1][1].load());
    // A right-click on a Q knob toggles no mute, so the change count must not move.
    const auto changes = parameterChanges;
    rightClick (p.lmfQKnob);
    EXPECT_EQ (parameterChanges, changes);
}

TEST_F (EQPanelFixture, HelpTargetsCoverEveryControlWithAText)
{
    auto& p = open();
    std::unordered_map<juce::String, juce::String> texts { { "lfGain", "LF gain" }, { "eqChannel", "Channel" },
                                                           { "digitalF", "Digital F" } };
    std::unordered_map<juce::Component*, juce::String> targets;
    // Only controls whose id has a text get a target: lfGain maps to one knob, eqChannel to the
    // channel buttons, and digitalF to both the digital mode and digital frequency buttons, five
    // targets in total.
    p.registerHelpTargets (targets, texts);

    EXPECT_EQ (targets.size(), 5u);
    EXPECT_EQ (targets[&p.lfGainKnob], "LF gain");
    EXPECT_EQ (targets[&p.channelButtonB], "Channel");
    EXPECT_EQ (targets[&p.digitalModeButton], "Digital F");
    EXPECT_EQ (targets[&p.digitalFreqButton], "Digital F");
}
