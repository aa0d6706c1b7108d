/*
 * Checks LevelMeterState against a double-precision reference. Per channel, the reference is a
 * one-pole mean square that starts at 1e-10 and moves by (x*x - ms) * coefficient each sample, and
 * the peak is the largest absolute sample. updateBoth, which updates two meters in one call, must
 * give each meter exactly what that meter's own update call gives.
 */
#include "dsp/metering/LevelMeterState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarrow
{
namespace
{
constexpr double rate = 48000.0;

// Both channels (and both meters) run side by side in register lanes; the running mean square and
// the block peak must be exactly the per-channel, per-sample ones.
TEST (LevelMeter, LanesMatchThePerChannelSums)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (int length : { 1, 3, 480, 8192 })
    {
        std::vector<float> left ((size_t) length), right ((size_t) length), other ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = 0.8f * (float) std::sin (0.01 * i);
            right[(size_t) i] = 0.3f * (float) std::sin (0.37 * i + 1.0);
            other[(size_t) i] = 0.5f * (float) std::cos (0.05 * i);
        }
        if (length > 2)
            right[1] = nan; // skipped by the peak; it restarts the mean square

        // A 100 ms time constant at 48 kHz: 1 - exp(-1/4800), about 2.08e-4 per sample.
        const auto coefficient = 1.0 - std::exp (-1.0 / (0.1 * rate));
        double expectedMs[2] = { 1e-10, 1e-10 };
        float expectedPeak[2] = { 0.0f, 0.0f };
        const std::vector<float>* channels[2] = { &left, &right };
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const auto x = (*channels[c])[(size_t) i];
                // std::max returns its first argument when the second is NaN, so the NaN sample
                // leaves the reference peak unchanged.
                expectedPeak[c] = std::max (expectedPeak[c], std::abs (x));
                expectedMs[c] += ((double) x * (double) x - expectedMs[c]) * coefficient;
            }

        LevelMeterState single, a, b;
        single.update (left.data(), right.data(), length, coefficient, 0.9999f, 0);
        LevelMeterState::updateBoth (a, left.data(), right.data(), b, other.data(), other.data(), length, coefficient,
                                     0.9999f, 0);
        LevelMeterState otherAlone;
        otherAlone.update (other.data(), other.data(), length, coefficient, 0.9999f, 0);

        for (int c = 0; c < 2; ++c)
        {
            // Once the NaN has made the reference non-finite, the meter is expected to hold the
            // 1e-10 starting value instead.
            const auto ms = std::isfinite (expectedMs[c]) ? expectedMs[c] : 1e-10;
            EXPECT_EQ (single.meanSquare[c], ms) << length << " " << c;
            // Peaks below 1e-4 are expected to read as exactly zero.
            EXPECT_EQ (single.peakHold[c], expectedPeak[c] < 1.0e-4f ? 0.0f : expectedPeak[c]) << length << " " << c;
            EXPECT_EQ (a.meanSquare[c], single.meanSquare[c]);
            EXPECT_EQ (a.peakHold[c], single.peakHold[c]);
            EXPECT_EQ (a.getRmsDb (c), single.getRmsDb (c));
            EXPECT_EQ (b.meanSquare[c], otherAlone.meanSquare[c]);
            EXPECT_EQ (b.getPeakDb (c), otherAlone.getPeakDb (c));
        }
    }
}

} // namespace
} // namespace tarrow
