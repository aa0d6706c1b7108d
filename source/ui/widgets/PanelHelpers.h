#pragma once

#include "JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace tarrow
{

/** Nearest integer with halves going to the even neighbour (31.5 -> 32, 32.5 -> 32), the rounding
    every scaled length of the editor uses, so that equal designs land on equal pixels. */
inline int roundHalfEven (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    value = std::clamp (value, -2.0e9, 2.0e9);
    const auto whole = std::floor (value);
    const auto fraction = value - whole;

    if (fraction > 0.5)
        return (int) whole + 1;
    if (fraction < 0.5)
        return (int) whole;

    return std::fmod (whole, 2.0) == 0.0 ? (int) whole : (int) whole + 1;
}

/** Makes the slider's double-click (and Alt-click) return to the parameter's default, in the
    slider's own units. Nothing happens when the tree has no such parameter. */
void setDoubleClickDefaultFromParameter (juce::Slider& slider, juce::AudioProcessorValueTreeState& state,
                                         const juce::String& parameterId);

/** Paints, on the knob's parent, the arc, the ticks and the value text of a knob whose
    "externalScale" property is set. The knob, painted afterwards, covers the inner part of the
    tick lines. Call with the graphics context of the knob's parent. Any KnobComponent passes as
    its slider: the scale reads only the slider's value, bounds, text and properties. */
void drawKnobScale (juce::Graphics& g, juce::Slider& knob, int tickCount, float scale);

/** The area of a knob without its text box: the bounds inset by 2, less the box and a 2-pixel
    gap when the box sits above or below. */
juce::Rectangle<float> getKnobContentBounds (const juce::Slider& slider, juce::Rectangle<float> bounds);

/** The look and feel's Play typeface at that height when the component uses the editor's look
    and feel and it has the face; otherwise the default typeface. */
juce::Font makeLookAndFeelFont (const juce::Component& component, float height);

/** Turns a text button into a raised hardware key that toggles on click. The owner adds the
    button to itself and makes it visible. */
void styleVintageButton (juce::Component& owner, juce::TextButton& button);

} // namespace tarrow
