/*
 * start arms a measurement, the audio thread's measureInput and measureOutput add squared sums
 * block by block, and evaluate turns the finished sums into a trim. The input phase uses the plain
 * mean square of the louder channel. The output phase compares K-weighted power before the chain
 * with K-weighted power after it. measureInput must run before measureOutput in each block, since
 * it takes the pending restart and measureOutput ignores blocks until then.
 */
#include "dsp/metering/AutoGainMeasurement.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tarrow
{

bool AutoGainMeasurement::start (Phase phaseToMeasure, double sampleRate) noexcept
{
    if (state.load (std::memory_order_acquire) != Idle)
        return false;

    // For example, three seconds at 48 kHz gives a target of 144000 samples.
    targetSamples.store ((int32_t) std::lround (sampleRate * measurementSeconds), std::memory_order_relaxed);
    phase.store (phaseToMeasure, std::memory_order_relaxed);
    restartRequested.store (true, std::memory_order_relaxed);
    state.store (Running, std::memory_order_release); // last: publishes the fields above
    return true;
}

void AutoGainMeasurement::cancel() noexcept
{
    state.store (Idle, std::memory_order_release);
    restartRequested.store (false, std::memory_order_release);
}

void AutoGainMeasurement::measureInput (const float* first, const float* second, int numSamples,
                                        int stateSnapshot, KWeighting& inputFilters,
                                        KWeighting& outputFilters) noexcept
{
    if (stateSnapshot != Running)
        return;

    bool expected = true;
    // The first block after start takes the restart exactly once. The exchange clears the flag,
    // zeroes the sums and the count, and clears both weighting filters so no earlier audio reaches
    // the new measurement.
    if (restartRequested.compare_exchange_strong (expected, false, std::memory_order_acq_rel))
    {
        std::fill (std::begin (inputSum), std::end (inputSum), 0.0);
        std::fill (std::begin (inputWeightedSum), std::end (inputWeightedSum), 0.0);
        std::fill (std::begin (outputWeightedSum), std::end (outputWeightedSum), 0.0);
        samplesMeasured.store (0, std::memory_order_relaxed);
        inputFilters.reset();
        outputFilters.reset();
    }

    const float* channels[2] = { first, second };
    // Weighting runs only in the output phase; the plain sums are gathered in both, but evaluate
    // reads them only for the input phase.
    const bool weighted = phase.load (std::memory_order_relaxed) == Output;

    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0, weightedSum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) channels[c][i];
            sum += x * x;
            if (weighted)
            {
                const auto w = inputFilters.processSample (c, x);
                weightedSum += w * w;
            }
        }
        inputSum[c] += sum;
        inputWeightedSum[c] += weightedSum;
    }
}

void AutoGainMeasurement::measureOutput (const float* first, const float* second, int numSamples,
                                         int stateSnapshot, KWeighting& outputFilters) noexcept
{
    if (stateSnapshot != Running || numSamples <= 0)
        return;

    // A restart that the input side has not taken yet means this block belongs to a measurement
    // that was cancelled meanwhile: it must not count towards the new one.
    if (restartRequested.load (std::memory_order_acquire))
        return;

    if (phase.load (std::memory_order_relaxed) == Output)
    {
        const float* channels[2] = { first, second };
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto y = outputFilters.processSample (c, (double) channels[c][i]);
                sum += y * y;
            }
            outputWeightedSum[c] += sum;
        }
    }

    // fetch_add returns the count before this block, so adding numSamples gives the count that
    // includes it.
    const auto total = samplesMeasured.fetch_add (numSamples, std::memory_order_relaxed) + numSamples;
    if (total >= targetSamples.load (std::memory_order_relaxed))
    {
        auto expected = (int32_t) Running;
        state.compare_exchange_strong (expected, Finished, std::memory_order_acq_rel); // a cancel wins
    }
}

std::optional<AutoGainMeasurement::Result> AutoGainMeasurement::evaluate() noexcept
{
    if (state.load (std::memory_order_acquire) != Finished)
        return {};

    std::optional<Result> result;
    const auto n = (double) samplesMeasured.load (std::memory_order_relaxed);

    // With no counted samples there is no result, but the state still returns to Idle below.
    if (n > 0.0)
    {
        const auto limit = [] (double db) { return (float) juce::jlimit (-(double) trimLimitDb, (double) trimLimitDb, db); };
        const auto measuredPhase = phase.load (std::memory_order_relaxed);

        if (measuredPhase == Input)
        {
            // The louder channel sets the level, so the trim brings that side to the reference.
            const auto meanSquare = std::max (inputSum[0] / n, inputSum[1] / n);
            // Non-finite sums (NaN or infinite input) leave the trims alone.
            if (std::isfinite (inputSum[0]) && std::isfinite (inputSum[1]))
            {
                // A full-scale sine has mean square 0.5, hence the factor 2. A level of -24 dB
                // gives a trim of -18 - (-24) = +6 dB. Silence reads about -1000 dB, which the
                // limit turns into +36 dB.
                const auto levelDb = 10.0 * std::log10 (2.0 * meanSquare + 1e-100); // full-scale sine = 0 dB
                result = Result { Input, limit (referenceLevelDb - levelDb) };
            }
        }
        else if (measuredPhase == Output)
        {
            // Both channels are pooled, and 10 log10(a / b) brings the output's power to the
            // input's. For example, an output 3 dB louder gives a / b = 0.5 and a trim of about -3
            // dB.
            const auto a = (inputWeightedSum[0] + inputWeightedSum[1]) / n;
            const auto b = (outputWeightedSum[0] + outputWeightedSum[1]) / n;
            if (a > 1e-20 && b > 1e-20 && std::isfinite (a) && std::isfinite (b))
                result = Result { Output, limit (10.0 * std::log10 (a / b)) };
        }
    }

    // The state returns to Idle whether or not a result came out, so a new start is accepted.
    state.store (Idle, std::memory_order_release);
    return result;
}

float AutoGainMeasurement::getProgress() const noexcept
{
    const auto target = targetSamples.load (std::memory_order_relaxed);
    // Before the first start the target is 0, which reads as no progress.
    if (target <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) samplesMeasured.load (std::memory_order_relaxed) / (float) target);
}

} // namespace tarrow
