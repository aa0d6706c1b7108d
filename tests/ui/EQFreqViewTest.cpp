// The EQ curve view: geometry, node positions and visibility, frequency snapping, dragging with
// gestures, mute toggles, double-click reset, the Q wheel, curve recomputation, and the drawing
// (grid labels, curves, nodes, info box placement and rows). Renders a picture at 100 % and 150 %.

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQFreqView.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tarrow
{
// Writes and reads the view's hover and info-box fields directly, so a test can show a box or a
// hover halo at a chosen node without moving the mouse over it or waiting for a fade.
struct EQFreqViewTestAccess
{
    // Sets which node's box is shown and how opaque it is; an alpha of 0 is used further down to
    // check that a faded-out box leaves no pixels behind.
    static void showInfo (EQFreqView& view, int node, float alpha = 1.0f)
    {
        view.infoNode = node;
        view.infoAlpha = alpha;
    }

    static void setHover (EQFreqView& view, int node) { view.hoverNode = node; }
    static int fieldCount (const EQFreqView& view) { return view.infoFieldCount; }
    static juce::String fieldId (const EQFreqView& view, int row)
    {
        // Row 0 is the first field of the box; callers only ask for rows below fieldCount.
        return view.infoFieldParameterIds[(size_t) row];
    }
};
} // namespace tarrow

using namespace tarrow;
using Access = EQFreqViewTestAccess;

namespace
{
using tarrow::test::setPlain;
constexpr int viewWidth = 1100, viewHeight = 326; // the view's size in the default window

// Sum of the absolute red, green and blue differences, ignoring alpha, so it runs from 0 to 765;
// pure red against black gives 255.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// Reads through the view's own static getter, so expected values are compared in the same plain
// units the view writes.
float plainValue (LumenfoldProcessor& p, const char* id) { return EQFreqView::getParameterValue (p.apvts, id); }

/** Counts gesture begins and ends per parameter index. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // Picks the begins or ends map by the starting flag and bumps the count for that parameter
    // index; a missing index starts at 0.
    void parameterGestureChanged (int index, bool starting) override { (starting ? begins : ends)[index]++; }
    std::map<int, int> begins, ends;
};

// Each test gets a fresh processor and a view at the default window size; processor is declared
// before view, so the view is destroyed first while its processor still exists.
struct EQFreqViewTest : ::testing::Test
{
    EQFreqViewTest()
    {
        view = std::make_unique<EQFreqView> (processor);
        view->setSize (viewWidth, viewHeight);
    }

    // Goes through the plot's own mappings, so the centre stays right after a test changes the
    // size, the dB range or a parameter.
    juce::Point<float> nodeCentre (int node) const
    {
        const auto plot = view->computePlotArea();
        return { plot.xForFrequency (view->nodeFrequency (node)), plot.yForDb (view->nodeGain (node)) };
    }

    /** Press on a node, drag by delta (in several moves) and release. */
    void drag (int node, juce::Point<float> delta, int clicks = 1)
    {
        // The press carries the click count, so a drag can also start a double-click sequence;
        // every later event keeps start as the mouse-down position.
        const auto start = nodeCentre (node);
        view->mouseDown (test::mouseAt (*view, start, juce::ModifierKeys::leftButtonModifier, start, clicks));
        // Four moves at quarter steps, the last landing exactly on start + delta, so the view sees
        // a gradual drag rather than one jump.
        for (int i = 1; i <= 4; ++i)
            view->mouseDrag (test::mouseAt (*view, start + delta * ((float) i / 4.0f),
                                            juce::ModifierKeys::leftButtonModifier, start));
        view->mouseUp (test::mouseAt (*view, start + delta, {}, start));
    }

    // A press and release with click count 2 at one point and no drag between them.
    void doubleClick (int node)
    {
        const auto at = nodeCentre (node);
        view->mouseDown (test::mouseAt (*view, at, juce::ModifierKeys::leftButtonModifier, at, 2));
        view->mouseUp (test::mouseAt (*view, at, {}, at, 2));
    }

    LumenfoldProcessor processor;
    std::unique_ptr<EQFreqView> view;
};
} // namespace

//==============================================================================
TEST_F (EQFreqViewTest, PlotAreaAndMappingsFollowSizeAndRange)
{
    // Worked out from the cases: left = 50 s, top = 8 s, width = view width - 60 s, height = view
    // height - 28 s, and maxDb = 1.5 x range. At 1650 x 489 with s clamped to 1.45 this gives
    // 72.5, 11.6, 1650 - 87 = 1563, 489 - 40.6 = 448.4 and 9 dB.
    struct Case { int width, height, range; float left, top, plotWidth, plotHeight, maxDb; };
    for (auto c : { Case { 1100, 326, 12, 50.0f, 8.0f, 1040.0f, 298.0f, 18.0f },
                    Case { 1650, 489, 6, 72.5f, 11.6f, 1563.0f, 448.4f, 9.0f }, // s = 1.45 (clamped)
                    Case { 700, 300, 3, 36.0f, 5.76f, 656.8f, 279.84f, 4.5f } }) // s = 0.72 (clamped)
    {
        view->setSize (c.width, c.height);
        view->setDbRange (c.range);
        const auto plot = view->computePlotArea();
        EXPECT_NEAR (plot.left, c.left, 1e-3f);
        EXPECT_NEAR (plot.top, c.top, 1e-3f);
        EXPECT_NEAR (plot.width, c.plotWidth, 1e-3f);
        EXPECT_NEAR (plot.height, c.plotHeight, 1e-3f);
        EXPECT_EQ (plot.maxDb, c.maxDb);
        EXPECT_EQ (plot.spanDb, 2.0f * c.maxDb);

        // The frequency axis runs from 20 Hz at the left edge to 20 kHz at the right edge, and 0
        // dB lies at half height.
        EXPECT_NEAR (plot.xForFrequency (20.0f), plot.left, 1e-3f);
        EXPECT_NEAR (plot.xForFrequency (20000.0f), plot.left + plot.width, 1e-2f);
        // A round trip through x must come back within 0.05 Hz.
        EXPECT_NEAR (plot.frequencyForX (plot.xForFrequency (1234.0f)), 1234.0f, 0.05f);
        EXPECT_NEAR (plot.yForDb (plot.maxDb), plot.top, 1e-3f);
        EXPECT_NEAR (plot.yForDb (0.0f), plot.top + plot.height / 2.0f, 1e-3f);
    }

    // The curve is sampled over the same 20 Hz to 20 kHz span as the axis.
    const auto& f = view->getCurveFrequencies();
    EXPECT_FLOAT_EQ (f.front(), 20.0f);
    EXPECT_NEAR (f.back(), 20000.0f, 0.01f);
}

TEST_F (EQFreqViewTest, ChannelMappingOnlyWhileUnlinkedOnTheSecondChannel)
{
    struct Case { const char* id; const char* second; };
    const Case cases[] { { "hpfStep", "hpfStepB" }, { "lpfStep", "lpfStepB" }, { "lfQ", "lfQB" },
                         { "lmfGain", "lmfGainB" }, { "hmfFreq", "hmfFreqB" }, { "hfStep", "hfStepB" },
                         { "eqOn", "eqOn" }, { "stepFreq", "stepFreq" }, { "digitalQ", "digitalQ" } };

    // Only the second channel while unlinked switches to the "B" ids; ids shared by both channels
    // (eqOn, stepFreq, digitalQ) map to themselves in every case.
    for (auto [channel, linked] : { std::pair { 0, true }, { 1, true }, { 0, false }, { 1, false } })
    {
        view->setEditChannel (channel, linked);
        const auto mapped = channel == 1 && ! linked;
        for (auto c : cases)
            EXPECT_STREQ (view->channelParameterId (c.id), mapped ? c.second : c.id) << c.id;
    }

    // Still on channel 1 and unlinked after the last loop pass, so node 3 reports the B id; nodes
    // 0 and 7 have no frequency parameter.
    EXPECT_STREQ (view->nodeFrequencyParameterId (3), "lmfFreqB");
    EXPECT_EQ (view->nodeFrequencyParameterId (0), nullptr);
    EXPECT_EQ (view->nodeFrequencyParameterId (7), nullptr);
    // A channel past the last one is clamped to 1.
    view->setEditChannel (5, false);
    EXPECT_EQ (view->getEditChannel(), 1);
}

TEST_F (EQFreqViewTest, OffFiltersHaveNoNodeAndCannotBeHit)
{
    struct Case { const char* id; float hz; int node; bool shown; };
    // Free frequencies, so each stored value can be read back unchanged from its node.
    setPlain (processor, "stepFreq", 0.0f);
    // An HPF at 0 or an LPF at 24 kHz is off: its node frequency becomes NaN, while 10 Hz or 20
    // kHz still count as on.
    for (auto c : { Case { "hpfStep", 0.0f, 1, false }, Case { "hpfStep", 10.0f, 1, true },
                    Case { "hpfStep", 105.0f, 1, true }, Case { "lpfStep", 24000.0f, 6, false },
                    Case { "lpfStep", 20000.0f, 6, true }, Case { "lpfStep", 8200.0f, 6, true } })
    {
        setPlain (processor, c.id, c.hz);
        EXPECT_EQ (std::isnan (view->nodeFrequency (c.node)), ! c.shown) << c.id << " " << c.hz;
        if (c.shown)
        {
            EXPECT_NEAR (view->nodeFrequency (c.node), c.hz, 0.05f);
        }
    }

    setPlain (processor, "hpfStep", 0.0f);
    setPlain (processor, "lpfStep", 24000.0f);
    const auto plot = view->computePlotArea();
    // Where an off HPF at 5 Hz or an off LPF at 24 kHz would sit, nothing answers.
    EXPECT_EQ (view->hitTestNode ({ plot.xForFrequency (5.0f), plot.yForDb (0.0f) }), 0);
    // The right edge of the plot is where a 20 kHz node would sit.
    EXPECT_EQ (view->hitTestNode ({ plot.left + plot.width, plot.yForDb (0.0f) }), 0);
    // Nodes 0 and 7 never have a position.
    EXPECT_TRUE (std::isnan (view->nodeFrequency (0)));
    EXPECT_TRUE (std::isnan (view->nodeFrequency (7)));
}

TEST_F (EQFreqViewTest, HitRadiusIsFourteenPointFourPixels)
{
    const auto centre = nodeCentre (3);
    EXPECT_EQ (view->hitTestNode (centre), 3);
    // 14.4 pixels straight down still hits the node and 14.5 misses, which pins the radius.
    EXPECT_EQ (view->hitTestNode (centre + juce::Point<float> (0.0f, 14.4f)), 3);
    EXPECT_EQ (view->hitTestNode (centre + juce::Point<float> (0.0f, 14.5f)), 0);

    // Overlapping nodes: the lower number wins.
    setPlain (processor, "lmfFreq", 1000.0f);
    setPlain (processor, "hmfFreq", 1000.0f);
    EXPECT_EQ (view->hitTestNode (nodeCentre (4)), 3);
}

TEST_F (EQFreqViewTest, SetNodeFrequencyClampsAndSnaps)
{
    struct Case { int node; bool step; float hz; const char* id; float stored; };
    // Free mode only clamps, for example 1 Hz on the HPF is stored as 5 Hz and 1000 Hz on the LPF
    // as 3900 Hz. Step mode also moves the value onto a detent, for example 20 Hz on the HPF
    // becomes 36 Hz and 350 Hz on the LMF becomes 330 Hz.
    const Case cases[] {
        { 1, false, 20.0f, "hpfStep", 20.0f },   { 1, true, 20.0f, "hpfStep", 36.0f },
        { 1, false, 1.0f, "hpfStep", 5.0f },     { 1, true, 1000.0f, "hpfStep", 330.0f },
        { 6, false, 30000.0f, "lpfStep", 20000.0f }, { 6, true, 30000.0f, "lpfStep", 16000.0f },
        { 6, false, 1000.0f, "lpfStep", 3900.0f },   { 2, true, 120.0f, "lfStep", 95.0f },
        { 3, true, 350.0f, "lmfFreq", 330.0f },  { 4, false, 5000.0f, "hmfFreq", 5000.0f },
        { 4, true, 5000.0f, "hmfFreq", 4700.0f }, { 5, true, 12000.0f, "hfStep", 10000.0f },
    };

    for (auto c : cases)
    {
        // stepFreq is set before every call, so each case runs in its own mode no matter what the
        // case before it left.
        setPlain (processor, "stepFreq", c.step ? 1.0f : 0.0f);
        view->setNodeFrequency (c.node, c.hz);
        EXPECT_NEAR (plainValue (processor, c.id), c.stored, 0.05f) << c.node << " " << c.step << " " << c.hz;
    }

    // Unusable input changes nothing.
    const auto before = plainValue (processor, "hmfFreq");
    // NaN and infinity must leave the stored value exactly as it was.
    view->setNodeFrequency (4, std::numeric_limits<float>::quiet_NaN());
    view->setNodeFrequency (4, std::numeric_limits<float>::infinity());
    EXPECT_EQ (plainValue (processor, "hmfFreq"), before);
}

TEST_F (EQFreqViewTest, DraggingWritesFrequencyAndGainInsideOneGesturePair)
{
    GestureCounter gestures;
    auto* freq = processor.apvts.getParameter ("lmfFreq");
    auto* gain = processor.apvts.getParameter ("lmfGain");
    freq->addListener (&gestures);
    gain->addListener (&gestures);

    setPlain (processor, "stepFreq", 0.0f);
    setPlain (processor, "lmfFreq", 330.0f);
    const auto plot = view->computePlotArea();
    // 20 Hz to 20 kHz is a factor of 1000, so one octave takes ln 2 / ln 1000 of the plot width:
    // 1040 x 0.6931 / 6.9078, about 104.4 pixels at this size.
    const auto oneOctave = plot.width * std::log (2.0f) / std::log (1000.0f);
    // Screen y grows downward, so the drag below moves up by -threeDb to raise the gain by 3 dB.
    const auto threeDb = 3.0f * plot.height / plot.spanDb;

    drag (3, { oneOctave, -threeDb });
    // One octave up from 330 Hz gives 660 Hz.
    EXPECT_NEAR (plainValue (processor, "lmfFreq"), 660.0f, 1.0f);
    EXPECT_NEAR (plainValue (processor, "lmfGain"), 3.0f, 0.01f);
    // The whole drag, from press through four moves to release, opens and closes exactly one
    // gesture on each of the two parameters.
    EXPECT_EQ (gestures.begins[freq->getParameterIndex()], 1);
    EXPECT_EQ (gestures.ends[freq->getParameterIndex()], 1);
    EXPECT_EQ (gestures.begins[gain->getParameterIndex()], 1);
    EXPECT_EQ (gestures.ends[gain->getParameterIndex()], 1);
    // Releasing the mouse leaves no node active.
    EXPECT_EQ (view->getActiveNode(), 0);

    // gestures is a local that is gone when the test returns, while the parameters belong to the
    // processor; removing the listeners here keeps the parameters from holding its address.
    freq->removeListener (&gestures);
    gain->removeListener (&gestures);
}

TEST_F (EQFreqViewTest, DragEdgeCases)
{
    // The rows below mix free and step modes at the edges of the plot; ±2000 pixels is more than
    // the plot's width or height, so those drags run past an edge.
    const auto plot = view->computePlotArea();
    struct Case { int node; bool step; juce::Point<float> delta; const char* id; float stored; };
    const Case cases[] {
        { 6, false, { 2000.0f, 0.0f }, "lpfStep", 20000.0f },  // far right, free
        { 6, true, { 2000.0f, 0.0f }, "lpfStep", 16000.0f },   // far right, nearest detent
        { 1, false, { -2000.0f, 0.0f }, "hpfStep", 20.0f },    // left edge of the plot, never off
        { 1, true, { -2000.0f, 0.0f }, "hpfStep", 36.0f },
        { 2, true, { 0.0f, -0.13f * plot.height / plot.spanDb }, "lfGain", 0.25f }, // Step Gain
        { 5, true, { 0.0f, -2000.0f }, "hfGain", 16.0f },      // beyond +16 dB
        { 4, true, { 0.0f, 2000.0f }, "hmfGain", -16.0f },
    };

    for (auto c : cases)
    {
        // Every case resets the modes, the filter positions and the gains, so each drag starts
        // from the same spot whatever the case before it stored.
        setPlain (processor, "stepFreq", c.step ? 1.0f : 0.0f);
        setPlain (processor, "stepGain", 1.0f);
        setPlain (processor, "hpfStep", 185.0f);
        setPlain (processor, "lpfStep", 8200.0f);
        for (auto* id : { "lfGain", "hfGain", "hmfGain" })
            setPlain (processor, id, 0.0f);

        drag (c.node, c.delta);
        EXPECT_NEAR (plainValue (processor, c.id), c.stored, 0.05f) << c.id << " step " << c.step;
    }
}

TEST_F (EQFreqViewTest, MutedNodeCannotBeDraggedAndRightClickTogglesTheMute)
{
    int changes = 0;
    // Counts each call the view makes after it changes a mute; the right-click and the two
    // Ctrl-clicks below make three.
    view->onParametersChanged = [&] { ++changes; };

    // Right-click on node 4 while editing the second, unlinked channel.
    view->setEditChannel (1, false);
    const auto at = nodeCentre (4);
    view->mouseDown (test::mouseAt (*view, at, juce::ModifierKeys::rightButtonModifier));
    // Node 4 on the second, unlinked channel sets band index 2 for channel index 1 and leaves
    // channel 0 alone.
    EXPECT_TRUE (processor.bandMuted[2][1].load());
    EXPECT_FALSE (processor.bandMuted[2][0].load());
    EXPECT_EQ (changes, 1);

    // Dragging it now does nothing.
    const auto before = plainValue (processor, "hmfGainB");
    drag (4, { 0.0f, -60.0f });
    EXPECT_EQ (plainValue (processor, "hmfGainB"), before);

    // Ctrl-click on the HPF node flips the filter flag of the same channel; again flips it back.
    setPlain (processor, "hpfStepB", 105.0f);
    view->mouseDown (test::mouseAt (*view, nodeCentre (1), juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (processor.filterMuted[0][1].load());
    view->mouseDown (test::mouseAt (*view, nodeCentre (1), juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (processor.filterMuted[0][1].load());
    EXPECT_EQ (changes, 3);

    // Right-click on empty space does nothing.
    view->mouseDown (test::mouseAt (*view, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (changes, 3);
}

TEST_F (EQFreqViewTest, MuteReachesTheCurveOfTheEditedChannel)
{
    setPlain (processor, "lmfGain", 8.0f);
    // Called directly so the curves are recomputed now, without pumping messages.
    view->handleAsyncUpdate();
    const auto peak = [&] { return *std::max_element (view->getEditCurveDb().begin(), view->getEditCurveDb().end()); };
    EXPECT_GT (peak(), 6.0f);

    view->mouseDown (test::mouseAt (*view, nodeCentre (3), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (processor.bandMuted[1][0].load());
    // No further update is pumped, so the mute must change the edit curve at once; the 8 dB peak
    // falls to below 0.5 dB.
    EXPECT_LT (peak(), 0.5f);
}

TEST_F (EQFreqViewTest, DoubleClickResetsUnlessThePressBeforeDragged)
{
    // Both step frequency and Digital Q are on while the LMF starts at 1000 Hz, Q 1 and +4 dB.
    setPlain (processor, "stepFreq", 1.0f);
    setPlain (processor, "digitalQ", 1.0f);
    setPlain (processor, "lmfFreq", 1000.0f);
    setPlain (processor, "lmfQ", 1.0f);
    setPlain (processor, "lmfGain", 4.0f);

    drag (3, { 0.0f, -20.0f });
    const auto gainAfterDrag = plainValue (processor, "lmfGain");
    // The first press of this double-click comes right after the drag's release, so the value
    // stored by the drag must stay.
    doubleClick (3);
    EXPECT_EQ (plainValue (processor, "lmfGain"), gainAfterDrag) << "double-click right after a drag";

    // This time the earlier press did not drag, so the band goes back to 330 Hz, Q 0.5 and 0 dB,
    // and no node stays active.
    doubleClick (3); // the press before did not drag
    EXPECT_NEAR (plainValue (processor, "lmfFreq"), 330.0f, 0.01f);
    EXPECT_NEAR (plainValue (processor, "lmfQ"), 0.5f, 0.001f);
    EXPECT_NEAR (plainValue (processor, "lmfGain"), 0.0f, 0.001f);
    EXPECT_EQ (view->getActiveNode(), 0);
}

TEST_F (EQFreqViewTest, WheelChangesQOnlyWhereTheBandHasOne)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;

    const auto lfBefore = plainValue (processor, "lfQ");
    view->mouseWheelMove (test::mouseAt (*view, nodeCentre (2)), wheel);
    // Without Digital Q the LF band takes no Q from the wheel.
    EXPECT_EQ (plainValue (processor, "lfQ"), lfBefore) << "LF Q needs Digital Q";

    view->mouseWheelMove (test::mouseAt (*view, nodeCentre (3)), wheel);
    // From the LMF's reset Q of 0.5, a wheel step of 0.2 gives 0.6.
    EXPECT_NEAR (plainValue (processor, "lmfQ"), 0.6f, 0.001f);

    wheel.deltaY = 10.0f; // clamped to the range
    view->mouseWheelMove (test::mouseAt (*view, nodeCentre (3)), wheel);
    EXPECT_NEAR (plainValue (processor, "lmfQ"), 1.2f, 0.001f);

    // With Digital Q on, the LF band also takes the wheel; a step of -0.2 lowers its Q to 0.4.
    setPlain (processor, "digitalQ", 1.0f);
    wheel.deltaY = -0.2f;
    view->mouseWheelMove (test::mouseAt (*view, nodeCentre (2)), wheel);
    EXPECT_NEAR (plainValue (processor, "lfQ"), 0.4f, 0.001f);
}

TEST_F (EQFreqViewTest, ParameterChangesRecomputeTheCurvesAsynchronously)
{
    // With the starting parameters the edit curve stays within 0.5 dB of flat.
    EXPECT_NEAR (*std::max_element (view->getEditCurveDb().begin(), view->getEditCurveDb().end()), 0.0f, 0.5f);

    setPlain (processor, "lmfGain", 10.0f);
    // The curves are only recomputed once the message loop runs, so the test pumps it before
    // reading them.
    test::pumpMessages (30);
    EXPECT_GT (*std::max_element (view->getEditCurveDb().begin(), view->getEditCurveDb().end()), 8.0f);

    // The second channel's curve is kept only while unlinked.
    setPlain (processor, "hmfGainB", -9.0f);
    setPlain (processor, "stereoLink", 0.0f);
    test::pumpMessages (30);
    // Unlinking in the processor alone is not enough: as long as the view still edits linked
    // channels, the other curve stays flat at exactly 0 dB.
    EXPECT_EQ (*std::min_element (view->getOtherCurveDb().begin(), view->getOtherCurveDb().end()), 0.0f);
    // No pump is needed after this call: telling the view it edits channel 0 unlinked puts the B
    // channel's -9 dB dip into the other curve at once.
    view->setEditChannel (0, false);
    EXPECT_LT (*std::min_element (view->getOtherCurveDb().begin(), view->getOtherCurveDb().end()), -7.0f);

    // The HPF alone shows up in the filter curve.
    setPlain (processor, "hpfStep", 185.0f);
    test::pumpMessages (30);
    // At 20 Hz, the first sample, a 185 Hz HPF already cuts more than 20 dB, while sample 300 is
    // back within 0.5 dB of flat.
    EXPECT_LT (view->getFilterCurveDb().front(), -20.0f);
    EXPECT_NEAR (view->getFilterCurveDb()[300], 0.0f, 0.5f);
}

//==============================================================================
TEST (EQFreqViewText, LabelsAndValues)
{
    struct Case { juce::String text, expected; };
    // Axis labels drop ".0" from whole numbers and put "k" after thousands. Value texts round
    // hertz below 1 kHz, give kilohertz with three decimals and gain with two decimals, always
    // signed, so 0 shows as "+0.00 dB".
    for (auto c : { Case { EQFreqView::formatDbLabel (12.0f), "+12dB" }, Case { EQFreqView::formatDbLabel (-6.0f), "-6dB" },
                    Case { EQFreqView::formatDbLabel (1.5f), "+1.5dB" }, Case { EQFreqView::formatDbLabel (-1.5f), "-1.5dB" },
                    Case { EQFreqView::formatDbLabel (4.5f), "+4.5dB" },
                    Case { EQFreqView::formatFrequencyLabel (20.0f), "20" }, Case { EQFreqView::formatFrequencyLabel (500.0f), "500" },
                    Case { EQFreqView::formatFrequencyLabel (1000.0f), "1k" }, Case { EQFreqView::formatFrequencyLabel (20000.0f), "20k" },
                    Case { EQFreqView::formatFrequencyText (60.0f), "60 Hz" }, Case { EQFreqView::formatFrequencyText (330.4f), "330 Hz" },
                    Case { EQFreqView::formatFrequencyText (16000.0f), "16.000 kHz" },
                    Case { EQFreqView::formatFrequencyText (3900.0f), "3.900 kHz" },
                    Case { EQFreqView::formatGainText (1.25f), "+1.25 dB" }, Case { EQFreqView::formatGainText (0.0f), "+0.00 dB" },
                    Case { EQFreqView::formatGainText (-3.0f), "-3.00 dB" } })
        EXPECT_EQ (c.text, c.expected);
}

TEST_F (EQFreqViewTest, DrawsCurvesAndNodesInsideThePlot)
{
    setPlain (processor, "lmfGain", 8.0f);
    setPlain (processor, "hpfStep", 105.0f);
    // Recompute the curves now so the picture shows the 8 dB LMF peak and the HPF.
    view->handleAsyncUpdate();

    const auto image = test::render (*view);
    const auto plot = view->computePlotArea();

    // Inside the LMF node (off the curve) its colour shows; an empty plot point shows the background.
    const auto lmf = nodeCentre (3).toInt() + juce::Point<int> (0, 5);
    EXPECT_LT (colourDistance (image.getPixelAt (lmf.x, lmf.y), EQFreqView::nodeColour (3)), 60);
    // Three pixels inside the plot's top-left corner nothing is drawn, so the background colour
    // must show there exactly.
    EXPECT_EQ (image.getPixelAt ((int) plot.left + 3, (int) plot.top + 3), UiColours::deepBlue);

    // The curve is yellow where it crosses 2 kHz (LMF peak far below, curve close to 0 dB).
    const auto x = (int) plot.xForFrequency (2000.0f);
    auto yellowFound = false;
    // One column at 2 kHz is scanned from top to bottom; a single exact yellow pixel is enough.
    for (int y = (int) plot.top; y < (int) (plot.top + plot.height); ++y)
        yellowFound = yellowFound || image.getPixelAt (x, y) == UiColours::highlightYellow;
    EXPECT_TRUE (yellowFound);

    // A node whose gain lies beyond the range is drawn outside the plot, the curve is not.
    view->setDbRange (3);
    setPlain (processor, "lmfGain", 4.75f);
    view->handleAsyncUpdate();
    const auto high = test::render (*view);
    const auto nodeX = (int) plot.xForFrequency (330.0f);
    // Row 2 is above the plot's top of 8 pixels, yet the node must reach it.
    EXPECT_NE (high.getPixelAt (nodeX, 2), UiColours::deepBlue) << "node drawn above the plot";
    // Three pixels above the plot the curve is cut off, so no yellow is found there.
    const auto curveAbove = high.getPixelAt ((int) plot.xForFrequency (300.0f), (int) plot.top - 3);
    EXPECT_NE (curveAbove, UiColours::highlightYellow);
}

TEST_F (EQFreqViewTest, MutedNodeIsFaintAndHoverAddsAHalo)
{
    // The halo point is 12 pixels below the centre, just outside the node's body.
    const auto at = nodeCentre (4).toInt() + juce::Point<int> (0, 5); // inside the node, off the 0 dB curve
    const auto haloPoint = at + juce::Point<int> (0, 7);
    const auto plain = test::render (*view);

    Access::setHover (*view, 4);
    const auto hovered = test::render (*view);
    EXPECT_NE (hovered.getPixelAt (haloPoint.x, haloPoint.y), plain.getPixelAt (haloPoint.x, haloPoint.y));

    Access::setHover (*view, 0);
    processor.bandMuted[2][0] = true;
    const auto muted = test::render (*view);
    const auto distance = [] (juce::Colour c) { return colourDistance (c, UiColours::deepBlue); };
    // Muting must bring the node's colour more than twice as close to the background as in the
    // plain picture.
    EXPECT_LT (distance (muted.getPixelAt (at.x, at.y)) * 2, distance (plain.getPixelAt (at.x, at.y)));
}

TEST_F (EQFreqViewTest, InfoBoxRowsAndPlacement)
{
    const auto plot = view->computePlotArea();
    // The box is 142 pixels wide and keeps a 22-pixel gap from its node on whichever side it sits.
    const auto bw = 142.0f, margin = 22.0f;

    struct Case { int node; const char* id; float hz; float gain; bool digitalQ; int rows; bool leftOfNode; bool aboveNode; };
    // The row count follows the band: frequency and gain for a mid band, Q between them when
    // Digital Q is on, and frequency alone for the LPF.
    for (auto c : { Case { 3, "lmfFreq", 100.0f, 9.0f, false, 2, false, false },   // top left: right of and below the node
                    Case { 3, "lmfFreq", 1200.0f, -9.0f, true, 3, true, true },    // lower right: left of and above
                    Case { 4, "hmfFreq", 8200.0f, 9.0f, false, 2, true, false },   // right half: left
                    Case { 6, "lpfStep", 16000.0f, 0.0f, true, 1, true, true } })
    {
        setPlain (processor, "stepFreq", 0.0f);
        setPlain (processor, "digitalQ", c.digitalQ ? 1.0f : 0.0f);
        setPlain (processor, c.id, c.hz);
        // The LPF has no gain parameter, so it only gets a frequency.
        if (c.node != 6)
            setPlain (processor, view->nodeGainParameterId (c.node), c.gain);

        Access::showInfo (*view, c.node);
        // The box's rows and bounds are only set while painting, so a render has to come before
        // they are read.
        test::render (*view);
        const auto box = view->getInfoBounds();
        const auto node = nodeCentre (c.node);

        EXPECT_EQ (Access::fieldCount (*view), c.rows) << c.node;
        EXPECT_EQ (Access::fieldId (*view, 0), c.id);
        EXPECT_EQ (Access::fieldId (*view, c.rows - 1), c.rows == 1 ? c.id : view->nodeGainParameterId (c.node));
        if (c.rows == 3)
        {
            EXPECT_EQ (Access::fieldId (*view, 1), "lmfQ");
        }

        EXPECT_NEAR (box.getWidth(), bw, 1e-3f);
        // 17 pixels per row plus 12: 46 for two rows, 63 for three, 29 for one.
        EXPECT_NEAR (box.getHeight(), (float) c.rows * 17.0f + 12.0f, 1e-3f);
        if (c.leftOfNode)
            EXPECT_NEAR (box.getRight(), node.x - margin, 1e-3f) << c.node;
        else
            EXPECT_NEAR (box.getX(), node.x + margin, 1e-3f) << c.node;
        // Above or below is judged by the box's centre against the node's centre.
        EXPECT_EQ (box.getCentreY() < node.y, c.aboveNode) << c.node;

        // Never outside the plot less its 8-pixel margin.
        EXPECT_GE (box.getX(), plot.left + 8.0f - 1e-3f);
        EXPECT_LE (box.getRight(), plot.left + plot.width - 8.0f + 1e-3f);
        EXPECT_GE (box.getY(), plot.top + 8.0f - 1e-3f);
        EXPECT_LE (box.getBottom(), plot.top + plot.height - 8.0f + 1e-3f);
    }

    // A node far above the plot: the box is pushed back inside.
    view->setDbRange (3);
    setPlain (processor, "lmfFreq", 40.0f);
    setPlain (processor, "lmfGain", 16.0f);
    Access::showInfo (*view, 3);
    test::render (*view);
    EXPECT_NEAR (view->getInfoBounds().getY(), plot.top + 8.0f, 1e-3f);

    // Hidden when faded out or when its node is off.
    const auto withBox = test::render (*view);
    // Alpha 0 fades the box out fully, so the pixel at its centre no longer matches the shown box.
    Access::showInfo (*view, 3, 0.0f);
    EXPECT_NE (test::render (*view).getPixelAt ((int) view->getInfoBounds().getCentreX(), (int) view->getInfoBounds().getCentreY()),
               withBox.getPixelAt ((int) view->getInfoBounds().getCentreX(), (int) view->getInfoBounds().getCentreY()));
}

TEST_F (EQFreqViewTest, LongValuesAreNotCutAtTheLargestScale)
{
    // At 150 % the box has its maximum width; "16.000 kHz" is wider than the value column.
    CustomLookAndFeel lookAndFeel;
    view->setLookAndFeel (&lookAndFeel);
    view->setSize (1650, 489);
    setPlain (processor, "lpfStep", 16000.0f);
    Access::showInfo (*view, 6);
    const auto image = test::render (*view);
    view->setLookAndFeel (nullptr);

    const auto box = view->getInfoBounds();
    // 1.45 is the clamped scale at 1650 pixels, the same s as in the plot-area test.
    const auto s = 1.45f;
    const auto right = (int) (box.getRight() - 10.0f * s);
    // 178 minus padding and the label column gives 178 - 76 x 1.45, that is 67.8 pixels for the
    // value.
    const auto valueColumn = 178.0f - 20.0f * s - 4.0f * s - 52.0f * s;
    // The look and feel is put back only to measure the value in the font the box uses.
    view->setLookAndFeel (&lookAndFeel);
    const auto fullWidth = makeLookAndFeelFont (*view, 16.0f).getStringWidthFloat ("16.000 kHz");
    view->setLookAndFeel (nullptr);
    ASSERT_GT (fullWidth, valueColumn) << "the case needs a value wider than its column";

    auto leftmost = right;
    // Scans the first row's band from just right of the label column and keeps the leftmost
    // bright, nearly grey pixel, which belongs to the white value text.
    for (int y = (int) box.getY() + 4; y < (int) (box.getY() + 6.0f * s + 17.0f * s); ++y)
        for (int x = (int) (box.getX() + 10.0f * s + 4.0f * s + 40.0f); x < right; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getBrightness() > 0.6f && c.getSaturation() < 0.25f)
                leftmost = std::min (leftmost, x);
        }

    // The text has to reach at least its full width, less 3 pixels of slack, left of the right
    // padding, so it was not cut to the 67.8-pixel column.
    EXPECT_LE (leftmost, right - (int) fullWidth + 3);
}

TEST_F (EQFreqViewTest, RendersAPictureAtBothScales)
{
    setPlain (processor, "stepFreq", 1.0f);
    setPlain (processor, "digitalQ", 1.0f);
    setPlain (processor, "hpfStep", 60.0f);
    setPlain (processor, "lfGain", 3.0f);
    setPlain (processor, "lmfFreq", 470.0f);
    setPlain (processor, "lmfGain", -4.5f);
    setPlain (processor, "hmfFreq", 3300.0f);
    setPlain (processor, "hmfGain", 5.0f);
    setPlain (processor, "hfGain", -2.0f);
    setPlain (processor, "lpfStep", 12000.0f);
    setPlain (processor, "stereoLink", 0.0f);
    setPlain (processor, "lmfGainB", 6.0f);
    setPlain (processor, "hpfStepB", 105.0f);
    // One band is muted on channel 0 so a faint node also shows in the picture.
    processor.bandMuted[3][0] = true;

    // Drawn with the editor's fonts, as in the window.
    CustomLookAndFeel lookAndFeel;
    view->setLookAndFeel (&lookAndFeel);

    for (auto percent : { 100, 150 })
    {
        view->setSize (viewWidth * percent / 100, viewHeight * percent / 100);
        // Editing channel 0 unlinked at each size keeps the B channel's curve in the picture.
        view->setEditChannel (0, false);
        view->handleAsyncUpdate();
        Access::setHover (*view, 4);
        Access::showInfo (*view, 4);

        const auto image = test::render (*view);
        const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("eq_curve_view_" + juce::String (percent) + ".png");
        // JUCE's FileOutputStream appends to a file that already exists, so the old picture is
        // deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    view->setLookAndFeel (nullptr);
}
