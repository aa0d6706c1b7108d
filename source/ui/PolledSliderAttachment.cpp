/*
 * Binds a slider to a parameter. The constructor gives the slider the parameter's value texts, its
 * default and its range mapping. After that, the attachment's callback moves the slider with the
 * slider's listener muted, and drags reach the parameter as gestures.
 */
#include "ui/PolledSliderAttachment.h"

namespace tarrow
{

PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToUse,
                                                std::function<void()> beginTransaction)
    : slider (sliderToUse),
      attachment (
          parameter, [this] (float v) { setSliderValue (v); }, std::move (beginTransaction))
{
    auto* p = &parameter;
    slider.valueFromTextFunction = [p] (const juce::String& text)
    { return (double) p->convertFrom0to1 (p->getValueForText (text)); };
    slider.textFromValueFunction = [p] (double value) { return p->getText (p->convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The parameter's own mapping, over whatever start and end the slider asks it for.
    const auto range = parameter.getNormalisableRange();
    // Each lambda owns a copy of the parameter's range and swaps in the start and end that the
    // slider passes. A changed slider range therefore still maps and snaps through the parameter's
    // own conversion.
    auto fromNormalised = [r = range] (double start, double end, double normalised) mutable
    {
        r.start = (float) start;
        r.end = (float) end;
        return (double) r.convertFrom0to1 ((float) normalised);
    };
    auto toNormalised = [r = range] (double start, double end, double value) mutable
    {
        r.start = (float) start;
        r.end = (float) end;
        return (double) r.convertTo0to1 ((float) value);
    };
    auto snapToLegal = [r = range] (double start, double end, double value) mutable
    {
        r.start = (float) start;
        r.end = (float) end;
        return (double) r.snapToLegalValue ((float) value);
    };
    juce::NormalisableRange<double> sliderRange ((double) range.start, (double) range.end, std::move (fromNormalised),
                                                 std::move (toNormalised), std::move (snapToLegal));
    // Copied across so that the slider's step and skew match the parameter's.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    attachment.sendInitialUpdate();
    // Runs the slider's valueChanged hook for the initial value. The listener is added only
    // afterwards, so nothing in this setup reaches the parameter.
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment()
{
    slider.removeListener (this);
}

void PolledSliderAttachment::setSliderValue (float newValue)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    // A move that the parameter caused is ignored here, so it never comes back to the parameter as
    // a new value.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

} // namespace tarrow
