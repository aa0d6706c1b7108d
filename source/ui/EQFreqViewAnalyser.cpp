// EQFreqView: the analyser's settings, its traces and the source label that picks what it shows.
// The analysis itself lives in SpectrumAnalyser.

#include "ui/EQFreqView.h"

#include "ui/widgets/PanelHelpers.h"

namespace tarrow
{

void EQFreqView::setAnalyserEnabled (bool on)
{
    analyser.setEnabled (on);

    if (! on)
        repaint(); // the traces empty at once; switched on, the next pull repaints
}

void EQFreqView::setFftOrder (int order)
{
    // The analyser reports whether the order actually changed, so setting the same order again
    // costs no repaint.
    if (analyser.setFftOrder (order))
        repaint();
}

void EQFreqView::setSlope (float dBPerOctave)
{
    analyser.setSlope (dBPerOctave);
    repaint();
}

void EQFreqView::setStereoState (bool monoInput, bool msStereoMode, bool linked, int editedChannel)
{
    // This runs on every editor tick, so each repaint below happens only when the channel label or
    // the analysed source really changed.
    const auto sourceChanged = analyser.setStereoState (monoInput, msStereoMode, linked, editedChannel);
    const auto label = analyser.getChannelLabel();

    if (label != channelLabel)
    {
        channelLabel = label;
        repaint();
    }

    if (sourceChanged)
        repaint();
}

void EQFreqView::pullAnalyserData()
{
    // The pull returns true only when new data arrived; the editor calls it while the view is
    // shown and the analyser is on.
    if (analyser.pull())
        repaint();
}

//==============================================================================
void EQFreqView::paintAnalyser (juce::Graphics& g, const PlotArea& plot, float s, float fontH)
{
    if (! analyser.isEnabled())
        return;

    analyser.paintTraces (g, { plot.left, plot.top, plot.width, plot.height }, filterCurveDb.data());

    // The source label sits in the plot's bottom-right corner, inset by 5*s, sized to the text
    // plus 12*s across and 5*s down: with s = 1, fontH = 12 and a 60 px text it is 72 by 17 px.
    const auto font = makeLookAndFeelFont (*this, fontH);
    const auto text = "FFT: " + analyser.getSourceLabel();
    const auto tw = (float) compat::getStringWidthInt (font, text);
    const auto h = 5.0f * s + fontH;
    const auto w = 12.0f * s + tw;
    const auto x = plot.left + plot.width - 5.0f * s - w;
    const auto y = plot.top + plot.height - 5.0f * s - h;
    // Recorded here so the press and hover handlers test against the box as last drawn.
    sourceLabelBounds = { x, y, w, h };

    // The outline brightens from alpha 0x88 to 0xCC while the pointer is over the label.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (sourceLabelHovered ? 0xCC : 0x88)));
    g.drawRoundedRectangle (x, y, w, h, 4.0f * s, 1.0f);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h)),
                juce::Justification::centred, true);
}

namespace
{
// Right and bottom edges are excluded, so a point exactly on them counts as outside.
bool insideHalfOpen (juce::Rectangle<float> r, juce::Point<float> p) noexcept
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

bool EQFreqView::handleSourceLabelPress (const juce::MouseEvent& e)
{
    // Returning false lets the caller go on with node handling for presses outside the label.
    if (! analyser.canCycleSource() || ! insideHalfOpen (sourceLabelBounds, e.position))
        return false;

    const auto step = e.mods.isRightButtonDown() ? 2 : 1;

    // A press on the label ends any drag state, so no node stays active or drawn at an override
    // value.
    overrideActive = false;
    activeNode = 0;

    if (analyser.stepSource (step))
        repaint();

    return true;
}

bool EQFreqView::updateSourceLabelHover (const juce::MouseEvent& e)
{
    const auto hovered = analyser.canCycleSource() && insideHalfOpen (sourceLabelBounds, e.position);

    if (hovered != sourceLabelHovered)
    {
        sourceLabelHovered = hovered;
        repaint();
    }

    return hovered;
}

void EQFreqView::clearSourceLabelHover()
{
    // Already clear: no repaint needed.
    if (! sourceLabelHovered)
        return;

    sourceLabelHovered = false;
    repaint();
}

} // namespace tarrow
