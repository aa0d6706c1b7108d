// EQFreqView: the node info box's hover and fade timing, and the in-place editor of its rows.

#include "ui/EQFreqView.h"

#include "ui/EQNodeValueText.h"
#include "ui/EQValueText.h"
#include "ui/UiClock.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarrow
{

namespace
{
constexpr double showDelayMs = 300.0; // resting on a node this long shows its box
constexpr double keepMs = 2000.0;     // the box stays this long after the pointer leaves
constexpr double fadeMs = 180.0;      // a full fade in or out
// A box at or below this alpha counts as hidden. The pointer over it is not counted as over the
// box, and a double-click on it opens no editor.
constexpr float visibleAlpha = 0.01f;

bool sameId (const char* a, const char* b) noexcept
{
    // A null on either side never matches. A node whose frequency id is null therefore never takes
    // the frequency path in the editor.
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}
} // namespace

//==============================================================================
void EQFreqView::updateInfoBox()
{
    updateInfoBox (getMouseXYRelative());
}

// Each call picks the hovered node, moves the keep deadline, chooses a target alpha, steps the
// alpha toward it by the time since the last call, and repaints only when hover or alpha changed.
// It stops the timer once nothing is shown.
void EQFreqView::updateInfoBox (juce::Point<int> mousePosition)
{
    const auto now = UiClock::nowMs();

    // Without a previous tick, the first step would span the whole clock value and be clamped to a
    // full fade. Starting from now makes that first step zero.
    if (lastFadeTick <= 0.0)
        lastFadeTick = now;

    const auto dragging = activeNode != 0;
    const auto editorOpen = nodeEditor != nullptr;
    const auto previousHover = hoverNode;
    const auto previousAlpha = infoAlpha;

    // During a drag the dragged node stays hovered even when the pointer leaves it or the view.
    // Otherwise only a pointer inside the view is hit-tested.
    auto hover = 0;
    if (dragging)
        hover = activeNode;
    else if (getLocalBounds().contains (mousePosition))
        hover = hitTestNode (mousePosition.toFloat());

    // Being over a visible box, or having its editor open, pushes the deadline 2000 ms past now on
    // every call. The box therefore lingers about 2 s after either ends.
    pointerOverInfo = infoNode != 0 && infoAlpha > visibleAlpha && infoBounds.contains (mousePosition.toFloat());
    if (pointerOverInfo || editorOpen)
        keepInfoUntil = now + keepMs;

    if (hover != hoverNode)
    {
        hoverNode = hover;

        if (hover != 0)
        {
            // Hovering a node cancels any linger. A different node restarts the box from alpha 0;
            // coming back to the node already shown keeps its current alpha.
            keepInfoUntil = 0.0;
            if (hover != infoNode)
            {
                infoNode = hover;
                infoAlpha = 0.0f;
            }
            // A plain hover starts hidden and waits for the show delay below. A drag shows the box
            // at once.
            infoTargetAlpha = dragging ? 1.0f : 0.0f;
            hoverSince = now;
        }
        else
        {
            // Leaving a visible box starts the 2 s linger, unless the box itself or the editor is
            // already holding it.
            if (infoAlpha > visibleAlpha && ! pointerOverInfo && ! editorOpen)
                keepInfoUntil = now + keepMs;
            hoverSince = 0.0;
        }
    }

    const auto keep = pointerOverInfo || editorOpen || keepInfoUntil > now;

    // With nothing hovered, the target follows the keep state. On a hovered node the target only
    // rises to 1, once 300 ms have passed since hoverSince; before that it stays as the hover
    // change set it.
    if (hover == 0)
        infoTargetAlpha = keep ? 1.0f : 0.0f;
    else if (dragging)
        infoTargetAlpha = 1.0f;
    else if (hoverSince > 0.0 && now - hoverSince >= showDelayMs)
        infoTargetAlpha = 1.0f;

    // The step is proportional to elapsed time: 45 ms since the last tick gives 45 / 180 = 0.25 of
    // full alpha. Gaps of 180 ms or more jump all the way, and a clock that runs back gives 0.
    const auto step = (float) juce::jlimit (0.0, 1.0, (now - lastFadeTick) / fadeMs);
    lastFadeTick = now;
    if (infoAlpha < infoTargetAlpha)
        infoAlpha = std::min (infoTargetAlpha, infoAlpha + step);
    else if (infoAlpha > infoTargetAlpha)
        infoAlpha = std::max (infoTargetAlpha, infoAlpha - step);

    // The node is forgotten only once fully faded with nothing holding it, so the box keeps
    // showing its node while it fades out.
    if (hover == 0 && ! keep && infoAlpha <= 0.0f && infoTargetAlpha <= 0.0f)
        infoNode = 0;

    if (hover != previousHover || infoAlpha != previousAlpha)
        repaint();

    // While infoNode is set the timer keeps running, even at alpha 0, so the show delay can elapse
    // on a resting pointer.
    if (infoNode == 0 && infoAlpha <= 0.0f)
        stopTimer();
}

//==============================================================================
void EQFreqView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on a node resets it (mouseDown); on a row of the showing box it edits it.
    if (infoNode == 0 || infoAlpha <= visibleAlpha)
        return;

    // Only rows below infoFieldCount that also have bounds and a parameter id can be edited. The
    // first row that contains the point wins.
    const auto position = e.getPosition().toFloat();

    for (int row = 0; row < infoFieldCount && row < (int) infoFieldBounds.size(); ++row)
    {
        if (infoFieldBounds[(size_t) row].contains (position) && infoFieldParameterIds[(size_t) row] != nullptr)
        {
            openNodeEditor (row);
            return;
        }
    }
}

void EQFreqView::openNodeEditor (int field)
{
    // Any open editor is closed without committing first, even when the new field then turns out
    // to be invalid.
    closeNodeEditor (false);

    if (field < 0 || field >= (int) infoFieldParameterIds.size())
        return;

    auto* id = infoFieldParameterIds[(size_t) field];
    if (id == nullptr || processor.apvts.getParameter (id) == nullptr)
        return;

    // Field, node and id are stored so the commit goes to this node's parameter even if infoNode
    // changes while the editor is open.
    editedField = field;
    editedNode = infoNode;
    editedParameterId = id;

    // Empty name and password character 0 make a plain editor with unmasked text.
    nodeEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    auto& editor = *nodeEditor;
    addAndMakeVisible (editor);

    const auto& row = infoFieldBounds[(size_t) field];
    // The editor covers exactly the clicked row, with its float bounds rounded to whole pixels.
    editor.setBounds (roundHalfEven (row.getX()), roundHalfEven (row.getY()), roundHalfEven (row.getWidth()),
                      roundHalfEven (row.getHeight()));
    editor.setJustification (juce::Justification::centredRight);

    const auto colour = nodeColour (infoNode);
    editor.setColour (juce::TextEditor::backgroundColourId, UiColours::deepBlue);
    editor.setColour (juce::TextEditor::textColourId, UiColours::textLight);
    editor.setColour (juce::TextEditor::outlineColourId, colour);
    editor.setColour (juce::TextEditor::highlightColourId, colour.withAlpha (0.4f));

    // The frequency row starts from the node as shown (a drag override included).
    auto value = (double) getParameterValue (processor.apvts, id);
    // A non-finite shown frequency falls back to the parameter's value.
    if (sameId (id, nodeFrequencyParameterId (infoNode)))
    {
        const auto shown = nodeFrequency (infoNode);
        if (std::isfinite (shown))
            value = shown;
    }

    editor.setText (EQNodeValueText::formatEditValue (value), false);
    // The text starts fully selected, so typing replaces it.
    editor.selectAll();
    editor.grabKeyboardFocus();

    // The dismisser's callback closes the editor, committing or not as it passes.
    nodeEditorDismisser = ValueEditorDismisser::attach (editor, [this] (bool commit) { closeNodeEditor (commit); });
}

void EQFreqView::closeNodeEditor (bool commit)
{
    // Without an open editor this does nothing, so a second call is a no-op.
    if (nodeEditor == nullptr)
        return;

    // Text and target are copied first, because all editor state is cleared before the value is
    // applied.
    const auto text = nodeEditor->getText();
    const auto field = editedField;
    const auto node = editedNode;
    auto* id = editedParameterId;

    // Nothing the editor still has queued (its focus loss above all) may come back here.
    nodeEditorDismisser.reset();
    nodeEditor->onReturnKey = nullptr;
    nodeEditor->onEscapeKey = nullptr;
    nodeEditor->onFocusLost = nullptr;
    nodeEditor.reset();
    editedField = -1;
    editedNode = 0;
    editedParameterId = nullptr;

    // Only fields 0 to 2 commit. A commit from any other row is dropped.
    if (commit && field >= 0 && field <= 2 && id != nullptr)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (sameId (id, nodeFrequencyParameterId (node)))
        {
            const auto range = processor.apvts.getParameterRange (id);
            // The typed frequency is parsed within the parameter's range. The std::max keeps the
            // upper bound from falling below the lower one.
            const auto hz = EQValueText::parseFrequency (text, range.start, std::max (range.start, range.end));

            if (parameter != nullptr)
                parameter->beginChangeGesture();
            // The frequency goes through setNodeFrequency inside one change gesture, even when no
            // parameter object was found.
            setNodeFrequency (node, (float) hz);
            if (parameter != nullptr)
                parameter->endChangeGesture();

            processor.reapplyParameter (id);
        }
        else if (parameter != nullptr)
        {
            // "nan" reads as a number to the parser; a parameter must never hold one.
            const auto normalised = parameter->getValueForText (text);
            // A non-finite result leaves the parameter unchanged, but reapplyParameter still runs.
            if (std::isfinite (normalised))
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (normalised);
                parameter->endChangeGesture();
            }

            processor.reapplyParameter (id);
        }
    }

    repaint();
}

} // namespace tarrow
