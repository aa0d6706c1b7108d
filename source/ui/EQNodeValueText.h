#pragma once

#include <juce_core/juce_core.h>

namespace tarrow
{

/** Text of the curve view's in-place value editor: the value it starts with. (A typed frequency
    is read as the EQ knobs read it, EQValueText::parseFrequency.) */
struct EQNodeValueText
{
    /** Four decimals, then trailing zeros and a trailing point dropped: "330", "0.49", "-2.5". */
    static juce::String formatEditValue (double value);
};

} // namespace tarrow
