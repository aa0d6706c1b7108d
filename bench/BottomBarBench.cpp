// The bottom bar's share of an editor tick: a new gain-reduction reading (and every tenth tick a
// CPU reading) followed by a repaint of the whole bar with its children, and the LECF control's
// own paint while it is dragged.

#include "processor/LumenfoldProcessor.h"
#include "ui/BottomBar.h"
#include "ui/CustomLookAndFeel.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

static void BM_BottomBarTickAndPaint (benchmark::State& state)
{
    LumenfoldProcessor processor;
    CustomLookAndFeel lookAndFeel;
    BottomBar bar (processor);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, 1100, 40);
    juce::Image image (juce::Image::ARGB, 1100, 40, true, juce::SoftwareImageType());
    int tick = 0;

    for (auto _ : state)
    {
        const auto phase = (float) (tick % 60) / 60.0f;
        bar.setGainReduction (phase, 6.0f * phase);
        if (tick % 10 == 0)
            bar.setCpuLoad (100.0f * phase);
        ++tick;

        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }

    bar.setLookAndFeel (nullptr);
}
BENCHMARK (BM_BottomBarTickAndPaint)->Unit (benchmark::kMicrosecond);

static void BM_DragValuePaint (benchmark::State& state)
{
    LumenfoldProcessor processor;
    auto* parameter = processor.apvts.getParameter ("lecfFreq");
    DragValue control (parameter, "LECF", juce::Colour (0xFF4CAF50), 1);
    control.setBounds (0, 0, 84, 28);
    juce::Image image (juce::Image::ARGB, 84, 28, true, juce::SoftwareImageType());
    int step = 0;

    for (auto _ : state)
    {
        parameter->setValueNotifyingHost ((float) (step++ % 100) / 99.0f);
        juce::Graphics g (image);
        control.paint (g);
    }
}
BENCHMARK (BM_DragValuePaint)->Unit (benchmark::kMicrosecond);
