/*
 * Draws one parameter as a rounded box with a caption on the left, the value on the right and a
 * translucent fill in proportion to value / maxValue. A drag moves the normalised value relative
 * to where the press began, inside one host gesture that runs from mouseDown to mouseUp. A
 * double-click on the value area opens a text editor, and a double-click elsewhere restores the
 * default unless the press before it dragged. Right-click or Ctrl-click goes only to onRightClick.
 * The text editor ends in closeValueEditor, which commits parsed text in a gesture of its own.
 */
#include "ui/widgets/DragValue.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/ValueEditorDismisser.h"

#include <cmath>

namespace tarrow
{

namespace
{
    constexpr float cornerRadius = 4.0f;
    constexpr float normalisedPerPixel = 0.005f; // 200 pixels of travel cover the whole range
    // A press that moves at least 4 px counts as a drag, and a double-click after such a press
    // does not reset the value.
    constexpr float dragThreshold = 4.0f;
    const juce::Colour boxColour (0xFF121220);
    const juce::Colour offFrameColour (0xFF2A2C36);
} // namespace

DragValue::DragValue (juce::RangedAudioParameter* parameterToUse, const juce::String& captionText,
                      juce::Colour accentColour, int decimalPlaces)
    : parameter (parameterToUse),
      caption (captionText),
      accent (accentColour),
      decimals (decimalPlaces)
{
    if (parameter != nullptr)
    {
        // The real value at the top of the range scales the fill and sizes the text editor; a top
        // of zero or below falls back to 1 so paint never divides by it.
        const auto top = parameter->convertFrom0to1 (1.0f);
        maxValue = top > 0.0f ? top : 1.0f;
        dragStartValue = dragValue = parameter->getValue();

        // Repaints when the parameter changes from anywhere else, such as host automation; the
        // initial update draws the current value at once.
        attachment = std::make_unique<PolledParameterAttachment> (*parameter, [this] (float) { repaint(); });
        attachment->sendInitialUpdate();
    }

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

DragValue::~DragValue()
{
    // Discards any open text without committing, so destruction never writes the parameter.
    closeValueEditor (false);

    // Never leave the host inside a gesture that can no longer end.
    if (dragging && parameter != nullptr)
        parameter->endChangeGesture();
}

int DragValue::getMargin() const
{
    // For example, a font height of 14 gives round(12.6) = 13 px.
    return juce::roundToInt (0.9f * fontHeight);
}

juce::Font DragValue::getFont() const
{
    return CustomLookAndFeel::makeFont (typeface, fontHeight);
}

juce::Rectangle<int> DragValue::getValueArea() const
{
    const auto m = getMargin();
    // For example, width 120 and margin 9: inner width 102, caption 53, so the value area starts
    // at x = 62 and is 49 wide.
    const auto iw = juce::jmax (0, getWidth() - 2 * m);
    const auto cw = juce::jmin (iw, juce::roundToInt (0.52f * (float) iw));
    return { m + cw, 0, iw - cw, getHeight() };
}

//==============================================================================
void DragValue::mouseDown (const juce::MouseEvent& e)
{
    // Returns before the enabled and parameter checks, so the right-click callback still runs on a
    // disabled box or one without a parameter.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (onRightClick != nullptr)
            onRightClick();
        return;
    }

    // A second press during a drag must not open a second gesture.
    if (! isEnabled() || parameter == nullptr || dragging)
        return;

    dragMoved = false;
    parameter->beginChangeGesture();
    // The drag is measured from the value at the press, so the value does not jump on the first
    // move.
    dragStartValue = dragValue = parameter->getValue();
    dragging = true;
    dragStartPosition = e.position;
}

void DragValue::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Once set, dragMoved stays set even if the mouse comes back to the start.
    if (e.position.getDistanceFrom (dragStartPosition) >= dragThreshold)
        dragMoved = true;

    const auto dx = e.position.x - dragStartPosition.x;
    const auto dy = dragStartPosition.y - e.position.y; // upwards is positive
    // The axis with more travel wins: dx = 30, dy = -10 gives +30 px, that is +0.15.
    const auto travel = std::abs (dx) > std::abs (dy) ? dx : dy;
    const auto value = juce::jlimit (0.0f, 1.0f, dragStartValue + normalisedPerPixel * travel);

    dragValue = value;
    parameter->setValueNotifyingHost (value);
}

void DragValue::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // Kept for mouseDoubleClick, which arrives after this release.
    lastPressDragged = dragMoved;
    dragging = false;
    parameter->endChangeGesture();
}

void DragValue::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || parameter == nullptr)
        return;

    // The value area opens the text editor even after a dragged press.
    if (getValueArea().contains (e.getPosition()))
    {
        showValueEditor();
        return;
    }

    if (lastPressDragged)
        return;

    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // Resyncs the drag values so that paint and the next drag start from the default.
    dragStartValue = dragValue = parameter->getValue();
}

void DragValue::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
void DragValue::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> box (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                                      juce::jmax (0.0f, b.getHeight() - 1.0f));

    float v = 0.0f;
    if (parameter != nullptr)
        v = parameter->convertFrom0to1 (dragging ? dragValue : parameter->getValue());

    const auto fill = juce::jlimit (0.0f, 1.0f, v / maxValue);
    // Values at or below 0.0001 show "OFF" with dim text and a dark frame.
    const bool off = ! (v > 0.0001f);

    g.setColour (boxColour);
    g.fillRoundedRectangle (box, cornerRadius);

    if (fill > 0.001f)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getLocalBounds());
        g.setColour (accent.withAlpha (0.15f));
        g.fillRoundedRectangle (box.withWidth (juce::jmax (0.0f, box.getWidth() * fill)), cornerRadius);
    }

    g.setColour (off ? offFrameColour : accent.withAlpha (0.55f));
    // Inset by another half pixel so the 1 px outline lies inside the filled box.
    g.drawRoundedRectangle (juce::Rectangle<float> (box.getX() + 0.5f, box.getY() + 0.5f,
                                                    juce::jmax (0.0f, box.getWidth() - 1.0f),
                                                    juce::jmax (0.0f, box.getHeight() - 1.0f)),
                            cornerRadius, 1.0f);

    g.setFont (getFont());

    const auto m = getMargin();
    const auto valueArea = getValueArea();
    const juce::Rectangle<int> captionArea (m, 0, valueArea.getX() - m, getHeight());
    const auto dimText = UiColours::textLight.withAlpha (0.5f);

    g.setColour (off ? dimText : accent);
    g.drawText (caption, captionArea, juce::Justification::centredLeft, false);

    g.setColour (off ? dimText : UiColours::textLight);
    g.drawText (off ? juce::String ("OFF") : juce::String (v, decimals), valueArea, juce::Justification::centredRight,
                false);

    // The "visuallyDisabled" property dims the box while it still takes input.
    if (! isEnabled() || (bool) getProperties().getWithDefault ("visuallyDisabled", false))
    {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (box, cornerRadius);
    }
}

//==============================================================================
juce::Rectangle<int> DragValue::getValueEditorBounds() const
{
    juce::GlyphArrangement glyphs;
    // Width comes from the text of maxValue so the widest value fits.
    glyphs.addLineOfText (getFont(), juce::String (maxValue, decimals), 0.0f, 0.0f);

    const auto tw = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    const auto ew = tw + juce::roundToInt (0.8f * fontHeight);
    const auto eh = juce::roundToInt (1.5f * fontHeight);
    const auto m = getMargin();
    const auto iw = juce::jmax (0, getWidth() - 2 * m);

    // Right-aligned near the value area's end and centred vertically.
    return { iw - ew + m + 5, juce::jmax (0, getHeight()) / 2 - eh / 2, ew + 5, eh };
}

void DragValue::showValueEditor()
{
    // Any editor already open closes without committing before a new one replaces it.
    closeValueEditor (false);

    if (parameter == nullptr)
        return;

    valueEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*valueEditor);
    valueEditor->setBounds (getValueEditorBounds());
    valueEditor->setJustification (juce::Justification::centredRight);
    valueEditor->setFont (getFont());
    valueEditor->setColour (juce::TextEditor::backgroundColourId, boxColour);
    valueEditor->setColour (juce::TextEditor::textColourId, UiColours::textLight);
    valueEditor->setColour (juce::TextEditor::outlineColourId, accent);
    valueEditor->setText (juce::String (parameter->convertFrom0to1 (parameter->getValue()), decimals), false);
    valueEditor->selectAll();
    valueEditor->grabKeyboardFocus();

    // The dismisser passes true to commit or false to discard.
    valueEditorDismisser = ValueEditorDismisser::attach (*valueEditor, [this] (bool commit) { closeValueEditor (commit); });
}

void DragValue::closeValueEditor (bool commit)
{
    if (valueEditor == nullptr)
        return;

    // The text is read before the editor is destroyed.
    const auto text = valueEditor->getText().trim();

    // reset() clears the pointer before deleting, so a focus loss during deletion finds no editor.
    valueEditorDismisser.reset();
    valueEditor.reset();

    // Empty text commits nothing.
    if (commit && text.isNotEmpty() && parameter != nullptr)
    {
        const auto value = parameter->getValueForText (text);

        // A text that parses to no number at all (nan, inf) must not reach the host.
        if (std::isfinite (value))
        {
            parameter->beginChangeGesture();
            // Clamped to the normalised range.
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            parameter->endChangeGesture();
        }
    }

    repaint();
}

} // namespace tarrow
