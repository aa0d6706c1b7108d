#include "dsp/eq/EQEngine.h"
#include "dsp/eq/EQMeasured.h"

#include <gtest/gtest.h>

#include <cmath>

using tarrow::EQEngine;
using tarrow::EQMeasured;

TEST (EQLookup, InterpolateLogIsLinearInLogFrequencyAndHoldsTheEnds)
{
    struct Case { float x, expected; };
    const Case cases[] = {
        { 10.0f, 1.0f },                // below x0: y0
        { 100.0f, 1.0f },               // at x0
        { 1000.0f, 3.0f },              // at x1
        { 5000.0f, 3.0f },              // above x1: y1
        { std::sqrt (100.0f * 1000.0f), 2.0f }, // geometric midpoint
    };

    for (const auto& c : cases)
        EXPECT_NEAR (EQEngine::interpolateLog (c.x, 100.0f, 1000.0f, 1.0f, 3.0f), c.expected, 1.0e-5f) << c.x;
}

TEST (EQLookup, LowMidGridReturnsGridPointsUnchanged)
{
    // Every grid point, looked up at its own axis position, comes back exactly.
    for (size_t i = 0; i < 3; ++i)
    {
        for (size_t j = 0; j < 3; ++j)
        {
            const auto p = EQEngine::interpolateGrid3x3 (EQMeasured::lmfFreqAxis[i], EQMeasured::qAxis[j],
                                                         EQMeasured::lmfFreqAxis, EQMeasured::qAxis,
                                                         EQMeasured::lmfBoost);
            const auto& expected = EQMeasured::lmfBoost[i * 3 + j];
            EXPECT_FLOAT_EQ (p.freqL, expected.freqL);
            EXPECT_FLOAT_EQ (p.freqR, expected.freqR);
            EXPECT_FLOAT_EQ (p.qL, expected.qL);
            EXPECT_FLOAT_EQ (p.qR, expected.qR);
            EXPECT_FLOAT_EQ (p.gainL, expected.gainL);
            EXPECT_FLOAT_EQ (p.gainR, expected.gainR);
        }
    }

    const auto p = EQEngine::interpolateGrid3x3 (400.0f, 0.5f, EQMeasured::lmfFreqAxis, EQMeasured::qAxis,
                                                 EQMeasured::lmfBoost);
    EXPECT_FLOAT_EQ (p.freqL, 411.4f);
    EXPECT_FLOAT_EQ (p.freqR, 388.1f);
    EXPECT_FLOAT_EQ (p.gainL, 14.51f);
    EXPECT_FLOAT_EQ (p.gainR, 14.14f);
}

TEST (EQLookup, LowMidGridInterpolatesFrequencyGeometricallyAndGainLinearly)
{
    const auto halfway = std::sqrt (40.0f * 400.0f); // halfway on the log axis, about 126.5 Hz
    const auto p = EQEngine::interpolateGrid3x3 (halfway, 0.2f, EQMeasured::lmfFreqAxis, EQMeasured::qAxis,
                                                 EQMeasured::lmfBoost);
    EXPECT_NEAR (p.freqL, std::sqrt (49.5 * 412.2), 1.0e-3);
    EXPECT_NEAR (p.freqR, std::sqrt (50.2 * 390.0), 1.0e-3);
    EXPECT_NEAR (p.gainL, (14.33 + 14.41) / 2.0, 1.0e-4);
    EXPECT_NEAR (p.qL, (0.2 + 0.36) / 2.0, 1.0e-5);

    // Between two Q points at one frequency the same rule runs along the Q axis.
    const auto qMid = std::sqrt (0.5f * 1.2f);
    const auto r = EQEngine::interpolateGrid3x3 (1200.0f, qMid, EQMeasured::lmfFreqAxis, EQMeasured::qAxis,
                                                 EQMeasured::lmfCut);
    EXPECT_NEAR (r.freqL, std::sqrt (1282.5 * 1286.8), 1.0e-2);
    EXPECT_NEAR (r.qR, (0.5 + 1.12) / 2.0, 1.0e-5);
    EXPECT_NEAR (r.gainR, (-14.62 - 16.08) / 2.0, 1.0e-4);
}

TEST (EQLookup, HighMidGridHoldsItsEndRowsOutsideTheAxis)
{
    struct Case { float freq; size_t row; };
    const Case cases[] = { { 100.0f, 0 }, { 600.0f, 0 }, { 18000.0f, 1 }, { 22000.0f, 1 } };

    for (const auto& c : cases)
    {
        const auto p = EQEngine::interpolateGrid2x3 (c.freq, 0.5f, EQMeasured::hmfFreqAxis, EQMeasured::qAxis,
                                                     EQMeasured::hmfBoost);
        EXPECT_FLOAT_EQ (p.freqL, EQMeasured::hmfBoost[c.row * 3 + 1].freqL) << c.freq;
        EXPECT_FLOAT_EQ (p.gainR, EQMeasured::hmfBoost[c.row * 3 + 1].gainR) << c.freq;
    }

    const auto q = EQEngine::interpolateGrid2x3 (18000.0f, 5.0f, EQMeasured::hmfFreqAxis, EQMeasured::qAxis,
                                                 EQMeasured::hmfCut);
    EXPECT_FLOAT_EQ (q.qL, 1.09f);
}
