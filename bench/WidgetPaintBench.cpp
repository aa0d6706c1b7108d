// Paint cost of the widgets the editor repaints 30 times a second: a knob whose frame is cached
// (one image draw), a knob that turns (a new frame resampled per paint), and an LED meter whose
// level changes (three cached images).

#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/LEDMeter.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    // Calls the component's own paint rather than paintEntireComponent, so the time is that of its
    // drawing alone, without children or the framework's painting around it.
    void paintInto (juce::Component& c, juce::Image& image)
    {
        juce::Graphics g (image);
        c.paint (g);
    }
} // namespace

static void BM_KnobPaintCachedFrame (benchmark::State& state)
{
    KnobComponent knob (KnobComponent::KnobType::Yellow);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 88, 68);
    knob.setValue (0.4, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 88, 68, true, juce::SoftwareImageType());
    // This first paint, outside the timed loop, builds the knob's frame; the value never changes
    // after it, so every timed paint reuses that frame.
    paintInto (knob, image);

    for (auto _ : state)
        paintInto (knob, image);
}
BENCHMARK (BM_KnobPaintCachedFrame)->Unit (benchmark::kMicrosecond);

static void BM_KnobPaintTurning (benchmark::State& state)
{
    KnobComponent knob (KnobComponent::KnobType::Grey);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 88, 68);
    juce::Image image (juce::Image::ARGB, 88, 68, true, juce::SoftwareImageType());
    int step = 0;

    for (auto _ : state)
    {
        // The value steps through 64 positions and wraps: step 0 gives 0.0, step 63 gives 1.0,
        // step 64 gives 0.0 again. The angle therefore changes on every paint.
        knob.setValue ((double) (step++ % 64) / 63.0, juce::dontSendNotification);
        paintInto (knob, image);
    }
}
BENCHMARK (BM_KnobPaintTurning)->Unit (benchmark::kMicrosecond);

static void BM_LEDMeterPaintLevelChange (benchmark::State& state)
{
    juce::Component window;
    window.setSize (1100, 800);
    LEDMeter meter;
    window.addAndMakeVisible (meter);
    meter.setBounds (0, 0, 400, 64);
    juce::Image image (juce::Image::ARGB, 400, 64, true, juce::SoftwareImageType());
    // Builds the meter's cached images before timing, so the loop measures only a level change.
    paintInto (meter, image);
    int step = 0;

    for (auto _ : state)
    {
        // tick % 44 runs from 0 to 43, so the level goes from -40 to +3 dB in steps of 1 and then
        // wraps. The second channel stays 3 dB below the first.
        const auto level = -40.0f + (float) (step++ % 44);
        meter.setRmsLevels (level, level - 3.0f);
        paintInto (meter, image);
    }
}
BENCHMARK (BM_LEDMeterPaintLevelChange)->Unit (benchmark::kMicrosecond);

static void BM_LEDMeterCacheRebuild (benchmark::State& state)
{
    juce::Component window;
    window.setSize (1100, 800);
    LEDMeter meter;
    window.addAndMakeVisible (meter);
    // The image is 401 pixels wide so it can hold the meter at either of the two widths it
    // alternates between.
    juce::Image image (juce::Image::ARGB, 401, 64, true, juce::SoftwareImageType());
    bool wide = false;

    for (auto _ : state)
    {
        // The width alternates between 401 and 400, so every paint sees a new size and has to
        // rebuild the meter's caches. That makes each iteration far slower, hence the millisecond
        // unit.
        meter.setBounds (0, 0, (wide = ! wide) ? 401 : 400, 64);
        paintInto (meter, image);
    }
}
BENCHMARK (BM_LEDMeterCacheRebuild)->Unit (benchmark::kMillisecond);
