#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** A segmented switch of 2 to 4 positions with a sliding knob that takes the colour of the
    position it is on. It reports clicks and leaves its state to its owner: the owner writes
    selectedIndex and either starts the 60 Hz timer (animated slide) or sets animatedPosition to
    the same value and repaints (jump).

    With the "visuallyDisabled" property it keeps reporting clicks but draws at 30 % opacity. */
class SlideToggle : public juce::Component,
                    private juce::Timer
{
public:
    SlideToggle();
    ~SlideToggle() override;

    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** The position a click at that x falls on, clamped to the existing positions. */
    int positionAt (float x) const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** One animation step: eases the knob 28 % of the way to selectedIndex. */
    void timerCallback() override;

    using juce::Timer::isTimerRunning;
    using juce::Timer::startTimerHz;
    using juce::Timer::stopTimer;

    std::function<void()> onClick;
    std::function<void (int)> onPositionChosen;
    int selectedIndex = 0;
    float animatedPosition = 0.0f;
    int numPositions = 2;
    std::array<juce::String, 4> labels { "A", "B", "", "" };
    std::array<juce::Colour, 4> positionColours;
    juce::Colour inactiveLabelColour { 0xFFDDDDEE };
    float fontHeight = 12.0f;

private:
    int getPositionCount() const noexcept;
    juce::Colour getKnobColour (float p) const;

    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideToggle)
};
