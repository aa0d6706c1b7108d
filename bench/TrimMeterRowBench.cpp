// What the trim row costs the editor's 30 Hz tick: feeding both meters, moving the readouts and
// repainting the whole row (two knobs with their scales and shadows, two LED meters, two buttons).

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/TrimMeterRow.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    void feed (LevelMeterState& meter, float level)
    {
        meter.rmsDb[0] = level;
        meter.rmsDb[1] = level - 3.0f;
        meter.peakDb[0] = level + 6.0f;
        meter.peakDb[1] = level + 3.0f;
    }
} // namespace

static void BM_TrimRowMeterTick (benchmark::State& state)
{
    LumenfoldProcessor processor;
    TrimMeterRow row (processor);
    row.setBounds (0, 0, 1100, 80);
    int tick = 0;

    for (auto _ : state)
    {
        const auto level = -40.0f + (float) (tick % 44);
        feed (processor.inputMeter, level);
        feed (processor.outputMeter, level - 2.0f);
        row.updateMeters();
        if (++tick % 3 == 0)
            row.updateMeterTexts();
    }
}
BENCHMARK (BM_TrimRowMeterTick)->Unit (benchmark::kMicrosecond);

static void BM_TrimRowPaintWhole (benchmark::State& state)
{
    LumenfoldProcessor processor;
    CustomLookAndFeel lf;
    TrimMeterRow row (processor);
    row.setLookAndFeel (&lf);
    row.setBounds (0, 0, 1100, 80);
    juce::Image image (juce::Image::ARGB, 1100, 80, true, juce::SoftwareImageType());
    int tick = 0;

    {
        juce::Graphics g (image);
        row.paintEntireComponent (g, false); // builds the meter and knob caches
    }

    for (auto _ : state)
    {
        const auto level = -40.0f + (float) (tick++ % 44);
        feed (processor.inputMeter, level);
        feed (processor.outputMeter, level - 2.0f);
        row.updateMeters();
        juce::Graphics g (image);
        row.paintEntireComponent (g, false);
    }

    row.setLookAndFeel (nullptr);
}
BENCHMARK (BM_TrimRowPaintWhole)->Unit (benchmark::kMicrosecond);
