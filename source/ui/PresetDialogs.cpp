/*
 * Builds the native preset dialogs: an asynchronous file chooser for opening or saving, a warning
 * box, and an OK/Cancel box that asks whether to replace. Each dialog answers through the callback
 * it is given instead of blocking.
 */
#include "processor/PresetDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarrow
{

PresetDialogs PresetDialogs::native()
{
    PresetDialogs dialogs;

    dialogs.chooseFile = [] (const FileRequest& request, std::function<void (const juce::File&)> onChosen)
    {
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startLocation, request.pattern,
                                                            true, false, nullptr);
        using Browser = juce::FileBrowserComponent;
        // Saving also asks before it overwrites an existing file. Both modes pick files, not
        // folders.
        const int flags = request.forSaving
                              ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                              : Browser::openMode | Browser::canSelectFiles;

        // The callback owns the chooser until it has answered.
        chooser->launchAsync (flags, [chooser, onChosen] (const juce::FileChooser& fc) { onChosen (fc.getResult()); });
    };

    dialogs.showWarning = [] (const juce::String& title, const juce::String& message)
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, nullptr, nullptr);
    };

    dialogs.askToReplace = [] (const juce::String& title, const juce::String& message, std::function<void (bool)> onAnswer)
    {
        // The modal callback gets a non-zero result for OK, so onAnswer receives true only when
        // the user agreed to replace.
        juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, nullptr,
                                                 juce::ModalCallbackFunction::create ([onAnswer] (int result)
                                                                                      { onAnswer (result != 0); }));
    };

    return dialogs;
}

} // namespace tarrow
