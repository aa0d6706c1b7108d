#pragma once

#include <juce_core/juce_core.h>

namespace tarrow
{

/** Text of the curve view's in-place value editor: the value it starts with, and how a typed
    frequency is read. */
struct EQNodeValueText
{
    /** Four decimals, then trailing zeros and a trailing point dropped: "330", "0.49", "-2.5". */
    static juce::String formatEditValue (double value);

    /** A typed frequency in Hz. A "k" anywhere (either case) means kilohertz; without one, a
        number below the range that lands inside it once taken as kilohertz is read that way
        ("3.9" on a 3900 .. 24000 range is 3900). Text that is no number reads as 0. lo and hi
        are the range's lower and upper ends. */
    static double parseFrequency (const juce::String& text, double lo, double hi);
};

} // namespace tarrow
