#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's window size at 100 %, one opaque colour, no children and no timers.
class ReferenceEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ReferenceEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceEditor)
};
