// The mic/line panel's geometry and artwork: control bounds, the metal plate, knob scales,
// corner screws and the round "x3" keys.

#include "ui/MicLinePanel.h"

#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

namespace tarrow
{

namespace
{
    /** A design length of the 1100-wide layout, scaled in single precision and rounded on its own
        (ties to even). */
    struct Scaler
    {
        // One design unit in pixels: the panel width divided by 1100.
        float s;
        // Each length is multiplied in float and rounded by itself, so sums of scaled parts can
        // differ from a scaled sum: with s = 0.5, R (3) + R (3) is 2 + 2 = 4, while R (6) is 3.
        int operator() (int k) const { return roundHalfEven ((double) ((float) k * s)); }
    };

    // Only the width enters, so vertical lengths follow the width too: a 550-wide panel gives 0.5
    // whatever its height.
    float scaleOf (const juce::Component& c) { return (float) c.getWidth() / 1100.0f; }

    // The panel's top-left corner in its top-level component's coordinates, used to anchor the
    // plate grain and to key the plate cache.
    juce::Point<int> originInTopLevel (const juce::Component& panel)
    {
        if (auto* top = panel.getTopLevelComponent(); top != nullptr && top != &panel)
            return top->getLocalPoint (&panel, juce::Point<int>());

        // No parent window, or the panel is itself top-level: the origin is taken as zero.
        return {};
    }

    // Rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4.
    int nearest (float v) { return roundHalfEven ((double) v); }
} // namespace

//==============================================================================
MicLinePanel::YellowX3Button::YellowX3Button()
    : juce::Button ("x3")
{
}

// Both artwork images are loaded up front; a click flips the toggle state that paintButton uses to
// pick between them, and the key does not ask for keyboard focus.
std::unique_ptr<MicLinePanel::YellowX3Button> MicLinePanel::makeX3Button()
{
    auto button = std::make_unique<YellowX3Button>();
    button->offImage = ResourceImages::x3Key (false);
    button->onImage = ResourceImages::x3Key (true);
    button->setClickingTogglesState (true);
    button->setWantsKeyboardFocus (false);
    return button;
}

void MicLinePanel::YellowX3Button::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The key is a circle 0.78 of the shorter side, centred across and raised by 4% of the height:
    // a 38 by 38 key gives d = 29.64 at x 4.18, y 2.66.
    const auto b = getLocalBounds().toFloat();
    const auto d = 0.78f * juce::jmin (b.getWidth(), b.getHeight());
    juce::Rectangle<float> c (b.getX() + b.getWidth() / 2.0f - d / 2.0f,
                              b.getY() + b.getHeight() / 2.0f - 0.04f * b.getHeight() - d / 2.0f, d, d);

    if (down)
    {
        // A pressed key sinks and shrinks a little.
        const auto e = 0.04f * d;
        // Pressed, the circle is inset by 4% of d on each side and dropped by a further 3% of the
        // height.
        const auto size = juce::jmax (d - 2.0f * e, 0.0f);
        c = { c.getX() + e, c.getY() + e + 0.03f * b.getHeight(), size, size };
    }

    // The shadow is the circle widened by 12% of the width on each side and lowered by 6% of the
    // height, filled with a radial gradient from 0.32 black at its centre to clear at its bottom
    // edge.
    const juce::Rectangle<float> shadow (c.getX() - 0.12f * b.getWidth(), c.getY() + 0.06f * b.getHeight(),
                                         c.getWidth() + 0.24f * b.getWidth(), c.getHeight() + 0.12f * b.getHeight());
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.32f), shadow.getCentre(),
                                juce::Colours::transparentBlack, { shadow.getCentreX(), shadow.getBottom() }, true);
    shade.addColour (0.64, juce::Colours::black.withAlpha (0.15f));
    g.setGradientFill (shade);
    g.fillEllipse (shadow);

    // Not hovered draws at 0.96 and disabled multiplies by 0.28, so a disabled, unhovered key
    // draws at about 0.27.
    const auto opacity = (highlighted ? 1.0f : 0.96f) * (isEnabled() ? 1.0f : 0.28f);
    const auto& image = getToggleState() ? onImage : offImage;

    if (image.isValid())
    {
        g.setOpacity (opacity);
        // The image area is snapped to whole pixels, and onlyReduceInSize keeps the artwork from
        // being scaled above its own size.
        const juce::Rectangle<float> area ((float) nearest (c.getX()), (float) nearest (c.getY()),
                                           (float) nearest (c.getWidth()), (float) nearest (c.getHeight()));
        keyPicture.drawWithin (g, image, area,
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                               juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        return;
    }

    // With no valid image the key is a plain disc: full yellow when on, 18% darker when off,
    // ringed by a thin dark line inset one pixel.
    g.setColour (getToggleState() ? UiColours::highlightYellow : UiColours::highlightYellow.darker (0.18f));
    g.fillEllipse (c);
    g.setColour (UiColours::textDark.withAlpha (0.55f));
    g.drawEllipse (c.getX() + 1.0f, c.getY() + 1.0f, juce::jmax (c.getWidth() - 2.0f, 0.0f),
                   juce::jmax (c.getHeight() - 2.0f, 0.0f), 1.0f);
}

//==============================================================================
const juce::Image& MicLinePanel::getScrewImages (int index)
{
    return ResourceImages::screw (index);
}

void MicLinePanel::drawScrew (juce::Graphics& g, float cx, float cy, float r, const juce::Image& image)
{
    // The shadow sits a tenth of the radius down and right and is 6% larger than the screw, so it
    // shows past the lower right edge.
    const juce::Point<float> shadowCentre (cx + 0.1f * r, cy + 0.1f * r);
    const auto radius = 1.06f * r;
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.42f), shadowCentre, juce::Colours::transparentBlack,
                                shadowCentre.translated (radius, 0.0f), true);
    shade.addColour (0.7, juce::Colours::black.withAlpha (0.3f));
    shade.addColour (0.9, juce::Colours::black.withAlpha (0.08f));
    g.setGradientFill (shade);
    g.fillEllipse (shadowCentre.x - radius, shadowCentre.y - radius, 2.0f * radius, 2.0f * radius);

    // Without a valid image only the shadow is drawn.
    if (! image.isValid())
        return;

    // An opaque colour resets any opacity left on the context, so the screw image draws at full
    // strength.
    g.setColour (juce::Colours::white);
    PixelAlignedPicture().draw (g, image, { cx - r, cy - r, 2.0f * r, 2.0f * r },
                                juce::Graphics::highResamplingQuality);
}

//==============================================================================
int MicLinePanel::measureText (const juce::String& text) const
{
    // Twelve design units, clamped to 9..18 pixels: at scale 0.5 the 6 pixels become 9.
    const auto font = makeLookAndFeelFont (*this, juce::jlimit (9.0f, 18.0f, 12.0f * scaleOf (*this)));
    return compat::getStringWidthInt (font, text);
}

MicLinePanel::SharedWidths MicLinePanel::getSharedWidths() const
{
    const Scaler R { scaleOf (*this) };
    SharedWidths w;
    // pad is R (70) less the mean width of the two input texts; at scale 1 with texts 40 and 44
    // pixels wide it is 28. The same pad widens the auto-gain and clip-mode keys.
    w.pad = R (70) - (measureText ("Mic In") + measureText ("Line In")) / 2;
    w.autoW = juce::jmax (measureText ("Auto Input"), measureText ("Auto Output")) + w.pad;
    // Centres the auto-gain keys in the 110-unit column that starts at 130: with autoW = 90 at
    // scale 1, autoX = 130 + 10 = 140.
    w.autoX = R (130) + (R (110) - w.autoW) / 2;
    w.clipW = juce::jmax (measureText ("Practical (0dBFS)"), measureText ("Accurate (+30dBu)")) + w.pad;
    return w;
}

// The plate runs from 20 units left of the auto-gain keys to 20 units right of the clip-mode keys,
// so its ends move with the measured text widths.
juce::Rectangle<int> MicLinePanel::getPlateBounds() const
{
    const Scaler R { scaleOf (*this) };
    const auto w = getSharedWidths();
    const auto left = w.autoX - R (20);
    const auto right = R (836) + w.clipW + R (20);
    return { left, 0, right - left, getHeight() };
}

void MicLinePanel::resized()
{
    // The x3 attachments' first updates lay the panel out while it is being made: with no size
    // and not yet the editor's look and feel, measuring its texts would only look up (and on
    // Linux scan for) the system's default font.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const Scaler R { scaleOf (*this) };
    const auto w = getSharedWidths();

    // The x3 labels take a 12-unit font that, unlike measureText, is not clamped.
    const auto smallFont = makeLookAndFeelFont (*this, (float) R (12));
    for (auto* label : { &driveX3Label, &coreX3Label, &expansionX3Label })
        label->setFont (smallFont);

    // The filter row shows only when the height passes 140 design units: at scale 1 a 141-pixel
    // strip shows it, a 140-pixel one hides it.
    const bool tall = getHeight() > R (140);
    for (juce::Component* c : { (juce::Component*) &hpfKnob, (juce::Component*) &lpfKnob,
                                (juce::Component*) &hpfLabel, (juce::Component*) &lpfLabel })
        c->setVisible (tall);

    if (tall)
    {
        // The two knobs sit under the clip-mode column: two 88-unit boxes overlapping by 22 span
        // 154, so hpfX is centre − 77 and lpfX is hpfX + 66 at scale 1.
        const auto centre = R (836) + w.clipW / 2;
        const auto k = R (88), o = R (22);
        const auto hpfX = centre - (2 * k - o) / 2;
        const auto lpfX = hpfX + k - o; // the two knob boxes overlap by o
        hpfKnob.setBounds (hpfX, R (104) + R (4), k, R (68));
        lpfKnob.setBounds (lpfX, R (104) + R (4), k, R (68));
        hpfLabel.setBounds (hpfX, R (104) + R (74), k, R (16));
        lpfLabel.setBounds (lpfX, R (104) + R (74), k, R (16));
    }

    // No knob shows a text box; the values appear elsewhere.
    for (auto* knob : { &driveKnob, &clipGainKnob, &coreKnob, &expansionKnob, &hpfKnob, &lpfKnob })
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Scales all four values of a design rectangle, each rounded by itself.
    auto place = [&R] (juce::Component& c, int x, int y, int width, int height)
    { c.setBounds (R (x), R (y), R (width), R (height)); };

    // The auto-gain and clip-mode keys take measured widths from getSharedWidths, so they are not
    // placed through the design rectangle.
    autoGainLabel.setBounds (R (130), R (8), R (110), R (16));
    autoInputButton.setBounds (w.autoX, R (32), w.autoW, R (28));
    autoOutputButton.setBounds (w.autoX, R (64), w.autoW, R (28));
    place (inputLabel, 254, 8, 80, 16);
    place (micInButton, 248, 27, 96, 38);
    place (lineInButton, 248, 59, 96, 38);
    place (driveLabel, 341, 8, 110, 16);
    place (driveKnob, 352, 26, 88, 68);
    // The x3 keys can still be null on an early layout, so each is placed only once it exists.
    if (driveX3Button != nullptr)
        place (*driveX3Button, 422, 57, 38, 38);
    place (driveX3Label, 450, 81, 46, 14);
    place (coreLabel, 465, 8, 110, 16);
    place (coreKnob, 476, 26, 88, 68);
    if (coreX3Button != nullptr)
        place (*coreX3Button, 546, 57, 38, 38);
    place (coreX3Label, 574, 81, 46, 14);
    place (expansionLabel, 585, 8, 110, 16);
    place (expansionKnob, 596, 26, 88, 68);
    if (expansionX3Button != nullptr)
        place (*expansionX3Button, 666, 57, 38, 38);
    place (expansionX3Label, 694, 81, 46, 14);
    place (clipGainLabel, 714, 8, 110, 16);
    place (clipGainKnob, 725, 26, 88, 68);
    clipModeLabel.setBounds (R (836), R (8), w.clipW, R (16));
    practicalButton.setBounds (R (836), R (32), w.clipW, R (28));
    accurateButton.setBounds (R (836), R (64), w.clipW, R (28));
}

//==============================================================================
void MicLinePanel::paintPlate (juce::Graphics& g) const
{
    const auto s = scaleOf (*this);
    const auto p = getPlateBounds().toFloat();
    // The corner radius is 5 design units.
    const auto radius = 5.0f * s;
    const juce::Colour plateLight { 0xFFB3B6C1 };

    // The body runs diagonally from a lightened plate colour at the top-left to a darkened grey at
    // the bottom-right, with a stop just before the middle.
    juce::ColourGradient body (plateLight.brighter (0.1f), p.getTopLeft(), UiColours::dialGrey.darker (0.08f),
                               p.getBottomRight(), false);
    body.addColour (0.48, plateLight.withMultipliedBrightness (0.9f));
    g.setGradientFill (body);
    g.fillRoundedRectangle (p, radius);

    // A faint second gradient on top tints the whole plate.
    juce::ColourGradient tint (plateLight.withAlpha (0.14f), p.getTopLeft(), UiColours::dialGrey.withAlpha (0.18f),
                               p.getBottomRight(), false);
    g.setGradientFill (tint);
    g.fillRoundedRectangle (p, radius);

    juce::Path plate;
    plate.addRoundedRectangle (p.getX(), p.getY(), p.getWidth(), p.getHeight(), radius, radius);

    {
        // Clipped to the rounded outline so the grain stays inside the corners; the clip is lifted
        // before the frame is stroked.
        juce::Graphics::ScopedSaveState clipState (g);
        g.reduceClipRegion (plate);

        if (const auto& texture = ResourceImages::panelTexture(); texture.isValid())
        {
            // Anchored to the window, so the grain runs on across neighbouring panels.
            const auto o = originInTopLevel (*this);
            juce::Graphics::ScopedSaveState textureState (g);
            g.reduceClipRegion (p.toNearestInt());
            // Offsetting by minus the panel's window origin puts the texture's first tile at the
            // window's corner; the grain draws at 0.24 opacity.
            g.setTiledImageFill (texture, -o.x, -o.y, 0.24f);
            g.fillRect (p);
        }
    }

    // The one-pixel frame is stroked after the clip is restored, so its outer half is not cut off.
    g.setColour (UiColours::deepBlue.withAlpha (0.84f));
    g.strokePath (plate, juce::PathStrokeType (1.0f));
}

void MicLinePanel::paint (juce::Graphics& g)
{
    const auto s = scaleOf (*this);
    const auto b = getLocalBounds().toFloat();

    // The plate's gradients and grain are drawn once per size, at the device pixels they cover,
    // so that a knob's or a key's repaint copies them: through a host's content scale the
    // framework would otherwise resample the grain on every repaint, along each span from where
    // the span starts, leaving a repainted part a level off from a whole paint.
    const auto pixels = PixelAlignedPicture::coveredPixels (g, b);
    // No covered pixels (zero size or clipped away): nothing is drawn, not even the scales or
    // screws.
    if (pixels.isEmpty())
        return;
    // The key holds the window position because the grain is anchored to the window; moving the
    // panel inside it redraws the cache.
    const PlateKey key { getLocalBounds() + originInTopLevel (*this), pixels.getWidth(), pixels.getHeight() };
    if (! plateCache.isValid() || ! (key == plateCacheKey))
    {
        // A cleared ARGB software image sized to the covered device pixels.
        plateCache = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true,
                                  juce::SoftwareImageType());
        juce::Graphics pg (plateCache);
        // Maps panel units to cache pixels: a 1100 by 160 panel covering 2200 by 320 pixels draws
        // at scale 2.
        pg.addTransform (juce::AffineTransform::scale ((float) pixels.getWidth() / b.getWidth(),
                                                       (float) pixels.getHeight() / b.getHeight()));
        paintPlate (pg);
        plateCacheKey = key;
    }
    // Full opacity, so a value left on the context does not fade the cached plate.
    g.setOpacity (1.0f);
    platePicture.draw (g, plateCache, b);

    drawKnobPanelShadow (g, *this);

    // The four main knobs get 9-mark scales; the filter knobs get 6 marks and only when they are
    // shown.
    for (auto* knob : { &driveKnob, &coreKnob, &expansionKnob, &clipGainKnob })
        drawKnobScale (g, *knob, 9, s);

    for (auto* knob : { &hpfKnob, &lpfKnob })
        if (knob->isVisible())
            drawKnobScale (g, *knob, 6, s);

    // The screws sit in the corners of the whole strip, outside the plate.
    const auto r = 11.0f * s, i = 17.0f * s;
    drawScrew (g, b.getX() + i, b.getY() + i, r, getScrewImages (0));
    drawScrew (g, b.getRight() - i, b.getY() + i, r, getScrewImages (1));
    drawScrew (g, b.getX() + i, b.getBottom() - i, r, getScrewImages (2));
    drawScrew (g, b.getRight() - i, b.getBottom() - i, r, getScrewImages (3));
}

} // namespace tarrow
