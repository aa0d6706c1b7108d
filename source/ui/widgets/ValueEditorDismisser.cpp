/*
 * Watches every mouse press in the program's windows while an in-place text editor is open, and on
 * a press outside that editor posts the dismiss action to the message thread. The constructor
 * registers the object as a global mouse listener and records the time of the press that opened
 * the editor. mouseDown filters out that press and any press on the editor or its children. attach
 * routes the keyboard, focus and outside-click paths into one close function.
 */
#include "ui/widgets/ValueEditorDismisser.h"

namespace tarrow
{

ValueEditorDismisser::ValueEditorDismisser (juce::TextEditor& editorToWatch, std::function<void()> action)
    : editor (&editorToWatch),
      onDismiss (std::move (action)),
      openingClickTime (juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime())
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ValueEditorDismisser::~ValueEditorDismisser()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    // Callbacks already posted hold their own copy of the action, so clearing it does not stop
    // them; the SafePointer check does.
    onDismiss = nullptr;
}

void ValueEditorDismisser::mouseDown (const juce::MouseEvent& e)
{
    // Every event of one press carries the same mouse-down time, so a match means the opening
    // press.
    if (e.mouseDownTime == openingClickTime)
        return;

    // Presses on the editor itself or on any of its child components are part of editing and leave
    // it open.
    if (e.eventComponent == editor || (e.eventComponent != nullptr && editor->isParentOf (e.eventComponent)))
        return;

    // The editor may be deleted before the posted call runs, so only a SafePointer to it is
    // captured and checked.
    juce::MessageManager::callAsync ([safeEditor = juce::Component::SafePointer<juce::TextEditor> (editor),
                                      action = onDismiss]
                                     {
                                         if (safeEditor != nullptr && action != nullptr)
                                             action();
                                     });
}

std::unique_ptr<ValueEditorDismisser> ValueEditorDismisser::attach (juce::TextEditor& editor,
                                                                  std::function<void (bool)> close)
{
    // Each lambda holds its own copy of close, so the callbacks stay valid after attach returns.
    editor.onReturnKey = [close] { close (true); };
    editor.onFocusLost = [close] { close (true); };
    editor.onEscapeKey = [close] { close (false); };
    return std::make_unique<ValueEditorDismisser> (editor, [close] { close (true); });
}

} // namespace tarrow
