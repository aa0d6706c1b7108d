#pragma once

// Helpers for the widget tests: synthesised mouse events on components (no window needed),
// offscreen rendering, and a minimal processor that owns a parameter tree for attachments.

#include "ui/SimulatedClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tarrow::test
{

/** A mouse event on the component at pos, for a press that started at downPos. It carries the
    test's time (SimulatedClock::forEvents), never the real clock's: events made at one moment
    carry the same time, so a test that needs two to differ (a slider drops a second wheel event
    of the same time) advances the clock between them. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> pos,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 std::optional<juce::Point<float>> downPos = {}, int clicks = 1,
                                 juce::Time downTime = juce::Time (1000000))
{
    const auto start = downPos.value_or (pos);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, SimulatedClock::forEvents().eventTime(), start, downTime, clicks,
                             pos.getDistanceFrom (start) > 2.0f);
}

/** A plain press and release at pos. */
inline void click (juce::Component& component, juce::Point<float> pos,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown (mouseAt (component, pos, mods));
    component.mouseUp (mouseAt (component, pos, mods));
}

/** Paints the component (and its children) into a new image over an opaque background. */
inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colour (0xFF808080))
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

/** Runs the component's paint (and its children's) into a single pixel: for a test that looks at
    what paint lays out or records, not at the picture, at a fraction of the cost of one. */
inline void paintWithoutPicture (juce::Component& component)
{
    juce::Image pixel (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    juce::Graphics g (pixel);
    component.paintEntireComponent (g, false);
}

/** The least a processor needs to own a parameter tree. */
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "Parameters", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

/** A processor with one float parameter "gain", 0..10 dB, default 2.5. */
inline std::unique_ptr<TestProcessor> makeGainProcessor()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f), 2.5f));
    return std::make_unique<TestProcessor> (std::move (layout));
}

} // namespace tarrow::test
