#include "dsp/core/CoreHysteresis.h"
#include "dsp/shaper/ShaperLUT.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// One stereo block of 512 samples through the core stage (six biquads per sample and channel).
void coreHysteresisStereoBlock (benchmark::State& state)
{
    tarrow::CoreHysteresis core;
    core.prepare (48000.0, blockSize, 2);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const std::vector<float> gains (blockSize, 0.7f);
    double phase = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, phase += 0.0052)
            buffer.setSample (0, i, (float) (0.5 * std::sin (phase))), buffer.setSample (1, i, (float) (0.4 * std::sin (phase)));

        core.process (buffer, gains.data());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize * 2);
}
BENCHMARK (coreHysteresisStereoBlock);

// 512 lookups into the embedded Mic tables with the Analog Expansion blend, as the
// Standard path does per channel and chunk.
void shaperLookupBlock (benchmark::State& state)
{
    tarrow::ShaperLUT lut;
    lut.loadFromJson (std::string (BinaryData::MicIn_L_lut_json, (size_t) BinaryData::MicIn_L_lut_jsonSize), 0, 0);
    lut.loadFromJson (std::string (BinaryData::MicIn_R_lut_json, (size_t) BinaryData::MicIn_R_lut_jsonSize), 0, 1);

    std::vector<double> x (blockSize);

    for (int i = 0; i < blockSize; ++i)
        x[(size_t) i] = 0.9 * std::sin (0.37 * i);

    for (auto _ : state)
    {
        double sum = 0.0;

        for (const auto v : x)
            sum += lut.lookup (v, 0, 1, 0.25);

        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (shaperLookupBlock);

// Parsing one 4097-point table (done four times in the processor's constructor).
void shaperLoadTable (benchmark::State& state)
{
    const std::string json (BinaryData::LineIn_L_lut_json, (size_t) BinaryData::LineIn_L_lut_jsonSize);
    tarrow::ShaperLUT lut;

    for (auto _ : state)
        benchmark::DoNotOptimize (lut.loadFromJson (json, 1, 0));
}
BENCHMARK (shaperLoadTable)->Unit (benchmark::kMillisecond);
} // namespace
