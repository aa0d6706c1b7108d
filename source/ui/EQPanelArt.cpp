/*
 * Draws the EQ panel's knob scales and its small filter and Q pictograms with juce::Graphics, and
 * finds the point a knob turns around. The functions keep no state and share only the glow colour.
 * getKnobFaceCentre gives the centre that drawEqKnobScale puts its arc and spokes on. Each icon
 * strokes a path inside the caller's rectangle, in the current colour and with a fixed stroke
 * width.
 */
#include "ui/EQPanelArt.h"

#include <cmath>

namespace tarrow
{

namespace
{
    // Colour of the highlighted spoke. It is used whatever colour the caller passes in.
    const juce::Colour glowYellow { 0xFFFAE062 };

    void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
    {
        g.drawLine ({ a, b }, thickness);
    }
} // namespace

juce::Point<float> getKnobFaceCentre (const juce::Slider& knob)
{
    // The bounds lose 2 px on every side. The text box (its height plus 2) is then taken off the
    // bottom, or off the top when the box sits above the knob.
    const auto b = knob.getBounds().toFloat();
    auto w = juce::jmax (b.getWidth() - 4.0f, 0.0f);
    auto h = juce::jmax (b.getHeight() - 4.0f, 0.0f);
    auto top = b.getY() + 2.0f;
    const auto box = (float) knob.getTextBoxHeight() + 2.0f;

    if (knob.getTextBoxPosition() == juce::Slider::TextBoxBelow)
    {
        h = juce::jmax (h - box, 0.0f);
    }
    else if (knob.getTextBoxPosition() == juce::Slider::TextBoxAbove)
    {
        h = juce::jmax (h - box, 0.0f);
        top += box;
    }

    // The point lies 0.097 of the smaller inner side above the middle of what is left. Example:
    // 146 x 118 bounds with no text box give w 142 and h 114, so the centre is at x + 73, y + 2 +
    // 57 - 11.06, about y + 47.9.
    return { b.getX() + 2.0f + w / 2.0f, top + h / 2.0f - 0.097f * juce::jmin (w, h) };
}

void drawEqKnobScale (juce::Graphics& g, juce::Point<float> centre, float radius, float startAngle, float endAngle,
                      int tickCount, juce::Colour colour, float width, int highlightedTick)
{
    // The negated test also rejects a NaN radius. A zero or negative radius, or no ticks, draws
    // nothing.
    if (! (radius > 0.0f) || tickCount < 1)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (colour.withAlpha (0.86f));
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.3f * width, 1.0f)));

    for (int t = 0; t < tickCount; ++t)
    {
        // The spokes spread evenly and include both ends of the arc. A single tick sits at
        // startAngle.
        const auto fraction = tickCount > 1 ? (float) t / (float) (tickCount - 1) : 0.0f;
        // Arc angles run clockwise from twelve o'clock, but cos/sin start at three o'clock, so a
        // quarter turn is taken off. Example: 5 pi / 4 becomes 3 pi / 4, which gives cos -0.71 and
        // sin +0.71, a tip below and left of the centre.
        const auto a = startAngle + (endAngle - startAngle) * fraction - juce::MathConstants<float>::halfPi;
        const juce::Point<float> tip (centre.x + radius * std::cos (a), centre.y + radius * std::sin (a));

        // Three strokes are drawn in order: the widest and faintest first, the narrow opaque one
        // last and on top, so they layer into a glow. A highlightedTick outside 0..tickCount-1
        // highlights no spoke.
        if (t == highlightedTick)
        {
            g.setColour (glowYellow.withAlpha (0.28f));
            strokeLine (g, centre, tip, juce::jmax (4.0f * width, 3.0f));
            g.setColour (glowYellow.withAlpha (0.72f));
            strokeLine (g, centre, tip, juce::jmax (2.4f * width, 2.0f));
            g.setColour (glowYellow);
            strokeLine (g, centre, tip, juce::jmax (1.45f * width, 1.2f));
        }
        else
        {
            g.setColour (colour.withAlpha (0.72f));
            strokeLine (g, centre, tip, juce::jmax (1.3f * width, 1.0f));
        }
    }
}

void drawBellIcon (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    juce::Path p;
    // The curve runs from bottom-left up to a peak at mid-width and back down to bottom-right, 4
    // px inside the top and bottom edges.
    p.startNewSubPath (x, y + h - 4.0f);
    p.cubicTo (x + 0.3f * w, y + h - 4.0f, x + 0.32f * w, y + 4.0f, x + 0.5f * w, y + 4.0f);
    p.cubicTo (x + 0.68f * w, y + 4.0f, x + 0.7f * w, y + h - 4.0f, x + w, y + h - 4.0f);
    g.strokePath (p, juce::PathStrokeType (2.0f));
}

void drawShelfIcon (juce::Graphics& g, juce::Rectangle<float> r, bool high)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // A high shelf starts low on the left and ends high; a low shelf is the reverse. The flat runs
    // stop 0.12 of the width either side of the centre, with a cubic step between them.
    const auto yA = high ? y + h - 4.0f : y + 4.0f;
    const auto yB = high ? y + 4.0f : y + h - 4.0f;
    const auto cx = x + w / 2.0f;
    juce::Path p;
    p.startNewSubPath (x, yA);
    p.lineTo (cx - 0.12f * w, yA);
    p.cubicTo (cx - 4.0f, yA, cx + 4.0f, yB, cx + 0.12f * w, yB);
    p.lineTo (x + w, yB);
    g.strokePath (p, juce::PathStrokeType (2.0f));
}

void drawPassIcon (juce::Graphics& g, juce::Rectangle<float> r, bool highPass)
{
    const auto w = r.getWidth(), h = r.getHeight();
    const auto top = r.getY() + 0.05f * h, bottom = r.getY() + h - 0.05f * h;
    const auto left = r.getX() + 0.1f * w, right = r.getX() + 0.9f * w;
    juce::Path p;

    // The high-pass line rises over 0.15 of the width from bottom-left, then runs flat. The
    // low-pass line mirrors it. The margins are 10% at the sides and 5% at the top and bottom.
    if (highPass)
    {
        p.startNewSubPath (left, bottom);
        p.lineTo (left + 0.15f * w, top);
        p.lineTo (right, top);
    }
    else
    {
        p.startNewSubPath (left, top);
        p.lineTo (right - 0.15f * w, top);
        p.lineTo (right, bottom);
    }

    g.strokePath (p, juce::PathStrokeType (2.0f));
}

void drawQIcon (juce::Graphics& g, juce::Rectangle<float> r, bool narrow)
{
    const auto x = r.getX(), w = r.getWidth();
    const auto base = r.getY() + r.getHeight() - 1.0f;
    const auto cx = x + w / 2.0f;
    // The narrow shape is taller (0.487 against 0.187 of the width) and has a narrower top. Both
    // trapezoids stand on a baseline 1 px above the bottom.
    const auto e = (narrow ? 0.487f : 0.187f) * w;
    const auto i = (narrow ? 0.106f : 0.158f) * w;
    const auto o = (narrow ? 0.195f : 0.223f) * w;
    juce::Path p;
    p.startNewSubPath (x, base);
    p.lineTo (cx - o, base);
    p.lineTo (cx - i, base - e);
    p.lineTo (cx + i, base - e);
    p.lineTo (cx + o, base);
    p.lineTo (x + w, base);
    g.strokePath (p, juce::PathStrokeType (1.5f));
}

} // namespace tarrow
