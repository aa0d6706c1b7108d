#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tarrow
{

/** Keeps a control in step with a parameter, as juce::ParameterAttachment does, without ever
    posting a message from the thread that changes the parameter: the framework's attachment
    answers a change from another thread with an asynchronous update, and posting one allocates.

    A change made on the message thread reaches the callback at once. A change from any other
    thread (host automation on the audio thread) only stores the value and raises a flag; the
    callback follows, with the newest value, when the message thread next calls
    deliverPendingChanges. The editor calls it on every tick of its timer, so the controls follow
    the host within a tick and an idle editor wakes no more often than before.

    The callback, the gesture calls and deliverPendingChanges run on the message thread.
    Construction and destruction may also run on a host's thread that makes or closes an editor
    while the message thread polls another editor's attachments (before any view is attached the
    framework runs the messages on a thread of its own): every editor's attachments share one
    list, which a tick walks under its lock. */
class PolledParameterAttachment : private juce::AudioProcessorParameter::Listener
{
public:
    /** The callback receives the parameter's real (denormalised) value. Every gesture begun
        through the attachment first calls beginTransaction, when given: the editor's controls
        start a new step of the undo history there. */
    PolledParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onChange,
                               std::function<void()> beginTransaction = {});
    ~PolledParameterAttachment() override;

    /** Calls back with the parameter's current value, so the control shows it from the start. */
    void sendInitialUpdate();

    /** For one-off changes from the control (a click): begin, set, end; nothing when the
        parameter already holds the value. Values are real (denormalised). */
    void setValueAsCompleteGesture (float newValue);

    /** For continuous changes from the control (a drag). */
    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

    /** Calls back every attachment (of every open editor in the process) whose parameter changed
        off the message thread since its last callback, the newest attachment first (the order in
        which a parameter tells its listeners). Attachments that a callback makes wait for the next
        call; those it destroys are skipped. */
    static void deliverPendingChanges();

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void deliver();

    juce::RangedAudioParameter& parameter;
    std::function<void()> beginTransaction;
    std::function<void (float)> onChange;

    // Written by the parameter's notification on any thread; nothing else is.
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> changePending { false };
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (PolledParameterAttachment)
};

} // namespace tarrow
