#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarrow
{

/** A combo box whose click runs onClick instead of opening the framework's popup (the top bar
    shows its own preset menu). With onClick set, the box never changes its selection by
    itself: arrow keys and the wheel do nothing, Return acts as a click. Without onClick it is a
    plain combo box. */
class ClickComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void showPopup() override;

    std::function<void()> onClick;
};

} // namespace tarrow
