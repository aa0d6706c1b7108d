// The EQ curve view's costs on the message thread: one recomputation of its three response
// curves (after a parameter change) and one paint at the default window size with a node
// highlighted, both at most 30-60 times a second while the view is shown.

#include "processor/LumenfoldProcessor.h"
#include "ui/EQFreqView.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
void setPlain (LumenfoldProcessor& p, const char* id, float plain)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (p.apvts.getParameterRange (id).convertTo0to1 (plain));
}

void shapeTheCurve (LumenfoldProcessor& p)
{
    setPlain (p, "hpfStep", 60.0f);
    setPlain (p, "lpfStep", 12000.0f);
    setPlain (p, "lmfGain", -4.0f);
    setPlain (p, "hmfGain", 5.0f);
    setPlain (p, "stereoLink", 0.0f);
}
} // namespace

static void BM_EQFreqViewRecomputeCurvesUnlinked (benchmark::State& state)
{
    LumenfoldProcessor processor;
    shapeTheCurve (processor);
    EQFreqView view (processor);
    view.setEditChannel (0, false);

    for (auto _ : state)
    {
        view.recomputeCurves();
        benchmark::DoNotOptimize (view.getEditCurveDb().data());
    }
}
BENCHMARK (BM_EQFreqViewRecomputeCurvesUnlinked)->Unit (benchmark::kMicrosecond);

static void BM_EQFreqViewPaint (benchmark::State& state)
{
    LumenfoldProcessor processor;
    shapeTheCurve (processor);
    EQFreqView view (processor);
    view.setSize (1100, 326);
    view.setEditChannel (0, false);
    juce::Image image (juce::Image::ARGB, 1100, 326, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
    }
}
BENCHMARK (BM_EQFreqViewPaint)->Unit (benchmark::kMicrosecond);
