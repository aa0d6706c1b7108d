/*
 * Shared helpers for the editor's panels: a knob scale painted on the knob's parent, the knob area
 * without its text box, a font taken from the custom look and feel, a double-click default read
 * from a parameter, and a toggle style for text buttons. drawKnobScale and getKnobContentBounds
 * apply the same inset by 2 followed by removal of the text box, so the scale's arc is sized from
 * the area getKnobContentBounds returns.
 */
#include "ui/widgets/PanelHelpers.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"

namespace tarrow
{

namespace
{
    // The scale starts at 1.25 pi, lower left, and sweeps 1.5 pi clockwise through the top to
    // lower right, leaving the bottom quarter open.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    constexpr float sweep = juce::MathConstants<float>::pi * 1.5f;

    /** The bounds without the slider's text box (and the 2-pixel gap next to it). */
    juce::Rectangle<float> withoutTextBox (const juce::Slider& slider, juce::Rectangle<float> a)
    {
        // The extra 2 pixels are the gap next to the box; boxes to the left or right, or none,
        // leave the area unchanged.
        const auto boxHeight = (float) slider.getTextBoxHeight() + 2.0f;

        const auto position = slider.getTextBoxPosition();

        if (position == juce::Slider::TextBoxBelow)
        {
            a.setHeight (juce::jmax (0.0f, a.getHeight() - boxHeight));
        }
        else if (position == juce::Slider::TextBoxAbove)
        {
            const auto height = juce::jmax (0.0f, a.getHeight() - boxHeight);
            a = { a.getX(), a.getY() + boxHeight, a.getWidth(), height };
        }

        return a;
    }

    juce::Rectangle<float> insetByTwo (juce::Rectangle<float> b)
    {
        return { b.getX() + 2.0f, b.getY() + 2.0f, juce::jmax (0.0f, b.getWidth() - 4.0f),
                 juce::jmax (0.0f, b.getHeight() - 4.0f) };
    }

    // Angle 0 points straight up and angles grow clockwise, the same convention addCentredArc
    // uses, so the ticks line up with the arc.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        const auto a = angle - juce::MathConstants<float>::halfPi;
        return { centre.x + radius * std::cos (a), centre.y + radius * std::sin (a) };
    }
} // namespace

void setDoubleClickDefaultFromParameter (juce::Slider& slider, juce::AudioProcessorValueTreeState& state,
                                         const juce::String& parameterId)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (parameterId));

    if (parameter == nullptr)
        return;

    // The default is stored normalised and converted through the parameter's own range; for a
    // linear range of -24 .. 24, a default of 0.5 becomes 0.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
    const auto value = parameter->getNormalisableRange().convertFrom0to1 (normalised);
    slider.setDoubleClickReturnValue (true, (double) value);
}

juce::Rectangle<float> getKnobContentBounds (const juce::Slider& slider, juce::Rectangle<float> bounds)
{
    return withoutTextBox (slider, insetByTwo (bounds));
}

void drawKnobScale (juce::Graphics& g, juce::Slider& knob, int tickCount, float scale)
{
    // Uses the knob's bounds in its parent's coordinates, which is why the parent's graphics
    // context is required.
    const auto a = withoutTextBox (knob, insetByTwo (knob.getBounds().toFloat()));
    const auto size = juce::jmin (a.getWidth(), a.getHeight());
    // The circle sits 0.097 of the size above the area's centre, which leaves room below it for
    // the value text.
    const juce::Point<float> centre (a.getCentreX(), a.getCentreY() - 0.097f * size);
    const auto r = 0.44f * size;

    int active = 0;

    if (tickCount > 1)
    {
        // The value's place on the slider picks the nearest tick: with 11 ticks and a proportion
        // of 0.43, round(4.3) selects tick 4; a non-finite proportion counts as 0.
        auto p = (float) knob.valueToProportionOfLength (knob.getValue());
        p = std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : 0.0f;
        active = juce::jlimit (0, tickCount - 1, juce::roundToInt ((float) (tickCount - 1) * p));
    }

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, startAngle + sweep, true);
    g.setColour (UiColours::textLight.withAlpha (0.78f));
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.25f * scale, 1.0f)));

    for (int i = 0; i < tickCount; ++i)
    {
        // A single tick sits at the arc's start; a count of 0 or less draws no ticks and only the
        // arc.
        const auto angle = tickCount > 1 ? startAngle + ((float) i / (float) (tickCount - 1)) * sweep : startAngle;
        const juce::Line<float> line (centre, onCircle (centre, r, angle));

        // The active tick is stroked three times, wide and faint to narrow and solid, which gives
        // it a glow.
        if (i == active)
        {
            g.setColour (UiColours::tickYellow.withAlpha (0.28f));
            g.drawLine (line, juce::jmax (3.5f * scale, 3.0f));
            g.setColour (UiColours::tickYellow.withAlpha (0.72f));
            g.drawLine (line, juce::jmax (2.2f * scale, 2.0f));
            g.setColour (UiColours::tickYellow);
            g.drawLine (line, juce::jmax (1.35f * scale, 1.2f));
        }
        else
        {
            g.setColour (UiColours::textLight.withAlpha (0.62f));
            g.drawLine (line, juce::jmax (1.2f * scale, 1.0f));
        }
    }

    // The "x3ValueActive" property only switches the value text to the highlight colour.
    const auto highlighted = (bool) knob.getProperties().getWithDefault ("x3ValueActive", false);
    // The text box is centred under the circle and starts just above its bottom, inside the arc's
    // open gap.
    const juce::Rectangle<float> textBox (centre.x - juce::jmax (60.0f * scale, 45.0f),
                                          centre.y + r - juce::jmax (4.0f * scale, 2.0f),
                                          juce::jmax (120.0f * scale, 90.0f), juce::jmax (15.0f * scale, 12.0f));
    g.setFont (makeLookAndFeelFont (knob, juce::jmax (12.0f * scale, 9.0f)));
    g.setColour (highlighted ? UiColours::highlightYellow : UiColours::textLight);
    g.drawText (knob.getTextFromValue (knob.getValue()), textBox, juce::Justification::centred, true);
}

juce::Font makeLookAndFeelFont (const juce::Component& component, float height)
{
    // The Play face is used only when the component's look and feel is a CustomLookAndFeel and
    // that face is set.
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&component.getLookAndFeel()))
        if (lf->playTypeface != nullptr)
            return CustomLookAndFeel::makeFont (lf->playTypeface, height);

    return CustomLookAndFeel::makeFont (nullptr, height);
}

// The owner argument is not used; the "vintageButton" property flags the button, and clicking
// toggles its state between the blue off and the yellow on colours.
void styleVintageButton (juce::Component&, juce::TextButton& button)
{
    button.setClickingTogglesState (true);
    button.getProperties().set ("vintageButton", true);
    button.setColour (juce::TextButton::buttonColourId, UiColours::buttonBlue);
    button.setColour (juce::TextButton::buttonOnColourId, UiColours::highlightYellow);
    button.setColour (juce::TextButton::textColourOffId, UiColours::textLight);
    button.setColour (juce::TextButton::textColourOnId, UiColours::textDark);
}

} // namespace tarrow
