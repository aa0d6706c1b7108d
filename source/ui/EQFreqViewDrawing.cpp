// EQFreqView: painting (grid, labels, response curves, nodes, info box, edit-channel label).

#include "ui/EQFreqView.h"

#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

namespace
{
// ARGB values; the top byte is the alpha, so the grid lines and labels are translucent white.
const juce::Colour gridColour { 0x22FFFFFF };
const juce::Colour zeroLineColour { 0x44FFFFFF };
const juce::Colour dbLabelColour { 0x66FFFFFF };
const juce::Colour frequencyLabelColour { 0x88FFFFFF };
const juce::Colour freqRowColour { 0xFF8FD7FF };
const juce::Colour qRowColour { 0xFFB9A8FF };

// Grid lines in 1-2-5 steps across the 20 Hz .. 20 kHz axis.
constexpr float gridFrequencies[] { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };

juce::Rectangle<int> roundedToInt (float x, float y, float w, float h) noexcept
{
    return { roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h) };
}

void strokeCurve (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

//==============================================================================
juce::String EQFreqView::formatFrequencyText (float hz)
{
    // Below 1 kHz whole hertz, rounded (440.4 gives "440 Hz", 999.6 gives "1000 Hz"); above, kHz
    // with three decimals (16000 gives "16.000 kHz").
    if (hz < 1000.0f)
        return juce::String ((int) std::round (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 3) + " kHz";
}

juce::String EQFreqView::formatGainText (float db)
{
    // Only zero and positive values get a "+"; negative ones carry their own minus: 0 gives "+0.00
    // dB", -3.5 gives "-3.50 dB".
    return (db >= 0.0f ? "+" : "") + juce::String (db, 2) + " dB";
}

juce::String EQFreqView::formatDbLabel (float db)
{
    // Whole numbers lose their decimals: 6 gives "+6dB", -1.5 gives "-1.5dB"; zero would read
    // "-0dB", which is why paint writes its own "0dB".
    const auto magnitude = std::abs (db);
    const auto number = magnitude - std::floor (magnitude) < 0.001f ? juce::String ((int) magnitude)
                                                                    : juce::String (magnitude, 1);
    return (db > 0.0f ? "+" : "-") + number + "dB";
}

juce::String EQFreqView::formatFrequencyLabel (float hz)
{
    // Truncates rather than rounds: 20000 gives "20k", 500 gives "500".
    if (hz < 1000.0f)
        return juce::String ((int) hz);

    return juce::String ((int) (hz / 1000.0f)) + "k";
}

juce::Path EQFreqView::buildCurvePath (const float* curveDb, const PlotArea& plot) const
{
    juce::Path path;
    auto started = false;

    for (int i = 0; i < numCurvePoints; ++i)
    {
        const auto x = plot.xForFrequency (curveFrequencies[(size_t) i]);
        // A NaN x fails both comparisons and passes here; the finiteness test below drops it.
        if (x < plot.left || x > plot.left + plot.width)
            continue;

        const auto y = plot.yForDb (curveDb[i]);
        if (! std::isfinite (x) || ! std::isfinite (y))
            continue; // a broken value must not reach the rasteriser

        // The first kept point starts the path and later ones join it, so skipped points are
        // bridged by a straight segment rather than splitting the curve.
        if (started)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);

        started = true;
    }

    return path;
}

//==============================================================================
void EQFreqView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // The scale follows the width against 1100 px within 0.72..1.45: 880 px gives s = 0.8 and
    // fontH = 9.6.
    const auto s = juce::jlimit (0.72f, 1.45f, w / 1100.0f);
    const auto fontH = juce::jlimit (9.0f, 18.0f, 12.0f * s);
    const auto plot = computePlotArea();
    const auto right = plot.left + plot.width;
    const auto labelHeight = (int) (1.35f * fontH);

    // 1. Background and the top edge
    g.fillAll (UiColours::deepBlue);
    g.setColour (UiColours::outlineGrey);
    g.drawHorizontalLine (0, 0.0f, w);

    g.setFont (makeLookAndFeelFont (*this, fontH));

    // dB labels are right-aligned in the margin left of the plot and roughly centred on their
    // line.
    const auto drawDbLabel = [&] (const juce::String& text, float y)
    {
        g.setColour (dbLabelColour);
        g.drawText (text, 2, (int) (y - 0.65f * fontH), (int) plot.left - 4, labelHeight,
                    juce::Justification::centredRight, true);
    };

    // 2. dB grid at half and full range either side of 0 dB
    const auto range = (float) dbRange;
    // With dbRange 12 the lines lie at -12, -6, +6 and +12 dB.
    for (auto v : { -range, -range / 2.0f, range / 2.0f, range })
    {
        const auto y = plot.yForDb (v);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, plot.left, right);
        drawDbLabel (formatDbLabel (v), y);
    }

    // 3. 0 dB line
    const auto y0 = plot.yForDb (0.0f);
    g.setColour (zeroLineColour);
    g.drawHorizontalLine ((int) y0, plot.left, right);
    drawDbLabel ("0dB", y0);

    // 4. Frequency grid
    for (auto hz : gridFrequencies)
    {
        const auto x = plot.xForFrequency (hz);
        // The one-pixel tolerance keeps the 20 Hz and 20 kHz lines when rounding puts them just
        // past the plot's edge.
        if (x < plot.left - 1.0f || x > right + 1.0f)
            continue;

        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, plot.top, plot.top + plot.height);
        g.setColour (frequencyLabelColour);
        // Each label is centred on its line in a box 36*s wide, just below the plot.
        g.drawText (formatFrequencyLabel (hz), (int) (x - 18.0f * s), (int) (plot.top + plot.height + 3.0f * s),
                    (int) (36.0f * s), labelHeight, juce::Justification::centred, true);
    }

    // 5. Analyser traces and source label
    paintAnalyser (g, plot, s, fontH);

    // 6. Response curves, cut at the plot
    {
        // The saved state drops the clip after this block, so nodes and the info box may draw
        // beyond the plot.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedToInt (plot.left, plot.top, plot.width, plot.height));

        // The other channel's curve appears only while unlinked, faint and thinner, drawn first so
        // the edited curve covers it.
        if (! stereoLinked)
            strokeCurve (g, buildCurvePath (otherCurveDb.data(), plot), UiColours::highlightYellow.withAlpha (0.28f), 1.4f);

        strokeCurve (g, buildCurvePath (editCurveDb.data(), plot), UiColours::highlightYellow, 1.8f);
    }

    // 7. Nodes; a gain beyond the range may put one above or below the plot
    for (int node = 1; node <= numNodes; ++node)
    {
        const auto hz = nodeFrequency (node);
        // NaN marks a node that is not shown, such as an HPF or LPF that is off.
        if (std::isnan (hz))
            continue;

        const auto x = plot.xForFrequency (hz);
        if (x < plot.left || x > right)
            continue;

        const juce::Point<float> centre { x, plot.yForDb (nodeGain (node)) };
        drawNode (g, centre, nodeColour (node), isNodeMuted (node), node == hoverNode || node == activeNode);
    }

    // 8. Info box
    if (infoAlpha > 0.01f && infoNode != 0 && ! std::isnan (nodeFrequency (infoNode)))
        drawInfoBox (g, plot, s);

    // 9. Edit-channel label
    drawEditChannelLabel (g, plot, s, fontH);
}

void EQFreqView::drawNode (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, bool muted,
                           bool highlighted) const
{
    // The radius is not scaled by s; the halo reaches 13.5 px, just inside the 14.4 px hit radius.
    constexpr float r = 9.0f;
    const auto fill = colour.withAlpha (muted ? 0.2f : 0.85f);
    const auto outline = muted ? colour.withAlpha (0.35f) : colour;

    if (highlighted)
    {
        const auto halo = 1.5f * r;
        g.setColour (outline.withAlpha (0.28f));
        g.fillEllipse (centre.x - halo, centre.y - halo, 2.0f * halo, 2.0f * halo);
    }

    g.setColour (fill);
    g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    g.setColour (outline);
    g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 1.5f);
}

void EQFreqView::drawInfoBox (juce::Graphics& g, const PlotArea& plot, float s)
{
    juce::Graphics::ScopedSaveState saved (g);

    const auto a = infoAlpha;
    const auto node = infoNode;
    const auto colour = nodeColour (node);
    const auto hz = nodeFrequency (node);
    const auto nx = plot.xForFrequency (hz);
    const auto ny = plot.yForDb (nodeGain (node));
    const auto fh = juce::jlimit (10.0f, 16.0f, 12.0f * s);

    struct Row
    {
        juce::String label, value;
        juce::Colour labelColour;
        const char* parameterId;
    };

    // The frequency row is always there; Q needs a band node with the digital Q setting on, and
    // gain any band node, so HPF and LPF show one row.
    Row rows[3];
    int count = 0;
    const auto hasBand = node >= 2 && node <= 5;

    rows[count++] = { "Freq:", formatFrequencyText (hz), freqRowColour, nodeFrequencyParameterId (node) };
    if (hasBand && digitalQEnabled)
    {
        auto* qId = nodeQParameterId (node);
        rows[count++] = { "Q:", juce::String (getParameterValue (processor.apvts, qId), 2), qRowColour, qId };
    }
    if (hasBand)
        rows[count++] = { "Gain:", formatGainText (nodeGain (node)), UiColours::highlightYellow, nodeGainParameterId (node) };

    // The row IDs are recorded for the value editor; unused slots are cleared so a previous node's
    // extra rows cannot be edited.
    for (int i = 0; i < 3; ++i)
        infoFieldParameterIds[(size_t) i] = i < count ? rows[i].parameterId : nullptr;

    // With s = 1 and three rows the box is 142 by 63 px (3 * 17 + 12).
    const auto bw = juce::jlimit (132.0f, 178.0f, 142.0f * s);
    const auto rh = 17.0f * s;
    const auto bh = (float) count * rh + 12.0f * s;
    const auto margin = 22.0f * s;

    // The box opens on the side away from the plot's centre: a node in the lower half gets it
    // above, one in the right half gets it to the left, 22*s away.
    auto by = ny >= plot.top + plot.height / 2.0f ? ny - bh - margin : ny + margin;
    auto bx = nx >= plot.left + plot.width / 2.0f ? nx - bw - margin : nx + margin;
    // Keep the box inside the plot; where the two limits cross, the lower one wins.
    bx = std::max (plot.left + 8.0f * s, std::min (bx, plot.left + plot.width - bw - 8.0f * s));
    by = std::max (plot.top + 8.0f * s, std::min (by, plot.top + plot.height - bh - 8.0f * s));

    g.setColour (UiColours::deepBlue.withAlpha (0.92f * a));
    g.fillRoundedRectangle (bx, by, bw, bh, 3.0f * s);
    g.setColour (colour.withAlpha (0.85f * a));
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, std::max (0.0f, bw - 1.0f), std::max (0.0f, bh - 1.0f), 3.0f * s, 1.0f);
    g.setColour (colour.withAlpha (0.9f * a));
    g.fillRoundedRectangle (bx, by + 4.0f * s, 3.0f * s, std::max (0.0f, bh - 8.0f * s), 1.5f * s);

    // Recorded on each draw for the hover and row-editor handlers.
    infoBounds = { bx, by, bw, bh };
    infoFieldCount = count;

    // The inner width leaves 10*s either side, then up to 4*s of indent; the label column is 52*s,
    // capped at that width.
    auto iw = std::max (0.0f, bw - 20.0f * s);
    const auto indent = std::min (4.0f * s, iw);
    const auto x0 = bx + 10.0f * s + indent;
    iw -= indent;
    const auto lw = std::min (52.0f * s, iw);
    auto rowY = by + 6.0f * s;
    auto remaining = std::max (0.0f, bh - 12.0f * s);

    g.setFont (makeLookAndFeelFont (*this, fh));

    for (int i = 0; i < count; ++i)
    {
        // The rows use exactly the 17*s each that the box height allowed; the cap only guards
        // against rounding.
        const auto height = std::min (17.0f * s, remaining);
        remaining -= height;
        infoFieldBounds[(size_t) i] = { x0, rowY, iw, height };

        // Text colours follow the fade through the box alpha.
        g.setColour (rows[i].labelColour.withMultipliedAlpha (a));
        g.drawText (rows[i].label, juce::Rectangle<float> (x0, rowY, lw, height), juce::Justification::centredLeft, false);
        // The value is right-aligned to its column but may run into the free part of the label
        // column: at the largest scales the box stops growing while the label column does not,
        // and "16.000 kHz" would otherwise lose its last letters.
        g.setColour (UiColours::textLight.withMultipliedAlpha (a));
        g.drawText (rows[i].value, juce::Rectangle<float> (x0, rowY, iw, height), juce::Justification::centredRight,
                    false);
        rowY += height;
    }
}

void EQFreqView::drawEditChannelLabel (juce::Graphics& g, const PlotArea& plot, float s, float fontH) const
{
    // The same sizing as the FFT label, mirrored to the plot's top-right corner.
    const auto font = makeLookAndFeelFont (*this, fontH);
    const auto text = "EDIT: " + channelLabel;
    const auto tw = (float) compat::getStringWidthInt (font, text);
    const auto w = 12.0f * s + tw;
    const auto h = 5.0f * s + fontH;
    const auto x = plot.left + plot.width - 5.0f * s - w;
    const auto y = plot.top + 5.0f * s;

    g.setColour (UiColours::highlightYellow.withAlpha (0.85f));
    g.drawRoundedRectangle (x, y, w, h, 4.0f * s, 1.0f);
    g.setFont (font);
    g.drawText (text, roundedToInt (x, y, w, h), juce::Justification::centred, true);
}

} // namespace tarrow
