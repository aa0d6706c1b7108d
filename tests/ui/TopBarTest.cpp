// The top bar: layout, parameter bindings, oversampling cycle, channel copy, A/B slots, the
// preset list built from the preset folder, the editor callbacks, help targets, the painted
// glyphs, and a rendering for a person to look at.

#include "support/MessagePump.h"
#include "support/ParameterValues.h"
#include "WidgetTestSupport.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/TopBar.h"
#include "ui/UiColours.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace tarrow;

namespace
{
    // Each test builds a 1100 px bar and records every callback it makes to the editor.
    struct TopBarFixture : ::testing::Test
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        std::unique_ptr<TopBar> bar;

        std::vector<bool> meterModes, helpModes;
        int settingsClicks = 0, presetMenuRequests = 0;

        void SetUp() override
        {
            bar = makeBar (1100);
            bar->onMeterModeChanged = [this] (bool peak) { meterModes.push_back (peak); };
            bar->onHelpModeChanged = [this] (bool on) { helpModes.push_back (on); };
            bar->onSettingsClicked = [this] { ++settingsClicks; };
            bar->onPresetMenuRequested = [this] { ++presetMenuRequests; };
        }

        // The bar goes first, then the preset folder, so files a test wrote never leak into the
        // next test's preset list.
        void TearDown() override
        {
            bar.reset();
            processor.getPresetFolder().deleteRecursively();
        }

        std::unique_ptr<TopBar> makeBar (int width)
        {
            auto b = std::make_unique<TopBar> (processor);
            b->setLookAndFeel (&lookAndFeel);
            // Height keeps the 40 / 1100 ratio: 1650 px wide gives a 60 px bar.
            b->setBounds (0, 0, width, juce::roundToInt (40.0 * width / 1100.0));
            b->setVisible (true);
            return b;
        }

        float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

        void setPlain (const char* id, float value) { tarrow::test::setPlain (processor, id, value); }

        /** Writes the current parameter state as a preset file, with polarity as given. */
        juce::File writePreset (const juce::String& relativePath, bool polarity)
        {
            const auto before = raw ("polarity");
            setPlain ("polarity", polarity ? 1.0f : 0.0f);
            const auto file = processor.getPresetFolder().getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (processor.apvts.copyState().createXml()->writeTo (file));
            setPlain ("polarity", before);
            return file;
        }

        std::vector<std::pair<juce::String, int>> boxItems() const
        {
            std::vector<std::pair<juce::String, int>> items;
            for (int i = 0; i < bar->presetCombo.getNumItems(); ++i)
                items.emplace_back (bar->presetCombo.getItemText (i), bar->presetCombo.getItemId (i));
            return items;
        }

        // A left click near the top left corner, inside every control.
        static void leftClick (juce::Component& c) { test::click (c, { 5.0f, 5.0f }); }
    };

    using Items = std::vector<std::pair<juce::String, int>>;

    /** The parameter gestures and the changes inside them, as the plug-in wrapper passes them
        on to the host. */
    struct GestureLog : juce::AudioProcessorListener
    {
        struct Event
        {
            int parameter;
            char kind; // 'b'egin, 's'et, 'e'nd
            float value;
            bool operator== (const Event& o) const { return parameter == o.parameter && kind == o.kind && value == o.value; }
        };

        explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~GestureLog() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // Changes outside any gesture are ignored, so a stray set without a gesture never
            // appears in events.
            if (open > 0)
                events.push_back ({ index, 's', value });
        }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            ++open;
            events.push_back ({ index, 'b', 0.0f });
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            --open;
            events.push_back ({ index, 'e', 0.0f });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
        int open = 0;
        std::vector<Event> events;
    };
} // namespace

//==============================================================================
TEST_F (TopBarFixture, PlacesEveryControlInItsInsetCell)
{
    struct Case { juce::Component* control; int cellLeft, cellRight; };
    // Cells at 1100 px: for example bypass's cell 8 to 44 gives bounds (10, 6, 32, 28).
    for (auto c : { Case { &bar->bypassButton, 8, 44 }, Case { &bar->polarityButton, 44, 80 },
                    Case { &bar->undoButton, 88, 124 }, Case { &bar->redoButton, 124, 160 },
                    Case { &bar->presetCombo, 168, 368 }, Case { &bar->saveButton, 376, 412 },
                    Case { &bar->loadButton, 412, 448 }, Case { &bar->abToggle, 456, 516 },
                    Case { &bar->copyAbButton, 516, 561 }, Case { &bar->meterModeToggle, 579, 659 },
                    Case { &bar->modeToggle, 683, 843 }, Case { &bar->stereoModeToggle, 861, 925 },
                    Case { &bar->copyLrButton, 931, 979 }, Case { &bar->oversampleButton, 997, 1032 },
                    Case { &bar->helpButton, 1032, 1062 }, Case { &bar->settingsButton, 1062, 1092 } })
    {
        // Each control sits 2 px inside its cell on both sides, 6 px from the top and 28 px high.
        EXPECT_EQ (c.control->getBounds(), juce::Rectangle<int> (c.cellLeft + 2, 6, c.cellRight - c.cellLeft - 4, 28))
            << c.cellLeft;
    }

    for (auto* toggle : { &bar->abToggle, &bar->meterModeToggle, &bar->stereoModeToggle, &bar->modeToggle })
        EXPECT_FLOAT_EQ (toggle->fontHeight, 14.0f);

    // At 75 % each length is rounded on its own, halves to even: 8 -> 6, 36 -> 27, 2 -> 1.5 -> 2.
    bar->setSize (825, 30);
    // At 75 %: cell left 6 plus inset 2 gives x 8; width 27 - 4 = 23; top 6 * 0.75 = 4.5 rounds to
    // 4; height 21.
    EXPECT_EQ (bar->bypassButton.getBounds(), juce::Rectangle<int> (8, 4, 23, 21));
    // The right margin 8 becomes 6 and the 30 px cell becomes 22.5, which rounds to 22.
    EXPECT_EQ (bar->settingsButton.getBounds(), juce::Rectangle<int> (825 - 6 - 22 + 2, 4, 22 - 4, 21));
    EXPECT_FLOAT_EQ (bar->modeToggle.fontHeight, 10.5f);

    bar->setSize (2000, 72);
    // 14 * 2000 / 1100 would be about 25.5, but the font stops at 20.
    EXPECT_FLOAT_EQ (bar->modeToggle.fontHeight, 20.0f);
}

TEST_F (TopBarFixture, StartsFromTheParametersWithGlyphButtonsCleared)
{
    // These buttons draw glyphs, so their text is empty.
    for (auto* b : { &bar->bypassButton, &bar->polarityButton, &bar->undoButton, &bar->redoButton, &bar->saveButton,
                     &bar->loadButton, &bar->helpButton, &bar->settingsButton })
        EXPECT_TRUE (b->getButtonText().isEmpty()) << b->getName();

    EXPECT_EQ (bar->bypassButton.getName(), "BYP"); // the name stays for accessibility
    EXPECT_TRUE (bar->bypassButton.getClickingTogglesState());
    EXPECT_FALSE (bar->oversampleButton.getClickingTogglesState());

    // The meter switch does not come from a parameter; it shows position 1 (RMS) until
    // setMeterMode is called.
    EXPECT_EQ (bar->meterModeToggle.selectedIndex, 1); // RMS until the editor says otherwise
    EXPECT_EQ (bar->meterModeToggle.positionColours[1], UiColours::accentOrange);
    EXPECT_EQ (bar->modeToggle.positionColours[1], UiColours::highlightYellow);
    EXPECT_EQ (bar->modeToggle.selectedIndex, juce::roundToInt (raw ("mode")));
    EXPECT_EQ (bar->stereoModeToggle.selectedIndex, raw ("msStereoMode") > 0.5f ? 1 : 0);
    EXPECT_EQ (bar->copyLrButton.getButtonText(), raw ("msStereoMode") > 0.5f ? "S>M" : "L>R");
    EXPECT_EQ (bar->copyLrButton.isEnabled(), raw ("stereoLink") < 0.5f);
    EXPECT_EQ (bar->copyAbButton.getButtonText(), "A > B");
    EXPECT_EQ (bar->oversampleButton.getButtonText(), "1x");
    EXPECT_EQ (bar->presetCombo.getSelectedId(), processor.currentPresetId);
    EXPECT_TRUE (meterModes.empty() && helpModes.empty());
}

TEST_F (TopBarFixture, ControlsAndParametersFollowEachOther)
{
    // Bypass and polarity toggle their parameters on a click; the host setting bypass back to 0
    // clears the button.
    leftClick (bar->bypassButton);
    leftClick (bar->polarityButton);
    EXPECT_GT (raw ("bypass"), 0.5f);
    EXPECT_GT (raw ("polarity"), 0.5f);
    setPlain ("bypass", 0.0f);
    EXPECT_FALSE (bar->bypassButton.getToggleState());

    // Nonlinear mode: a click picks the position under the mouse and slides there.
    bar->modeToggle.mouseDown (test::mouseAt (bar->modeToggle, { 150.0f, 10.0f }));
    EXPECT_EQ (raw ("mode"), 1.0f);
    EXPECT_EQ (bar->modeToggle.selectedIndex, 1);
    EXPECT_TRUE (bar->modeToggle.isTimerRunning());
    // From the host it jumps.
    setPlain ("mode", 0.0f);
    EXPECT_EQ (bar->modeToggle.selectedIndex, 0);
    // A change from the host sets the knob's position at once and stops the timer.
    EXPECT_FLOAT_EQ (bar->modeToggle.animatedPosition, 0.0f);
    EXPECT_FALSE (bar->modeToggle.isTimerRunning());

    // Stereo mode flips on a click and relabels the channel copy.
    setPlain ("msStereoMode", 0.0f);
    EXPECT_EQ (bar->copyLrButton.getButtonText(), "L>R");
    // x 5 lies over position 0, yet the stereo switch moves to 1: a click flips it wherever it
    // lands.
    bar->stereoModeToggle.mouseDown (test::mouseAt (bar->stereoModeToggle, { 5.0f, 5.0f }));
    EXPECT_GT (raw ("msStereoMode"), 0.5f);
    EXPECT_EQ (bar->stereoModeToggle.selectedIndex, 1);
    EXPECT_TRUE (bar->stereoModeToggle.isTimerRunning()); // the echo does not cut the slide short
    EXPECT_EQ (bar->copyLrButton.getButtonText(), "S>M");

    // A linked pair has no other channel to copy to, so the copy button is disabled.
    setPlain ("stereoLink", 1.0f);
    EXPECT_FALSE (bar->copyLrButton.isEnabled());
    setPlain ("stereoLink", 0.0f);
    EXPECT_TRUE (bar->copyLrButton.isEnabled());

    // Mono input disables the stereo mode switch; clearing it enables the switch again.
    bar->setMonoInput (true);
    EXPECT_FALSE (bar->stereoModeToggle.isEnabled());
    bar->setMonoInput (false);
    EXPECT_TRUE (bar->stereoModeToggle.isEnabled());
}

TEST_F (TopBarFixture, OversamplingCyclesBothWaysWithItsColours)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrl = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;
    // The button colour for each oversampling index: 0 (1x), 1 (2x) and 2 (4x).
    const juce::Colour colours[] = { UiColours::buttonBlue, UiColours::highlightYellow, UiColours::lampRed };

    struct Case { int from; juce::ModifierKeys mods; int to; const char* text; };
    // The cycle wraps both ways: 2 plus one step gives 0, 0 minus one step (ctrl) gives 2; right
    // or ctrl-held clicks step back.
    for (auto c : { Case { 2, right, 1, "2x" }, Case { 2, ctrl, 1, "2x" }, Case { 0, left, 1, "2x" },
                    Case { 0, ctrl, 2, "4x" }, Case { 2, left, 0, "1x" }, Case { 1, left, 2, "4x" } })
    {
        setPlain ("oversample", (float) c.from);
        test::click (bar->oversampleButton, { 5.0f, 5.0f }, c.mods);

        EXPECT_EQ (juce::roundToInt (raw ("oversample")), c.to) << c.from;
        EXPECT_EQ (bar->oversampleButton.getButtonText(), c.text);
        EXPECT_EQ (bar->oversampleButton.findColour (juce::TextButton::buttonColourId), colours[c.to]);
    }

    setPlain ("oversample", 1.0f); // from the host
    EXPECT_EQ (bar->oversampleButton.getButtonText(), "2x");
}

TEST_F (TopBarFixture, ChannelCopyWritesTheEditedChannelOntoTheOtherAsOneUndoStep)
{
    setPlain ("stereoLink", 0.0f);
    setPlain ("msStereoMode", 1.0f);
    // The edited channel is clamped to 0 or 1, and in M/S channel 1 labels the copy "M>S".
    bar->setEditChannel (7); // clamped
    EXPECT_EQ (bar->getEditChannel(), 1);
    EXPECT_EQ (bar->copyLrButton.getButtonText(), "M>S");

    // Give every "B" parameter a value of its own, recorded in an earlier transaction.
    processor.undoManager.beginNewTransaction();
    for (const auto& [first, second] : TopBar::getChannelPairs())
    {
        auto* b = processor.apvts.getParameter (second);
        ASSERT_NE (b, nullptr) << second;
        b->setValueNotifyingHost (b->getValue() < 0.5f ? 0.9f : 0.1f);
    }
    ASSERT_TRUE (test::waitForTheTree (processor)); // the tree takes the values on its timer

    // Then a change that belongs to no new transaction, just before the copy.
    setPlain ("lfGain", 3.0f);
    ASSERT_TRUE (test::waitForTheTree (processor));
    const auto lfGainBefore = raw ("lfGain");

    leftClick (bar->copyLrButton);
    // After the copy every pair holds equal normalised values.
    for (const auto& [first, second] : TopBar::getChannelPairs())
        EXPECT_FLOAT_EQ (processor.apvts.getParameter (first)->getValue(), processor.apvts.getParameter (second)->getValue())
            << first;
    ASSERT_TRUE (test::waitForTheTree (processor));

    // Undo takes back the copy alone, not the change before it.
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (raw ("lfGain"), lfGainBefore);

    // Channel 0 in L/R copies the other way.
    bar->setEditChannel (0);
    setPlain ("msStereoMode", 0.0f);
    EXPECT_EQ (bar->copyLrButton.getButtonText(), "L>R");
    // Distinct values on both sides of one pair, so the copy has something to change.
    setPlain ("hfGainB", -4.0f);
    setPlain ("hfGain", 5.0f);
    leftClick (bar->copyLrButton);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("hfGainB")->getValue(), processor.apvts.getParameter ("hfGain")->getValue());
}

TEST_F (TopBarFixture, UndoAndRedoButtonsStepThroughTheHistory)
{
    // A fresh history whose only step is the outputTrim change, so undo and redo have exactly one
    // step to move through.
    processor.undoManager.clearUndoHistory();
    processor.undoManager.beginNewTransaction();
    setPlain ("outputTrim", 4.0f);
    ASSERT_TRUE (test::waitForTheTree (processor)); // the tree takes the value on its timer
    processor.undoManager.beginNewTransaction();

    const auto changed = raw ("outputTrim");
    leftClick (bar->undoButton);
    EXPECT_NE (raw ("outputTrim"), changed);
    leftClick (bar->redoButton);
    EXPECT_FLOAT_EQ (raw ("outputTrim"), changed);
}

TEST_F (TopBarFixture, AbSwitchSwapsSlotsAndShowsEachSlotsPreset)
{
    writePreset ("Alpha.trwp", true);
    bar->refreshPresetList();

    // Slot A: choose "Alpha" from the menu.
    bar->presetMenuItems.back().action();
    EXPECT_EQ (processor.slotPresetName[0], "Alpha");
    EXPECT_GT (raw ("polarity"), 0.5f);

    {
        // What a host hears of the click: one gesture, on the switch, setting it to B.
        GestureLog log (processor);
        bar->abToggle.mouseDown (test::mouseAt (bar->abToggle, { 5.0f, 5.0f }));
        const auto ab = processor.apvts.getParameter ("presetAB")->getParameterIndex();
        // Exactly one gesture on the presetAB parameter, with its single change to 1 inside; the
        // slot switch sends nothing else to the host.
        EXPECT_EQ (log.events, (std::vector<GestureLog::Event> { { ab, 'b', 0.0f }, { ab, 's', 1.0f }, { ab, 'e', 0.0f } }));
    }
    EXPECT_TRUE (processor.activeSlotIsB.load());
    EXPECT_GT (raw ("presetAB"), 0.5f);
    EXPECT_EQ (bar->abToggle.selectedIndex, 1);
    EXPECT_EQ (bar->copyAbButton.getButtonText(), "B > A");
    // Slot B has no named preset, so the box shows the processor's current id.
    EXPECT_EQ (bar->presetCombo.getSelectedId(), processor.currentPresetId); // slot B has no named preset yet

    // Slot B: the factory default.
    bar->presetCombo.setSelectedId (1, juce::dontSendNotification);
    // Id 1 is Factory Default; loading it into slot B clears polarity.
    bar->onPresetChosen (1);
    EXPECT_LT (raw ("polarity"), 0.5f);
    EXPECT_EQ (processor.slotPresetName[1], "Factory Default");

    // Back to A from the host: the box shows "Alpha" again.
    setPlain ("presetAB", 0.0f);
    // The processor switches slots from the message loop, so messages must be pumped before slot
    // A's state (polarity on, Alpha in the box) is back.
    test::pumpMessages(); // the processor switches from the message loop
    EXPECT_FALSE (processor.activeSlotIsB.load());
    EXPECT_EQ (bar->copyAbButton.getButtonText(), "A > B");
    EXPECT_EQ (bar->presetCombo.getText(), "Alpha");
    EXPECT_GT (raw ("polarity"), 0.5f);

    // The slot copy writes the active slot into the other.
    leftClick (bar->copyAbButton);
    // Slot A's preset name is copied into slot B.
    EXPECT_EQ (processor.slotPresetName[1], "Alpha");
}

// A host may make a new editor before it destroys the old one, or close the newer of two: the
// bar that stays hears every finished switch, whichever of the others goes.
TEST_F (TopBarFixture, TheBarThatStaysHearsFinishedSwitchesWhicheverOtherBarGoes)
{
    for (const bool olderGoes : { true, false })
    {
        SCOPED_TRACE (olderGoes ? "the older bar goes" : "the newer bar goes");
        auto older = makeBar (1100);
        auto newer = makeBar (1100);
        // The fixture's bar plus two more; one is destroyed before the switch, so the test covers
        // both the older and the newer bar going.
        auto& stays = olderGoes ? newer : older;
        (olderGoes ? older : newer).reset();

        // From the host: the processor switches from the message loop, after the parameter moved.
        const bool toB = ! processor.activeSlotIsB.load();
        setPlain ("presetAB", toB ? 1.0f : 0.0f);
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return processor.activeSlotIsB.load() == toB; }));

        EXPECT_EQ (stays->abToggle.selectedIndex, toB ? 1 : 0);
        EXPECT_EQ (stays->copyAbButton.getButtonText(), juce::String (toB ? "B > A" : "A > B"));
        // The fixture's own bar must also follow the switch.
        EXPECT_EQ (bar->copyAbButton.getButtonText(), juce::String (toB ? "B > A" : "A > B"));
    }
}

TEST_F (TopBarFixture, PresetListFollowsTheFolderDepthFirst)
{
    // No folder at all: the two defaults and no separator.
    processor.getPresetFolder().deleteRecursively();
    bar->refreshPresetList();
    // Fixed ids: User Default is 1000 and Factory Default is 1; files are numbered from 1001.
    EXPECT_EQ (boxItems(), (Items { { "User Default", 1000 }, { "Factory Default", 1 } }));
    ASSERT_EQ (bar->presetMenuItems.size(), 2u);
    EXPECT_EQ (bar->presetMenuItems[0].id, 1000);
    EXPECT_EQ (bar->presetMenuItems[1].id, 1);

    // Folders without presets add nothing, not even a separator; the user default is never listed.
    const auto folder = processor.getPresetFolder();
    folder.getChildFile ("Empty").getChildFile ("Deeper").createDirectory();
    // User Default.trwp in the folder backs the 1000 entry, so it never appears as a file.
    writePreset ("User Default.trwp", false);
    bar->refreshPresetList();
    EXPECT_EQ (bar->presetMenuItems.size(), 2u);
    EXPECT_TRUE (bar->presetFiles.empty());

    writePreset ("alpha.trwp", false);
    writePreset ("Sub1/Same.trwp", false);
    writePreset ("sub2/Same.trwp", false);
    writePreset ("Sub1/Inner/Deep.trwp", false);
    bar->refreshPresetList();

    // Numbering is depth-first with folders before files at each level: Sub1's Inner folder before
    // its Same file, both Sub1 and sub2 before the top-level alpha.
    EXPECT_EQ (boxItems(), (Items { { "User Default", 1000 }, { "Factory Default", 1 }, { "Sub1/Inner/Deep", 1001 },
                                    { "Sub1/Same", 1002 }, { "sub2/Same", 1003 }, { "alpha", 1004 } }));
    ASSERT_EQ (bar->presetFiles.size(), 4u);
    // presetFiles[i] belongs to id 1001 + i; index 1 is Sub1/Same, id 1002.
    EXPECT_EQ (bar->presetFiles[1], folder.getChildFile ("Sub1/Same.trwp"));

    const auto& menu = bar->presetMenuItems;
    ASSERT_EQ (menu.size(), 6u);
    // Once any file is listed, a separator follows the two defaults; each folder becomes a submenu
    // named after it.
    EXPECT_EQ (menu[2].kind, OptionsMenu::ItemKind::Separator);
    EXPECT_EQ (menu[3].kind, OptionsMenu::ItemKind::SubMenu);
    EXPECT_EQ (menu[3].text, "Sub1");
    ASSERT_EQ (menu[3].subItems.size(), 2u);
    EXPECT_EQ (menu[3].subItems[0].text, "Inner");
    EXPECT_EQ (menu[3].subItems[0].subItems[0].id, 1001);
    EXPECT_EQ (menu[3].subItems[1].text, "Same");
    EXPECT_EQ (menu[3].subItems[1].id, 1002);
    EXPECT_EQ (menu[4].text, "sub2");
    EXPECT_EQ (menu[4].subItems[0].text, "Same");
    EXPECT_EQ (menu[4].subItems[0].id, 1003);
    EXPECT_EQ (menu[5].text, "alpha");
    EXPECT_EQ (menu[5].id, 1004);
    for (const auto& item : { menu[0], menu[1], menu[5] })
        EXPECT_TRUE (item.enabled && ! item.ticked && item.kind == OptionsMenu::ItemKind::Action);
}

TEST_F (TopBarFixture, ChoosingPresetsLoadsThemAndARefreshKeepsTheSelectionByName)
{
    writePreset ("User Default.trwp", true);
    writePreset ("Beta.trwp", true);
    bar->refreshPresetList();
    ASSERT_EQ (boxItems().back(), (std::pair<juce::String, int> { "Beta", 1001 }));

    // "User Default" comes from the preset folder.
    bar->presetMenuItems[0].action();
    EXPECT_GT (raw ("polarity"), 0.5f);
    EXPECT_EQ (processor.currentPresetId, 1000);
    EXPECT_EQ (bar->presetCombo.getSelectedId(), 1000);

    bar->presetMenuItems[1].action(); // factory default
    EXPECT_LT (raw ("polarity"), 0.5f);

    bar->presetMenuItems.back().action();
    EXPECT_GT (raw ("polarity"), 0.5f);
    EXPECT_EQ (processor.currentPresetId, 1001);
    EXPECT_EQ (processor.slotPresetName[0], "Beta");

    // A new file ahead of it moves "Beta" to another id; the selection and the processor follow.
    writePreset ("Aardvark.trwp", false);
    // Aardvark sorts ahead of Beta, pushing Beta from 1001 to 1002; the refresh finds the
    // selection again by name and updates the box, the current id and slot A's id.
    bar->refreshPresetList();
    EXPECT_EQ (bar->presetCombo.getText(), "Beta");
    EXPECT_EQ (bar->presetCombo.getSelectedId(), 1002);
    EXPECT_EQ (processor.currentPresetId, 1002);
    EXPECT_EQ (processor.slotPresetId[0], 1002);

    // An unknown id is remembered but loads nothing.
    const auto polarity = raw ("polarity");
    // Id 1500 matches no file: it is stored as current, but no state is loaded.
    bar->onPresetChosen (1500);
    EXPECT_EQ (processor.currentPresetId, 1500);
    EXPECT_EQ (raw ("polarity"), polarity);
}

TEST_F (TopBarFixture, AFolderLinkBackUpTheTreeIsNotFollowedForEver)
{
    writePreset ("Loopy/One.trwp", false);
    const auto folder = processor.getPresetFolder();
    std::error_code error;
    // Loopy/Back points back to the preset folder itself, a cycle a plain recursive walk would
    // follow for ever.
    std::filesystem::create_directory_symlink (folder.getFullPathName().toStdString(),
                                               folder.getChildFile ("Loopy/Back").getFullPathName().toStdString(), error);
    ASSERT_FALSE (error) << error.message();

    bar->refreshPresetList();
    // One.trwp is listed once; the link's contents are not walked again.
    EXPECT_EQ (bar->presetFiles.size(), 1u);
}

TEST_F (TopBarFixture, EditorRequestsLeaveThroughTheCallbacks)
{
    leftClick (bar->settingsButton);
    EXPECT_EQ (settingsClicks, 1);

    // A mouse down on the preset box asks the editor for the menu instead of opening the box's own
    // popup.
    bar->presetCombo.mouseDown (test::mouseAt (bar->presetCombo, { 5.0f, 5.0f }));
    EXPECT_EQ (presetMenuRequests, 1);

    leftClick (bar->helpButton);
    leftClick (bar->helpButton);
    EXPECT_EQ (helpModes, (std::vector<bool> { true, false }));
    // Setting the help state from outside moves the button but does not call onHelpModeChanged.
    bar->setHelpButtonState (true);
    EXPECT_TRUE (bar->helpButton.getToggleState());
    EXPECT_EQ (helpModes.size(), 2u);

    bar->meterModeToggle.mouseDown (test::mouseAt (bar->meterModeToggle, { 70.0f, 5.0f }));
    // The callback gets true (peak) and the switch slides to position 0.
    EXPECT_EQ (meterModes, std::vector<bool> { true });
    EXPECT_EQ (bar->meterModeToggle.selectedIndex, 0);
    EXPECT_TRUE (bar->meterModeToggle.isTimerRunning());

    // setMeterMode jumps to RMS (position 1) without animation or callback.
    bar->setMeterMode (false);
    EXPECT_EQ (bar->meterModeToggle.selectedIndex, 1);
    EXPECT_FLOAT_EQ (bar->meterModeToggle.animatedPosition, 1.0f);
    EXPECT_FALSE (bar->meterModeToggle.isTimerRunning());
    EXPECT_EQ (meterModes.size(), 1u);
}

TEST_F (TopBarFixture, RegistersHelpTargetsThatTheTableHolds)
{
    const char* ids[] = { "bypass", "polarity", "mode", "oversample", "helpToggle", "msStereoMode", "copyLR", "presetAB",
                          "preset", "presetSave", "presetLoad", "copyAB", "meterMode", "undo", "redo", "settings" };
    std::unordered_map<juce::String, juce::String> texts;
    for (auto* id : ids)
        texts[id] = juce::String ("text of ") + id;

    std::unordered_map<juce::Component*, juce::String> targets;
    bar->registerHelpTargets (targets, texts);
    // One target for each of the 16 ids; each maps a control to its text.
    EXPECT_EQ (targets.size(), 16u);
    EXPECT_EQ (targets[&bar->copyLrButton], "text of copyLR");
    EXPECT_EQ (targets[&bar->presetCombo], "text of preset");

    targets.clear();
    // Ids missing from the table are skipped, so only undo is registered.
    bar->registerHelpTargets (targets, { { "undo", "U" } });
    EXPECT_EQ (targets.size(), 1u);
    EXPECT_EQ (targets[&bar->undoButton], "U");
}

TEST_F (TopBarFixture, PaintsTheBarAndEveryGlyph)
{
    const auto image = test::render (*bar);
    EXPECT_EQ (image.getPixelAt (550, 2), UiColours::barNavy);
    // Row 39, the last of the 40 px bar, holds the bottom line, so it differs from the navy fill.
    EXPECT_NE (image.getPixelAt (550, 39), UiColours::barNavy); // the bottom line

    const auto lightPixels = [] (const juce::Image& img, juce::Rectangle<int> area, float brightness)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += img.getPixelAt (x, y).getPerceivedBrightness() > brightness ? 1 : 0;
        return n;
    };

    for (auto* b : { &bar->bypassButton, &bar->polarityButton, &bar->undoButton, &bar->redoButton, &bar->saveButton,
                     &bar->loadButton, &bar->helpButton, &bar->settingsButton })
        EXPECT_GT (lightPixels (image, b->getBounds(), 0.85f), 4) << b->getName();

    // For a person to look at: 100 % and 150 %, the second with bypass on, B active and 4x.
    setPlain ("bypass", 1.0f);
    setPlain ("oversample", 2.0f);
    setPlain ("mode", 1.0f);
    auto large = makeBar (1650);
    large->abToggle.mouseDown (test::mouseAt (large->abToggle, { 5.0f, 5.0f }));
    // The click starts B's slide; setting animatedPosition to 1 draws the knob at B without
    // running the timer.
    large->abToggle.animatedPosition = 1.0f;
    const auto big = test::render (*large);
    large->setLookAndFeel (nullptr);

    // The two renders are stacked with a 10 px gap on a sheet as wide as the larger one, cleared
    // on creation and filled black.
    juce::Image sheet (juce::Image::ARGB, big.getWidth(), image.getHeight() + big.getHeight() + 10, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (image, 0, 0);
        g.drawImageAt (big, 0, image.getHeight() + 10);
    }

    const juce::File file (juce::String (LUMENFOLD_BINARY_DIR) + "/top_bar.png");
    // FileOutputStream writes at the end of an existing file, so the old sheet is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
