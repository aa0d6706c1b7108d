// The editor window: its three layouts and window sizes, host sizes that break the layout, the
// resize corner, the help strip over every registered control, the gain-reduction readout, and
// settings restored from a host state.

#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "DesktopMouse.h"
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include "processor/PresetFiles.h"
#include "processor/RememberedUiSettings.h"
#include "ui/HelpSegment.h"
#include "ui/HelpTexts.h"
#include "ui/LumenfoldEditor.h"
#include "ui/widgets/PanelHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <typeinfo>

namespace
{
using tarrow::LumenfoldEditor;
using tarrow::LumenfoldProcessor;
using tarrow::RememberedUiSettings;

struct EditorFixture : ::testing::Test
{
    tarrow::test::ForgetRememberedUiSettings forgotten; // before the processor, which takes them over
    LumenfoldProcessor processor;
    std::unique_ptr<LumenfoldEditor> editor;

    void TearDown() override { editor.reset(); }

    void open() { editor = std::make_unique<LumenfoldEditor> (processor); }

    /** Runs the message loop until the condition holds (the caller asserts it). */
    void waitUntil (const std::function<bool()>& condition) { tarrow::test::pumpMessagesUntil (condition); }

    /** Runs exactly one tick of the editor's timer: the tick takes (and zeroes) a clipper reading
        too small to show, so the test sees when it has happened. */
    void oneTick (float clipperReduction = 5.0e-6f)
    {
        processor.clipperGainReduction[1] = 5.0e-6f;
        processor.clipperGainReduction[0] = clipperReduction;
        tarrow::test::pumpMessagesUntil ([this] { return processor.clipperGainReduction[1].load() == 0.0f; });
        ASSERT_EQ (processor.clipperGainReduction[1].load(), 0.0f) << "the editor's timer did not run";
    }

    static juce::MemoryBlock chunkWith (std::function<void (LumenfoldProcessor&)> change)
    {
        LumenfoldProcessor source;
        change (source);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }
};

//==============================================================================
TEST_F (EditorFixture, WindowSizesByScaleAndLayout)
{
    struct Case { bool curve, knobs; int percent, width, height; };
    const Case cases[] = {
        { false, true, 75, 825, 596 },   { false, true, 90, 990, 715 },   { false, true, 100, 1100, 794 },
        { false, true, 110, 1210, 873 }, { false, true, 125, 1375, 992 }, { false, true, 150, 1650, 1191 },
        { true, true, 75, 825, 864 },    { true, true, 110, 1210, 1267 }, { true, true, 150, 1650, 1728 },
        { true, false, 75, 825, 626 },   { true, false, 90, 990, 751 },   { true, false, 150, 1650, 1251 },
    };
    for (const auto& c : cases)
    {
        processor.uiEqCurveExpanded = c.curve;
        processor.uiEqKnobVisible = c.knobs;
        processor.uiScalePercent = 100;
        open();
        editor->applyWindowScale (c.percent);
        EXPECT_EQ (editor->getWidth(), c.width) << c.percent << (c.curve ? " curve" : "") << (c.knobs ? " knobs" : "");
        EXPECT_EQ (editor->getHeight(), c.height) << c.percent << (c.curve ? " curve" : "") << (c.knobs ? " knobs" : "");
        editor.reset();
    }
}

TEST_F (EditorFixture, RowsStackWithoutGapsOrOverlaps)
{
    struct Case { bool curve, knobs; };
    for (const auto c : { Case { false, true }, Case { true, true }, Case { true, false } })
    {
        SCOPED_TRACE (juce::String (c.curve ? "curve " : "no curve ") + (c.knobs ? "knobs" : "no knobs"));
        processor.uiEqCurveExpanded = c.curve;
        processor.uiEqKnobVisible = c.knobs;
        open();

        // Top to bottom, every row that is shown; the compact EQ panel alone lies over another row.
        std::vector<juce::Component*> rows { editor->topBar.get(), editor->trimMeterRow.get(), editor->micLinePanel.get() };
        for (auto* row : std::initializer_list<juce::Component*> { &editor->eqKnobButton, editor->eqPanel.get(),
                                                                   &editor->eqCurveButton, editor->eqFreqView.get() })
            if (row->isVisible())
                rows.push_back (row);
        rows.push_back (editor->bottomBar.get());
        std::stable_sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });

        const auto compact = c.curve && ! c.knobs;
        EXPECT_EQ (editor->eqPanel->isCompactLayout(), compact);
        EXPECT_EQ (editor->eqFreqView->isVisible(), c.curve);
        EXPECT_EQ (editor->eqCurveButton.isVisible(), c.knobs);
        EXPECT_EQ (editor->eqKnobButton.isVisible(), c.curve);

        EXPECT_EQ (rows.front()->getY(), 0);
        EXPECT_EQ (rows.back()->getBottom(), editor->getHeight());
        for (size_t i = 1; i < rows.size(); ++i)
        {
            EXPECT_GT (rows[i]->getHeight(), 0) << i;
            if (rows[i] == editor->eqPanel.get() && compact)
            {
                // Over the lower part of the tall mic/line panel, in front of it.
                EXPECT_GT (rows[i]->getY(), editor->micLinePanel->getY());
                EXPECT_EQ (rows[i]->getBottom(), editor->micLinePanel->getBottom());
                EXPECT_GT (editor->getIndexOfChildComponent (rows[i]), editor->getIndexOfChildComponent (editor->micLinePanel.get()));
                continue;
            }
            EXPECT_GE (rows[i]->getY(), rows[i - 1]->getBottom()) << i;
        }
        if (c.curve) // the curve view reaches down to the bottom bar
        {
            EXPECT_EQ (editor->eqFreqView->getBottom(), editor->bottomBar->getY());
        }
        editor.reset();
    }
}

TEST_F (EditorFixture, SizesBelowTheLayoutAreRaisedEveryTimeAHostSetsThem)
{
    struct Case { bool curve, knobs; int badHeight, fixedHeight; };
    const Case cases[] = {
        { false, true, 700, 794 },  { false, true, 900, 794 }, // hidden curve: the aspect is fixed
        { true, true, 700, 946 },   { true, false, 500, 592 }, // shown: the proportional minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.curve ? "curve " : "no curve ") + (c.knobs ? "knobs " : "no knobs ") + juce::String (c.badHeight));
        processor.uiEqCurveExpanded = c.curve;
        processor.uiEqKnobVisible = c.knobs;
        open();

        // A host that ignores the size limits sets the same wrong size again and again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            editor->setSize (1100, c.badHeight);
            tarrow::test::pumpMessages (30);
            EXPECT_EQ (editor->getHeight(), c.fixedHeight) << "attempt " << attempt;
            EXPECT_LE (editor->eqPanel->getBottom(), editor->bottomBar->getY()) << "attempt " << attempt;
        }
        editor.reset();
    }

    // Taller than the layout is fine with the curve shown: the curve view takes the extra height.
    processor.uiEqCurveExpanded = true;
    processor.uiEqKnobVisible = true;
    open();
    editor->setSize (1100, 1400);
    tarrow::test::pumpMessages (30);
    EXPECT_EQ (editor->getHeight(), 1400);
    EXPECT_EQ (editor->eqFreqView->getBottom(), 1400 - 40);
}

TEST_F (EditorFixture, HidingTheCurveShowsTheKnobsAgain)
{
    processor.uiEqCurveExpanded = true;
    processor.uiEqKnobVisible = false;
    open();
    EXPECT_EQ (editor->getHeight(), 834);
    editor->toggleEqCurve();
    EXPECT_FALSE (processor.uiEqCurveExpanded.load());
    EXPECT_TRUE (processor.uiEqKnobVisible.load());
    EXPECT_EQ (editor->getHeight(), 794);
}

TEST_F (EditorFixture, ConstrainerKeepsTheAspectOrTheMinimumHeight)
{
    open();
    auto& constrainer = editor->constrainer;
    juce::Rectangle<int> bounds (0, 0, 1375, 700);
    constrainer.checkBounds (bounds, { 0, 0, 1100, 794 }, { 0, 0, 4000, 4000 }, false, false, false, true);
    EXPECT_EQ (bounds.getHeight(), 992); // width drives at 1100 : 794

    editor->toggleEqCurve();
    bounds = { 0, 0, 1100, 800 };
    constrainer.checkBounds (bounds, { 0, 0, 1100, 1152 }, { 0, 0, 4000, 4000 }, false, false, true, false);
    EXPECT_EQ (bounds.getHeight(), 946);
}

TEST_F (EditorFixture, CornerDragRemembersTheReachedSizeWhenReleased)
{
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    open();
    std::vector<juce::Component*> corners;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corners.push_back (child);
    ASSERT_EQ (corners.size(), 1u);
    EXPECT_EQ (corners.front(), editor->resizeCorner.get());

    {
        tarrow::test::DesktopMouse mouse (*editor);
        mouse.press ({ 1092.0f, 786.0f });
        mouse.dragTo ({ 1202.0f, 865.0f });
        EXPECT_EQ (editor->getWidth(), 1210);
        EXPECT_EQ (editor->getHeight(), 873);
        EXPECT_FALSE (RememberedUiSettings::get().valid.load()); // remembered only at the release
        mouse.release ({ 1202.0f, 865.0f });
    }

    auto& remembered = RememberedUiSettings::get();
    EXPECT_TRUE (remembered.valid.load());
    EXPECT_EQ (remembered.uiScalePercent.load(), 110);

    // A new instance opens at the dragged size.
    editor.reset();
    LumenfoldProcessor second;
    LumenfoldEditor secondEditor (second);
    EXPECT_EQ (secondEditor.getWidth(), 1210);
    EXPECT_EQ (secondEditor.getHeight(), 873);
}

TEST_F (EditorFixture, GainReductionIsHeldTwelveTicksThenFalls)
{
    open();
    oneTick (0.5f); // a single clipper peak of 0.5: 6.02 dB
    const auto peak = editor->heldGainReductionDb;
    EXPECT_NEAR (peak, 6.0206f, 1e-3f);
    EXPECT_EQ (processor.clipperGainReduction[0].load(), 0.0f);

    for (int tick = 1; tick <= 12; ++tick)
    {
        oneTick();
        EXPECT_EQ (editor->heldGainReductionDb, peak) << "hold tick " << tick;
    }

    auto expected = peak;
    for (int tick = 1; expected > 0.0f; ++tick)
    {
        oneTick();
        expected = std::max (0.0f, expected - 1.3333334f);
        EXPECT_NEAR (editor->heldGainReductionDb, expected, 1e-5f) << "falling tick " << tick;
        ASSERT_LT (tick, 10);
    }
    EXPECT_EQ (editor->bottomBar->grValueLabel.getText(), "0.0 dB");

    // A higher reading during the fall is held again.
    oneTick (0.25f);
    EXPECT_NEAR (editor->heldGainReductionDb, 2.4988f, 1e-3f);
}

// Host automation arrives on the audio thread. The controls hear it there too, and may only
// leave a flag: they follow on the editor's next tick, on the message thread, and the curve
// follows once the processor has applied the change.
TEST_F (EditorFixture, ControlsFollowHostAutomationFromTheAudioThreadOnTheNextTick)
{
    open();
    const auto curveAt20Hz = [this] { return editor->eqFreqView->getEditCurveDb()[0]; };
    const auto curveBefore = curveAt20Hz();
    auto& inputTrim = editor->trimMeterRow->getInputTrimKnob();
    const auto trimBefore = inputTrim.getValue();
    ASSERT_NE (editor->eqPanel->lfGainKnob.getValue(), 12.0);
    ASSERT_FALSE (editor->topBar->bypassButton.getToggleState());

    int allocations = -1;
    std::thread audio ([&]
    {
        const tarrow::test::ScopedAllocationCounter counter;
        for (const auto& [id, value] :
             { std::pair { "lfGain", 12.0f }, { "inputTrim", 6.0f }, { "bypass", 1.0f }, { "clipperDrive", 9.0f } })
            if (auto* parameter = processor.apvts.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        allocations = counter.getCount();
    });
    audio.join();
    EXPECT_EQ (allocations, 0) << "on the audio thread";
    EXPECT_EQ (inputTrim.getValue(), trimBefore) << "no control is touched from the audio thread";

    oneTick();
    EXPECT_DOUBLE_EQ (editor->eqPanel->lfGainKnob.getValue(), 12.0);
    EXPECT_DOUBLE_EQ (inputTrim.getValue(), 6.0);
    EXPECT_TRUE (editor->topBar->bypassButton.getToggleState());
    EXPECT_NEAR (editor->micLinePanel->clipGainKnob.getValue(), 9.0, 1e-5);

    waitUntil ([&] { return curveAt20Hz() > curveBefore + 6.0f; });
    EXPECT_GT (curveAt20Hz(), curveBefore + 6.0f) << "the LF shelf raised by 12 dB";
}

TEST_F (EditorFixture, EveryPanelRegistersItsOwnHelpIds)
{
    open();
    std::map<juce::String, juce::String> idOfText;
    for (const auto& [id, text] : tarrow::getHelpTexts())
        idOfText[text] = id;

    struct Panel
    {
        juce::Component* panel;
        std::set<juce::String> ids;
        size_t controls;
    };
    const Panel panels[] = {
        { editor->topBar.get(),
          { "bypass", "polarity", "mode", "oversample", "helpToggle", "msStereoMode", "copyLR", "presetAB", "preset",
            "presetSave", "presetLoad", "copyAB", "meterMode", "undo", "redo", "settings" },
          16 },
        { editor->trimMeterRow.get(), { "inputTrim", "outputTrim", "unityGain", "unityToClip" }, 4 },
        { editor->eqPanel.get(),
          { "hpfStep", "lpfStep", "lfStep", "lfGain", "lfQ", "lmfFreq", "lmfGain", "lmfQ", "hmfFreq", "hmfGain", "hmfQ",
            "hfStep", "hfGain", "hfQ", "eqOn", "stereoLink", "eqChannel", "stepMode", "stepFreq", "stepGain", "digitalF",
            "digitalQ", "digitalG" },
          25 },
        { editor->micLinePanel.get(),
          { "input", "drive", "clipperDrive", "clipper", "coreHyst", "analogExpansion", "autoInput", "autoOutput" },
          13 },
        { editor->bottomBar.get(),
          { "home", "lecf", "fftToggle", "fftSize", "octCorr", "cpuMeter", "grMeter", "fftScale" },
          10 },
    };

    const auto& targets = editor->helpOverlay->helpTargets;
    size_t total = 0;
    for (const auto& p : panels)
    {
        std::set<juce::String> ids;
        size_t controls = 0;
        for (const auto& [control, text] : targets)
            if (p.panel->isParentOf (control))
            {
                ASSERT_EQ (idOfText.count (text), 1u) << "a text that is not in the table";
                ids.insert (idOfText[text]);
                ++controls;
            }
        EXPECT_EQ (ids, p.ids) << p.panel->getName();
        EXPECT_EQ (controls, p.controls) << p.panel->getName();
        total += controls;
    }
    EXPECT_EQ (total, targets.size()); // nothing outside the five panels
}

TEST_F (EditorFixture, EveryHelpTargetShowsItsOwnTextUnderThePointer)
{
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    processor.uiHelpMode = true;
    open();
    auto& overlay = *editor->helpOverlay;
    ASSERT_TRUE (overlay.isHelpMode());
    tarrow::test::DesktopMouse mouse (*editor);

    for (const auto& [control, text] : overlay.helpTargets)
    {
        const auto centre = mouse.centreOf (*control);
        auto* under = editor->getComponentAt (centre.roundToInt());
        SCOPED_TRACE (tarrow::HelpSegment::chooseLanguage (text, false).substring (0, 40) + " under the pointer: "
                      + (under != nullptr ? juce::String (typeid (*under).name()) : juce::String ("nothing")));

        mouse.moveTo (centre);
        for (int tick = 0; tick < tarrow::HelpOverlay::hoverDelayTicks + 7; ++tick)
            overlay.helpStep (editor->localPointToGlobal (centre.roundToInt()));

        ASSERT_TRUE (overlay.isStripShown());
        EXPECT_EQ (overlay.helpTargets.at (overlay.getHoveredControl()), text);

        // The strip draws this text (the overlay's own paint lays it out: no picture, and no
        // panel below, is needed for it).
        tarrow::test::paintWithoutPicture (overlay);
        juce::String shown;
        for (const auto& run : overlay.getTextRuns())
            shown += run.text;
        juce::String expected;
        for (const auto& segment : tarrow::HelpSegment::split (tarrow::HelpSegment::chooseLanguage (text, false)))
            expected += segment.text;
        EXPECT_EQ (shown, expected);

        // Off the control again before the next one.
        mouse.moveTo ({ 2.0f, 60.0f });
        for (int tick = 0; tick < 8; ++tick)
            overlay.helpStep (editor->localPointToGlobal (juce::Point<int> (2, 60)));
        ASSERT_FALSE (overlay.isStripShown());
    }
}

TEST_F (EditorFixture, HelpModeFollowsTheSetting)
{
    open();
    editor->topBar->onHelpModeChanged (true); // the "?" button
    EXPECT_TRUE (processor.uiHelpMode.load());
    processor.uiHelpMode = false; // a host restore switches it off while the window is open
    waitUntil ([this] { return ! editor->helpOverlay->isHelpMode(); });
    EXPECT_FALSE (editor->helpOverlay->isHelpMode());
}

TEST_F (EditorFixture, RestoredDbRangeIsOneTheBarOffersAndTheViewDraws)
{
    struct Case { int stored, range, position; };
    for (const auto c : { Case { 5, 6, 1 }, Case { 20, 12, 2 }, Case { 1, 3, 0 }, Case { -7, 3, 0 }, Case { 7, 12, 2 },
                          Case { 3, 3, 0 }, Case { 6, 6, 1 }, Case { 12, 12, 2 } })
    {
        SCOPED_TRACE (c.stored);
        restore (chunkWith ([&] (LumenfoldProcessor& p) { p.uiDbScale = c.stored; }));
        EXPECT_EQ (processor.uiDbScale.load(), c.range);
        open();
        EXPECT_EQ (editor->bottomBar->dbRangeToggle.selectedIndex, c.position);
        EXPECT_EQ (editor->eqFreqView->getDbRange(), c.range);
        editor.reset();
    }
}

TEST_F (EditorFixture, AUserDefaultPresetIsNormalisedAsItLoads)
{
    // The same settings arriving through the user default, which a new instance loads.
    const auto file = tarrow::PresetFiles::getUserDefaultFile();
    const auto previous = file.loadFileAsString();
    auto tree = processor.apvts.copyState();
    tree.setProperty ("uiDbScale", 5, nullptr);
    tree.setProperty ("uiEqCurveExpanded", false, nullptr);
    tree.setProperty ("uiEqKnobVisible", false, nullptr);
    ASSERT_TRUE (tree.createXml()->writeTo (file));

    LumenfoldProcessor loaded;
    EXPECT_EQ (loaded.uiDbScale.load(), 6);
    EXPECT_TRUE (loaded.uiEqKnobVisible.load());

    ASSERT_TRUE (file.replaceWithText (previous));
}

TEST_F (EditorFixture, ARestoredHiddenCurveWithoutKnobsStillDrawsTheRails)
{
    // The reference: the curve hidden, as the editor itself leaves it.
    open();
    const auto expected = tarrow::test::render (*editor);
    editor.reset();

    // A hand-made state: the curve hidden and the knob section flag off, a pair no editor writes.
    restore (chunkWith ([] (LumenfoldProcessor& p)
    {
        p.uiEqCurveExpanded = false;
        p.uiEqKnobVisible = false;
    }));
    EXPECT_TRUE (processor.uiEqKnobVisible.load());
    open();
    const auto image = tarrow::test::render (*editor);

    // The rails around the EQ panel and the wood strip below it are drawn as usual.
    const auto rows = juce::Rectangle<int> (0, editor->eqPanel->getY() - 8, editor->getWidth(), 8)
                          .getUnion ({ 0, editor->eqPanel->getBottom(), editor->getWidth(),
                                       editor->eqCurveButton.getY() - editor->eqPanel->getBottom() });
    int differing = 0;
    for (int y = rows.getY(); y < rows.getBottom(); ++y)
        for (int x = 0; x < rows.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != expected.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}

// A font without a typeface of its own is looked up through the default look and feel, which
// on Linux scans every font of the system the first time (tens of milliseconds): the editor's
// text is all in the embedded faces, so opening it and painting its first picture must never ask.
TEST_F (EditorFixture, OpeningAndTheFirstPaintLookUpNoSystemFont)
{
    struct CountingLookAndFeel : juce::LookAndFeel_V4
    {
        std::vector<juce::String> looked;
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            looked.push_back (font.getTypefaceName() + " " + juce::String (font.getHeight()));
            return LookAndFeel_V4::getTypefaceForFont (font);
        }
    } counting;
    juce::LookAndFeel::setDefaultLookAndFeel (&counting);

    open();
    tarrow::test::render (*editor);
    editor.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_TRUE (counting.looked.empty())
        << counting.looked.size() << " lookups, the first for " << counting.looked.front();
}

TEST_F (EditorFixture, ClearsWhatItRegisteredWhenClosed)
{
    open();
    EXPECT_TRUE ((bool) processor.onPendingChangesApplied);
    editor.reset();
    EXPECT_FALSE ((bool) processor.onPendingChangesApplied);
}

} // namespace
