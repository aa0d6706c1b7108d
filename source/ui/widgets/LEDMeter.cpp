/*
 * Draws a stereo LED bar meter whose levels arrive through setRmsLevels and setPeakLevels. Each
 * setter ends in repaintIfChanged, which asks for a repaint only when one of the four stored
 * levels moved since the last request. paint first calls drawBar, which redoes the layout and the
 * panel image only when the size or window scale changed. It then draws the panel and one row
 * image per channel, using the peak or RMS pair as peakMode selects. Each Row caches one image per
 * strip index, keyed by the device pixel size it was rendered at; renderStrip builds an image the
 * first time a level needs it, and drawBar drops them all whenever the layout is redone.
 */
#include "ui/widgets/LEDMeter.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/ResourceImages.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>

namespace tarrow
{

namespace
{
    // Glow tints indexed by bandOf, so the order of the four entries must match bands 0 .. 3.
    const juce::Colour glowColours[] = { juce::Colour (0xFF00BFBF), juce::Colour (0xFF3FBF3F),
                                         juce::Colour (0xFFE8C420), juce::Colour (0xFFEC2424) };
    // Base of the panel's vertical gradient, darkened at the top and brightened at the bottom in
    // renderBackground.
    const juce::Colour panelColour (0xFF1A1F2A);

    bool differs (float a, float b) noexcept
    {
        // NaN never equals itself; treat two NaNs as unchanged so a NaN feed does not repaint 30 times a second.
        return ! (a == b || (std::isnan (a) && std::isnan (b)));
    }
} // namespace

LEDMeter::LEDMeter() = default;
LEDMeter::~LEDMeter() = default;

void LEDMeter::setRmsLevels (float left, float right)
{
    rmsLeft = left;
    rmsRight = right;
    repaintIfChanged();
}

void LEDMeter::setPeakLevels (float left, float right)
{
    peakLeft = left;
    peakRight = right;
    repaintIfChanged();
}

void LEDMeter::repaintIfChanged()
{
    // All four levels are compared, including the pair peakMode hides, so a change in the hidden
    // pair also asks for a repaint.
    if (! (differs (rmsLeft, paintedRmsLeft) || differs (rmsRight, paintedRmsRight)
           || differs (peakLeft, paintedPeakLeft) || differs (peakRight, paintedPeakRight)))
        return;

    // The painted copies hold the last levels a repaint was requested for, not what paint actually
    // drew.
    paintedRmsLeft = rmsLeft;
    paintedRmsRight = rmsRight;
    paintedPeakLeft = peakLeft;
    paintedPeakRight = peakRight;
    repaint();
}

// Maps levels from -36 dB up onto 1 dB steps, offset by one so that -36 dB itself lights one LED:
// -36 gives lround(0) + 1 = 1, -12.4 gives lround(23.6) + 1 = 25, -0.5 gives lround(35.5) + 1 =
// 37, and anything below -36 gives 0.
int LEDMeter::stripIndexFor (float levelDb) noexcept
{
    // NaN fails this test too. Clamping before rounding keeps lround away from overflow, which
    // for +inf or huge levels would otherwise light nothing.
    if (! (levelDb >= -36.0f))
        return 0;

    const auto clamped = juce::jmin (levelDb, 100.0f);
    return juce::jlimit (0, numStrips - 1, (int) std::lround (clamped + 36.0f) + 1);
}

int LEDMeter::litCountFor (float levelDb) noexcept
{
    // Strips 36 and 37 both light all 36 LEDs, so the strip index is capped at numLeds to get a
    // count.
    return juce::jmin (stripIndexFor (levelDb), numLeds);
}

// Example: with litCount 10, LEDs 0 .. 9 get 1, LED 10 gets 0.42, LED 11 gets 0.16 and the rest 0;
// with litCount 36 both fade positions fall past the last LED and nothing fades.
float LEDMeter::onOverlayOpacity (int ledIndex, int litCount) noexcept
{
    if (ledIndex < litCount)
        return 1.0f;
    if (ledIndex == litCount)
        return 0.42f;
    if (ledIndex == litCount + 1)
        return 0.16f;
    return 0.0f;
}

// The 36 LEDs split 18, 6, 6, 6 across the bands; with stripIndexFor's offset, LED 18, the first
// of band 1, lights from -18.5 dB.
int LEDMeter::bandOf (int ledIndex) noexcept
{
    if (ledIndex < 18)
        return 0;
    if (ledIndex < 24)
        return 1;
    if (ledIndex < 30)
        return 2;
    return 3;
}

float LEDMeter::getScale() const
{
    // Example: a window 880 pixels wide gives 0.8, one 600 wide gives about 0.545, which is raised
    // to 0.72.
    return juce::jlimit (0.72f, 1.45f, (float) CustomLookAndFeel::getWindowWidth (*this) / 1100.0f);
}

juce::Point<float> LEDMeter::getLedCentre (int row, int ledIndex) const
{
    // Reads the layout stored by the last drawBar; before any layout all those fields are 0 and
    // every LED gives (0, 0).
    const auto rowTop = innerY + labelH + (row == 0 ? 0.0f : rowH + rowGap);
    return { innerX + (float) ledIndex * pitch + ledW * 0.5f, rowTop + rowH * 0.5f };
}

void LEDMeter::paint (juce::Graphics& g)
{
    // The layout must be current first, because drawRow reads the strip geometry that drawBar
    // sets.
    drawBar (getScale());
    g.setOpacity (1.0f); // images take the current colour's alpha as their opacity

    if (background.isValid())
        backgroundPicture.drawAt (g, background, {});

    // Only the pair peakMode selects is drawn; the other pair is stored but not shown.
    const auto left = peakMode ? peakLeft : rmsLeft;
    const auto right = peakMode ? peakRight : rmsRight;

    drawRow (g, leftRow, left, stripOriginYLeft, stripFracYLeft);
    drawRow (g, rightRow, right, stripOriginYRight, stripFracYRight);
}

void LEDMeter::drawRow (juce::Graphics& g, Row& row, float levelDb, int originY, float fracY)
{
    // stripWidth stays 0 until drawBar has laid out a non-empty component, so nothing is drawn
    // before that.
    if (stripWidth <= 0)
        return;

    // Rendered at the pixels the row covers on the device, so that drawing it is a copy: a strip
    // resampled as it is drawn would cost a resampling at every tick of a meter under a host's
    // content scale.
    const auto area = juce::Rectangle<int> (stripOriginX - stripPad, originY - stripPad, stripWidth, stripHeight);
    const auto pixels = PixelAlignedPicture::coveredPixels (g, area.toFloat());
    if (pixels.isEmpty())
        return;
    // A change in the covered pixel size makes every cached strip of this row the wrong size, so
    // all are dropped and rebuilt one by one as levels ask for them.
    if (pixels.getWidth() != row.pixelWidth || pixels.getHeight() != row.pixelHeight)
    {
        row.strips = {};
        row.pixelWidth = pixels.getWidth();
        row.pixelHeight = pixels.getHeight();
    }

    const auto n = stripIndexFor (levelDb);
    auto& strip = row.strips[(size_t) n];
    if (! strip.isValid())
    {
        // A cleared image; when led is 0 or less (no room for any LED) it stays transparent but is
        // still cached, so the check is not repeated.
        strip = juce::Image (juce::Image::ARGB, row.pixelWidth, row.pixelHeight, true, juce::SoftwareImageType());
        if (led > 0.0f)
            renderStrip (strip, n, fracY);
    }
    row.picture.draw (g, strip, area.toFloat());
}

void LEDMeter::drawBar (float scale)
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;
    // The panel image doubles as the cache flag: it becomes valid only after a layout, so the
    // first call with a non-empty size always lays out.
    if (background.isValid() && w == cacheWidth && h == cacheHeight && scale == cacheScale)
        return;

    cacheWidth = w;
    cacheHeight = h;
    cacheScale = scale;

    // Worked layout for 400 x 60 at scale 1: d = 5, innerW = 390, innerH = 50, labelH = 12, gap =
    // 1, ledW = (390 - 35) / 36 ≈ 9.86, pitch ≈ 10.86, rowGap = 3, rowH = (50 - 3 - 24) / 2 =
    // 11.5, led ≈ 9.86, stripPad = ceil(16.76) = 17.
    const auto d = juce::jmax (5.0f * scale, 3.0f);
    innerX = d;
    innerY = d;
    innerW = juce::jmax (0.0f, (float) w - 2.0f * d);
    const auto innerH = juce::jmax (0.0f, (float) h - 2.0f * d);

    labelH = juce::jlimit (9.0f, 18.0f, 12.0f * scale);
    const auto gap = juce::jmax (1.0f, 0.0014f * innerW);
    // 36 LEDs and 35 gaps share innerW, so the last LED's right edge lands exactly on innerW.
    ledW = (innerW - 35.0f * gap) / 36.0f;
    pitch = ledW + gap;
    rowGap = juce::jmax (0.055f * innerH, 3.0f);
    // Two rows, the gap between them and one label line above and one below share the inner
    // height; on a short component rowH can go negative.
    rowH = (innerH - rowGap - 2.0f * labelH) / 2.0f;
    led = juce::jmin (rowH, ledW);

    const auto yLeft = innerY + labelH;
    const auto yRight = yLeft + rowH + rowGap;
    // Strip images sit on whole pixels; the fractional part of each origin is added back as a
    // translation in renderStrip, so the LEDs keep their exact layout positions.
    stripOriginX = (int) std::floor (innerX);
    stripOriginYLeft = (int) std::floor (yLeft);
    stripOriginYRight = (int) std::floor (yRight);
    stripFracX = innerX - (float) stripOriginX;
    stripFracYLeft = yLeft - (float) stripOriginYLeft;
    stripFracYRight = yRight - (float) stripOriginYRight;

    // The padding of 1.7 led, at least 2 pixels, holds the glow, whose radius is 1.075 led around
    // each LED centre.
    stripPad = juce::jmax (2, (int) std::ceil (1.7f * juce::jmax (0.0f, led)));
    stripWidth = juce::jmax (1, (int) std::ceil (innerW) + 2 * stripPad);
    stripHeight = juce::jmax (1, (int) std::ceil (juce::jmax (0.0f, rowH)) + 2 * stripPad);

    // The rows' lit states of the old size are dropped; each is rendered when first shown.
    for (auto* row : { &leftRow, &rightRow })
        row->strips = {};

    renderBackground();
}

void LEDMeter::renderStrip (juce::Image& strip, int n, float fracY) const
{
    // The scale maps layout units to the strip's device pixels, and the translation moves the
    // origin to the row's top left, so the loops below use the same LED centres as getLedCentre
    // relative to innerX and the row top.
    juce::Graphics g (strip);
    g.addTransform (juce::AffineTransform::scale ((float) strip.getWidth() / (float) stripWidth,
                                                  (float) strip.getHeight() / (float) stripHeight));
    g.addTransform (juce::AffineTransform::translation ((float) stripPad + stripFracX, (float) stripPad + fracY));

    const int lit = juce::jmin (n, numLeds);

    // Glows go in first, beneath every LED picture, and only for lit LEDs.
    for (int i = 0; i < lit; ++i)
    {
        const auto cx = (float) i * pitch + ledW * 0.5f, cy = rowH * 0.5f;
        const auto radius = 1.075f * led;
        const auto glow = glowColours[bandOf (i)];
        juce::ColourGradient gradient (glow.withAlpha (0.18f), cx, cy, glow.withAlpha (0.0f), cx + radius, cy, true);
        gradient.addColour (0.56, glow.withAlpha (0.055f));
        g.setGradientFill (gradient);
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Each segment picture is fitted into a square of 1.22 led centred on its LED;
    // onlyReduceInSize keeps a smaller picture at its own size.
    const auto side = 1.22f * led;

    for (int i = 0; i < numLeds; ++i)
    {
        const auto cx = (float) i * pitch + ledW * 0.5f, cy = rowH * 0.5f;
        const juce::Rectangle<float> box (cx - side * 0.5f, cy - side * 0.5f, side, side);
        const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
        const auto band = bandOf (i);
        const auto overlay = onOverlayOpacity (i, lit);

        // The off picture is skipped only for fully lit LEDs; the two fading LEDs get it beneath a
        // partly transparent on picture.
        if (overlay < 1.0f)
        {
            const auto& off = ResourceImages::ledSegment (band, false);
            if (off.isValid())
            {
                // Opacity is reset because the previous LED may have left it at a fade value.
                g.setOpacity (1.0f);
                g.drawImage (off, box, placement);
            }
        }

        if (overlay > 0.0f)
        {
            const auto& on = ResourceImages::ledSegment (band, true);
            if (on.isValid())
            {
                g.setOpacity (overlay);
                g.drawImage (on, box, placement);
            }
        }
    }
}

// Depends on drawBar having set cacheWidth, cacheHeight and the layout fields first.
void LEDMeter::renderBackground()
{
    const auto w = (float) cacheWidth, h = (float) cacheHeight;
    background = juce::Image (juce::Image::ARGB, cacheWidth, cacheHeight, true, juce::SoftwareImageType());
    juce::Graphics g (background);

    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);
    g.setGradientFill (juce::ColourGradient (panelColour.darker (0.25f), 0.0f, 0.0f, panelColour.brighter (0.06f),
                                             0.0f, h, false));
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    // With no inner width there is no scale to label, only the panel and its border.
    if (innerW <= 0.0f)
        return;

    g.setColour (juce::Colour (0x99FFFFFF));
    g.setFont (makeLookAndFeelFont (*this, labelH));

    static constexpr int levels[] = { -36, -30, -24, -18, -12, -6, 0 };
    const auto lineH = labelH - 1.0f;
    // One label line sits above the left row; the other starts one pixel below the right row's
    // bottom edge.
    const float rows[] = { innerY, innerY + 2.0f * rowH + labelH + rowGap + 1.0f };

    for (size_t k = 0; k < std::size (levels); ++k)
    {
        const auto p = (float) (levels[k] + 36);
        // Each mark is centred on the LED that starts lighting near that level, except 0 dB at the
        // right edge of the last LED: with pitch 10.86 and ledW 9.86, -18 dB lands at 18 x 10.86 +
        // 4.93 ≈ 200.4.
        const auto x = p >= 36.0f ? 35.0f * pitch + ledW : p * pitch + ledW * 0.5f;
        const auto text = juce::String (levels[k]);

        for (auto y : rows)
        {
            // The end marks are pinned to the inner edges, aligned left and right so they stay
            // inside; middle marks get a box of up to 36 pixels centred on x, trimmed to the inner
            // width.
            if (k == 0)
                g.drawText (text, juce::Rectangle<float> (innerX, y, 36.0f, lineH), juce::Justification::centredLeft, false);
            else if (k == std::size (levels) - 1)
                g.drawText (text, juce::Rectangle<float> (innerX + innerW - 36.0f, y, 36.0f, lineH),
                            juce::Justification::centredRight, false);
            else
            {
                const auto left = juce::jmax (0.0f, x - 18.0f);
                const auto right = juce::jmin (innerW, x + 18.0f);
                g.drawText (text, juce::Rectangle<float> (innerX + left, y, juce::jmax (0.0f, right - left), lineH),
                            juce::Justification::centred, false);
            }
        }
    }
}

} // namespace tarrow
