// The small controls of the bars: slide toggle, click combo box, cycle button, flash button.

#include "WidgetTestSupport.h"

#include "ui/UiColours.h"
#include "ui/widgets/ClickComboBox.h"
#include "ui/widgets/CycleButton.h"
#include "ui/widgets/FlashButton.h"
#include "ui/widgets/SlideToggle.h"

#include <gtest/gtest.h>

using namespace tarrow;

namespace
{
    // A 90 px wide switch with three positions, so each position takes 30 px; every position it
    // reports lands in chosen, and no test here sets it visible except where it is rendered.
    struct ToggleFixture : ::testing::Test
    {
        SlideToggle toggle;
        std::vector<int> chosen;

        void SetUp() override
        {
            toggle.setBounds (0, 0, 90, 24);
            toggle.numPositions = 3;
            toggle.onPositionChosen = [this] (int i) { chosen.push_back (i); };
        }
    };
} // namespace

TEST_F (ToggleFixture, ClickPicksThePositionUnderThePointer)
{
    struct Case { float x; int position; };
    // Pointer x maps to position by 30 px slices: 29.9 is still 0 and 30.0 starts 1, while 90.0
    // (the right edge) and -3.0 (left of the switch) clamp to the end positions 2 and 0.
    for (auto c : { Case { 0.0f, 0 }, Case { 29.9f, 0 }, Case { 30.0f, 1 }, Case { 60.0f, 2 }, Case { 89.9f, 2 },
                    Case { 90.0f, 2 }, Case { -3.0f, 0 } })
    {
        chosen.clear();
        toggle.mouseDown (test::mouseAt (toggle, { c.x, 12.0f }));
        // Exactly one report per click, so a position never reaches the owner twice or not at all.
        ASSERT_EQ (chosen.size(), 1u);
        EXPECT_EQ (chosen.front(), c.position) << c.x;
    }

    // The switch reports; its owner moves it.
    EXPECT_EQ (toggle.selectedIndex, 0);

    // Without onPositionChosen the plain click callback runs.
    int clicks = 0;
    // Clearing onPositionChosen makes the same mouseDown fall back to onClick; x 70 would be
    // position 2, but only the click count is checked.
    toggle.onPositionChosen = nullptr;
    toggle.onClick = [&] { ++clicks; };
    toggle.mouseDown (test::mouseAt (toggle, { 70.0f, 12.0f }));
    EXPECT_EQ (clicks, 1);
}

TEST_F (ToggleFixture, DisabledIgnoresClicksButVisuallyDisabledStillReports)
{
    toggle.setEnabled (false);
    toggle.mouseDown (test::mouseAt (toggle, { 50.0f, 12.0f }));
    EXPECT_TRUE (chosen.empty());

    toggle.setEnabled (true);
    // The property only changes drawing: the click at x 50 (50 / 30 = 1.67, so position 1) is
    // still reported, unlike the real setEnabled (false) above.
    toggle.getProperties().set ("visuallyDisabled", true);
    toggle.mouseDown (test::mouseAt (toggle, { 50.0f, 12.0f }));
    EXPECT_EQ (chosen, std::vector<int> { 1 });
}

TEST_F (ToggleFixture, VisuallyDisabledDrawsTheKnobAtThirtyPercent)
{
    // A pixel inside the knob (position 0), below the sheen and clear of the label.
    auto knobGreen = [&]
    {
        toggle.setVisible (true);
        // Rendering over black makes the knob's green the blend of track and accent alone; (5, 19)
        // is inside the knob while it rests at position 0.
        return (int) test::render (toggle, juce::Colours::black).getPixelAt (5, 19).getGreen();
    };
    // The unlit knob is the track colour pushed 18 % of the way to the accent cyan; visually
    // disabled scales that 18 % by 0.3 (to 5.4 %), within 3 levels.
    const int track = 0x1C, cyan = tarrow::UiColours::accentCyan.getGreen();

    EXPECT_NEAR (knobGreen(), track + (cyan - track) * 0.18, 3.0);
    toggle.getProperties().set ("visuallyDisabled", true);
    EXPECT_NEAR (knobGreen(), track + (cyan - track) * 0.18 * 0.3, 3.0);
}

TEST_F (ToggleFixture, EasingReachesItsTargetOnTick18)
{
    // Setting selectedIndex directly leaves animatedPosition at 0, so the ticks below ease it from
    // 0 to 1.
    toggle.selectedIndex = 1;
    toggle.startTimerHz (60);

    for (int tick = 1; tick <= 17; ++tick)
    {
        toggle.timerCallback();
        ASSERT_TRUE (toggle.isTimerRunning()) << tick;
        // Each tick keeps 0.72 of the remaining distance, so after 17 ticks the knob is at 1 -
        // 0.72^17, about 0.9962, still short of the target.
        ASSERT_LT (toggle.animatedPosition, 1.0f);
    }

    EXPECT_NEAR (toggle.animatedPosition, 1.0f - std::pow (0.72f, 17.0f), 1e-5f);
    // The 18th tick lands exactly on 1 and stops the timer, so the switch does not tick on forever
    // for a change too small to see.
    toggle.timerCallback();
    EXPECT_EQ (toggle.animatedPosition, 1.0f);
    EXPECT_FALSE (toggle.isTimerRunning());
}

// A left click reports +1; a right click or a ctrl-held left click reports -1, each through
// onCycle.
TEST (CycleButton, LeftClickStepsForwardRightOrCtrlClickBack)
{
    CycleButton button ("2x");
    button.setBounds (0, 0, 60, 24);
    button.setVisible (true);
    std::vector<int> steps;
    button.onCycle = [&] (int step) { steps.push_back (step); };

    test::click (button, { 10.0f, 10.0f });
    test::click (button, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    test::click (button, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    EXPECT_EQ (steps, (std::vector<int> { 1, -1, -1 }));
}

TEST (FlashButton, FlashFadesByATwentiethPerTickAndStopsAfterTwentyTicks)
{
    FlashButton button ("A>B");
    button.setBounds (0, 0, 60, 24);
    button.setVisible (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // A click runs onClick, sets flash to full strength and starts the timer that fades it.
    test::click (button, { 10.0f, 10.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.flash, 1.0f);
    EXPECT_TRUE (button.isTimerRunning());

    for (int tick = 1; tick <= 5; ++tick)
        button.timerCallback();
    // Five ticks at 0.05 each take 1.0 to 0.75.
    EXPECT_NEAR (button.flash, 0.75f, 1e-6f);

    // A second click restarts at full strength.
    test::click (button, { 10.0f, 10.0f });
    EXPECT_EQ (button.flash, 1.0f);

    for (int tick = 1; tick <= 19; ++tick)
    {
        button.timerCallback();
        EXPECT_NEAR (button.flash, 1.0f - 0.05f * (float) tick, 1e-6f);
        ASSERT_TRUE (button.isTimerRunning()) << tick;
    }
    // The 20th tick after the second click reaches 0 and stops the timer; the loop above proves
    // the timer still runs through tick 19.
    button.timerCallback();
    EXPECT_EQ (button.flash, 0.0f);
    EXPECT_FALSE (button.isTimerRunning());

    // The flash shows as an orange wash; gone once faded.
    button.flash = 1.0f;
    const auto lit = test::render (button, juce::Colours::black).getPixelAt (6, 12);
    button.flash = 0.0f;
    const auto plain = test::render (button, juce::Colours::black).getPixelAt (6, 12);
    // The lit button's red at (6, 12) must exceed the unlit one by more than 60 of 255 levels.
    EXPECT_GT (lit.getRed(), plain.getRed() + 60);
}

TEST (ClickComboBox, WithOnClickTheOwnerAloneChangesTheSelection)
{
    ClickComboBox box;
    box.setBounds (0, 0, 120, 24);
    box.setVisible (true);
    box.addItemList ({ "Preset 1", "Preset 2", "Preset 3" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);

    int clicks = 0;
    box.onClick = [&] { ++clicks; };

    // With onClick set, a click goes to the owner and opens no popup.
    test::click (box, { 20.0f, 10.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (box.isPopupActive());

    for (auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        EXPECT_TRUE (box.keyPressed (juce::KeyPress (key)));
    EXPECT_EQ (box.getSelectedId(), 2);

    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    box.showPopup();
    // Return and showPopup each count as one more click, so the owner sees 3 in all and still no
    // popup opens.
    EXPECT_EQ (clicks, 3);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_EQ (box.getSelectedId(), 2);

    // Without onClick it is a plain combo box: the arrow keys step through the items.
    box.onClick = nullptr;
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // Without onClick the down key steps from id 2 to id 3.
    EXPECT_EQ (box.getSelectedId(), 3);
}
