#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarrow
{

/** One piece of a help text: plain, or a span that was marked "{warn}" ... "{/warn}" and is
    drawn as a warning. */
struct HelpSegment
{
    juce::String text;
    bool warn = false;

    /** The language's part of a help text ("English\n\nJapanese"): the text after the first
        blank line for Japanese, the text before it for English; the whole text for both when it
        has no blank line. */
    static juce::String chooseLanguage (const juce::String& fullText, bool japanese);

    /** Cuts one language's text at its warning markers, in order. An unterminated "{warn}"
        marks the rest as a warning; empty pieces are dropped. */
    static std::vector<HelpSegment> split (const juce::String& text);
};

} // namespace tarrow
