/*
 * Draws a segmented switch of one to four positions as a dark track with a tinted highlight over
 * the current position. mouseDown reports the position under the pointer through onPositionChosen
 * or onClick, and this file reads selectedIndex but never writes it. On each tick, timerCallback
 * eases animatedPosition toward selectedIndex and repaints. paint places the highlight and picks
 * its colour and the active label from animatedPosition, so both follow the slide rather than
 * jumping to the selection.
 */
#include "ui/widgets/SlideToggle.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"

#include <cmath>

namespace
{
    constexpr float cornerRadius = 4.0f;
    const juce::Colour trackColour (0xFF1A1C24);
    const juce::Colour trackOutline (0xFF2A2C36);
} // namespace

SlideToggle::SlideToggle()
    : positionColours { tarrow::UiColours::accentCyan, tarrow::UiColours::accentOrange,
                        tarrow::UiColours::accentDeepOrange, tarrow::UiColours::accentYellow }
{
}

SlideToggle::~SlideToggle() = default;

void SlideToggle::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    repaint();
}

int SlideToggle::getPositionCount() const noexcept
{
    // Owners write the field directly; keep a bad value from dividing by zero or indexing past 4.
    return juce::jlimit (1, 4, numPositions);
}

// Example: width 200 and four positions give segments of 50; x = 120 gives 2.4, so position 2; x =
// -3 gives 0 and x = 200 is capped at 3.
int SlideToggle::positionAt (float x) const noexcept
{
    const auto n = getPositionCount();
    const auto segment = (float) getWidth() / (float) n;

    // A zero or negative width, or a non-finite x, maps to the first position.
    if (! (segment > 0.0f) || ! std::isfinite (x))
        return 0;

    const auto index = x / segment;
    return index <= 0.0f ? 0 : juce::jmin (n - 1, (int) index);
}

void SlideToggle::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto index = positionAt (e.position.x);

    // onPositionChosen takes precedence; onClick is called only when it is unset, and then without
    // the index.
    if (onPositionChosen != nullptr)
        onPositionChosen (index);
    else if (onClick != nullptr)
        onClick();
}

void SlideToggle::timerCallback()
{
    const auto target = (float) selectedIndex;

    if (std::abs (target - animatedPosition) > 0.005f)
    {
        // Each tick closes 28% of the remaining distance; a move from 0 to 1 is within 0.005 after
        // 17 ticks, and the 18th snaps to the target and stops the timer.
        animatedPosition += (target - animatedPosition) * 0.28f;
    }
    else
    {
        animatedPosition = target;
        stopTimer();
    }

    repaint();
}

juce::Colour SlideToggle::getKnobColour (float p) const
{
    // Colours are interpolated piecewise between neighbouring positions: p = 1.5 with four
    // positions gives the halfway mix of colours 1 and 2; with two positions or fewer only colours
    // 0 and 1 are used.
    if (getPositionCount() <= 2 || p <= 1.0f)
        return positionColours[0].interpolatedWith (positionColours[1], juce::jlimit (0.0f, 1.0f, p));
    if (p <= 2.0f)
        return positionColours[1].interpolatedWith (positionColours[2], juce::jlimit (0.0f, 1.0f, p - 1.0f));

    return positionColours[2].interpolatedWith (positionColours[3], juce::jlimit (0.0f, 1.0f, p - 2.0f));
}

void SlideToggle::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // The "visuallyDisabled" property dims the switch like a disabled one, but only mouseDown's
    // isEnabled check blocks clicks.
    const bool dimmed = ! isEnabled() || (bool) getProperties().getWithDefault ("visuallyDisabled", false);
    const auto alpha = dimmed ? 0.3f : 1.0f;
    const auto n = getPositionCount();

    g.setColour (trackColour);
    g.fillRoundedRectangle (b, cornerRadius);
    g.setColour (trackOutline);
    g.drawRoundedRectangle (b.reduced (0.5f), cornerRadius, 1.0f);

    const auto w = b.getWidth() / (float) n;
    // A non-finite animated position is drawn at the first position.
    const auto p = std::isfinite (animatedPosition) ? animatedPosition : 0.0f;
    const juce::Rectangle<float> k (b.getX() + w * p, b.getY(), w, b.getHeight());
    const auto c = getKnobColour (p);

    g.setColour (c.withAlpha (0.18f * alpha));
    g.fillRoundedRectangle (k, cornerRadius);
    g.setColour (c.withAlpha (0.7f * alpha));
    g.drawRoundedRectangle (k.reduced (0.5f), cornerRadius, 1.0f);

    const auto sheen = k.withHeight (0.4f * k.getHeight());
    g.setGradientFill (juce::ColourGradient (c.withAlpha (0.1f * alpha), k.getCentreX(), k.getY(),
                                             juce::Colours::transparentBlack, k.getCentreX(), sheen.getBottom(), false));
    g.fillRoundedRectangle (sheen, cornerRadius);

    g.setColour (trackOutline.withAlpha (0.5f));
    for (int i = 1; i < n; ++i)
    {
        const auto x = b.getX() + (float) i * w;
        g.drawLine (x, b.getY() + 4.0f, x, b.getBottom() - 4.0f, 1.0f);
    }

    g.setFont (tarrow::CustomLookAndFeel::makeFont (typeface, fontHeight));

    for (int i = 0; i < n; ++i)
    {
        // A label takes its position's colour while the highlight centre is within half a segment
        // of it, so exactly one label is lit during a slide.
        const auto colour = std::abs (p - (float) i) < 0.5f ? positionColours[(size_t) i]
                                                             : inactiveLabelColour.withAlpha (0.35f);
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawText (labels[(size_t) i], juce::Rectangle<float> (b.getX() + w * (float) i, b.getY(), w, b.getHeight()),
                    juce::Justification::centred, false);
    }
}
