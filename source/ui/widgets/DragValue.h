#pragma once

#include "JuceCompat.h"
#include "ui/PolledParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tarrow
{

class ValueEditorDismisser;

/** A small box with a caption on the left and the value of one parameter on the right, shaded
    up to the value in its accent colour. Dragging up or right raises the value (200 pixels for
    the whole range), a double-click on the caption returns it to its default and a double-click
    on the value opens an in-place editor. A right-click or Ctrl-click only calls onRightClick,
    also while the box is disabled, so a muted control can always be unmuted. */
class DragValue : public juce::Component
{
public:
    DragValue (juce::RangedAudioParameter* parameter, const juce::String& caption, juce::Colour accent, int decimals);
    ~DragValue() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;

    /** Where the value text sits; a double-click there opens the value editor. */
    juce::Rectangle<int> getValueArea() const;
    juce::Rectangle<int> getValueEditorBounds() const;

    void showValueEditor();
    /** Closes an open value editor; with commit, its text (unless blank) becomes the value. */
    void closeValueEditor (bool commit);

    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }
    ValueEditorDismisser* getValueEditorDismisser() const noexcept { return valueEditorDismisser.get(); }
    bool isDragging() const noexcept { return dragging; }

    std::function<void()> onRightClick;
    /** Text height in pixels and typeface; the owner sets them and repaints. */
    float fontHeight = 12.0f;
    juce::Typeface::Ptr typeface;

private:
    int getMargin() const;
    juce::Font getFont() const;

    std::unique_ptr<juce::TextEditor> valueEditor;
    std::unique_ptr<ValueEditorDismisser> valueEditorDismisser;
    juce::RangedAudioParameter* parameter;
    juce::String caption;
    juce::Colour accent;
    int decimals;
    std::unique_ptr<PolledParameterAttachment> attachment;
    float maxValue = 1.0f;
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPosition;
    bool dragMoved = false, lastPressDragged = false, dragging = false;
    float dragValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragValue)
};

} // namespace tarrow
