#include "support/MessagePump.h"
#include "ui/LumenfoldEditor.h"
#include "ui/widgets/PanelHelpers.h"

#include <gtest/gtest.h>

namespace
{
using tarrow::LumenfoldEditor;
using tarrow::LumenfoldProcessor;

TEST (EditorLayout, ThreeLayouts)
{
    const auto hidden = tarrow::computeLayout (false, false);
    EXPECT_EQ (hidden.windowHeight, 794);
    EXPECT_EQ (hidden.eqKnobButtonY, -1);
    EXPECT_EQ (hidden.freqViewY, -1);
    EXPECT_EQ (tarrow::computeLayout (false, true).windowHeight, 794); // knobs do not matter while hidden

    const auto full = tarrow::computeLayout (true, true);
    EXPECT_EQ (full.eqPanelY, 320);
    EXPECT_EQ (full.freqViewY, 786);
    EXPECT_EQ (full.windowHeight, 1152);

    const auto compact = tarrow::computeLayout (true, false);
    EXPECT_TRUE (compact.eqCompact);
    EXPECT_TRUE (compact.eqOverlapsMicLine);
    EXPECT_EQ (compact.micLineHeight, 208);
    EXPECT_EQ (compact.eqCurveButtonY, -1);
    EXPECT_EQ (compact.windowHeight, 834);

    EXPECT_EQ (tarrow::roundHalfEven (794 * 0.75), 596);
    EXPECT_EQ (tarrow::roundHalfEven (946 * 0.75), 710);
}

struct EditorFixture : ::testing::Test
{
    LumenfoldProcessor processor;
    std::unique_ptr<LumenfoldEditor> editor;

    void open()
    {
        editor = std::make_unique<LumenfoldEditor> (processor);
    }
};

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

TEST_F (EditorFixture, HostSizesAreCorrectedOnceOnTheNextMessageLoopPass)
{
    open();
    editor->setSize (1100, 900);
    tarrow::test::pumpMessages (30);
    EXPECT_EQ (editor->getHeight(), 794);

    processor.uiEqCurveExpanded = true;
    for (int waited = 0; waited < 3000 && ! editor->curveShown; waited += 5)
        tarrow::test::pumpMessages (5); // the timer toggles the layout within a tick
    EXPECT_TRUE (editor->curveShown);
    EXPECT_EQ (editor->getHeight(), 1152);
    editor->setSize (1100, 1400); // taller: the curve view takes the extra height
    tarrow::test::pumpMessages (30);
    EXPECT_EQ (editor->getHeight(), 1400);
    EXPECT_EQ (editor->eqFreqView->getBottom(), 1400 - 40);
    editor->setSize (1100, 700); // below the proportional minimum: raised to it
    tarrow::test::pumpMessages (30);
    EXPECT_EQ (editor->getHeight(), 946);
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

TEST_F (EditorFixture, GainReductionIsHeldThenFalls)
{
    open();
    processor.clipperGainReduction[0] = 0.5f;
    for (int waited = 0; waited < 3000 && processor.clipperGainReduction[0].load() != 0.0f; waited += 5)
        tarrow::test::pumpMessages (5); // until a tick has taken the reading
    EXPECT_NEAR (editor->heldGainReductionDb, 6.0206f, 1e-3f);
    EXPECT_EQ (processor.clipperGainReduction[0].load(), 0.0f);
}

TEST_F (EditorFixture, HelpCoversEveryPanelAndFollowsTheSetting)
{
    open();
    EXPECT_GT (editor->helpOverlay->helpTargets.size(), 40u); // the controls of all five panels
    for (auto& [control, text] : editor->helpOverlay->helpTargets)
        EXPECT_TRUE (text.isNotEmpty());

    editor->topBar->onHelpModeChanged (true); // the "?" button
    EXPECT_TRUE (processor.uiHelpMode.load());
    processor.uiHelpMode = false; // a host restore switches it off while the window is open
    for (int waited = 0; waited < 3000 && editor->helpOverlay->isHelpMode(); waited += 5)
        tarrow::test::pumpMessages (5);
    EXPECT_FALSE (editor->helpOverlay->isHelpMode());
}

TEST_F (EditorFixture, ClearsWhatItRegisteredWhenClosed)
{
    open();
    EXPECT_TRUE ((bool) processor.onPendingChangesApplied);
    editor.reset();
    EXPECT_FALSE ((bool) processor.onPendingChangesApplied);
}

} // namespace
