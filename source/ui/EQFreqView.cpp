/*
 * Draws and edits the EQ response plot. The constructor fills log-spaced curve frequencies from 20
 * Hz. Parameter watchers schedule an async update, which asks the EQ engine for the edit channel's
 * curve and filter curve, plus the other channel's curve when unlinked. Nodes numbered from 1 map
 * to parameter ids through a table; when channel 1 is edited unlinked, those ids switch to their
 * "B" twins. Dragging a node writes frequency and gain inside begin/end gestures while an override
 * shows the stored values. A right-click or Ctrl-click toggles a node's mute flag and the wheel
 * changes Q, while a 60 Hz timer drives the info box's fade.
 */
#include "ui/EQFreqView.h"

#include "dsp/eq/EQDetents.h"
#include "ui/UiClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarrow
{

namespace
{
// Returned by nodeFrequency for a node that is off or out of range, so callers skip it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// The natural log of the 20 Hz to 20 kHz ratio, which is the plot's full width in log units.
const float ln1000 = std::log (1000.0f);

// In pixels, not scaled with the window (like the drawn node); one float step above 14.4 so
// that a point exactly 14.4 away still hits.
const float hitRadius = std::nextafter (14.4f, 100.0f);
// Limit for a dragged band's gain, in dB.
constexpr float maxGainDb = 16.0f;

// A node's base parameter ids and colour; a null gain id and Q id mark a filter node that has only
// a frequency.
struct NodeInfo
{
    const char* frequencyId;
    const char* gainId;
    const char* qId;
    juce::uint32 argb;
};

// Indexed by node - 1: node 1 is the high-pass step, nodes 2 to 5 the bands, node 6 the low-pass
// step.
constexpr NodeInfo nodeTable[EQFreqView::numNodes] {
    { "hpfStep", nullptr, nullptr, 0xFF39D98A },
    { "lfStep", "lfGain", "lfQ", 0xFF8866FF },
    { "lmfFreq", "lmfGain", "lmfQ", 0xFF44AAFF },
    { "hmfFreq", "hmfGain", "hmfQ", 0xFFFF8844 },
    { "hfStep", "hfGain", "hfQ", 0xFFFFD24A },
    { "lpfStep", nullptr, nullptr, 0xFFFF5D7A },
};

// Node 0, the no-node result of hitTestNode, and numbers past numNodes give null, and every id
// lookup below passes that on as null.
const NodeInfo* infoFor (int node) noexcept
{
    return node >= 1 && node <= EQFreqView::numNodes ? &nodeTable[node - 1] : nullptr;
}

// The "B" twins of the per-channel band parameters, index for index.
constexpr const char* bandIds[] { "hpfStep", "lpfStep", "lfStep", "lfGain", "lfQ", "lmfFreq", "lmfGain",
                                  "lmfQ", "hmfFreq", "hmfGain", "hmfQ", "hfStep", "hfGain", "hfQ" };
// Must match bandIds in length and order, because channelParameterId maps between them by index.
constexpr const char* bandIdsB[] { "hpfStepB", "lpfStepB", "lfStepB", "lfGainB", "lfQB", "lmfFreqB", "lmfGainB",
                                   "lmfQB", "hmfFreqB", "hmfGainB", "hmfQB", "hfStepB", "hfGainB", "hfQB" };

// Each id here that the processor has gets a watcher in the constructor that schedules a curve
// update, for both channels.
constexpr const char* listenedIds[] {
    "hpfStep", "lpfStep", "lfStep", "lfGain", "lfQ", "lmfFreq", "lmfQ", "lmfGain", "hmfFreq",
    "hmfQ", "hmfGain", "hfStep", "hfGain", "hfQ", "eqOn", "digitalF", "digitalQ", "digitalG",
    "analogExpansion", "stereoLink", "hpfStepB", "lpfStepB", "lfStepB", "lfGainB", "lfQB", "lmfFreqB",
    "lmfQB", "lmfGainB", "hmfFreqB", "hmfQB", "hmfGainB", "hfStepB", "hfGainB", "hfQB", "eqOnB"
};

// Reads a switch by its normalised value: above 0.5 is on, and a missing id counts as off.
bool isNormalisedOn (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = state.getParameter (id);
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

/** The detent nearest to hz on a log scale; the first one wins a tie. */
template <size_t N>
float snapToDetent (float hz, const std::array<float, N>& detents) noexcept
{
    // Distances are log ratios. A target of 150 Hz between detents 100 and 220 snaps to 220,
    // because ln(220/150) = 0.38 is less than ln(150/100) = 0.41.
    const auto target = std::log (hz);
    auto best = detents[0];
    auto bestDistance = std::abs (std::log (detents[0]) - target);

    for (size_t i = 1; i < N; ++i)
    {
        const auto distance = std::abs (std::log (detents[i]) - target);
        if (distance < bestDistance)
        {
            best = detents[i];
            bestDistance = distance;
        }
    }

    return best;
}

} // namespace

//==============================================================================
float EQFreqView::PlotArea::xForFrequency (float hz) const noexcept
{
    // Maps 20 Hz to left and 20 kHz to left + width; 632 Hz, the geometric middle, lands at the
    // centre.
    return left + width * std::log (hz / 20.0f) / ln1000;
}

float EQFreqView::PlotArea::frequencyForX (float x) const noexcept
{
    // The inverse of xForFrequency.
    return 20.0f * std::pow (1000.0f, (x - left) / width);
}

float EQFreqView::PlotArea::yForDb (float db) const noexcept
{
    // maxDb sits at top and -maxDb at the bottom, so 0 dB is the vertical middle.
    return top + height * (maxDb - db) / spanDb;
}

//==============================================================================
EQFreqView::EQFreqView (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    // Index 0 is 20 Hz and index 511 is 20 kHz, on a log scale.
    for (int i = 0; i < numCurvePoints; ++i)
        curveFrequencies[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / 511.0f);

    // Ids the processor lacks are skipped. Each watcher only triggers an async update, so several
    // changes before the message loop runs cost one recompute.
    curveWatchers.reserve (std::size (listenedIds));
    for (auto* id : listenedIds)
        if (auto* parameter = processor.apvts.getParameter (id))
            curveWatchers.push_back (
                std::make_unique<PolledParameterAttachment> (*parameter, [this] (float) { triggerAsyncUpdate(); }));

    if (auto* digitalQ = processor.apvts.getParameter ("digitalQ"))
    {
        const auto follow = [this] (float value)
        {
            digitalQEnabled = value > 0.5f;
            setMouseCursor (juce::MouseCursor::NormalCursor);
            repaint();
        };
        // sendInitialUpdate sets digitalQEnabled from the current value before the first paint;
        // the flag decides whether the outer bands take wheel Q changes.
        digitalQAttachment = std::make_unique<PolledParameterAttachment> (*digitalQ, follow);
        digitalQAttachment->sendInitialUpdate();
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Computed up front so the first paint has curves.
    recomputeCurves();
}

EQFreqView::~EQFreqView()
{
    // Watchers are destroyed first so none can trigger an update after the timer and pending
    // update are cancelled.
    curveWatchers.clear();
    digitalQAttachment.reset();
    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
void EQFreqView::setEditChannel (int channel, bool linked)
{
    // The channel is clamped to 0 or 1; if neither the channel nor the link state changes, nothing
    // is recomputed.
    channel = juce::jlimit (0, 1, channel);
    if (channel == editChannel && linked == stereoLinked)
        return;

    editChannel = channel;
    stereoLinked = linked;
    recomputeCurves();
    repaint();
}

void EQFreqView::setDbRange (int dB)
{
    // Only 3 and 6 have their own scales; any other value shows ±18 dB, as set in computePlotArea.
    dbRange = dB;
    repaint();
}

void EQFreqView::handleAsyncUpdate()
{
    recomputeCurves();
    repaint();
}

void EQFreqView::recomputeCurves()
{
    auto& engine = processor.eqEngine;
    // Both edit-channel curves are always recomputed. The other channel's curve is recomputed only
    // when unlinked, so otherCurveDb keeps its old data while linked.
    engine.getMagnitudeDb (editCurveDb.data(), curveFrequencies.data(), numCurvePoints, editChannel);
    engine.getFilterMagnitudeDb (filterCurveDb.data(), curveFrequencies.data(), numCurvePoints, editChannel);

    if (! stereoLinked)
        engine.getMagnitudeDb (otherCurveDb.data(), curveFrequencies.data(), numCurvePoints, 1 - editChannel);
}

//==============================================================================
const char* EQFreqView::channelParameterId (const char* id) const noexcept
{
    // Linked stereo or channel 0 uses the base ids; only unlinked channel 1 uses the twins, so
    // lfGain becomes lfGainB. A null id or an id not in bandIds comes back unchanged.
    if (id == nullptr || stereoLinked || editChannel == 0)
        return id;

    for (size_t i = 0; i < std::size (bandIds); ++i)
        if (std::strcmp (id, bandIds[i]) == 0)
            return bandIdsB[i];

    return id;
}

const char* EQFreqView::nodeFrequencyParameterId (int node) const noexcept
{
    auto* info = infoFor (node);
    return info != nullptr ? channelParameterId (info->frequencyId) : nullptr;
}

const char* EQFreqView::nodeGainParameterId (int node) const noexcept
{
    auto* info = infoFor (node);
    return info != nullptr ? channelParameterId (info->gainId) : nullptr;
}

const char* EQFreqView::nodeQParameterId (int node) const noexcept
{
    auto* info = infoFor (node);
    return info != nullptr ? channelParameterId (info->qId) : nullptr;
}

// Returns the real, denormalised value; a null or unknown id reads as 0.
float EQFreqView::getParameterValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    if (id == nullptr)
        return 0.0f;

    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return 0.0f;

    return state.getParameterRange (id).convertFrom0to1 (parameter->getValue());
}

float EQFreqView::nodeFrequency (int node) const
{
    if (node < 1 || node > numNodes)
        return nan;

    // During a drag the active node shows the override rather than the parameter.
    if (overrideActive && node == activeNode)
        return overrideFrequency;

    const auto hz = getParameterValue (processor.apvts, nodeFrequencyParameterId (node));

    // The negated comparisons also catch NaN. High-pass below 5 Hz and low-pass outside 3.9 to 20
    // kHz read as off, and hitTestNode then skips the node.
    if (node == 1 && ! (hz >= 5.0f))
        return nan; // HPF off
    if (node == 6 && ! (hz >= 3900.0f && hz <= 20000.0f))
        return nan; // LPF off

    return hz;
}

float EQFreqView::nodeGain (int node) const
{
    if (overrideActive && node == activeNode)
        return overrideGain;

    // Filter nodes have no gain id, so they read 0 dB and sit on the centre line.
    return getParameterValue (processor.apvts, nodeGainParameterId (node));
}

juce::Colour EQFreqView::nodeColour (int node) noexcept
{
    auto* info = infoFor (node);
    return info != nullptr ? juce::Colour (info->argb) : juce::Colours::transparentBlack;
}

EQFreqView::PlotArea EQFreqView::computePlotArea() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Margins scale with width / 1100, clamped to 0.72..1.45. At 1100 pixels the plot starts 50
    // pixels in and is 60 pixels narrower and 28 pixels shorter than the view.
    const auto s = juce::jlimit (0.72f, 1.45f, w / 1100.0f);

    PlotArea plot;
    plot.left = 50.0f * s;
    plot.top = 8.0f * s;
    plot.width = w - 50.0f * s - 10.0f * s;
    plot.height = h - 8.0f * s - 20.0f * s;
    // dbRange 3 shows ±4.5 dB, 6 shows ±9 dB, and anything else ±18 dB.
    plot.maxDb = dbRange == 3 ? 4.5f : (dbRange == 6 ? 9.0f : 18.0f);
    plot.spanDb = 2.0f * plot.maxDb;
    return plot;
}

int EQFreqView::hitTestNode (juce::Point<float> position) const
{
    const auto plot = computePlotArea();

    // Nodes are tried in number order and the first within hitRadius wins, so overlapping nodes go
    // to the lower number.
    for (int node = 1; node <= numNodes; ++node)
    {
        const auto hz = nodeFrequency (node);
        if (std::isnan (hz))
            continue;

        const juce::Point<float> centre { plot.xForFrequency (hz), plot.yForDb (nodeGain (node)) };
        if (position.getDistanceFrom (centre) <= hitRadius)
            return node;
    }

    return 0;
}

void EQFreqView::setNodeFrequency (int node, float hz)
{
    if (! std::isfinite (hz))
        return; // nothing sensible to store

    // With stepFreq on, every node snaps to its EQDetents table.
    const auto stepFreq = isNormalisedOn (processor.apvts, "stepFreq");

    switch (node)
    {
        case 1:
            // The high-pass is clamped to 5..330 Hz before snapping. Bands get no clamp here
            // beyond the x range that mouseDrag enforces.
            hz = juce::jlimit (5.0f, 330.0f, hz);
            if (stepFreq)
                hz = snapToDetent (hz, EQDetents::hpf);
            break;
        case 2: if (stepFreq) hz = snapToDetent (hz, EQDetents::lf); break;
        case 3: if (stepFreq) hz = snapToDetent (hz, EQDetents::lmf); break;
        case 4: if (stepFreq) hz = snapToDetent (hz, EQDetents::hmf); break;
        case 5: if (stepFreq) hz = snapToDetent (hz, EQDetents::hf); break;
        // The low-pass snaps when stepped; otherwise it is clamped to 3.9 to 20 kHz, the range
        // nodeFrequency treats as on.
        case 6: hz = stepFreq ? snapToDetent (hz, EQDetents::lpf) : juce::jlimit (3900.0f, 20000.0f, hz); break;
        // Any other node number writes nothing.
        default: return;
    }

    writeParameter (nodeFrequencyParameterId (node), hz);
}

void EQFreqView::writeParameter (const char* id, float realValue)
{
    if (id == nullptr)
        return;

    // The real value goes through the parameter's range to 0..1, and the host is told of each
    // write.
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (processor.apvts.getParameterRange (id).convertTo0to1 (realValue));
}

void EQFreqView::beginGesture (const char* id)
{
    if (id != nullptr)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->beginChangeGesture();
}

void EQFreqView::endGesture (const char* id)
{
    if (id != nullptr)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->endChangeGesture();
}

//==============================================================================
std::atomic<bool>* EQFreqView::nodeMuteFlag (int node) const noexcept
{
    // Flags are per channel, chosen by muteChannel. High-pass and low-pass use filterMuted rows 0
    // and 1; bands 2 to 5 use bandMuted rows 0 to 3.
    const auto channel = (size_t) muteChannel();

    if (node == 1)
        return &processor.filterMuted[0][channel];
    if (node == 6)
        return &processor.filterMuted[1][channel];
    if (node >= 2 && node <= 5)
        return &processor.bandMuted[(size_t) (node - 2)][channel];

    return nullptr;
}

bool EQFreqView::isNodeMuted (int node) const noexcept
{
    auto* flag = nodeMuteFlag (node);
    return flag != nullptr && flag->load();
}

bool EQFreqView::editWhileBypassedEnabled() const noexcept
{
    return processor.editWhileBypassed.load();
}

void EQFreqView::startInfoFadeOut()
{
    // Fades the box towards invisible and restarts the 60 Hz timer that animates it.
    infoTargetAlpha = 0.0f;
    hoverSince = 0.0;
    lastFadeTick = UiClock::nowMs();
    startTimerHz (60);
}

void EQFreqView::resetNodeToDefaults (int node)
{
    // Frequency, then Q, then gain, each in its own gesture.
    auto* info = infoFor (node);
    if (info == nullptr)
        return;

    for (auto* baseId : { info->frequencyId, info->qId, info->gainId })
    {
        // A null id, such as a filter node's Q or gain, is skipped.
        auto* id = channelParameterId (baseId);
        if (id == nullptr)
            continue;

        if (auto* parameter = processor.apvts.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
    }
}

void EQFreqView::toggleNodeMute (int node)
{
    auto* flag = nodeMuteFlag (node);
    if (flag == nullptr)
        return;

    // The compare-exchange loop flips the flag even if another thread changes it between the load
    // and the store: on failure, expected is reloaded and its negation retried.
    auto expected = flag->load();
    while (! flag->compare_exchange_weak (expected, ! expected))
    {
    }

    // The change handler folds the mute into the band's design.
    const auto* id = (node == 1 || node == 6) ? nodeFrequencyParameterId (node) : nodeGainParameterId (node);
    // Filter nodes are reapplied through their frequency id, bands through their gain id.
    processor.reapplyParameter (id);

    recomputeCurves();
    repaint();

    if (onParametersChanged)
        onParametersChanged();
}

//==============================================================================
void EQFreqView::mouseDown (const juce::MouseEvent& e)
{
    // Reset on each press; mouseDrag sets it after 4 pixels of travel, and mouseUp copies it into
    // lastPressDragged.
    dragMoved = false;

    if (handleSourceLabelPress (e))
        return;

    // Toggles mute on the node under the pointer; on empty space hitTestNode gives 0, for which
    // nodeMuteFlag returns null and nothing happens.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        toggleNodeMute (hitTestNode (e.position));
        return;
    }

    if (infoNode != 0 && infoAlpha > 0.01f && infoBounds.contains (e.position))
        return; // presses on the box belong to its rows (double-click edits one)

    activeNode = hitTestNode (e.position);
    if (activeNode == 0)
    {
        startInfoFadeOut();
        repaint();
        return;
    }

    const auto abandonPress = [this]
    {
        overrideActive = false;
        activeNode = 0;
        startInfoFadeOut();
        repaint();
    };

    // A muted node can't be dragged unless edit-while-bypassed is on.
    if (! editWhileBypassedEnabled() && isNodeMuted (activeNode))
    {
        abandonPress();
        return;
    }

    // A double-click resets the node only if the previous press did not drag, so a quick second
    // press after a drag keeps the new values.
    if (e.getNumberOfClicks() >= 2 && ! lastPressDragged)
    {
        resetNodeToDefaults (activeNode);
        recomputeCurves();
        repaint();
        abandonPress();
        return;
    }

    const auto node = activeNode;
    // Start values are captured before the gestures begin; mouseDrag moves the node relative to
    // them.
    dragStartPosition = e.position;
    dragStartFrequency = nodeFrequency (node);
    dragStartGain = nodeGain (node);

    const auto now = UiClock::nowMs();
    // A newly pressed node restarts the info box from transparent. Pressing the same node again
    // resets the hover timing only if the box was fading out.
    if (node != infoNode)
    {
        infoNode = node;
        infoAlpha = 0.0f;
        hoverSince = lastFadeTick = now;
    }
    else if (infoTargetAlpha <= 0.0f && hoverSince <= 0.0)
    {
        hoverSince = lastFadeTick = now;
        if (infoAlpha <= 0.01f)
            infoAlpha = 0.0f;
    }
    startTimerHz (60);

    // Gain before frequency; beginGesture ignores a filter node's null gain id, and mouseUp ends
    // both gestures.
    beginGesture (nodeGainParameterId (node));
    beginGesture (nodeFrequencyParameterId (node));
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void EQFreqView::mouseDrag (const juce::MouseEvent& e)
{
    // Recorded even when no node is active.
    if (e.getDistanceFromDragStart() >= 4)
        dragMoved = true;

    if (activeNode == 0)
        return;

    hoverNode = activeNode;
    if (activeNode != infoNode)
    {
        infoNode = activeNode;
        infoAlpha = 0.0f;
        lastFadeTick = hoverSince = UiClock::nowMs();
    }
    else
    {
        hoverSince = 0.0;
    }
    // While dragging, the info box is always faded towards full visibility.
    infoTargetAlpha = 1.0f;
    startTimerHz (60);

    const auto plot = computePlotArea();

    // The node follows the pointer's travel, not the pointer itself.
    const auto x = juce::jlimit (plot.left, plot.left + plot.width,
                                 plot.xForFrequency (dragStartFrequency) + (e.position.x - dragStartPosition.x));
    // Dragging 100 pixels right of a node at 1 kHz on a 990-pixel-wide plot multiplies by
    // 1000^(100/990), about 2, giving roughly 2 kHz before any snapping.
    setNodeFrequency (activeNode, plot.frequencyForX (x));

    if (activeNode >= 2 && activeNode <= 5)
    {
        // Gain moves by spanDb / height per pixel, with up positive. At ±18 dB on a 360-pixel
        // plot, 10 pixels up adds 1 dB; stepped gain rounds to 0.25 dB.
        auto gain = dragStartGain - (e.position.y - dragStartPosition.y) * plot.spanDb / plot.height;
        gain = juce::jlimit (-maxGainDb, maxGainDb, gain);
        if (isNormalisedOn (processor.apvts, "stepGain"))
            gain = std::round (4.0f * gain) / 4.0f;

        writeParameter (nodeGainParameterId (activeNode), gain);
    }

    // Show the node at the values as stored (snapped and clamped).
    overrideActive = false;
    // The override is cleared first so nodeFrequency and nodeGain read the stored parameters
    // instead of the previous override.
    overrideFrequency = nodeFrequency (activeNode);
    overrideGain = nodeGain (activeNode);
    overrideActive = true;
    repaint();
}

void EQFreqView::mouseUp (const juce::MouseEvent&)
{
    // Recorded before the early return, so a drag over empty space also blocks the next
    // double-click reset.
    lastPressDragged = dragMoved;

    if (activeNode == 0)
        return;

    endGesture (nodeGainParameterId (activeNode));
    endGesture (nodeFrequencyParameterId (activeNode));
    overrideActive = false;
    activeNode = 0;

    const auto now = UiClock::nowMs();
    // The node under the pointer after release, not the dragged node, decides whether the info box
    // stays and which cursor shows.
    const auto node = hitTestNode (getMouseXYRelative().toFloat());

    if (node != 0)
    {
        if (node != infoNode)
        {
            infoNode = node;
            infoAlpha = 0.0f;
            lastFadeTick = hoverSince = now;
        }
        else
        {
            hoverSince = 0.0;
        }
        infoTargetAlpha = 1.0f;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        infoTargetAlpha = 0.0f;
        hoverSince = 0.0;
        lastFadeTick = now;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    startTimerHz (60);
    repaint();
}

void EQFreqView::mouseMove (const juce::MouseEvent& e)
{
    const auto overLabel = updateSourceLabelHover (e);
    // The pointing cursor shows over a source label or any node.
    const auto pointing = overLabel || hitTestNode (e.position) != 0;
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    startTimerHz (60); // the timer tracks the hovered node
}

void EQFreqView::mouseEnter (const juce::MouseEvent&)
{
    startTimerHz (60);
}

void EQFreqView::mouseExit (const juce::MouseEvent&)
{
    clearSourceLabelHover();

    // The pointer may leave the view mid-drag; the hover state is kept until mouseUp.
    if (activeNode != 0)
        return;

    hoverNode = 0;
    startInfoFadeOut();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void EQFreqView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events stop here, on a node or not, so that the editor never scrolls under the view.
    const auto node = hitTestNode (e.position);
    // The mid bands always have Q; the low and high bands have it only while digitalQ is on.
    const auto hasQ = node == 3 || node == 4 || ((node == 2 || node == 5) && digitalQEnabled);
    if (! hasQ)
        return;

    auto* id = nodeQParameterId (node);
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto range = processor.apvts.getParameterRange (id);
    // Q changes by half of deltaY per event, clamped to the parameter range, so a deltaY of 0.2
    // adds 0.1.
    const auto q = juce::jlimit (range.start, range.end, getParameterValue (processor.apvts, id) + 0.5f * wheel.deltaY);

    // Each wheel event is one complete gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (q));
    parameter->endChangeGesture();
}

void EQFreqView::timerCallback()
{
    // The timer's only job is advancing the info box fade and hover state.
    updateInfoBox();
}

} // namespace tarrow
