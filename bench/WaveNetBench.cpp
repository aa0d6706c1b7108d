// Real-time factor of one neural model on one channel, per kernel build, at the base rate (x1)
// and at the worst case (x8, dilations scaled 8x and 8 times as many samples per second).
// The "rtf" counter is seconds of audio processed per second of CPU: 100 means 100x real time.
#include "dsp/wavenet/WaveNetCPU.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using tarrow::WaveNetKernels::Build;

bool loadMicModel (benchmark::State& state, tarrow::WaveNetCPU& engine)
{
    if (engine.loadModel (std::string (BinaryData::wavenet_mic_small_l_json, (size_t) BinaryData::wavenet_mic_small_l_jsonSize)))
        return true;
    state.SkipWithError ("model did not load");
    return false;
}

/** Blocks of one channel through a prepared engine; counter is seconds of audio per second of CPU. */
void runMono (benchmark::State& state, tarrow::WaveNetCPU& engine, double rate, int block, const char* counter)
{
    std::vector<float> in ((size_t) block), out ((size_t) block);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin (0.01f * (float) i);

    for (auto _ : state)
    {
        engine.processMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    state.counters[counter] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void wavenetMono (benchmark::State& state)
{
    const auto build = (Build) state.range (0);
    const int factor = (int) state.range (1);
    if (! tarrow::WaveNetKernels::isSupported (build))
    {
        state.SkipWithError ("kernel build not supported by this CPU");
        return;
    }

    tarrow::WaveNetCPU engine;
    if (! loadMicModel (state, engine))
        return;
    const double rate = 48000.0 * factor;
    const int hostBlock = 512 * factor;
    engine.prepare (rate, hostBlock);
    engine.setOversamplingFactor (factor);
    engine.setSampleRate (rate);
    engine.setKernelBuild (build);
    runMono (state, engine, rate, hostBlock, "rtf");
}

// One channel at 48 kHz in blocks of 512 through the kernels the engine dispatches to on this CPU,
// as the processor runs it.
void wavenetDispatched (benchmark::State& state)
{
    tarrow::WaveNetCPU engine;
    if (! loadMicModel (state, engine))
        return;
    engine.prepare (48000.0, 512);
    runMono (state, engine, 48000.0, 512, "x_realtime");
}

void buildArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "build", "factor" });
    for (int factor : { 1, 8 })
        for (auto build : { Build::scalar, Build::sse, Build::avx2, Build::avx512 })
            b->Args ({ (int64_t) build, factor });
}
} // namespace

// build: 0 scalar reference, 1 SSE, 2 AVX2+FMA, 3 AVX-512
BENCHMARK (wavenetMono)->Apply (buildArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (wavenetDispatched)->Unit (benchmark::kMicrosecond);
