#pragma once

#include "ui/PolledParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** Binds a toggling button to a parameter as juce::ButtonParameterAttachment does (a click is one
    complete gesture; the button is on from a real value of 0.5), through a
    PolledParameterAttachment: changes from other threads reach the button when the message thread
    polls. Message thread only. */
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button,
                            std::function<void()> beginTransaction = {});
    ~PolledButtonAttachment() override;

private:
    void setButtonState (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (PolledButtonAttachment)
};

} // namespace tarrow
