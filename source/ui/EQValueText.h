#pragma once

#include <juce_core/juce_core.h>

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

    /** Typed text to hertz for a frequency knob spanning minimum..maximum: the leading number,
        times 1000 when the text holds a "k", or when it only fits the range as kilohertz. */
    double parseFrequency (const juce::String& text, double minimum, double maximum);
} // namespace EQValueText

} // namespace tarrow
