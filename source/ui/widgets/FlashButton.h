#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** A text button that flashes orange for a third of a second (20 ticks at 60 Hz) after each
    click, to confirm one-shot actions such as the channel copies. */
class FlashButton : public juce::TextButton,
                    private juce::Timer
{
public:
    using juce::TextButton::TextButton;
    ~FlashButton() override;

    void paint (juce::Graphics& g) override;
    /** One fade step of the flash. */
    void timerCallback() override;

    using juce::Timer::isTimerRunning;

    float flash = 0.0f;

protected:
    using juce::TextButton::clicked;
    void clicked() override;

private:
    int ticksLeft = 0;
};

} // namespace tarrow
