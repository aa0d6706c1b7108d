#pragma once

#include <juce_core/juce_core.h>

namespace tarrow::host
{

/** lumenfold_host editor-timing [options]: see its usage text. Returns the process exit code. */
int runEditorTiming (const juce::StringArray& args);

} // namespace tarrow::host
