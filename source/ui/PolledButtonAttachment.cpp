/*
 * Binds a toggle button to a parameter: parameter values reach the button through the polled
 * attachment's callback, and each click goes back to the parameter as one complete gesture of 1 or
 * 0.
 */
#include "ui/PolledButtonAttachment.h"

namespace tarrow
{

PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonToUse,
                                                std::function<void()> beginTransaction)
    : button (buttonToUse),
      attachment (
          parameter, [this] (float v) { setButtonState (v); }, std::move (beginTransaction))
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment()
{
    button.removeListener (this);
}

void PolledButtonAttachment::setButtonState (float newValue)
{
    // With notification, as the framework's attachment does: the button's onClick follows the host too.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    // Only user clicks pass this check. The flag is set while setButtonState runs, so a toggle
    // that the parameter caused is not sent back to it.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace tarrow
