// The bottom bar: layout, analyser controls and their callbacks, remembered settings, the
// readouts, the LECF control's mute, the help targets, and a rendering for a person to look at.

#include "support/ImageMeasures.h"
#include "support/MessagePump.h"
#include "WidgetTestSupport.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/BottomBar.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tarrow;

namespace
{
    // Builds a bar at the design width of 1100 for each test and records every callback, so tests
    // can check both what a user action reports and that the setters report nothing.
    struct BottomBarFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        std::unique_ptr<BottomBar> bar;

        // One vector per callback, each holding its reports in the order they came; noCallbacks
        // checks that all four are empty.
        std::vector<bool> fftToggles;
        std::vector<int> dbRanges, fftOrders;
        std::vector<float> slopes;

        void SetUp() override
        {
            bar = makeBar (1100);
            bar->onFftToggle = [this] (bool on) { fftToggles.push_back (on); };
            bar->onDbRange = [this] (int dB) { dbRanges.push_back (dB); };
            bar->onFftOrder = [this] (int order) { fftOrders.push_back (order); };
            bar->onSlope = [this] (float v) { slopes.push_back (v); };
        }

        // Tests set these two flags on the processor directly, so they are cleared here.
        void TearDown() override
        {
            bar.reset();
            processor.lecfMuted = false;
            processor.editWhileBypassed = false;
        }

        std::unique_ptr<BottomBar> makeBar (int width)
        {
            auto b = std::make_unique<BottomBar> (processor);
            b->setLookAndFeel (&lookAndFeel);
            // The height keeps the 40 to 1100 design ratio: a width of 1100 gives 40, 825 gives 30
            // and 1650 gives 60.
            b->setBounds (0, 0, width, juce::roundToInt (40.0 * width / 1100.0));
            b->setVisible (true);
            return b;
        }

        bool noCallbacks() const
        {
            return fftToggles.empty() && dbRanges.empty() && fftOrders.empty() && slopes.empty();
        }

        static juce::Colour textColour (const juce::TextButton& button)
        {
            // The cycle buttons show their current choice through this off-state text colour.
            return button.findColour (juce::TextButton::textColourOffId);
        }
    };
} // namespace

TEST_F (BottomBarFixture, PlacesEveryControlOnRoundedDesignLengths)
{
    struct Case { juce::Component* control; juce::Rectangle<int> bounds; };
    // Expected bounds at the design width, in pixels of the 1100 by 40 bar.
    for (auto c : { Case { &bar->homeButton, { 10, 6, 26, 28 } }, Case { &bar->creditLabel, { 38, 6, 110, 28 } },
                    Case { &bar->dbRangeToggle, { 386, 6, 126, 28 } }, Case { &bar->fftButton, { 522, 6, 40, 28 } },
                    Case { &bar->fftSizeButton, { 566, 6, 52, 28 } }, Case { &bar->slopeButton, { 622, 6, 54, 28 } },
                    Case { bar->lecfControl.get(), { 684, 6, 84, 28 } }, Case { &bar->grCaption, { 776, 6, 24, 28 } },
                    Case { &bar->grValueLabel, { 800, 6, 50, 28 } }, Case { &bar->cpuCaption, { 884, 6, 36, 28 } },
                    Case { &bar->cpuValueLabel, { 920, 6, 52, 28 } } })
    {
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (c.control->getBounds(), c.bounds) << c.bounds.toString();
    }

    EXPECT_EQ (bar->getGrBarBounds(), juce::Rectangle<int> (854, 8, 6, 24));
    EXPECT_EQ (bar->getCpuBarBounds(), juce::Rectangle<int> (976, 8, 6, 24));
    EXPECT_FLOAT_EQ (bar->dbRangeToggle.fontHeight, 14.0f);
    EXPECT_FLOAT_EQ (bar->lecfControl->fontHeight, 14.0f);
    EXPECT_EQ (bar->lecfControl->typeface, lookAndFeel.playTypeface);

    // At 75 % each term is rounded on its own, halves to even: 8 -> 6, 2 -> 1.5 -> 2, 30 -> 22.5 -> 22.
    bar->setSize (825, 30);
    EXPECT_EQ (bar->homeButton.getBounds(), juce::Rectangle<int> (8, 4, 18, 21));
    // The 14-pixel design text scales by 0.75 to 10.5.
    EXPECT_FLOAT_EQ (bar->dbRangeToggle.fontHeight, 10.5f);

    // At 2000 wide the scale is about 1.82, so 14 would become about 25.5 without the cap.
    bar->setSize (2000, 72); // text stops growing at 20 pixels
    EXPECT_FLOAT_EQ (bar->dbRangeToggle.fontHeight, 20.0f);
}

TEST_F (BottomBarFixture, StartsWithTheAnalyserDefaults)
{
    // The defaults are analyser on, size and slope at index 1 and the range at index 2.
    EXPECT_TRUE (bar->fftButton.getToggleState());
    EXPECT_EQ (bar->fftSizeButton.getButtonText(), "4096");
    EXPECT_EQ (bar->slopeButton.getButtonText(), "+3dB");
    EXPECT_EQ (textColour (bar->fftSizeButton), UiColours::accentYellow);
    EXPECT_EQ (bar->dbRangeToggle.selectedIndex, 2);
    EXPECT_FLOAT_EQ (bar->dbRangeToggle.animatedPosition, 2.0f);
    EXPECT_EQ (bar->dbRangeToggle.labels[2], "12dB");
    EXPECT_EQ (bar->cpuValueLabel.getText(), "0.0%");
    EXPECT_EQ (bar->grValueLabel.getText(), "0.0 dB");
    EXPECT_TRUE (noCallbacks());
}

TEST_F (BottomBarFixture, CycleButtonsWrapBothWaysAndReportTheirValue)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrl = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;

    // from is the starting index of both cycle buttons. A left click steps forward and a right or
    // ctrl click steps back, wrapping over three positions. order is the reported FFT order, with
    // 2 to that power as the size text, so 13 gives 8192.
    struct Case { int from; juce::ModifierKeys mods; int to; const char* sizeText; int order; const char* slopeText; float slope; };
    for (auto c : { Case { 1, left, 2, "8192", 13, "+4.5dB", 4.5f }, Case { 2, left, 0, "2048", 11, "Off", 0.0f },
                    Case { 0, right, 2, "8192", 13, "+4.5dB", 4.5f }, Case { 1, ctrl, 0, "2048", 11, "Off", 0.0f },
                    Case { 0, left, 1, "4096", 12, "+3dB", 3.0f } })
    {
        // setAnalyserState sets both indices without calling back, so clearing the vectors only
        // drops the reports of earlier cases.
        bar->setAnalyserState (true, c.from, c.from, 12);
        fftOrders.clear();
        slopes.clear();

        test::click (bar->fftSizeButton, { 5.0f, 5.0f }, c.mods);
        test::click (bar->slopeButton, { 5.0f, 5.0f }, c.mods);

        EXPECT_EQ (bar->getFftSizeIndex(), c.to);
        EXPECT_EQ (bar->getSlopeIndex(), c.to);
        EXPECT_EQ (bar->fftSizeButton.getButtonText(), c.sizeText);
        EXPECT_EQ (bar->slopeButton.getButtonText(), c.slopeText);
        EXPECT_EQ (textColour (bar->fftSizeButton), BottomBar::accentColours[(size_t) c.to]);
        EXPECT_EQ (textColour (bar->slopeButton), BottomBar::accentColours[(size_t) c.to]);
        // Each click reports exactly one value, the one it moved to.
        EXPECT_EQ (fftOrders, std::vector<int> { c.order });
        EXPECT_EQ (slopes, std::vector<float> { c.slope });
    }
}

TEST_F (BottomBarFixture, FftButtonAndRangeSwitchReportUserChoices)
{
    test::click (bar->fftButton, { 5.0f, 5.0f });
    test::click (bar->fftButton, { 5.0f, 5.0f });
    EXPECT_EQ (fftToggles, (std::vector<bool> { false, true }));

    auto& toggle = bar->dbRangeToggle;
    // x 10 falls in the first of the three positions, which is the 3 dB range.
    toggle.mouseDown (test::mouseAt (toggle, { 10.0f, 10.0f }));
    EXPECT_EQ (toggle.selectedIndex, 0);
    EXPECT_TRUE (toggle.isTimerRunning()); // slides there

    toggle.stopTimer();
    // The timer was stopped above, so if it is still stopped the click started no slide.
    toggle.mouseDown (test::mouseAt (toggle, { 10.0f, 10.0f })); // same position: reported, no new slide
    EXPECT_FALSE (toggle.isTimerRunning());

    toggle.mouseDown (test::mouseAt (toggle, { 70.0f, 10.0f }));
    toggle.mouseDown (test::mouseAt (toggle, { 125.0f, 10.0f }));
    // Both clicks at x 10 report 3, even the second, which did not move; then x 70 reports 6 and x
    // 125 reports 12.
    EXPECT_EQ (dbRanges, (std::vector<int> { 3, 3, 6, 12 }));
    EXPECT_EQ (toggle.selectedIndex, 2);

    // Calls the toggle's callback directly with a position no click produces.
    toggle.onPositionChosen (-1); // a negative position counts as the first
    EXPECT_EQ (dbRanges.back(), 3);
    EXPECT_EQ (toggle.selectedIndex, 0);
    toggle.stopTimer();
}

TEST_F (BottomBarFixture, RemembersSettingsWithoutCallingBack)
{
    struct Case { int dbRange; int position; };
    // Each stored range goes to the first position whose range is at least that large (3, 6, 12),
    // or to the last for anything larger: 5 goes to 6 dB, 7 to 12 dB and -4 to 3 dB.
    for (auto c : { Case { 5, 1 }, Case { 20, 2 }, Case { 3, 0 }, Case { 6, 1 }, Case { 7, 2 }, Case { -4, 0 } })
    {
        bar->setAnalyserState (false, 0, 2, c.dbRange);
        EXPECT_EQ (bar->dbRangeToggle.selectedIndex, c.position) << c.dbRange;
        // A remembered setting jumps straight to its position; only a user's choice slides.
        EXPECT_FLOAT_EQ (bar->dbRangeToggle.animatedPosition, (float) c.position);
        EXPECT_FALSE (bar->dbRangeToggle.isTimerRunning());
    }

    EXPECT_FALSE (bar->fftButton.getToggleState());
    // Size index 0 reads 2048 and slope index 2 reads +4.5dB, shown in red.
    EXPECT_EQ (bar->fftSizeButton.getButtonText(), "2048");
    EXPECT_EQ (bar->slopeButton.getButtonText(), "+4.5dB");
    EXPECT_EQ (textColour (bar->slopeButton), UiColours::accentRed);

    bar->setAnalyserState (true, 9, -3, 12); // out-of-range indices are clamped
    // 9 clamps to the last size, 8192, and -3 clamps to the first slope, Off.
    EXPECT_EQ (bar->fftSizeButton.getButtonText(), "8192");
    EXPECT_EQ (bar->slopeButton.getButtonText(), "Off");
    EXPECT_TRUE (noCallbacks());
}

TEST (BottomBarColours, MeterColourRunsFromCyanThroughYellowAndRedToBrightRed)
{
    struct Case { float fraction; juce::Colour colour; };
    // Fractions below zero and NaN give cyan, and fractions from 1 upwards give the brightest red.
    for (auto c : { Case { 0.0f, UiColours::accentCyan }, Case { -2.0f, UiColours::accentCyan },
                    Case { 24.0f / 36.0f, UiColours::accentYellow }, Case { 30.0f / 36.0f, UiColours::accentRed },
                    Case { 1.0f, juce::Colour (0xFFFF4444) }, Case { 5.0f, juce::Colour (0xFFFF4444) },
                    Case { std::numeric_limits<float>::quiet_NaN(), UiColours::accentCyan } })
        EXPECT_EQ (BottomBar::meterColourFor (c.fraction), c.colour) << c.fraction;

    // The power curve keeps low levels near cyan: a third of the scale has moved 18 % of the way.
    const auto third = BottomBar::meterColourFor (1.0f / 3.0f);
    // A third is half of the yellow point at 24/36, so the curve gets 0.5 and moves 0.5 to the
    // power 2.5 of the way.
    EXPECT_EQ (third, UiColours::accentCyan.interpolatedWith (UiColours::accentYellow, std::pow (0.5f, 2.5f)));
}

TEST_F (BottomBarFixture, GainReductionShowsOnlyFromAFifthOfATenthDecibel)
{
    // At 0.04 dB the readout stays at rest, showing 0.0 dB in light text at half alpha.
    bar->setGainReduction (0.01f, 0.04f);
    EXPECT_EQ (bar->grValueLabel.getText(), "0.0 dB");
    EXPECT_EQ (bar->grValueLabel.findColour (juce::Label::textColourId), UiColours::textLight.withAlpha (0.5f));

    // The text rounds 3.26 to one decimal, and the colour follows the fraction passed, here 3.26
    // of a 6 dB scale.
    bar->setGainReduction (3.26f / 6.0f, 3.26f);
    EXPECT_EQ (bar->grValueLabel.getText(), "3.3 dB");
    EXPECT_EQ (bar->grValueLabel.findColour (juce::Label::textColourId), BottomBar::meterColourFor (3.26f / 6.0f));

    // NaN and infinity fall back to the rest reading.
    bar->setGainReduction (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_EQ (bar->grValueLabel.getText(), "0.0 dB");
}

TEST_F (BottomBarFixture, ReadoutsChangeOnlyWhenTheirLevelOrTextChanges)
{
    bar->setCpuLoad (42.04f);
    EXPECT_EQ (bar->cpuValueLabel.getText(), "42.0%");
    // The colour comes from the load as a fraction of 100 %.
    EXPECT_EQ (bar->cpuValueLabel.findColour (juce::Label::textColourId), BottomBar::meterColourFor (0.4204f));

    // Mark the label: an unchanged reading must leave it alone.
    bar->cpuValueLabel.setColour (juce::Label::textColourId, juce::Colours::magenta);
    // 42.0 and 42.04 both read 42.0% and both round to 420 thousandths, so the label is not
    // touched; 42.06 reads 42.1% and 421 thousandths.
    bar->setCpuLoad (42.0f); // same text, same level in thousandths
    EXPECT_EQ (bar->cpuValueLabel.findColour (juce::Label::textColourId), juce::Colours::magenta);
    bar->setCpuLoad (42.06f); // a new reading
    EXPECT_NE (bar->cpuValueLabel.findColour (juce::Label::textColourId), juce::Colours::magenta);

    bar->setGainReduction (0.5f, 3.0f);
    bar->grValueLabel.setColour (juce::Label::textColourId, juce::Colours::magenta);
    // 3.0 and 3.01 dB give the same text and the same fraction, so the marked colour stays.
    bar->setGainReduction (0.5f, 3.01f);
    EXPECT_EQ (bar->grValueLabel.findColour (juce::Label::textColourId), juce::Colours::magenta);

    bar->setCpuLoad (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (bar->cpuValueLabel.getText(), "0.0%");
    bar->setCpuLoad (250.0f); // above 100 % the text tells, the bar stays full
    EXPECT_EQ (bar->cpuValueLabel.getText(), "250.0%");
}

// An editor opened a moment ago must look like one that has shown an idle plug-in for a while:
// the first readings of no load and no reduction change nothing on the bar.
TEST_F (BottomBarFixture, LooksTheSameBeforeAndAfterItsFirstIdleReadings)
{
    // Snapshots at the same size and state, compared pixel by pixel, so any change the idle
    // readings make shows.
    const auto before = bar->createComponentSnapshot (bar->getLocalBounds());
    bar->setCpuLoad (0.0f);
    bar->setGainReduction (0.0f, 0.0f);
    const auto after = bar->createComponentSnapshot (bar->getLocalBounds());

    EXPECT_EQ (tarrow::test::differingPixels (before, after).pixels, 0);
}

TEST_F (BottomBarFixture, RightClickOnLecfMutesAndDisablesItAndUnmutesAgain)
{
    auto& lecf = *bar->lecfControl;
    EXPECT_TRUE (lecf.isEnabled());

    // A right click toggles the processor's lecfMuted flag rather than starting a drag.
    lecf.mouseDown (test::mouseAt (lecf, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (processor.lecfMuted.load());
    EXPECT_FALSE (lecf.isEnabled());
    // The default is true, so false here means the property was set to false, not left out.
    EXPECT_FALSE ((bool) lecf.getProperties().getWithDefault ("visuallyDisabled", true));

    // Disabled, it still takes the right-click that unmutes it.
    lecf.mouseDown (test::mouseAt (lecf, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (processor.lecfMuted.load());
    EXPECT_TRUE (lecf.isEnabled());

    // With "Edit While Bypassed" a muted control stays usable, drawn dimmed.
    processor.editWhileBypassed = true;
    lecf.mouseDown (test::mouseAt (lecf, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (processor.lecfMuted.load());
    EXPECT_TRUE (lecf.isEnabled());
    EXPECT_TRUE ((bool) lecf.getProperties()["visuallyDisabled"]);

    // A change of the setting shows after a refresh.
    processor.editWhileBypassed = false;
    // Changing the flag alone does not update the control; refreshLecfState applies it.
    bar->refreshLecfState();
    EXPECT_FALSE (lecf.isEnabled());
    EXPECT_FALSE ((bool) lecf.getProperties()["visuallyDisabled"]);
}

TEST (BottomBarLecf, EditWhileBypassedKeepsAMutedControlUsableButDimmed)
{
    struct Case { bool muted, edit, enabled, dimmed; };
    for (auto c : { Case { false, false, true, false }, Case { true, false, false, false },
                    Case { true, true, true, true }, Case { false, true, true, false } })
    {
        juce::Component control;
        // Each case starts opposite to the expected result, so a pass proves that applyMutedLook
        // set both the enabled state and the property.
        control.setEnabled (! c.enabled);
        control.getProperties().set ("visuallyDisabled", ! c.dimmed);
        BottomBar::applyMutedLook (control, c.muted, c.edit);
        EXPECT_EQ (control.isEnabled(), c.enabled) << c.muted << c.edit;
        EXPECT_EQ ((bool) control.getProperties()["visuallyDisabled"], c.dimmed) << c.muted << c.edit;
    }
}

TEST_F (BottomBarFixture, LecfDragsTheProcessorParameter)
{
    auto& parameter = *processor.apvts.getParameter ("lecfFreq");
    // Starts the parameter at the bottom of its normalised range, so the drag alone sets the
    // result.
    parameter.setValueNotifyingHost (0.0f);
    auto& lecf = *bar->lecfControl;
    const juce::Point<float> start { 40.0f, 27.0f };

    lecf.mouseDown (test::mouseAt (lecf, start));
    // Drags 100 pixels straight up from the start point; the parameter should end at a plain value
    // of 5.
    lecf.mouseDrag (test::mouseAt (lecf, { 40.0f, -73.0f }, juce::ModifierKeys::leftButtonModifier, start));
    lecf.mouseUp (test::mouseAt (lecf, { 40.0f, -73.0f }, juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), 5.0f, 1.0e-4f);
}

TEST_F (BottomBarFixture, RegistersHelpTargetsThatHaveATextOnly)
{
    std::unordered_map<juce::String, juce::String> texts { { "home", "H" }, { "lecf", "L" }, { "fftToggle", "F" },
                                                           { "fftSize", "S" }, { "octCorr", "O" }, { "cpuMeter", "C" },
                                                           { "grMeter", "G" }, { "fftScale", "D" } };
    std::unordered_map<juce::Component*, juce::String> targets;
    bar->registerHelpTargets (targets, texts);

    // Eight texts give ten targets, since cpuMeter covers both the CPU caption and its value
    // label, and grMeter covers two GR targets as well.
    EXPECT_EQ (targets.size(), 10u);
    EXPECT_EQ (targets[&bar->homeButton], "H");
    EXPECT_EQ (targets[bar->lecfControl.get()], "L");
    EXPECT_EQ (targets[&bar->slopeButton], "O");
    EXPECT_EQ (targets[&bar->cpuCaption], "C");
    EXPECT_EQ (targets[&bar->cpuValueLabel], "C");
    EXPECT_EQ (targets[&bar->grValueLabel], "G");
    EXPECT_EQ (targets[&bar->dbRangeToggle], "D");

    texts.erase ("grMeter");
    texts.erase ("home");
    targets.clear();
    bar->registerHelpTargets (targets, texts);
    // Dropping grMeter removes two targets and dropping home one, so 10 becomes 7; a key without a
    // text registers nothing.
    EXPECT_EQ (targets.size(), 7u);
    EXPECT_EQ (targets.count (&bar->grCaption), 0u);
}

TEST_F (BottomBarFixture, PaintsTheStripBarsAndHouseAndSavesAPicture)
{
    bar->setCpuLoad (50.0f);
    bar->setGainReduction (1.0f, 6.0f);
    bar->setAnalyserState (true, 1, 1, 6);

    const auto image = test::render (*bar);
    EXPECT_EQ (image.getPixelAt (300, 20), UiColours::barNavy); // an empty stretch
    EXPECT_NE (image.getPixelAt (300, 0), UiColours::barNavy);  // the top line

    // CPU bar half full from the bottom, GR bar full.
    const auto cpu = bar->getCpuBarBounds();
    // At 50 % load the CPU bar is filled from the bottom only, so a pixel near the bottom has the
    // meter colour and one near the top does not.
    EXPECT_EQ (image.getPixelAt (cpu.getCentreX(), cpu.getBottom() - 3), BottomBar::meterColourFor (0.5f));
    EXPECT_NE (image.getPixelAt (cpu.getCentreX(), cpu.getY() + 3), BottomBar::meterColourFor (0.5f));
    const auto gr = bar->getGrBarBounds();
    // A fraction of 1.0 fills the GR bar to the top in the brightest meter colour.
    EXPECT_EQ (image.getPixelAt (gr.getCentreX(), gr.getY() + 3), juce::Colour (0xFFFF4444));

    // The house icon's light stroke sits on the blue button.
    const auto home = bar->homeButton.getBounds();
    int light = 0;
    for (int y = home.getY(); y < home.getBottom(); ++y)
        for (int x = home.getX(); x < home.getRight(); ++x)
            light += image.getPixelAt (x, y).getPerceivedBrightness() > 0.85f ? 1 : 0;
    EXPECT_GT (light, 10);

    // For a person to look at: 100 % and 150 %, the second with LECF on and the first muted.
    processor.apvts.getParameter ("lecfFreq")->setValueNotifyingHost (0.35f);
    // 1650 is 150 % of the design width.
    auto large = makeBar (1650);
    large->setCpuLoad (12.3f);
    large->setGainReduction (0.3f, 1.8f);
    large->setAnalyserState (true, 2, 0, 3);

    processor.lecfMuted = true;
    bar->refreshLecfState();
    const auto small = test::render (*bar);
    const auto big = test::render (*large);
    large->setLookAndFeel (nullptr);

    // The sheet is as wide as the larger picture and stacks both with a 10-pixel black gap.
    juce::Image sheet (juce::Image::ARGB, big.getWidth(), small.getHeight() + big.getHeight() + 10, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (small, 0, 0);
        g.drawImageAt (big, 0, small.getHeight() + 10);
    }

    const juce::File file (juce::String (LUMENFOLD_BINARY_DIR) + "/bottom_bar.png");
    // Deleting first means a failed write cannot leave an older picture behind.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
