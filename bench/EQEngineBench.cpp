#include "dsp/eq/EQEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost of the equaliser on one core, stereo, 48 kHz, blocks of 512. The counter "realtime" is the
// real-time factor: seconds of audio processed per second of CPU time (target: at least 500 with
// all 16 sections running); "ns_per_frame" is the cost of one stereo sample frame.

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setUp (tarrow::EQEngine& engine, bool passFilters)
{
    engine.prepare (sampleRate, blockSize, 2);
    engine.setDeviationAmount (1.0f);
    engine.setHighPass (passFilters ? 60.0f : 0.0f, -1);
    engine.setLowPass (passFilters ? 12000.0f : 24000.0f, -1);
    engine.setLowShelf (95.0f, 6.0f, 0.49f, -1);
    engine.setLowMid (400.0f, -4.0f, 0.5f, -1);
    engine.setHighMid (3300.0f, 3.0f, 1.0f, -1);
    engine.setHighShelf (10000.0f, 2.0f, 0.49f, -1);
}

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (0.01 * i + ch));
}

void runEqualiser (benchmark::State& state, bool passFilters)
{
    tarrow::EQEngine engine;
    setUp (engine, passFilters);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fill (source);

    for (auto _ : state)
    {
        // Fresh input each block, so the state stays in its normal range.
        buffer.makeCopyOf (source, true);
        engine.processPassFilters (buffer);
        engine.processBands (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EQEngineAllSixteenSections (benchmark::State& state) { runEqualiser (state, true); }
void EQEngineBandsOnly (benchmark::State& state) { runEqualiser (state, false); }

} // namespace

BENCHMARK (EQEngineAllSixteenSections);
BENCHMARK (EQEngineBandsOnly);
