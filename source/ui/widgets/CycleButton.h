#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarrow
{

/** A text button that steps through its owner's values: +1 on a plain click, -1 on a right-click
    or Ctrl-click. The owner computes the new value (with wrap-around) and sets the text. */
class CycleButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::function<void (int step)> onCycle;

protected:
    using juce::TextButton::clicked;
    void clicked (const juce::ModifierKeys& modifiers) override;
};

} // namespace tarrow
