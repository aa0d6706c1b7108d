#include "processor/LevelMeterState.h"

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

    const float* channels[2] = { first, second };

    for (int c = 0; c < 2; ++c)
    {
        const float* x = channels[c];
        float blockPeak = 0.0f;
        double ms = meanSquare[c];

        for (int i = 0; i < numSamples; ++i)
        {
            blockPeak = std::max (blockPeak, std::abs (x[i])); // a NaN sample is skipped here
            const auto v = (double) x[i];
            ms += (v * v - ms) * rmsCoefficient;
        }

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
