#pragma once

#include "processor/LumenfoldProcessor.h"

#include <atomic>

namespace tarrow::test
{

/** Holds up the thread that changes a parameter, once, as a slow restore on the host's thread:
    set pause, wait for paused, and the restore waits there for the given time, or until release
    is signalled. */
class SlowParameter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    SlowParameter (LumenfoldProcessor& processorIn, const char* idIn, int millisecondsIn)
        : processor (processorIn),
          id (idIn),
          milliseconds (millisecondsIn)
    {
        processor.apvts.addParameterListener (id, this);
    }

    ~SlowParameter() override { processor.apvts.removeParameterListener (id, this); }

    void parameterChanged (const juce::String&, float) override
    {
        if (armed.exchange (false))
        {
            paused.signal();
            release.wait (milliseconds);
        }
    }

    std::atomic<bool> armed { true };
    juce::WaitableEvent paused, release;

private:
    LumenfoldProcessor& processor;
    juce::String id;
    int milliseconds;
};

} // namespace tarrow::test
