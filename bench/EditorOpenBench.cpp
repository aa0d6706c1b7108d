// What opening the editor costs inside the process: constructing it (what blocks the host's
// thread), and constructing it and painting its first whole picture (the caches of every panel and
// knob are built then), at 100 % and 150 %, once the shared artwork is decoded; and what decoding
// that artwork costs, which a process pays once: a whole filmstrip, or only the frames an opening
// editor's knobs show. The cold figures through a real host and window (create to first complete
// paint, with cores kept busy or not; idle CPU and wake-ups; memory) come from
// `lumenfold_host editor-timing`.

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/KnobFilmstrips.h"
#include "ui/LumenfoldEditor.h"
#include "ui/ResourceImages.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    void paintWhole (juce::Component& c, juce::Image& image)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }
} // namespace

static void BM_EditorCreateAndFirstPaint (benchmark::State& state)
{
    LumenfoldProcessor processor;
    processor.uiScalePercent = (int) state.range (0);
    {
        // Decode the shared artwork once, as an earlier editor of the process would have.
        LumenfoldEditor warm (processor);
        juce::Image image (juce::Image::ARGB, warm.getWidth(), warm.getHeight(), true, juce::SoftwareImageType());
        paintWhole (warm, image);
    }

    for (auto _ : state)
    {
        LumenfoldEditor editor (processor);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        paintWhole (editor, image);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_EditorCreateAndFirstPaint)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

static void BM_EditorCreate (benchmark::State& state)
{
    LumenfoldProcessor processor;
    {
        LumenfoldEditor warm (processor);
        juce::Image image (juce::Image::ARGB, warm.getWidth(), warm.getHeight(), true, juce::SoftwareImageType());
        paintWhole (warm, image);
    }

    for (auto _ : state)
    {
        LumenfoldEditor editor (processor);
        benchmark::DoNotOptimize (editor.getWidth());
    }
}
BENCHMARK (BM_EditorCreate)->Unit (benchmark::kMillisecond);

static void BM_EditorRepaintUnchanged (benchmark::State& state)
{
    LumenfoldProcessor processor;
    LumenfoldEditor editor (processor);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    paintWhole (editor, image);

    for (auto _ : state)
        paintWhole (editor, image);
}
BENCHMARK (BM_EditorRepaintUnchanged)->Unit (benchmark::kMillisecond);

static void BM_DecodeKnobFilmstrip (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto strip = loadSoftwareImage (BinaryData::knob_yellow_lit_128x384_png,
                                        (size_t) BinaryData::knob_yellow_lit_128x384_pngSize);
        benchmark::DoNotOptimize (strip.getWidth());
    }
}
BENCHMARK (BM_DecodeKnobFilmstrip)->Unit (benchmark::kMillisecond);

static void BM_CutKnobFrames (benchmark::State& state)
{
    // About what an opening editor's knobs need of one strip.
    const std::atomic<bool> never { false };

    for (auto _ : state)
    {
        auto frames = KnobFilmstrips::cut (BinaryData::knob_yellow_lit_128x384_png,
                                           (size_t) BinaryData::knob_yellow_lit_128x384_pngSize,
                                           { 0, 10, 21, 32, 40, 51, 63 }, never);
        benchmark::DoNotOptimize (frames.size());
    }
}
BENCHMARK (BM_CutKnobFrames)->Unit (benchmark::kMillisecond);

static void BM_LookAndFeelConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        CustomLookAndFeel lookAndFeel;
        benchmark::DoNotOptimize (lookAndFeel.playTypeface.get());
    }
}
BENCHMARK (BM_LookAndFeelConstruction)->Unit (benchmark::kMillisecond);
