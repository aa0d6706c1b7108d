// Whole-chain cost, reported as real-time factor ("x_realtime": seconds of audio per second of CPU).
//
// The headline is the busy chain: drive 50 %, core hysteresis 50 %, LECF on, all four bands boosted
// or cut, HPF and LPF in, clipper "Practical", with different signals left and right so that the
// side channel carries signal under M/S (on by default). The drive-0 chain, which leaves the
// nonlinear section out, is reported beside it.

#include "processor/LumenfoldProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void setPlain (tarrow::LumenfoldProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Precomputed programme, so the timed loop only copies it in: left and right differ in level,
// frequency content and phase.
struct Programme
{
    static constexpr int length = 1 << 16;

    Programme()
    {
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i;
            left[(size_t) i] = (float) (0.30 * std::sin (0.05 * t) + 0.10 * std::sin (0.0071 * t));
            right[(size_t) i] = (float) (0.22 * std::sin (0.031 * t + 1.0) + 0.12 * std::sin (0.29 * t));
        }
    }

    std::vector<float> left = std::vector<float> ((size_t) length);
    std::vector<float> right = std::vector<float> ((size_t) length);
};

const Programme& programme()
{
    static const Programme p;
    return p;
}

void runChain (benchmark::State& state, tarrow::LumenfoldProcessor& p, double rate, int block)
{
    p.prepareToPlay (rate, block);

    const auto& signal = programme();
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + block > Programme::length)
            position = 0;
        audio.copyFrom (0, 0, signal.left.data() + position, block);
        audio.copyFrom (1, 0, signal.right.data() + position, block);
        position += block;
        p.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
        benchmark::DoNotOptimize (audio.getReadPointer (1));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                       benchmark::Counter::kIsRate);
}

// args: rate, block, oversample choice (0 x1, 1 x2, 2 x4), mode (0 Standard, 1 Hybrid), expansion %
void busyChain (benchmark::State& state)
{
    tarrow::LumenfoldProcessor p;
    setPlain (p, "oversample", (float) state.range (2));
    setPlain (p, "mode", (float) state.range (3));
    setPlain (p, "analogExpansion", (float) state.range (4));
    setPlain (p, "driveMic", 50.0f);
    setPlain (p, "coreHyst", 50.0f);
    setPlain (p, "lecfFreq", 5.0f);
    setPlain (p, "hpfStep", 60.0f);
    setPlain (p, "lpfStep", 16000.0f);
    setPlain (p, "lfGain", 4.0f);
    setPlain (p, "lmfGain", -4.0f);
    setPlain (p, "hmfGain", 6.0f);
    setPlain (p, "hfGain", -3.0f);
    setPlain (p, "clipper", 1.0f); // "Practical"
    runChain (state, p, (double) state.range (0), (int) state.range (1));
}

// The drive-0 chain: every equaliser section in use, the nonlinear section left out.
// args: rate, block
void driveZeroChain (benchmark::State& state)
{
    tarrow::LumenfoldProcessor p;
    setPlain (p, "hpfStep", 60.0f);
    setPlain (p, "lpfStep", 16000.0f);
    for (auto* id : { "lfGain", "lmfGain", "hmfGain", "hfGain" })
        setPlain (p, id, 4.0f);
    runChain (state, p, (double) state.range (0), (int) state.range (1));
}
} // namespace

BENCHMARK (busyChain)
    ->ArgNames ({ "rate", "block", "os", "mode", "expansion" })
    ->Args ({ 48000, 512, 0, 0, 0 })   // "Standard" x1 (headline)
    ->Args ({ 48000, 32, 0, 0, 0 })
    ->Args ({ 48000, 64, 0, 0, 0 })
    ->Args ({ 48000, 2048, 0, 0, 0 })
    ->Args ({ 48000, 512, 2, 0, 0 })   // "Standard" x4
    ->Args ({ 48000, 512, 0, 1, 0 })   // "Hybrid" x1
    ->Args ({ 48000, 512, 2, 1, 100 }) // "Hybrid" x4, Analog Expansion 100 %
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (driveZeroChain)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 44100, 512 }) // through the 160:147 resampler up and down
    ->Unit (benchmark::kMicrosecond);
