/*
 * Paints a button made of a round lamp picture with a soft shadow under it and a left-aligned text
 * label to its right. getLampBounds places the lamp from the height and lampScale, and
 * getLabelBounds starts the text after the unpressed lamp. paintButton draws the shadow, then the
 * on or off picture chosen by the toggle state (or a plain disc when that picture is invalid),
 * then the label. All sizes derive from a unit of one 36th of the height.
 */
#include "ui/widgets/LedTextButton.h"

#include "ui/CustomLookAndFeel.h"

namespace tarrow
{

namespace
{
    /** A radial shadow from black at the given stops to nothing, centred a little above the
        ellipse's centre and reaching its bottom edge. */
    void fillShadowEllipse (juce::Graphics& g, juce::Rectangle<float> ellipse, float centreRaise,
                            std::initializer_list<std::pair<double, float>> stops)
    {
        // An empty ellipse gives the gradient no radius to fill.
        if (ellipse.isEmpty())
            return;

        const auto cx = ellipse.getCentreX();
        const auto cy = ellipse.getCentreY() - centreRaise;
        // The gradient radius runs from the raised centre to the bottom edge, so it reaches full
        // transparency exactly there.
        juce::ColourGradient gradient (juce::Colours::black.withAlpha (stops.begin()->second), cx, cy,
                                       juce::Colours::transparentBlack, cx, ellipse.getBottom(), true);

        // The list must hold at least one stop; the first one's alpha colours the centre and its
        // position is not used, while the rest are added at their positions.
        for (auto it = stops.begin() + 1; it != stops.end(); ++it)
            gradient.addColour (it->first, juce::Colours::black.withAlpha (it->second));

        g.setGradientFill (gradient);
        g.fillEllipse (ellipse);
    }

    // Slightly below 1, so a scale of 1 that picked up a rounding error still counts as large.
    bool isLargeLamp (float lampScale) noexcept { return lampScale >= 0.999f; }
} // namespace

LedTextButton::LedTextButton (const juce::String& name)
    : juce::Button (name),
      labelText (name)
{
    // Clicking the button does not move keyboard focus to it.
    setWantsKeyboardFocus (false);
}

void LedTextButton::setLedImages (juce::Image off, juce::Image on)
{
    offImage = std::move (off);
    onImage = std::move (on);
    repaint();
}

void LedTextButton::setLabelText (const juce::String& newText)
{
    labelText = newText;
    // The component name follows the label, as the constructor sets both from the same string.
    setName (newText);
    repaint();
}

juce::Rectangle<float> LedTextButton::getLampBounds (bool down) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Example: height 36, width 120 and lampScale 1 give u = 1, d = min(50.4, 36) = 36 and cy = 18
    // + 2 = 20, so the lamp is 36 x 36 at (3.6, 2); pressed it moves to y = 3.
    const auto u = h / 36.0f;
    const auto d = juce::jmax (0.0f, juce::jmin (w * 0.42f, lampScale * h));
    auto cy = h * 0.5f + (isLargeLamp (lampScale) ? 2.0f * u : 0.0f);

    if (down)
        cy += juce::jmax (u, 1.0f);

    // The lamp starts a tenth of its diameter in from the left edge.
    return { 0.1f * d, cy - 0.5f * d, d, d };
}

juce::Rectangle<float> LedTextButton::getLabelBounds() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto u = h / 36.0f;
    // Uses the unpressed lamp, so the label does not move when the button is pressed; with the
    // lamp above the label starts at 3.6 + 36 + 5 = 44.6.
    const auto lamp = getLampBounds (false);
    const auto left = lamp.getX() + lamp.getWidth() + juce::jmax (5.0f * u, 5.0f);
    return { left, 0.0f, juce::jmax (w - left, 0.0f), h };
}

void LedTextButton::paintShadow (juce::Graphics& g, juce::Rectangle<float> lamp, bool down) const
{
    const auto u = (float) getHeight() / 36.0f;
    const auto d = lamp.getWidth();
    const auto sx = lamp.getX(), sy = lamp.getY();

    // A small lamp gets one shadow, wider than the lamp by 0.1538 d on each side and shifted down,
    // whether pressed or not.
    if (! isLargeLamp (lampScale))
    {
        const juce::Rectangle<float> ellipse (sx - 0.1538f * d, sy + 0.1538f * d - 0.0769f * d,
                                              juce::jmax (d + 2.0f * 0.1538f * d, 0.0f),
                                              juce::jmax (d + 2.0f * 0.0769f * d, 0.0f));
        fillShadowEllipse (g, ellipse, 0.0f, { { 0.0, 0.32f }, { 0.64, 0.15f } });
        return;
    }

    // Pressing multiplies every spread and alpha below by 0.55, giving a tighter, fainter shadow.
    const auto f = down ? 0.55f : 1.0f;
    const auto a = 5.5f * u * f, b = 6.8f * u * f;
    const juce::Rectangle<float> outer (sx + 0.15f * u - b, sy + 3.0f * u - a, juce::jmax (d + 2.0f * b, 0.0f),
                                        juce::jmax (d + 2.0f * a, 0.0f));
    fillShadowEllipse (g, outer, 0.8f * u, { { 0.0, 0.11f * f }, { 0.42, 0.055f * f }, { 0.82, 0.012f * f } });

    // The inner shadow starts from the lamp shrunk by 2.8 units and grows again with f.
    const auto core = juce::jmax (d - 2.8f * u, 0.0f);
    const juce::Rectangle<float> inner (sx + 0.08f * u + 1.4f * u - 2.8f * u * f, sy + 1.65f * u + 1.4f * u - 1.8f * u * f,
                                        juce::jmax (core + 5.6f * u * f, 0.0f), juce::jmax (core + 3.6f * u * f, 0.0f));
    fillShadowEllipse (g, inner, 0.25f * u, { { 0.0, 0.18f * f }, { 0.5, 0.075f * f }, { 0.88, 0.01f * f } });
}

void LedTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto h = (float) getHeight();
    const auto u = h / 36.0f;
    const auto lamp = getLampBounds (down);
    const bool on = getToggleState();

    paintShadow (g, lamp, down);

    const auto& image = on ? onImage : offImage;

    if (image.isValid())
    {
        // Disabled lamps draw at 0.35, hovered ones at full opacity and others at 0.96.
        g.setOpacity (! isEnabled() ? 0.35f : (highlighted ? 1.0f : 0.96f));
        // The lamp bounds are snapped to whole pixels before the picture is drawn in them.
        lampPicture.drawWithin (g, image, lamp.toNearestInt().toFloat(),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                                juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
    }
    else
    {
        g.setColour (juce::Colour (on ? 0xFFDA2C35 : 0xFF3B4790));
        g.fillEllipse (lamp);
    }

    const auto textArea = getLabelBounds();
    // Without a fixed height the label follows the button: height 36 gives 12, height 24 gives 8,
    // raised to 9.
    const auto fontHeight = labelFontHeight > 0.0f ? labelFontHeight : juce::jlimit (9.0f, 18.0f, 12.0f * u);
    juce::Typeface::Ptr face;

    // With any other look and feel face stays null and makeFont receives no typeface.
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        face = lf->playTypeface;

    g.setColour (juce::Colour (0xFFF0F0F0));
    g.setOpacity (isEnabled() ? 1.0f : 0.45f);
    g.setFont (CustomLookAndFeel::makeFont (face, fontHeight));
    // The text uses the full button height, stays on one line and is not moved when pressed.
    g.drawFittedText (labelText, juce::roundToInt (textArea.getX()), 0, juce::roundToInt (textArea.getWidth()),
                      juce::roundToInt (h), juce::Justification::centredLeft, 1);
    g.setOpacity (1.0f);
}

} // namespace tarrow
