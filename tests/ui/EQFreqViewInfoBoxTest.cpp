// The curve view's node info box: its hover / drag / keep timing on a simulated clock (the one
// the view and its mouse handlers read), the double-click on a row, and the in-place value editor
// (initial text, kilohertz reading, the parameters' own parsers, Return / Escape / click
// elsewhere). Renders the open editor at 100 % and 150 %.

#include "SimulatedClock.h"
#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQFreqView.h"
#include "ui/EQNodeValueText.h"
#include "ui/UiColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tarrow
{
struct EQFreqViewInfoBoxTestAccess
{
    /** One tick of the view's timer with the pointer at mouse. */
    static void tick (EQFreqView& view, juce::Point<float> mouse) { view.updateInfoBox (mouse.roundToInt()); }

    static void show (EQFreqView& view, int node)
    {
        view.infoNode = node;
        view.infoAlpha = view.infoTargetAlpha = 1.0f;
    }

    static float alpha (const EQFreqView& view) { return view.infoAlpha; }
    static juce::Rectangle<float> field (const EQFreqView& view, int row) { return view.infoFieldBounds[(size_t) row]; }
    static juce::TextEditor* editor (EQFreqView& view) { return view.nodeEditor.get(); }
    static ValueEditorDismisser* dismisser (EQFreqView& view) { return view.nodeEditorDismisser.get(); }
};
} // namespace tarrow

using namespace tarrow;
using Access = EQFreqViewInfoBoxTestAccess;

namespace
{
using tarrow::test::setPlain;
constexpr double tickMs = 16.0; // about 60 Hz, off the 300 ms grid so that float sums cannot land on it
const juce::Point<float> outside { -50.0f, -50.0f };

float plainValue (LumenfoldProcessor& p, const char* id) { return EQFreqView::getParameterValue (p.apvts, id); }

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { (starting ? begins : ends)[index]++; }
    std::map<int, int> begins, ends;
};

struct InfoBoxTest : ::testing::Test
{
    InfoBoxTest()
    {
        view = std::make_unique<EQFreqView> (processor);
        view->setSize (1100, 326);
    }

    ~InfoBoxTest() override { view->stopTimer(); }

    juce::Point<float> nodeCentre (int node) const
    {
        const auto plot = view->computePlotArea();
        return { plot.xForFrequency (view->nodeFrequency (node)), plot.yForDb (view->nodeGain (node)) };
    }

    /** Runs the 60 Hz timer for `ms` with the pointer at `mouse`; returns the clock time of the
        first tick whose condition holds (or -1). Nothing is painted: the ticks need no picture,
        only the box's place once the pointer goes onto it (showBox). */
    double run (double ms, juce::Point<float> mouse, std::function<bool()> until = {})
    {
        const auto end = clock.getMilliseconds() + ms;
        while (clock.getMilliseconds() < end)
        {
            clock.advance (tickMs);
            Access::tick (*view, mouse);
            if (until && until())
                return clock.getMilliseconds();
        }
        return -1.0;
    }

    /** Where the showing box is: the window paints it, which records its place. */
    juce::Rectangle<float> showBox()
    {
        test::render (*view);
        return view->getInfoBounds();
    }

    /** Shows the box of a node and double-clicks a row; the editor, or null. */
    juce::TextEditor* openRow (int node, int row)
    {
        Access::show (*view, node);
        test::render (*view); // records the rows
        const auto at = Access::field (*view, row).getCentre();
        view->mouseDoubleClick (test::mouseAt (*view, at, juce::ModifierKeys::leftButtonModifier, at, 2));
        return Access::editor (*view);
    }

    void press (juce::TextEditor& editor, int key)
    {
        editor.keyPressed (juce::KeyPress (key));
        test::pumpMessages (20); // the text editor posts its Return and Escape handling
    }

    // Read by the view's timer and its mouse handlers alike; in place before the view exists.
    test::SimulatedClock clock;
    LumenfoldProcessor processor;
    std::unique_ptr<EQFreqView> view;
};
} // namespace

//==============================================================================
TEST (EQNodeValueText, EditTextDropsTrailingZeros)
{
    struct FormatCase { double value; const char* text; };
    for (auto c : { FormatCase { 330.0, "330" }, FormatCase { 0.49000000953674316, "0.49" }, FormatCase { -2.5, "-2.5" },
                    FormatCase { 3900.0, "3900" }, FormatCase { 16000.0, "16000" }, FormatCase { 1.23456, "1.2346" },
                    FormatCase { 0.0, "0" } })
        EXPECT_EQ (EQNodeValueText::formatEditValue (c.value), c.text) << c.value;
}

//==============================================================================
TEST_F (InfoBoxTest, RestingOnANodeShowsTheBoxAfter300MsFadingIn180Ms)
{
    const auto start = clock.getMilliseconds();
    const auto node = nodeCentre (3);
    view->mouseEnter (test::mouseAt (*view, node));
    EXPECT_TRUE (view->isTimerRunning());

    Access::tick (*view, node);
    EXPECT_EQ (view->getHoverNode(), 3);
    EXPECT_EQ (view->getInfoNode(), 3);

    const auto firstVisible = run (1000.0, node, [&] { return Access::alpha (*view) > 0.0f; });
    EXPECT_GE (firstVisible - start, 300.0);
    EXPECT_LT (firstVisible - start, 300.0 + tickMs);

    const auto fullyVisible = run (1000.0, node, [&] { return Access::alpha (*view) >= 1.0f; });
    EXPECT_GE (fullyVisible - firstVisible, 180.0 - tickMs);
    EXPECT_LE (fullyVisible - firstVisible, 180.0 + tickMs);
}

TEST_F (InfoBoxTest, LeavingKeepsTheBoxTwoSecondsOrWhileThePointerIsOnIt)
{
    const auto node = nodeCentre (4);
    view->startTimerHz (60);
    Access::tick (*view, node);
    run (600.0, node);
    ASSERT_EQ (Access::alpha (*view), 1.0f);

    // Off the node: kept 2 s, then gone within 180 ms; the timer stops with it.
    const auto left = clock.getMilliseconds();
    const auto fading = run (3000.0, outside, [&] { return Access::alpha (*view) < 1.0f; });
    EXPECT_GE (fading - left, 2000.0);
    EXPECT_LE (fading - left, 2000.0 + 2.0 * tickMs);
    const auto gone = run (1000.0, outside, [&] { return view->getInfoNode() == 0; });
    EXPECT_LE (gone - fading, 180.0 + tickMs);
    EXPECT_EQ (Access::alpha (*view), 0.0f);
    EXPECT_FALSE (view->isTimerRunning());

    // Back on the node, then onto its box: it stays as long as the pointer does.
    view->startTimerHz (60);
    run (600.0, node);
    ASSERT_EQ (Access::alpha (*view), 1.0f);
    const auto onBox = showBox().getCentre();
    ASSERT_EQ (view->hitTestNode (onBox), 0);
    run (6000.0, onBox);
    EXPECT_EQ (Access::alpha (*view), 1.0f);
    EXPECT_EQ (view->getInfoNode(), 4);

    const auto offBox = clock.getMilliseconds();
    const auto fadingAgain = run (3000.0, outside, [&] { return Access::alpha (*view) < 1.0f; });
    EXPECT_GE (fadingAgain - offBox, 2000.0);
}

TEST_F (InfoBoxTest, GrabbingANodeShowsItsBoxAtOnce)
{
    const auto node = nodeCentre (2);
    view->mouseDown (test::mouseAt (*view, node));
    view->mouseDrag (test::mouseAt (*view, node + juce::Point<float> (1.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, node));

    const auto start = clock.getMilliseconds();
    const auto fullyVisible = run (1000.0, outside, [&] { return Access::alpha (*view) >= 1.0f; });
    EXPECT_GT (fullyVisible, 0.0);
    EXPECT_LT (fullyVisible - start, 300.0); // no resting delay while dragging
    EXPECT_EQ (view->getInfoNode(), 2);
    view->mouseUp (test::mouseAt (*view, node, {}, node));
}

TEST_F (InfoBoxTest, DoubleClickOpensTheRowUnderThePointer)
{
    struct Case { int node; bool digitalQ; int row; const char* id; };
    for (auto c : { Case { 3, false, 1, "lmfGain" }, Case { 3, true, 1, "lmfQ" }, Case { 3, true, 2, "lmfGain" },
                    Case { 6, true, 0, "lpfStep" }, Case { 1, false, 0, "hpfStep" } })
    {
        setPlain (processor, "digitalQ", c.digitalQ ? 1.0f : 0.0f);
        setPlain (processor, "lpfStep", 16000.0f);
        setPlain (processor, "hpfStep", 60.0f);
        setPlain (processor, c.id, plainValue (processor, c.id) == 0.0f ? 1.0f : plainValue (processor, c.id));

        auto* editor = openRow (c.node, c.row);
        ASSERT_NE (editor, nullptr) << c.id;
        EXPECT_EQ (editor->getText(), EQNodeValueText::formatEditValue (plainValue (processor, c.id))) << c.id;
        EXPECT_EQ (editor->getBounds(), Access::field (*view, c.row).toNearestInt());
        EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), EQFreqView::nodeColour (c.node));
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), UiColours::deepBlue);
        EXPECT_NE (Access::dismisser (*view), nullptr);
        press (*editor, juce::KeyPress::escapeKey);
        EXPECT_EQ (Access::editor (*view), nullptr);
    }

    // Nothing opens on a box that is not showing, nor beside the rows.
    Access::show (*view, 3);
    test::render (*view);
    const auto box = view->getInfoBounds();
    view->mouseDoubleClick (test::mouseAt (*view, { box.getCentreX(), box.getY() + 1.0f }));
    EXPECT_EQ (Access::editor (*view), nullptr);
    view->mouseExit (test::mouseAt (*view, outside));
    clock.advance (10000.0);
    Access::tick (*view, outside);
    view->mouseDoubleClick (test::mouseAt (*view, Access::field (*view, 0).getCentre()));
    EXPECT_EQ (Access::editor (*view), nullptr);
}

TEST_F (InfoBoxTest, TypedValuesAreCommittedOnReturnInOneGesture)
{
    struct Case { int node; int row; bool stepFreq; const char* text; const char* id; float stored; };
    const Case cases[] {
        { 6, 0, false, "3.9", "lpfStep", 3900.0f },     // kilohertz by the range
        { 6, 0, true, "16k", "lpfStep", 16000.0f },
        { 4, 0, false, "5k", "hmfFreq", 5000.0f },
        { 4, 0, true, "5k", "hmfFreq", 4700.0f },       // then the nearest detent
        { 4, 0, false, "abc", "hmfFreq", 600.0f },      // no number: 0, clamped by the range
        { 1, 0, false, "120", "hpfStep", 120.0f },
        { 3, 1, false, "0.8", "lmfQ", 0.8f },           // the parameter's own parser
        { 3, 2, false, "-3.25 dB", "lmfGain", -3.25f },
        { 3, 2, false, "99", "lmfGain", 16.0f },
        { 3, 2, false, "x", "lmfGain", 0.0f },
    };

    setPlain (processor, "digitalQ", 1.0f);
    for (auto c : cases)
    {
        setPlain (processor, "stepFreq", c.stepFreq ? 1.0f : 0.0f);
        setPlain (processor, "lpfStep", 8200.0f);
        setPlain (processor, "hpfStep", 60.0f);
        setPlain (processor, "lmfGain", 1.0f);

        auto* parameter = processor.apvts.getParameter (c.id);
        GestureCounter gestures;
        parameter->addListener (&gestures);

        auto* editor = openRow (c.node, c.row);
        ASSERT_NE (editor, nullptr) << c.text;
        editor->setText (c.text);
        press (*editor, juce::KeyPress::returnKey);

        EXPECT_EQ (Access::editor (*view), nullptr);
        EXPECT_NEAR (plainValue (processor, c.id), c.stored, 0.01f) << c.id << " " << c.text;
        EXPECT_EQ (gestures.begins[parameter->getParameterIndex()], 1) << c.text;
        EXPECT_EQ (gestures.ends[parameter->getParameterIndex()], 1) << c.text;
        parameter->removeListener (&gestures);
    }
}

TEST_F (InfoBoxTest, EscapeCancelsAndAClickElsewhereCommits)
{
    setPlain (processor, "lmfGain", 2.0f);

    auto* editor = openRow (3, 1);
    ASSERT_NE (editor, nullptr);
    editor->setText ("-7");
    press (*editor, juce::KeyPress::escapeKey);
    EXPECT_EQ (Access::editor (*view), nullptr);
    EXPECT_FLOAT_EQ (plainValue (processor, "lmfGain"), 2.0f);

    editor = openRow (3, 1);
    ASSERT_NE (editor, nullptr);
    editor->setText ("-7");
    // A press on the view outside the editor, later than the one that opened it.
    Access::dismisser (*view)->mouseDown (test::mouseAt (*view, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier,
                                                          std::nullopt, 1, juce::Time (5000000)));
    test::pumpMessages (20);
    EXPECT_EQ (Access::editor (*view), nullptr);
    EXPECT_FLOAT_EQ (plainValue (processor, "lmfGain"), -7.0f);
}

TEST_F (InfoBoxTest, AnOpenEditorKeepsTheBoxAndWritesToTheNodeItWasOpenedOn)
{
    setPlain (processor, "lmfGain", 0.0f);
    setPlain (processor, "hmfGain", 0.0f);

    auto* editor = openRow (3, 1);
    ASSERT_NE (editor, nullptr);
    editor->setText ("5");

    // The pointer leaves for long: the box stays while the editor is open.
    run (5000.0, outside);
    EXPECT_EQ (Access::alpha (*view), 1.0f);
    EXPECT_EQ (view->getInfoNode(), 3);

    // The pointer rests on another node: its box takes over, but the edit still belongs to LMF.
    run (1000.0, nodeCentre (4));
    EXPECT_EQ (view->getInfoNode(), 4);
    ASSERT_EQ (Access::editor (*view), editor);
    press (*editor, juce::KeyPress::returnKey);

    EXPECT_FLOAT_EQ (plainValue (processor, "lmfGain"), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "hmfGain"), 0.0f);
}

TEST_F (InfoBoxTest, UnusableTextLeavesTheParameterFinite)
{
    setPlain (processor, "digitalQ", 1.0f);
    setPlain (processor, "lmfQ", 0.7f);
    setPlain (processor, "lmfFreq", 330.0f);

    for (auto text : { "nan", "-nan" })
    {
        auto* editor = openRow (3, 1);
        ASSERT_NE (editor, nullptr);
        editor->setText (text);
        press (*editor, juce::KeyPress::returnKey);
        EXPECT_NEAR (plainValue (processor, "lmfQ"), 0.7f, 1e-4f) << text;

        editor = openRow (3, 0);
        ASSERT_NE (editor, nullptr);
        editor->setText (text);
        press (*editor, juce::KeyPress::returnKey);
        EXPECT_TRUE (std::isfinite (plainValue (processor, "lmfFreq"))) << text;
    }

    for (auto text : { "inf", "1e999" })
    {
        auto* editor = openRow (3, 2);
        ASSERT_NE (editor, nullptr);
        editor->setText (text);
        press (*editor, juce::KeyPress::returnKey);
        EXPECT_TRUE (std::isfinite (plainValue (processor, "lmfGain"))) << text;
    }
}

TEST_F (InfoBoxTest, RendersTheOpenEditorAtBothScales)
{
    setPlain (processor, "digitalQ", 1.0f);
    setPlain (processor, "hmfFreq", 3300.0f);
    setPlain (processor, "hmfGain", 5.0f);
    setPlain (processor, "hmfQ", 0.7f);

    CustomLookAndFeel lookAndFeel;
    view->setLookAndFeel (&lookAndFeel);

    for (auto percent : { 100, 150 })
    {
        view->setSize (1100 * percent / 100, 326 * percent / 100);
        view->handleAsyncUpdate();
        auto* editor = openRow (4, 1);
        ASSERT_NE (editor, nullptr);

        const auto image = test::render (*view);
        const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("eq_curve_info_editor_" + juce::String (percent) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        // The editor sits on its row, in the box's colours.
        const auto centre = editor->getBounds().getCentre();
        EXPECT_LT (std::abs (image.getPixelAt (editor->getX() + 3, centre.y).getBrightness()
                             - UiColours::deepBlue.getBrightness()), 0.1f);
        press (*editor, juce::KeyPress::escapeKey);
    }

    view->setLookAndFeel (nullptr);
}
