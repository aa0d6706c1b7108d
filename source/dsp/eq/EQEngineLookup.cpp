/*
 * Maps control settings onto measured hardware data. interpolateLog and lookupDetents interpolate
 * between detent values, and interpolateGrid3x3 and interpolateGrid2x3 blend the four surrounding
 * EQMeasuredPoint entries of a frequency-by-Q grid. Every axis is weighted on a logarithmic scale.
 * Frequencies are blended geometrically, Q and gain linearly, and outside an axis its end value is
 * held.
 */
#include "dsp/eq/EQEngine.h"

#include <cmath>

namespace tarrow
{

namespace
{

/** Position of x on an ascending axis: the two neighbouring indices and the weight between them
    on a logarithmic scale. Outside the axis the end point is held. */
template <size_t N>
void locateOnAxis (float x, const std::array<float, N>& axis, size_t& i0, size_t& i1, float& t) noexcept
{
    t = 0.0f;

    if (x <= axis.front())
    {
        i0 = i1 = 0;
        return;
    }

    if (x >= axis.back())
    {
        i0 = i1 = N - 1;
        return;
    }

    // For example, on the axis {40, 400, 1200}, x = 126.5 falls in interval 0 with t = log(3.1625)
    // / log(10) ≈ 0.5.
    for (size_t k = 0; k + 1 < N; ++k)
    {
        if (axis[k] <= x && x <= axis[k + 1])
        {
            i0 = k;
            i1 = k + 1;
            t = std::log (x / axis[k]) / std::log (axis[k + 1] / axis[k]);
            return;
        }
    }

    // Only reachable for a NaN position, which the setters never pass on.
    i0 = i1 = 0;
}

// This is bilinear interpolation of logarithms, so all four corners must be positive; the measured
// frequencies are.
float geometric (float p00, float p01, float p10, float p11, float u, float t) noexcept
{
    const auto a = p00 * std::pow (p01 / p00, u);
    const auto b = p10 * std::pow (p11 / p10, u);
    return a * std::pow (b / a, t);
}

float linear (float p00, float p01, float p10, float p11, float u, float t) noexcept
{
    const auto a = p00 + (p01 - p00) * u;
    const auto b = p10 + (p11 - p10) * u;
    return a + (b - a) * t;
}

template <size_t NF>
EQMeasuredPoint interpolateGrid (float freq, float q,
                                 const std::array<float, NF>& freqAxis,
                                 const std::array<float, 3>& qAxis,
                                 const std::array<EQMeasuredPoint, NF * 3>& grid) noexcept
{
    size_t i0, i1, j0, j1;
    float t, u;
    locateOnAxis (freq, freqAxis, i0, i1, t);
    locateOnAxis (q, qAxis, j0, j1, u);

    // Grid entries are stored frequency-major with three Q values per frequency; at an axis end
    // both indices coincide and that axis contributes one row.
    const auto& p00 = grid[i0 * 3 + j0];
    const auto& p01 = grid[i0 * 3 + j1];
    const auto& p10 = grid[i1 * 3 + j0];
    const auto& p11 = grid[i1 * 3 + j1];

    EQMeasuredPoint result;
    result.freqL = geometric (p00.freqL, p01.freqL, p10.freqL, p11.freqL, u, t);
    result.freqR = geometric (p00.freqR, p01.freqR, p10.freqR, p11.freqR, u, t);
    result.qL = linear (p00.qL, p01.qL, p10.qL, p11.qL, u, t);
    result.qR = linear (p00.qR, p01.qR, p10.qR, p11.qR, u, t);
    result.gainL = linear (p00.gainL, p01.gainL, p10.gainL, p11.gainL, u, t);
    result.gainR = linear (p00.gainR, p01.gainR, p10.gainR, p11.gainR, u, t);
    return result;
}

} // namespace

float EQEngine::interpolateLog (float x, float x0, float x1, float y0, float y1) noexcept
{
    if (x0 >= x)
        return y0;

    if (x >= x1)
        return y1;

    // For example, with x0 = 100, x1 = 1000 and x = 316.2, the weight is 0.5 and the result lies
    // midway between y0 and y1.
    return y0 + (y1 - y0) * std::log (x / x0) / std::log (x1 / x0);
}

EQMeasuredPoint EQEngine::interpolateGrid3x3 (float freq, float q,
                                              const std::array<float, 3>& freqAxis,
                                              const std::array<float, 3>& qAxis,
                                              const std::array<EQMeasuredPoint, 9>& grid) noexcept
{
    return interpolateGrid (freq, q, freqAxis, qAxis, grid);
}

EQMeasuredPoint EQEngine::interpolateGrid2x3 (float freq, float q,
                                              const std::array<float, 2>& freqAxis,
                                              const std::array<float, 3>& qAxis,
                                              const std::array<EQMeasuredPoint, 6>& grid) noexcept
{
    return interpolateGrid (freq, q, freqAxis, qAxis, grid);
}

float EQEngine::lookupDetents (float freq, const std::array<float, 5>& detents,
                               const float* rows, int stride) noexcept
{
    // rows[k * stride] is the value at detent k, so a shelf table column fits with rows at its
    // first element and stride EQMeasured::shelfColumns.
    if (freq <= detents.front())
        return rows[0];

    if (freq >= detents.back())
        return rows[4 * stride];

    // The detents must ascend; the first detent at or above freq closes the interval.
    for (int k = 0; k < 4; ++k)
        if (detents[(size_t) k + 1] >= freq)
            return interpolateLog (freq, detents[(size_t) k], detents[(size_t) k + 1],
                                   rows[k * stride], rows[(k + 1) * stride]);

    // This is reached only for a NaN freq.
    return rows[4 * stride];
}

} // namespace tarrow
