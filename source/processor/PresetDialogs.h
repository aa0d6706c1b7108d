#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarrow
{

/** The windows the preset operations open: a file chooser and message boxes. They are plain
    function objects so that tests can answer them without a window; `native()` gives the real
    asynchronous ones. Every function returns at once and answers later on the message thread.

    The processor sees only these function objects; the windows themselves are user-interface
    code, so `native()` is defined with the editor's code (ui/PresetDialogs.cpp). */
struct PresetDialogs
{
    struct FileRequest
    {
        juce::String title;
        juce::File startLocation;
        juce::String pattern;
        bool forSaving = false;
    };

    /** Answers with the chosen file, or an empty file when the user cancels. Saving asks before
        choosing an existing file. */
    std::function<void (const FileRequest&, std::function<void (const juce::File&)>)> chooseFile;

    /** A warning with only an OK button. */
    std::function<void (const juce::String& title, const juce::String& message)> showWarning;

    /** An OK/Cancel question; answers true for OK. */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> askToReplace;

    static PresetDialogs native();
};

} // namespace tarrow
