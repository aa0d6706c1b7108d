#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace tarrow
{

/** The help texts of the editor's controls, keyed by help id. Each text is the English
    description, a blank line ("\n\n"), then the Japanese one; a span between "{warn}" and
    "{/warn}" is drawn as a warning.

    Built once per process on first use (thread-safe) and shared by every editor. */
const std::unordered_map<juce::String, juce::String>& getHelpTexts();

} // namespace tarrow
