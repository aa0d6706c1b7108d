#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarrow
{

/** The value texts of the EQ panel's knobs. The panel installs them in place of the parameters'
    own texts: the hardware's switch legends read "6.8 kHz", not "6800 Hz". */
namespace EQValueText
{
    /** Below 1 kHz the whole hertz; above, kilohertz with no decimals when the value is within
        0.005 kHz of a whole number and one decimal otherwise ("10 kHz", "4.7 kHz"). */
    juce::String compactKilohertz (float hz);

    /** The text of the knob bound to parameterId (the plain ID or its "B" twin). Empty for an ID
        that is not one of the panel's fourteen knobs. */
    juce::String format (const juce::String& parameterId, double value, bool stepFreqOn, bool digitalQActive);

    /** Typed text to hertz for a frequency control spanning minimum..maximum (the knobs and the
        curve view's value editor): the leading number, times 1000 when the text holds a "k" in
        either case, or when it lies below the range and fits it as kilohertz ("3.9" on 3900 ..
        24000 is 3900). Text without a number reads as 0, except "off" (any case) on a control
        with an off position, which reads as offValue. A number too large to hold gives NaN: no
        value at all. */
    double parseFrequency (const juce::String& text, double minimum, double maximum,
                           std::optional<double> offValue = {});
} // namespace EQValueText

} // namespace tarrow
