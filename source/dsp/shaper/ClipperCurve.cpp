#include "dsp/shaper/ClipperCurve.h"

#include "dsp/shaper/ClipperPowerTables.h"
#include "dsp/wavenet/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROW_CLIPPER_SSE2 1
#else
 #define TARROW_CLIPPER_SSE2 0
#endif

namespace tarrow
{

ClipperCurve::Shape ClipperCurve::fromModel (const ClipperModel& model) noexcept
{
    Shape shape;
    shape.rail = (float) model.rail;
    shape.exponent[0] = (float) model.exponentPos;
    shape.exponent[1] = (float) model.exponentNeg;
    shape.inverse[0] = 1.0f / shape.exponent[0];
    shape.inverse[1] = 1.0f / shape.exponent[1];
    shape.scale[0] = (float) model.scalePos;
    shape.scale[1] = (float) model.scaleNeg;
    return shape;
}

float ClipperCurve::processSample (float x, const Shape& shape, float& reduction) noexcept
{
    const auto a = std::abs (x);
    const auto side = x >= 0.0f ? 0 : 1;
    const auto u = std::min (a / shape.rail, 30.0f);
    const auto knee = std::pow (u, shape.exponent[side]) + 1.0f;
    // Below the knee the sum rounds to exactly 1, whose root is 1: skip the second power.
    auto y = shape.scale[side] * a / (knee == 1.0f ? 1.0f : std::pow (knee, shape.inverse[side]));
    y = std::min (y, shape.rail);
    if (a > 1e-6f && shape.scale[side] > 1e-6f)
        reduction = std::max (reduction, std::max (0.0f, 1.0f - (y / a) / shape.scale[side]));
    return x >= 0.0f ? y : -y;
}

#if TARROW_CLIPPER_SSE2
namespace
{
// The powers are formed the way a good scalar powf forms them: log2 from a 64-entry table of
// reciprocals with a short series around 1, and 2^t from a 64-entry table of 2^(j/64) with a short
// series around 0, all in double precision. Both series are cut where their error falls below
// about 1e-13, far below the float rounding that follows.
constexpr int tableBits = 6;
using Tables = ClipperPowerTables<tableBits>;
constexpr int tableSize = Tables::size;

const Tables tables; // built before main, so the audio thread never initialises it

/** log2 of two doubles z k-scaled: log2 (2^k z) for z from the log table's entries i. */
inline __m128d log2Pair (__m128d z, __m128d k, int i0, int i1) noexcept
{
    const auto invC = _mm_set_pd (tables.invC[i1], tables.invC[i0]);
    const auto logC = _mm_set_pd (tables.logC[i1], tables.logC[i0]);
    const auto r = _mm_sub_pd (_mm_mul_pd (z, invC), _mm_set1_pd (1.0));

    // log2 (1 + r) = (r - r^2/2 + r^3/3 - r^4/4 + r^5/5) / ln 2, |r| < 0.0112
    const auto r2 = _mm_mul_pd (r, r);
    const auto c1 = _mm_set1_pd (1.4426950408889634), c2 = _mm_set1_pd (-0.72134752044448170);
    const auto c3 = _mm_set1_pd (0.48089834696298783), c4 = _mm_set1_pd (-0.36067376022224085);
    const auto c5 = _mm_set1_pd (0.28853900817779266);
    const auto low = _mm_add_pd (_mm_mul_pd (c2, r), c1);
    const auto mid = _mm_add_pd (_mm_mul_pd (c4, r), c3);
    const auto high = _mm_mul_pd (c5, r2);
    const auto poly = _mm_mul_pd (r, _mm_add_pd (low, _mm_mul_pd (r2, _mm_add_pd (mid, high))));
    return _mm_add_pd (_mm_add_pd (k, logC), poly);
}

/** 2^t for two doubles, t limited to -200..200 (far beyond what a float can hold either way). */
inline __m128d exp2Pair (__m128d t) noexcept
{
    t = _mm_min_pd (_mm_max_pd (t, _mm_set1_pd (-200.0)), _mm_set1_pd (200.0));
    const auto shift = _mm_set1_pd (0x1.8p52 / tableSize);
    const auto shifted = _mm_add_pd (t, shift);
    const auto j = _mm_castpd_si128 (shifted);    // round (t * 64) in the low bits
    const auto r = _mm_sub_pd (t, _mm_sub_pd (shifted, shift)); // |r| <= 1/128

    const auto i0 = _mm_cvtsi128_si32 (j) & (tableSize - 1);
    const auto i1 = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (j, j)) & (tableSize - 1);
    const auto entries = _mm_set_epi64x ((long long) tables.exp[i1], (long long) tables.exp[i0]);
    const auto scale = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (j, 52 - tableBits)));

    // 2^r = 1 + c1 r + c2 r^2 + c3 r^3 + c4 r^4, with c_n = ln2^n / n!
    const auto r2 = _mm_mul_pd (r, r);
    const auto c1 = _mm_set1_pd (0.69314718055994529), c2 = _mm_set1_pd (0.24022650695910072);
    const auto c3 = _mm_set1_pd (0.055504108664821583), c4 = _mm_set1_pd (0.0096181291076284769);
    const auto low = _mm_add_pd (_mm_mul_pd (c1, r), _mm_set1_pd (1.0));
    const auto high = _mm_add_pd (_mm_add_pd (_mm_mul_pd (c3, r), c2), _mm_mul_pd (c4, r2));
    return _mm_mul_pd (_mm_add_pd (low, _mm_mul_pd (r2, high)), scale);
}

/** x^y for four floats x >= 0 and y > 0, formed in double precision and rounded once to float,
    as std::pow on floats does. A zero or subnormal x gives 0, +inf gives +inf. */
inline __m128 powPs (__m128 x, __m128 y) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    const auto offset = _mm_sub_epi32 (bits, _mm_set1_epi32 ((int) Tables::logOffset));
    const auto top = _mm_and_si128 (offset, _mm_set1_epi32 ((int) 0xff800000u));
    const auto z = _mm_castsi128_ps (_mm_sub_epi32 (bits, top));
    const auto k = _mm_srai_epi32 (top, 23);
    alignas (16) int32_t index[4];
    _mm_store_si128 ((__m128i*) index, _mm_and_si128 (_mm_srli_epi32 (offset, 23 - tableBits), _mm_set1_epi32 (tableSize - 1)));

    const auto lowLog = log2Pair (_mm_cvtps_pd (z), _mm_cvtepi32_pd (k), index[0], index[1]);
    const auto highLog = log2Pair (_mm_cvtps_pd (_mm_movehl_ps (z, z)), _mm_cvtepi32_pd (_mm_unpackhi_epi64 (k, k)),
                                   index[2], index[3]);
    const auto lowPower = exp2Pair (_mm_mul_pd (_mm_cvtps_pd (y), lowLog));
    const auto highPower = exp2Pair (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (y, y)), highLog));
    const auto power = _mm_movelh_ps (_mm_cvtpd_ps (lowPower), _mm_cvtpd_ps (highPower));

    // The table path reads only normal numbers: below the smallest normal float the power is 0
    // (for any exponent the clipper can use, it rounds to 1 once 1 is added), and +inf stays.
    const auto tiny = _mm_cmplt_ps (x, _mm_set1_ps (1.17549435e-38f));
    const auto infinite = _mm_cmpeq_ps (x, _mm_set1_ps (HUGE_VALF));
    return _mm_or_ps (_mm_andnot_ps (_mm_or_ps (tiny, infinite), power), _mm_and_ps (infinite, x));
}

inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
} // namespace

float ClipperCurve::processSse2 (float* data, int numSamples, const Shape& shape) noexcept
{
    const auto zero = _mm_setzero_ps();
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto exponentPos = _mm_set1_ps (shape.exponent[0]), exponentNeg = _mm_set1_ps (shape.exponent[1]);
    const auto inversePos = _mm_set1_ps (shape.inverse[0]), inverseNeg = _mm_set1_ps (shape.inverse[1]);
    const auto scalePos = _mm_set1_ps (shape.scale[0]), scaleNeg = _mm_set1_ps (shape.scale[1]);
    const auto rail = _mm_set1_ps (shape.rail);

    // The reduction 1 - (y / a) / S only grows as y / a shrinks, and rounding keeps that order, so
    // the largest reduction is the one of the smallest ratio y / a of each sign's samples.
    auto smallestPos = _mm_set1_ps (HUGE_VALF), smallestNeg = smallestPos;

    // Runs of up to 64 samples in three passes, each a short chain per four samples, so that the
    // processor overlaps many groups; the operations and their order are those of processSample
    // (std::min (v, 30) is min (30, v) in SSE's operand order, and so on).
    constexpr int run = 64;
    alignas (16) float work[run];

    for (int start = 0; start < numSamples; start += run)
    {
        const auto count = std::min (run, numSamples - start);
        const auto groups = (count + 3) / 4;
        auto* x = data + start;

        // The last one to three samples are padded with silence, which counts for no reduction.
        alignas (16) float padded[run];
        if ((count & 3) != 0)
        {
            std::copy (x, x + count, padded);
            std::fill (padded + count, padded + groups * 4, 0.0f);
            x = padded;
        }

        for (int g = 0; g < groups; ++g)
        {
            const auto v = _mm_loadu_ps (x + 4 * g);
            const auto positive = _mm_cmpge_ps (v, zero);
            const auto u = _mm_min_ps (_mm_set1_ps (30.0f), _mm_div_ps (_mm_andnot_ps (signBit, v), rail));
            const auto knee = _mm_add_ps (powPs (u, select (positive, exponentPos, exponentNeg)), _mm_set1_ps (1.0f));
            _mm_store_ps (work + 4 * g, knee);
        }

        for (int g = 0; g < groups; ++g)
        {
            const auto positive = _mm_cmpge_ps (_mm_loadu_ps (x + 4 * g), zero);
            const auto knee = _mm_load_ps (work + 4 * g);
            _mm_store_ps (work + 4 * g, powPs (knee, select (positive, inversePos, inverseNeg)));
        }

        for (int g = 0; g < groups; ++g)
        {
            const auto v = _mm_loadu_ps (x + 4 * g);
            const auto a = _mm_andnot_ps (signBit, v);
            const auto positive = _mm_cmpge_ps (v, zero);
            const auto scale = select (positive, scalePos, scaleNeg);
            const auto y = _mm_min_ps (rail, _mm_div_ps (_mm_mul_ps (scale, a), _mm_load_ps (work + 4 * g)));

            const auto threshold = _mm_set1_ps (1e-6f);
            const auto counted = _mm_and_ps (_mm_cmpgt_ps (a, threshold), _mm_cmpgt_ps (scale, threshold));
            const auto ratio = select (counted, _mm_div_ps (y, a), _mm_set1_ps (HUGE_VALF));
            smallestPos = _mm_min_ps (smallestPos, select (positive, ratio, _mm_set1_ps (HUGE_VALF)));
            smallestNeg = _mm_min_ps (smallestNeg, select (positive, _mm_set1_ps (HUGE_VALF), ratio));

            _mm_storeu_ps (x + 4 * g, select (positive, y, _mm_xor_ps (y, signBit)));
        }

        if (x != data + start)
            std::copy (x, x + count, data + start);
    }

    alignas (16) float lanes[8];
    _mm_store_ps (lanes, smallestPos);
    _mm_store_ps (lanes + 4, smallestNeg);
    const auto reductionFor = [] (const float* ratios, float s) noexcept
    {
        const auto smallest = std::min (std::min (ratios[0], ratios[1]), std::min (ratios[2], ratios[3]));
        return smallest == HUGE_VALF ? 0.0f : std::max (0.0f, 1.0f - smallest / s);
    };
    return std::max (reductionFor (lanes, shape.scale[0]), reductionFor (lanes + 4, shape.scale[1]));
}
#else
float ClipperCurve::processSse2 (float* data, int numSamples, const Shape& shape) noexcept
{
    float reduction = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        data[i] = processSample (data[i], shape, reduction);
    return reduction;
}
#endif

float ClipperCurve::process (float* data, int numSamples, const Shape& shape) noexcept
{
    // The feature record is filled once, in the processor's constructor, before any audio runs.
    return detectCpuFeatures().avx512 ? processAvx512 (data, numSamples, shape) : processSse2 (data, numSamples, shape);
}

} // namespace tarrow
