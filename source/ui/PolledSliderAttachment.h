#pragma once

#include "ui/PolledParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** Binds a slider to a parameter as juce::SliderParameterAttachment does (the parameter's range,
    value texts and default; a drag is one gesture), through a PolledParameterAttachment: changes
    from other threads move the slider when the message thread polls. Message thread only. */
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider,
                            std::function<void()> beginTransaction = {});
    ~PolledSliderAttachment() override;

private:
    void setSliderValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (PolledSliderAttachment)
};

} // namespace tarrow
