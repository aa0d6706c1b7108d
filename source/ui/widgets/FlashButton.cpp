#include "ui/widgets/FlashButton.h"

#include "ui/UiColours.h"

namespace tarrow
{

namespace
{
    constexpr int flashTicks = 20;
}

FlashButton::~FlashButton() = default;

void FlashButton::clicked()
{
    flash = 1.0f;
    ticksLeft = flashTicks;
    startTimerHz (60);
    repaint();
}

void FlashButton::timerCallback()
{
    // Counting the ticks keeps the flash at exactly 20 steps of 0.05, which repeated float
    // subtraction alone would not guarantee.
    --ticksLeft;
    flash = (float) ticksLeft / (float) flashTicks;

    if (ticksLeft <= 0)
    {
        flash = 0.0f;
        ticksLeft = 0;
        stopTimer();
    }

    repaint();
}

void FlashButton::paint (juce::Graphics& g)
{
    juce::TextButton::paint (g);

    if (flash <= 0.0f)
        return;

    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (UiColours::accentOrange.withAlpha (0.4f * flash));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (UiColours::accentOrange.withAlpha (0.9f * flash));
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.2f);
}

} // namespace tarrow
