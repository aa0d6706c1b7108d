#include "dsp/eq/EQEngine.h"
#include "dsp/eq/EQMeasured.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tarrow::EQEngine;
using tarrow::EQMeasured;
using tarrow::EQMeasuredPoint;

namespace
{
// The hardware's measured mid bands, written out here from the measurement sheet rather than read
// from the engine's tables: freqL, freqR (Hz), qL, qR, gainL, gainR (dB), rows in the order
// frequency axis point, then Q axis point (0.2, 0.5, 1.2).
struct Row
{
    double freqL, freqR, qL, qR, gainL, gainR;
};

const Row lmfCut[9] = {
    { 51.1, 46.3, 0.25, 0.2, -14.01, -14.19 },     { 54.9, 52.2, 0.36, 0.29, -14.28, -14.38 },
    { 57.6, 56.1, 0.85, 0.73, -15.86, -15.93 },    { 406.5, 392.6, 0.41, 0.4, -14.82, -14.63 },
    { 407.6, 391.8, 0.53, 0.53, -14.71, -14.95 },  { 407.3, 390.1, 1.16, 1.13, -15.98, -16.27 },
    { 1283.7, 1249.9, 0.39, 0.37, -14.15, -14.34 }, { 1282.5, 1252.8, 0.52, 0.5, -14.46, -14.62 },
    { 1286.8, 1262.0, 1.17, 1.12, -15.94, -16.08 },
};

const Row lmfBoost[9] = {
    { 49.5, 50.2, 0.2, 0.23, 14.33, 14.33 },       { 54.8, 54.2, 0.3, 0.33, 14.64, 14.63 },
    { 57.9, 56.7, 0.7, 0.78, 16.23, 16.2 },        { 412.2, 390.0, 0.36, 0.36, 14.41, 13.87 },
    { 411.4, 388.1, 0.49, 0.49, 14.51, 14.14 },    { 408.4, 386.6, 1.22, 1.08, 15.36, 15.43 },
    { 1291.4, 1292.5, 0.38, 0.38, 14.88, 14.5 },   { 1287.6, 1286.8, 0.51, 0.52, 15.26, 14.8 },
    { 1288.8, 1264.4, 1.08, 1.14, 16.66, 16.04 },
};

const Row hmfCut[6] = {
    { 523.4, 522.4, 0.39, 0.38, -14.35, -14.28 },     { 518.3, 520.0, 0.5, 0.49, -15.61, -14.53 },
    { 517.5, 519.3, 1.19, 1.21, -16.5, -16.51 },      { 18325.1, 19319.9, 0.37, 0.37, -14.9, -14.58 },
    { 18195.1, 19190.4, 0.5, 0.49, -15.23, -14.86 },  { 18102.1, 19082.5, 1.09, 1.17, -16.76, -16.48 },
};

const Row hmfBoost[6] = {
    { 518.7, 524.6, 0.38, 0.37, 14.86, 14.61 },       { 517.9, 523.1, 0.51, 0.49, 15.24, 14.91 },
    { 517.6, 520.5, 1.17, 1.14, 16.53, 16.65 },       { 17803.4, 19362.5, 0.39, 0.37, 13.47, 14.24 },
    { 18039.3, 19184.9, 0.52, 0.5, 14.25, 14.39 },    { 18025.5, 19068.7, 1.15, 1.2, 15.99, 16.12 },
};

const double lmfAxis[3] = { 40.0, 400.0, 1200.0 };
const double hmfAxis[2] = { 600.0, 18000.0 };
const double qAxis[3] = { 0.2, 0.5, 1.2 };

enum Grid { lmfCutGrid, lmfBoostGrid, hmfCutGrid, hmfBoostGrid };

const Row* rowsOf (Grid g)
{
    switch (g)
    {
        case lmfCutGrid: return lmfCut;
        case lmfBoostGrid: return lmfBoost;
        case hmfCutGrid: return hmfCut;
        case hmfBoostGrid: break;
    }
    return hmfBoost;
}

EQMeasuredPoint lookup (Grid g, float freq, float q)
{
    switch (g)
    {
        case lmfCutGrid: return EQEngine::interpolateGrid3x3 (freq, q, EQMeasured::lmfFreqAxis, EQMeasured::qAxis, EQMeasured::lmfCut);
        case lmfBoostGrid: return EQEngine::interpolateGrid3x3 (freq, q, EQMeasured::lmfFreqAxis, EQMeasured::qAxis, EQMeasured::lmfBoost);
        case hmfCutGrid: return EQEngine::interpolateGrid2x3 (freq, q, EQMeasured::hmfFreqAxis, EQMeasured::qAxis, EQMeasured::hmfCut);
        case hmfBoostGrid: break;
    }
    return EQEngine::interpolateGrid2x3 (freq, q, EQMeasured::hmfFreqAxis, EQMeasured::qAxis, EQMeasured::hmfBoost);
}

/** A point between four measured corners: frequencies blended geometrically, Q and gain linearly,
    with weights t along the frequency axis (from row i0 to i1) and u along the Q axis (j0 to j1). */
Row between (Grid g, int i0, int i1, double t, int j0, int j1, double u)
{
    const auto* rows = rowsOf (g);
    const auto& p00 = rows[i0 * 3 + j0];
    const auto& p01 = rows[i0 * 3 + j1];
    const auto& p10 = rows[i1 * 3 + j0];
    const auto& p11 = rows[i1 * 3 + j1];
    const auto geometric = [t, u] (double a0, double a1, double b0, double b1)
    {
        const auto a = a0 * std::pow (a1 / a0, u), b = b0 * std::pow (b1 / b0, u);
        return a * std::pow (b / a, t);
    };
    const auto linear = [t, u] (double a0, double a1, double b0, double b1)
    {
        const auto a = a0 + (a1 - a0) * u, b = b0 + (b1 - b0) * u;
        return a + (b - a) * t;
    };
    return { geometric (p00.freqL, p01.freqL, p10.freqL, p11.freqL), geometric (p00.freqR, p01.freqR, p10.freqR, p11.freqR),
             linear (p00.qL, p01.qL, p10.qL, p11.qL),                 linear (p00.qR, p01.qR, p10.qR, p11.qR),
             linear (p00.gainL, p01.gainL, p10.gainL, p11.gainL),     linear (p00.gainR, p01.gainR, p10.gainR, p11.gainR) };
}

void expectRow (const EQMeasuredPoint& p, const Row& r, double hzTolerance, double tolerance)
{
    EXPECT_NEAR (p.freqL, r.freqL, hzTolerance);
    EXPECT_NEAR (p.freqR, r.freqR, hzTolerance);
    EXPECT_NEAR (p.qL, r.qL, tolerance);
    EXPECT_NEAR (p.qR, r.qR, tolerance);
    EXPECT_NEAR (p.gainL, r.gainL, tolerance);
    EXPECT_NEAR (p.gainR, r.gainR, tolerance);
}

} // namespace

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

TEST (EQLookup, EveryMeasuredPointComesBackAtItsOwnSetting)
{
    struct Case { Grid grid; int frequencies; const double* axis; const char* name; };
    const Case grids[] = { { lmfCutGrid, 3, lmfAxis, "LMF cut" }, { lmfBoostGrid, 3, lmfAxis, "LMF boost" },
                           { hmfCutGrid, 2, hmfAxis, "HMF cut" }, { hmfBoostGrid, 2, hmfAxis, "HMF boost" } };

    for (const auto& g : grids)
        for (int i = 0; i < g.frequencies; ++i)
            for (int j = 0; j < 3; ++j)
            {
                SCOPED_TRACE (testing::Message() << g.name << " at " << g.axis[i] << " Hz, Q " << qAxis[j]);
                // Single-precision table values: a few parts in ten million.
                expectRow (lookup (g.grid, (float) g.axis[i], (float) qAxis[j]), rowsOf (g.grid)[i * 3 + j],
                           g.axis[i] * 2.0e-6, 2.0e-6);
            }
}

TEST (EQLookup, BetweenMeasuredPointsFrequencyBlendsGeometricallyQAndGainLinearly)
{
    struct Case { Grid grid; double freq, q; int i0, i1; double t; int j0, j1; double u; };
    const auto third = 1.0 / 3.0;
    const Case cases[] = {
        // Halfway between 40 and 400 Hz on the log axis at Q 0.2: sqrt (49.5 x 412.2) and the mean gain.
        { lmfBoostGrid, std::sqrt (40.0 * 400.0), 0.2, 0, 1, 0.5, 0, 0, 0.0 },
        // Halfway between Q 0.5 and 1.2 on the log axis at 1200 Hz.
        { lmfCutGrid, 1200.0, std::sqrt (0.5 * 1.2), 2, 2, 0.0, 1, 2, 0.5 },
        // Off both axes at once: a third of the way from 400 to 1200 Hz, a quarter from Q 0.2 to 0.5.
        { lmfBoostGrid, 400.0 * std::pow (3.0, third), 0.2 * std::pow (2.5, 0.25), 1, 2, third, 0, 1, 0.25 },
        { lmfCutGrid, 400.0 * std::pow (3.0, third), 0.2 * std::pow (2.5, 0.25), 1, 2, third, 0, 1, 0.25 },
        // The high mid band spans 600 Hz to 18 kHz in one step.
        { hmfCutGrid, std::sqrt (600.0 * 18000.0), 0.5, 0, 1, 0.5, 1, 1, 0.0 },
        { hmfBoostGrid, 600.0 * std::pow (30.0, 0.8), 0.5 * std::pow (2.4, 0.6), 0, 1, 0.8, 1, 2, 0.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "grid " << c.grid << " at " << c.freq << " Hz, Q " << c.q);
        expectRow (lookup (c.grid, (float) c.freq, (float) c.q), between (c.grid, c.i0, c.i1, c.t, c.j0, c.j1, c.u),
                   c.freq * 1.0e-5, 1.0e-4);
    }

    // The first case once more, in plain numbers.
    const auto p = lookup (lmfBoostGrid, std::sqrt (40.0f * 400.0f), 0.2f);
    EXPECT_NEAR (p.freqL, std::sqrt (49.5 * 412.2), 1.0e-3);
    EXPECT_NEAR (p.gainL, (14.33 + 14.41) / 2.0, 1.0e-4);
}

TEST (EQLookup, SettingsOutsideTheMeasuredRangeHoldTheNearestMeasurement)
{
    struct Case { Grid grid; float freq, q; int row; };
    const Case cases[] = {
        { hmfBoostGrid, 100.0f, 0.5f, 1 },     // below 600 Hz: the 600 Hz row
        { hmfBoostGrid, 22000.0f, 0.5f, 4 },   // above 18 kHz: the 18 kHz row
        { hmfCutGrid, 18000.0f, 5.0f, 5 },     // above Q 1.2: the Q 1.2 column
        { hmfCutGrid, 600.0f, 0.05f, 0 },      // below Q 0.2: the Q 0.2 column
        { lmfCutGrid, 20.0f, 0.1f, 0 },
        { lmfBoostGrid, 5000.0f, 3.0f, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "grid " << c.grid << " at " << c.freq << " Hz, Q " << c.q);
        const auto& r = rowsOf (c.grid)[c.row];
        expectRow (lookup (c.grid, c.freq, c.q), r, r.freqL * 2.0e-6, 2.0e-6);
    }
}
