// The analyser's costs on the message thread: one pull (two transforms) per FFT size, and one
// paint of the curve view with both traces over a noisy signal, each at most 30 times a second.

#include "processor/LumenfoldProcessor.h"
#include "ui/EQFreqView.h"
#include "ui/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tarrow;

namespace
{
void fillRings (LumenfoldProcessor& p)
{
    juce::Random random (3);
    std::vector<float> x (AnalyserRing::size);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;

    p.preEqAnalyserRing.push (x.data(), x.data(), (int) x.size(), Average);
    p.postEqAnalyserRing.push (x.data(), x.data(), (int) x.size(), Average);
}
} // namespace

static void BM_SpectrumAnalyserPull (benchmark::State& state)
{
    LumenfoldProcessor processor;
    fillRings (processor);
    SpectrumAnalyser analyser (processor);
    analyser.setFftOrder ((int) state.range (0));

    for (auto _ : state)
    {
        analyser.pull();
        benchmark::DoNotOptimize (analyser.getPreEqSpectrumDb().data());
    }
}
BENCHMARK (BM_SpectrumAnalyserPull)->Arg (11)->Arg (12)->Arg (13)->Unit (benchmark::kMicrosecond);

static void BM_EQFreqViewPaintWithTraces (benchmark::State& state)
{
    LumenfoldProcessor processor;
    fillRings (processor);
    EQFreqView view (processor);
    view.setSize (1100, 326);
    view.setFftOrder ((int) state.range (0));
    for (int i = 0; i < 10; ++i)
        view.pullAnalyserData();

    juce::Image image (juce::Image::ARGB, 1100, 326, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_EQFreqViewPaintWithTraces)->Arg (12)->Arg (13)->Unit (benchmark::kMicrosecond);
