#include "ui/widgets/ClickComboBox.h"

namespace tarrow
{

void ClickComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (onClick != nullptr)
    {
        onClick();
        return;
    }

    juce::ComboBox::mouseDown (e);
}

void ClickComboBox::mouseDrag (const juce::MouseEvent& e)
{
    if (onClick == nullptr)
        juce::ComboBox::mouseDrag (e);
}

void ClickComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (onClick == nullptr)
        juce::ComboBox::mouseUp (e);
}

void ClickComboBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onClick == nullptr)
        juce::ComboBox::mouseWheelMove (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel); // on to the parent, like any other control
}

bool ClickComboBox::keyPressed (const juce::KeyPress& key)
{
    if (onClick == nullptr)
        return juce::ComboBox::keyPressed (key);

    // The selection belongs to the owner (the next item would be the next preset).
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey
        || key == juce::KeyPress::rightKey)
        return true;

    if (key == juce::KeyPress::returnKey)
    {
        onClick();
        return true;
    }

    return false;
}

void ClickComboBox::showPopup()
{
    // Reached from accessibility clients; they get the owner's menu too.
    if (onClick != nullptr)
        onClick();
    else
        juce::ComboBox::showPopup();
}

} // namespace tarrow
