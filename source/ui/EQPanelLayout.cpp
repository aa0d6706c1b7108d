// EQPanel: where the controls sit in the full and the compact layout, and what the panel paints
// (the cached column plates, the knob scales, the readouts and the filter pictograms).

#include "ui/EQPanel.h"

#include "ui/EQPanelArt.h"
#include "ui/PixelFills.h"
#include "ui/ResourceImages.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>

namespace tarrow
{

namespace
{
    // In JUCE arc angles these start at lower-left (half past seven) and sweep 3 pi / 2 clockwise
    // to lower-right (half past four).
    constexpr float scaleStart = 3.9269910f; // 5 pi / 4
    constexpr float scaleEnd = 8.6393805f;   // 11 pi / 4
    const juce::Colour scaleColour { 0xFFF0F0F0 };

    /** Design lengths of a 1100-wide panel, scaled and rounded one by one (ties to even). */
    struct Scaler
    {
        // The panel width divided by the 1100 design width.
        float s;
        // Each length is rounded on its own, so sums of rounded parts can differ by one from
        // rounding the sum. Example: at s 0.5, R (15) is round (7.5), which is 8 (tie to even),
        // and R (176) is 88, so a main knob is 88 - 16 = 72 wide.
        int operator() (float v) const { return roundHalfEven ((double) (v * s)); }
    };

    // The same tie-to-even rounding, for values that are already scaled.
    int roundedInt (float v) { return roundHalfEven ((double) v); }

    // The panel's top-left in the top-level component's coordinates. It is (0, 0) when the panel
    // has no parent or is itself the top level.
    juce::Point<int> originInTopLevel (const juce::Component& panel)
    {
        if (auto* top = panel.getTopLevelComponent(); top != nullptr && top != &panel)
            return top->getLocalPoint (&panel, juce::Point<int>());

        return {};
    }

    /** What the cached plates were drawn for. */
    juce::String artKey (int width, int height, juce::Point<int> origin)
    {
        // Example: 1100 by 420 at origin (12, 80) gives "1100x420@12, 80". prepareArtAhead and
        // paint must build identical keys for the prepared image to be used.
        return juce::String (width) + "x" + juce::String (height) + "@" + origin.toString();
    }
} // namespace

//==============================================================================
void EQPanel::setCompactLayout (bool shouldBeCompact)
{
    // An unchanged mode neither lays out nor repaints.
    if (compactLayout == shouldBeCompact)
        return;

    compactLayout = shouldBeCompact;
    // resized is called by hand because the size does not change, so JUCE would not call it.
    resized();
    repaint();
}

void EQPanel::setLampLabelHeight (LedTextButton& button, float height)
{
    // Repaints only on a real change, since both layouts set the height on every resize.
    if (button.labelFontHeight != height)
    {
        button.labelFontHeight = height;
        button.repaint();
    }
}

void EQPanel::resized()
{
    if (compactLayout)
        layoutCompact();
    else
        layoutFull();
}

void EQPanel::layoutFull()
{
    const Scaler R { (float) getWidth() / 1100.0f };

    // Zero bounds hide the "EQ Mode" label in the full layout; only the compact layout places it.
    eqModeLabel.setBounds (0, 0, 0, 0);

    // The panel draws the values itself, under the knobs.
    for (auto* knob : knobs)
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, knob->getTextBoxWidth(), knob->getTextBoxHeight());

    // The columns are 176 wide on a 180 pitch and start at 10. At s = 1 they start at 10, 190,
    // ..., 910, and the last ends at 1086.
    const int cw = R (176);
    std::array<int, 6> x {};
    for (int c = 0; c < 6; ++c)
        x[(size_t) c] = R (10.0f + 180.0f * (float) c);

    // Column 0 holds the HPF, columns 1 to 4 the bands, column 5 the LPF. Q and gain knob b belong
    // to column b + 1.
    std::array<KnobComponent*, 6> mainKnobs { &hpfKnob, &lfFreqKnob, &lmfFreqKnob, &hmfFreqKnob, &hfFreqKnob, &lpfKnob };
    std::array<KnobComponent*, 4> qKnobs { &lfQKnob, &lmfQKnob, &hmfQKnob, &hfQKnob };
    std::array<KnobComponent*, 4> gainKnobs { &lfGainKnob, &lmfGainKnob, &hmfGainKnob, &hfGainKnob };

    for (size_t c = 0; c < 6; ++c)
    {
        bandCaptions[c].setBounds (x[c], R (8), cw, R (24));
        // At s = 1 a main knob is 146 x 118 at y 42, inset 15 on each side of its column.
        mainKnobs[c]->setBounds (x[c] + R (15), R (42), cw - 2 * R (15), R (118));
    }

    for (size_t b = 0; b < 4; ++b)
    {
        const auto xc = x[b + 1];
        // At s = 1 the Q knobs are 88 x 68, and the gain knobs sit below them at y 282.
        qKnobs[b]->setBounds (xc + R (44), R (204), cw - 2 * R (44), R (68));
        gainKnobs[b]->setBounds (xc + R (15), R (282), cw - 2 * R (15), R (118));
    }

    // Leaves room for four 32-unit key rows plus 18 and 28 units. Example: height 420 at s = 1
    // gives base 246, with keys at 278, 310, 342 and 374; the last ends at 402.
    const int base = getHeight() - 4 * R (32) - R (18) - R (28);
    // Centres the 110-wide stack of lamps and keys in the first and the last column. At s = 1,
    // leftX is (176 - 110) / 2 + 10 = 43.
    const int leftX = (cw - R (110)) / 2 + x[0];
    const int rightX = (cw - R (110)) / 2 + x[5];

    eqInButton.setBounds (leftX, base - R (10), R (110), R (38));
    // The full layout passes a label height of 0; the compact layout passes a scaled one.
    setLampLabelHeight (eqInButton, 0.0f);

    juce::TextButton* digitalKeys[] = { &digitalModeButton, &digitalFreqButton, &digitalQButton, &digitalGainButton };
    // Digital keys fill rows 1 to 4 under the "Eq In" lamp in the left column.
    for (int k = 1; k <= 4; ++k)
        digitalKeys[k - 1]->setBounds (leftX, base + k * R (32), R (110), R (28));

    stereoLinkButton.setBounds (rightX, base - R (10), R (110), R (38));
    setLampLabelHeight (stereoLinkButton, 0.0f);

    // The L and R buttons split one 110 width with a 4-unit gap. At s = 1 each is 53 wide, and B
    // starts 57 right of A.
    const int channelWidth = (R (110) - R (4)) / 2;
    channelButtonA.setBounds (rightX, base + R (32), channelWidth, R (28));
    channelButtonB.setBounds (rightX + R (110) - channelWidth, base + R (32), channelWidth, R (28));

    juce::TextButton* stepKeys[] = { &stepModeButton, &stepFreqButton, &stepGainButton };
    // Row 1 of the right column holds the channel pair, so the step keys take rows 2 to 4.
    for (int k = 2; k <= 4; ++k)
        stepKeys[k - 2]->setBounds (rightX, base + k * R (32), R (110), R (28));
}

void EQPanel::layoutCompact()
{
    const auto s = (float) getWidth() / 1100.0f;
    const Scaler R { s };

    // Knobs and captions get empty bounds, which hides them. Only the lamps, keys and label stay.
    for (auto* knob : knobs)
        knob->setBounds ({});

    for (auto& caption : bandCaptions)
        caption.setBounds ({});

    // Example: s 0.5 gives 6, clamped to 9; s 2 gives 24, clamped to 20.
    const auto labelHeight = juce::jlimit (9.0f, 20.0f, 12.0f * s);
    setLampLabelHeight (eqInButton, labelHeight);
    setLampLabelHeight (stereoLinkButton, labelHeight);

    // left centres a 96-wide lamp on 296, and keysX centres a 112-wide key on 416. At s = 1 the
    // gap is 4, the step is 116 and the second row starts at y 40.
    const int left = R (296) - R (96) / 2;
    const int keysX = R (416) - R (112) / 2;
    const int gap = (R (64) - R (32)) - R (28);
    const int step = R (112) + gap;
    const int secondRowY = (R (64) - R (32)) + R (8);

    // The 38-tall lamp is centred on the 28-tall key row: (28 - 38) / 2 = -5, so at s = 1 its top
    // is at y 3.
    eqInButton.setBounds (left, (R (28) - R (38)) / 2 + R (8), R (96), R (38));

    juce::TextButton* digitalKeys[] = { &digitalModeButton, &digitalFreqButton, &digitalQButton, &digitalGainButton };
    // The first row holds the four digital keys.
    for (int k = 0; k < 4; ++k)
        digitalKeys[k]->setBounds (keysX + k * step, R (8), R (112), R (28));

    stereoLinkButton.setBounds (left, (R (28) - R (38)) / 2 + secondRowY, R (96), R (38));

    eqModeLabel.setFont (makeLookAndFeelFont (*this, juce::jlimit (9.0f, 18.0f, 12.0f * s)));
    // The label sits one 32-unit row below the link lamp, at y 72 when s = 1.
    eqModeLabel.setBounds (left, (R (64) - R (32)) + secondRowY, R (96), juce::jmax (R (16), 0));

    // The channel pair occupies slot 0 of the second row, one key width minus the gap, and the
    // three step keys follow in slots 1 to 3.
    const int channelWidth = (R (112) - gap) / 2;
    channelButtonA.setBounds (keysX, secondRowY, channelWidth, R (28));
    channelButtonB.setBounds (keysX + R (112) - channelWidth, secondRowY, channelWidth, R (28));

    juce::TextButton* stepKeys[] = { &stepModeButton, &stepFreqButton, &stepGainButton };
    for (int k = 1; k <= 3; ++k)
        stepKeys[k - 1]->setBounds (keysX + k * step, secondRowY, R (112), R (28));
}

//==============================================================================
void EQPanel::paint (juce::Graphics& g)
{
    // The compact layout paints only the shadow: no plates, scales or readouts.
    if (compactLayout)
    {
        drawKnobPanelShadow (g, *this);
        return;
    }

    // A zero-sized panel would make an empty image, so nothing is painted.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const auto origin = originInTopLevel (*this);

    // The texture is anchored to the window, so moving the panel within it invalidates the plates
    // as a size change does.
    if (! artCache.image.isValid() || artCache.width != getWidth() || artCache.height != getHeight()
        || artCache.originX != origin.x || artCache.originY != origin.y)
    {
        // When artAhead yields no valid image for this key, the plates are painted here on a
        // cleared ARGB image.
        auto art = artAhead.take (artKey (getWidth(), getHeight(), origin));

        if (! art.isValid())
        {
            art = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
            paintPanelArt (art);
        }

        artCache.image = art;
        artCache.width = getWidth();
        artCache.height = getHeight();
        artCache.originX = origin.x;
        artCache.originY = origin.y;
    }

    g.setOpacity (1.0f);
    // Only the plates and knob shadows are cached. The scales and readouts follow the knob values,
    // so they are drawn on every paint.
    artPicture.drawAt (g, artCache.image, {});
    paintScalesAndReadouts (g);
}

void EQPanel::paintScalesAndReadouts (juce::Graphics& g)
{
    const auto s = (float) getWidth() / 1100.0f;
    const Scaler R { s };
    g.setFont (makeLookAndFeelFont (*this, 12.0f * s));

    const auto drawText = [&g] (const juce::String& text, int x, int y, int w, int h)
    {
        g.setColour (scaleColour);
        g.drawText (text, juce::Rectangle<int> (x, y, w, h), juce::Justification::centred, true);
    };

    // Rounds ties to even. Example: 7 ticks at proportion 0.25 give 1.5, which rounds to 2; the
    // clamp keeps the result within the drawn ticks.
    const auto highlightedTick = [] (const KnobComponent& knob, int ticks)
    { return juce::jlimit (0, ticks - 1, roundedInt ((float) (ticks - 1) * knob.getValueProportion())); };

    const std::array<KnobComponent*, 6> mainKnobs { &hpfKnob, &lfFreqKnob, &lmfFreqKnob, &hmfFreqKnob, &hfFreqKnob, &lpfKnob };
    const std::array<int, 6> mainTicks { 6, 5, 15, 19, 5, 6 };
    const std::array<KnobComponent*, 4> qKnobs { &lfQKnob, &lmfQKnob, &hmfQKnob, &hfQKnob };
    const std::array<KnobComponent*, 4> gainKnobs { &lfGainKnob, &lmfGainKnob, &hmfGainKnob, &hfGainKnob };

    for (size_t c = 0; c < 6; ++c)
    {
        auto& knob = *mainKnobs[c];
        const auto n = mainTicks[c];
        const auto centre = getKnobFaceCentre (knob);
        drawEqKnobScale (g, centre, 45.0f * s, scaleStart, scaleEnd, n, scaleColour, s, highlightedTick (knob, n));
        // The readout is 110 wide, centred under the knob, with its top 4 units above the bottom
        // of the scale.
        drawText (knob.getTextFromValue (knob.getValue()), roundedInt (centre.x - 55.0f * s),
                  roundedInt (centre.y + 45.0f * s - 4.0f * s), roundedInt (110.0f * s), roundedInt (16.0f * s));

        // Only columns 1 to 4 have Q and gain knobs.
        if (c < 1 || c > 4)
            continue;

        auto& qKnob = *qKnobs[c - 1];
        auto& gainKnob = *gainKnobs[c - 1];
        const auto q = getKnobFaceCentre (qKnob);
        const auto gc = getKnobFaceCentre (gainKnob);

        drawEqKnobScale (g, q, 28.0f * s, scaleStart, scaleEnd, 7, scaleColour, s, highlightedTick (qKnob, 7));

        // Wide and narrow bell pictograms beside the low and the high end of the Q scale.
        const auto d = 28.0f * s + 11.0f * s;
        g.setColour (scaleColour);
        drawQIcon (g,
                   { q.x + std::sin (scaleStart) * d - 5.0f * s - 23.5f * s / 2.0f,
                     q.y - std::cos (scaleStart) * d - 5.0f * s, 23.5f * s, 10.0f * s },
                   false);
        drawQIcon (g,
                   { q.x + std::sin (scaleEnd) * d + 5.0f * s - 16.0f * s / 2.0f, q.y - std::cos (scaleEnd) * d - 5.0f * s,
                     16.0f * s, 10.0f * s },
                   true);

        drawEqKnobScale (g, gc, 45.0f * s, scaleStart, scaleEnd, 9, scaleColour, s, highlightedTick (gainKnob, 9));

        // The Q readout is skipped while the Q knob is disabled.
        if (qKnob.isEnabled())
            drawText (qKnob.getTextFromValue (qKnob.getValue()), roundedInt (q.x - 40.0f * s),
                      roundedInt (q.y + 28.0f * s - 2.0f * s), roundedInt (80.0f * s), roundedInt (15.0f * s));

        const auto gainY = roundedInt (gc.y + 45.0f * s - 4.0f * s);
        const auto textHeight = roundedInt (16.0f * s);
        drawText (gainKnob.getTextFromValue (gainKnob.getValue()), roundedInt (gc.x - 45.0f * s), gainY,
                  roundedInt (90.0f * s), textHeight);
        // Fixed end labels to the left and right of the gain readout. They are not read from the
        // parameter.
        drawText ("-16", roundedInt (gc.x - 60.0f * s), gainY, roundedInt (34.0f * s), textHeight);
        drawText ("+16", roundedInt (gc.x + 26.0f * s), gainY, roundedInt (34.0f * s), textHeight);
    }

    // Filter-type pictograms between the main knob and the Q knob of each column.
    g.setColour (scaleColour.withAlpha (0.76f));

    for (int c = 0; c < 6; ++c)
    {
        // A 60 x 24 box centred 90 units into each column at height 184, between the main knobs
        // (ending at 160) and the Q knobs (starting at 204).
        const juce::Rectangle<float> area ((float) R (10.0f + 180.0f * (float) c) + 90.0f * s - 30.0f * s,
                                           184.0f * s - 12.0f * s, 60.0f * s, 24.0f * s);
        switch (c)
        {
            case 0: drawPassIcon (g, area, true); break;
            case 1: drawShelfIcon (g, area, false); break;
            case 4: drawShelfIcon (g, area, true); break;
            case 5: drawPassIcon (g, area, false); break;
            default: drawBellIcon (g, area); break;
        }
    }
}

EQPanel::ArtLayout EQPanel::getArtLayout() const
{
    // The layout copies everything the plates need, so painting them never has to read the
    // component.
    return { getWidth(), getHeight(), originInTopLevel (*this), getKnobShadowPlaces (*this) };
}

void EQPanel::prepareArtAhead()
{
    if (compactLayout)
        return;

    const auto layout = getArtLayout();
    // The lambda captures the layout by value, and the static paintPanelArt uses only it and the
    // texture, so the worker thread never touches the panel.
    artAhead.start (artKey (layout.width, layout.height, layout.origin), layout.width, layout.height,
                    [layout] (juce::Image& image) { paintPanelArt (image, layout); });
}

void EQPanel::paintPanelArt (juce::Image& image)
{
    paintPanelArt (image, getArtLayout());
}

void EQPanel::paintPanelArt (juce::Image& image, const ArtLayout& layout)
{
    const auto s = (float) layout.width / 1100.0f;
    const Scaler R { s };
    const auto bounds = juce::Rectangle<int> (layout.width, layout.height).toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto r = 5.0f * s;
    const auto cw = (float) R (176);
    const auto origin = layout.origin;
    const auto& texture = ResourceImages::panelTexture();

    const juce::Colour plateLight { 0xFFB3B6C1 };
    const juce::Colour plateDark { 0xFFA4A7B4 };

    std::array<float, 6> columnX {};
    for (int c = 0; c < 6; ++c)
        columnX[(size_t) c] = (float) R (10.0f + 180.0f * (float) c);

    // Both gradients span the 10..1090 design width rather than one plate, so their colour runs on
    // from plate to plate.
    juce::ColourGradient body (plateLight.brighter (0.14f), 10.0f * s, y, plateDark.darker (0.04f), 1090.0f * s, y + h,
                               false);
    body.addColour (0.48, plateLight.withMultipliedBrightness (0.94f));
    juce::ColourGradient tint (plateLight.withAlpha (0.16f), 10.0f * s, y, plateDark.withAlpha (0.1f), 1090.0f * s,
                               y + h, false);
    tint.addColour (0.5, plateLight.brighter (0.08f).withAlpha (0.08f));
    const juce::Rectangle<float> textureArea (10.0f * s, y, 1080.0f * s, h);
    const juce::Rectangle<int> textureClip (R (10), roundedInt (y), roundedInt (1080.0f * s), roundedInt (h));

    // Each plate: the body gradient and the tint, then the grain (anchored to the window, so that
    // it runs on across neighbouring panels), clipped to the rounded plate. Between its rounded
    // corners a plate covers whole pixels, and there the two gradients are blended in one pass
    // (PixelFills), as the renderer would blend them; the rows with the corners, and the grain,
    // go through the renderer.
    const auto cornerRows = (int) std::ceil (r) + 1;
    // cornerRows covers the rounded corners: at s = 1, r is 5 and six rows are kept. A panel of 12
    // rows or fewer is filled only by the renderer.
    const auto onePass = layout.height > 2 * cornerRows;
    PixelFills::LinearGradient bodyFill (body), tintFill (tint);

    for (auto xc : columnX)
    {
        const juce::Rectangle<int> column ((int) xc, 0, (int) cw, layout.height);
        juce::Path plate;
        plate.addRoundedRectangle (xc, y, cw, h, r);

        {
            juce::Graphics g (image);
            g.reduceClipRegion (plate);

            if (onePass)
            {
                // Narrows the renderer's fill to the top and bottom bands. The loop below fills
                // the rows between them.
                juce::RectangleList<int> corners ({ 0, 0, layout.width, cornerRows });
                corners.add ({ 0, layout.height - cornerRows, layout.width, cornerRows });
                g.reduceClipRegion (corners);
            }

            g.setGradientFill (body);
            g.fillRect (column.toFloat());
            g.setGradientFill (tint);
            g.fillRect (column.toFloat());
        }

        if (onePass)
        {
            // count is clipped to the bitmap width; a column lying outside it fills nothing.
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

            const auto x0 = column.getX(), count = juce::jmin (column.getRight(), pixels.width) - x0;
            std::vector<juce::PixelARGB> colours ((size_t) juce::jmax (0, count));

            for (int row = cornerRows; row < juce::jmin (layout.height - cornerRows, pixels.height) && count > 0; ++row)
            {
                auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row)) + x0;

                // The body gradient is blended before the tint, the same order as the renderer
                // fills above.
                for (auto* fill : { &bodyFill, &tintFill })
                {
                    fill->setRow (row);
                    fill->colours (x0, count, colours.data());
                    PixelFills::blendRow (line, colours.data(), count);
                }
            }
        }

        if (texture.isValid())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (plate);
            g.reduceClipRegion (textureClip);
            // Offsetting by minus the window origin keeps the tile phase in window coordinates.
            // The grain is drawn at 0.24 opacity.
            g.setTiledImageFill (texture, -origin.x, -origin.y, 0.24f);
            g.fillRect (textureArea);
        }
    }

    {
        juce::Graphics g (image);
        // The outlines are drawn after the grain so it cannot cover them.
        g.setColour (juce::Colour (0xFF3B4790).withAlpha (0.84f));
        for (auto xc : columnX)
            g.drawRoundedRectangle (xc, y, cw, h, r, 1.0f);

        // Guards the fmod divisors against zero or negative values on very small panels.
        if (w - 20.0f * s > 0.0f && h - 24.0f * s > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.055f));
            // The 34 specks have fixed positions (multiples of 73 and 41 wrapped by fmod), so
            // every repaint places them the same way.
            for (int i = 0; i < 34; ++i)
                g.fillEllipse (x + 10.0f * s + std::fmod (73.0f * (float) i, w - 20.0f * s),
                               y + 12.0f * s + std::fmod (41.0f * (float) i, h - 24.0f * s), 1.1f * s, 1.1f * s);
        }
    }

    // A shade at both ends and a sheen in the middle over the whole panel, in one pass.
    juce::ColourGradient edges (juce::Colours::black.withAlpha (0.08f), x, y + h / 2.0f,
                                juce::Colours::black.withAlpha (0.08f), x + w, y + h / 2.0f, false);
    edges.addColour (0.32, juce::Colours::transparentBlack);
    edges.addColour (0.68, juce::Colours::transparentBlack);
    juce::ColourGradient sheen (juce::Colours::transparentWhite, x, y + h / 2.0f, juce::Colours::transparentWhite, x + w,
                                y + h / 2.0f, false);
    sheen.addColour (0.5, juce::Colours::white.withAlpha (0.08f));
    {
        PixelFills::LinearGradient edgesFill (edges), sheenFill (sheen);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const auto width = juce::jmin (layout.width, pixels.width);
        std::vector<juce::PixelARGB> edgesRow ((size_t) juce::jmax (0, width)), sheenRow (edgesRow);

        for (int row = 0; row < juce::jmin (layout.height, pixels.height); ++row)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row));

            for (auto [fill, colours] : { std::pair (&edgesFill, &edgesRow), std::pair (&sheenFill, &sheenRow) })
            {
                // A horizontal gradient has the same colours on every row, so it is computed once
                // at row 0 and then reused.
                if (row == 0 || ! fill->isHorizontal())
                {
                    fill->setRow (row);
                    fill->colours (0, width, colours->data());
                }

                PixelFills::blendRow (line, colours->data(), width);
            }
        }
    }

    // The knob shadows belong to the cached background.
    juce::Graphics g (image);
    // The knob shadows are drawn last, over the plates and the gradients.
    drawKnobShadows (g, layout.shadows);
}

} // namespace tarrow
