#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** Drawing pieces of the EQ panel: the knob scales it paints around its knobs and the small
    filter-type and Q pictograms. All strokes use the context's current colour unless stated. */

/** The centre of a knob's face in its parent's coordinates (the point the knob turns around). */
juce::Point<float> getKnobFaceCentre (const juce::Slider& knob);

/** An arc from startAngle to endAngle (clockwise from twelve o'clock) with tickCount spokes from
    the centre to the arc; the highlighted spoke glows yellow. The knob, painted on top, hides
    the inner part of the spokes. */
void drawEqKnobScale (juce::Graphics& g, juce::Point<float> centre, float radius, float startAngle, float endAngle,
                      int tickCount, juce::Colour colour, float width, int highlightedTick);

void drawBellIcon (juce::Graphics& g, juce::Rectangle<float> area);
void drawShelfIcon (juce::Graphics& g, juce::Rectangle<float> area, bool high);
void drawPassIcon (juce::Graphics& g, juce::Rectangle<float> area, bool highPass);
void drawQIcon (juce::Graphics& g, juce::Rectangle<float> area, bool narrow);

} // namespace tarrow
