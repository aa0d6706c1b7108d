// Whole-chain cost, reported as real-time factor ("x_realtime": seconds of audio per second of CPU).

#include "processor/LumenfoldProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void setPlain (tarrow::LumenfoldProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// args: rate, oversample choice (0 x1, 1 x2, 2 x4), mode (0 Standard, 1 Hybrid), expansion %,
// drive and core hysteresis % (0 leaves those stages out, as with the knobs at zero)
void wholeChain (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    tarrow::LumenfoldProcessor p;
    setPlain (p, "oversample", (float) state.range (1));
    setPlain (p, "mode", (float) state.range (2));
    setPlain (p, "analogExpansion", (float) state.range (3));
    setPlain (p, "driveMic", (float) state.range (4));
    setPlain (p, "coreHyst", (float) state.range (4));
    // Every equaliser section in use.
    setPlain (p, "hpfStep", 60.0f);
    setPlain (p, "lpfStep", 16000.0f);
    for (auto* id : { "lfGain", "lmfGain", "hmfGain", "hfGain" })
        setPlain (p, id, 4.0f);
    p.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                audio.setSample (c, i, 0.3f * std::sin (0.05f * (float) (i + 512 * block)));
        p.processBlock (audio, midi);
        ++block;
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * 512.0 / rate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (wholeChain)
    ->ArgNames ({ "rate", "os", "mode", "expansion", "drive" })
    ->Args ({ 48000, 0, 0, 0, 0 })
    ->Args ({ 48000, 1, 0, 0, 0 })
    ->Args ({ 48000, 2, 0, 0, 0 })
    ->Args ({ 44100, 0, 0, 0, 0 })
    ->Args ({ 44100, 1, 0, 0, 0 })
    ->Args ({ 44100, 2, 0, 0, 0 })
    ->Args ({ 48000, 0, 0, 0, 50 })
    ->Args ({ 48000, 2, 0, 0, 50 })
    ->Args ({ 48000, 0, 0, 100, 50 })
    ->Args ({ 48000, 2, 0, 100, 50 })
    ->Args ({ 48000, 0, 1, 0, 50 })
    ->Args ({ 48000, 2, 1, 0, 50 })
    ->Args ({ 48000, 0, 1, 100, 50 })
    ->Args ({ 48000, 2, 1, 100, 50 })
    ->Unit (benchmark::kMicrosecond);
