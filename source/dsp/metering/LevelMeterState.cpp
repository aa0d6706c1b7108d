#include "dsp/metering/LevelMeterState.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

namespace
{
constexpr double initialMeanSquare = 1e-10;
constexpr float peakFloorGain = 1.0e-4f; // floorDb as a gain
}

void LevelMeterState::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        rmsDb[c].store (floorDb, std::memory_order_relaxed);
        peakDb[c].store (floorDb, std::memory_order_relaxed);
        meanSquare[c] = initialMeanSquare;
        peakHold[c] = 0.0f;
        holdCounter[c] = 0;
    }
}

void LevelMeterState::update (const float* first, const float* second, int numSamples, double rmsCoefficient,
                              float peakDecay, int holdSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Both channels side by side, each lane exactly the per-channel arithmetic.
    auto ms = DoublePair::of (meanSquare[0], meanSquare[1]);
    auto peak = DoublePair::zero();
    const auto coefficient = DoublePair::broadcast (rmsCoefficient);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = DoublePair::fromFloats (first[i], second[i]);
        peak = DoublePair::max (peak, DoublePair::abs (v)); // a NaN sample is skipped here
        ms = ms + (v * v - ms) * coefficient;
    }

    finishBlock (peak, ms, numSamples, peakDecay, holdSamples);
}

void LevelMeterState::updateBoth (LevelMeterState& a, const float* aFirst, const float* aSecond, LevelMeterState& b,
                                  const float* bFirst, const float* bSecond, int numSamples, double rmsCoefficient,
                                  float peakDecay, int holdSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The two meters' running mean squares are independent recursions: interleaved, each one's
    // latency hides the other's.
    auto msA = DoublePair::of (a.meanSquare[0], a.meanSquare[1]);
    auto msB = DoublePair::of (b.meanSquare[0], b.meanSquare[1]);
    auto peakA = DoublePair::zero(), peakB = DoublePair::zero();
    const auto coefficient = DoublePair::broadcast (rmsCoefficient);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto va = DoublePair::fromFloats (aFirst[i], aSecond[i]);
        const auto vb = DoublePair::fromFloats (bFirst[i], bSecond[i]);
        peakA = DoublePair::max (peakA, DoublePair::abs (va));
        peakB = DoublePair::max (peakB, DoublePair::abs (vb));
        msA = msA + (va * va - msA) * coefficient;
        msB = msB + (vb * vb - msB) * coefficient;
    }

    a.finishBlock (peakA, msA, numSamples, peakDecay, holdSamples);
    b.finishBlock (peakB, msB, numSamples, peakDecay, holdSamples);
}

void LevelMeterState::finishBlock (DoublePair blockPeaks, DoublePair meanSquares, int numSamples, float peakDecay,
                                   int holdSamples) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto blockPeak = (float) (c == 0 ? blockPeaks.left() : blockPeaks.right());
        auto ms = c == 0 ? meanSquares.left() : meanSquares.right();

        // A NaN or infinite sample would freeze the reading for good: start again from silence.
        if (! std::isfinite (ms))
            ms = initialMeanSquare;
        meanSquare[c] = ms;
        rmsDb[c].store ((float) (10.0 * std::log10 (2.0 * ms + 1e-100)), std::memory_order_relaxed);

        if (! std::isfinite (blockPeak))
            blockPeak = 0.0f;

        if (blockPeak >= peakHold[c])
        {
            peakHold[c] = blockPeak;
            holdCounter[c] = holdSamples;
        }
        else if (holdCounter[c] < 1)
        {
            peakHold[c] = std::max (std::pow (peakDecay, (float) numSamples) * peakHold[c], blockPeak);
        }
        else
        {
            holdCounter[c] -= numSamples;
        }

        // The reading stops at the floor instead of sliding on below it; the held value is dropped
        // there too, so it never decays into denormals.
        if (peakHold[c] < peakFloorGain)
            peakHold[c] = 0.0f;
        peakDb[c].store (peakHold[c] > 0.0f ? std::max (floorDb, 20.0f * std::log10 (peakHold[c])) : floorDb,
                         std::memory_order_relaxed);
    }
}

} // namespace tarrow
