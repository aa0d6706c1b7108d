#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tarrow
{

/** Closes an in-place value editor when the user presses the mouse anywhere else in the
    program's windows. Create it right after opening the editor and destroy it (before the
    editor) when the editor closes.

    The press that opened the editor is recognised by its mouse-down time and ignored. The
    dismiss action is posted to the message thread, so the outside press is handled first, and
    it runs only while the editor still exists. */
class ValueEditorDismisser : public juce::MouseListener
{
public:
    ValueEditorDismisser (juce::TextEditor& editor, std::function<void()> onDismiss);
    ~ValueEditorDismisser() override;

    void mouseDown (const juce::MouseEvent& e) override;

    /** Wires an in-place editor the way every value editor works: Return and focus loss commit,
        Escape cancels, a click elsewhere commits. close (commit) does the closing; the returned
        dismisser must live as long as the editor is open. */
    static std::unique_ptr<ValueEditorDismisser> attach (juce::TextEditor& editor, std::function<void (bool)> close);

private:
    juce::TextEditor* editor;
    std::function<void()> onDismiss;
    juce::Time openingClickTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueEditorDismisser)
};

} // namespace tarrow
