#pragma once

#include "dsp/simd/DoublePair.h"

#include <atomic>
#include <cstdint>

namespace tarrow
{

/** One level meter: the audio thread updates it per block, the editor reads the two displayed
    levels per channel without a lock. */
class LevelMeterState
{
public:
    static constexpr float floorDb = -80.0f;

    LevelMeterState() noexcept { reset(); }

    /** Back to the start-up reading. Not while the audio thread updates the meter. */
    void reset() noexcept;

    /** Audio thread. With one channel pass the same pointer twice.
        rmsCoefficient: one-pole coefficient of the mean square per sample.
        peakDecay: factor per sample by which the held peak falls.
        holdSamples: samples a new peak is held before it starts to fall. */
    void update (const float* first, const float* second, int numSamples, double rmsCoefficient,
                 float peakDecay, int holdSamples) noexcept;

    /** Audio thread: update() for two meters over blocks of the same length, in one pass. */
    static void updateBoth (LevelMeterState& a, const float* aFirst, const float* aSecond, LevelMeterState& b,
                            const float* bFirst, const float* bSecond, int numSamples, double rmsCoefficient,
                            float peakDecay, int holdSamples) noexcept;

    float getRmsDb (int channel) const noexcept { return rmsDb[channel].load (std::memory_order_relaxed); }
    float getPeakDb (int channel) const noexcept { return peakDb[channel].load (std::memory_order_relaxed); }

    std::atomic<float> rmsDb[2];  // displayed RMS level, sine-referenced (full-scale sine = 0 dB)
    std::atomic<float> peakDb[2]; // displayed peak level, never below floorDb
    double meanSquare[2] {};
    float peakHold[2] {};
    int32_t holdCounter[2] {};

private:
    void finishBlock (DoublePair blockPeaks, DoublePair meanSquares, int numSamples, float peakDecay,
                      int holdSamples) noexcept;
};

} // namespace tarrow
