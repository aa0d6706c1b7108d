/*
 * Times three audio-thread steps on one stereo sine block built once before timing: the input
 * meter update, one block of input and output loudness measurement while the auto-gain measurement
 * runs, and an analyser ring push followed by a copy of its latest samples. Each loop passes a
 * result to DoNotOptimize so the work stays in the timed code.
 */
#include "processor/LumenfoldProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Audio-thread cost of the metering and measurement steps for one 512-sample stereo block at
// 48 kHz (a block lasts 10.7 ms).
namespace
{
// Amplitude 0.5 at 0.13 radians per sample, with the right channel shifted by one radian so the
// two sides differ.
juce::AudioBuffer<float> makeSineBlock (int n)
{
    juce::AudioBuffer<float> buffer (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (0.13 * i + c));
    return buffer;
}
} // namespace

static void meterUpdate (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    // The processor is prepared at the same rate and block size the loop feeds, before any meter
    // or measurement call.
    processor.prepareToPlay (48000.0, 512);
    const auto buffer = makeSineBlock (512);
    for (auto _ : state)
    {
        // The meter gets raw channel pointers and the meter state to update, so only the metering
        // runs, not processBlock.
        processor.updateMeter (buffer.getReadPointer (0), buffer.getReadPointer (1), 512, processor.inputMeter);
        benchmark::DoNotOptimize (processor.inputMeter.meanSquare[0]);
    }
}
BENCHMARK (meterUpdate);

// The output phase is the expensive one: both sides run through the loudness filters.
static void outputPhaseMeasurement (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto buffer = makeSineBlock (512);
    // The measurement is started once before timing; each iteration then measures one more block.
    processor.startAutoOutputMeasurement();
    for (auto _ : state)
    {
        // Reset on every iteration: 2^30 samples is 2,097,152 blocks of 512, far beyond what one
        // benchmark run processes.
        processor.autoGain.targetSamples = 1 << 30; // keep it running
        // Both measure calls are given the Running state, so each iteration takes the path of a
        // measurement in progress.
        const auto s = (int) tarrow::AutoGainMeasurement::Running;
        processor.measureInputLoudness (buffer, 512, s);
        processor.measureOutputLoudness (buffer, 512, s);
        benchmark::DoNotOptimize (processor.autoGain.outputWeightedSum[0]);
    }
}
BENCHMARK (outputPhaseMeasurement);

static void analyserPushAndCopy (benchmark::State& state)
{
    auto ring = std::make_unique<tarrow::AnalyserRing>();
    const auto buffer = makeSineBlock (512);
    // The destination holds 2048 floats, four blocks' worth, and each iteration copies that many
    // of the ring's latest samples.
    std::vector<float> destination (2048);
    for (auto _ : state)
    {
        ring->push (buffer.getReadPointer (0), buffer.getReadPointer (1), 512, tarrow::Average);
        ring->copyLatest (destination.data(), 2048);
        benchmark::DoNotOptimize (destination.data());
    }
}
BENCHMARK (analyserPushAndCopy);
