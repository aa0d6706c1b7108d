// The top bar's full paint (controls and painted glyphs) at 100 % and 150 %, as the editor
// repaints it when a button changes.

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/TopBar.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

static void BM_TopBarPaint (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    LumenfoldProcessor processor;
    CustomLookAndFeel lookAndFeel;
    TopBar bar (processor);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, width, juce::roundToInt (40.0 * width / 1100.0));
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }

    bar.setLookAndFeel (nullptr);
}
BENCHMARK (BM_TopBarPaint)->Arg (1100)->Arg (1650)->Unit (benchmark::kMicrosecond);
