// AVX-512 build of the clipper curve: sixteen samples at a time. Only the functions below are
// compiled for AVX-512 (per-function target attribute); callers reach them only on processors
// that have it.
#include "dsp/shaper/ClipperCurve.h"
#include "dsp/shaper/ClipperPowerTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>

 #if defined(_MSC_VER) && ! defined(__clang__)
  #define TARROW_CLIPPER_AVX512_TARGET
 #else
  #define TARROW_CLIPPER_AVX512_TARGET __attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")))
 #endif

namespace tarrow
{
namespace
{
// The same powers as the SSE2 build, with 16-entry tables that fit in two registers each (looked
// up by a two-register permute instead of loads) and correspondingly longer series around 1 and 0,
// again cut below about 1e-13.
constexpr int tableBits = 4;
using Tables = ClipperPowerTables<tableBits>;

const Tables tables; // built before main, so the audio thread never initialises it

/** log2 (2^k z) for eight doubles z in the table's range, entries chosen by the low bits of index. */
TARROW_CLIPPER_AVX512_TARGET inline __m512d log2Eight (__m512d z, __m512d k, __m512i index) noexcept
{
    const auto invC = _mm512_permutex2var_pd (_mm512_load_pd (tables.invC), index, _mm512_load_pd (tables.invC + 8));
    const auto logC = _mm512_permutex2var_pd (_mm512_load_pd (tables.logC), index, _mm512_load_pd (tables.logC + 8));
    const auto r = _mm512_fmsub_pd (z, invC, _mm512_set1_pd (1.0));

    // log2 (1 + r) = sum of (-1)^(n+1) r^n / (n ln 2) for n = 1 .. 7, |r| < 0.0223
    const auto r2 = _mm512_mul_pd (r, r);
    const auto r4 = _mm512_mul_pd (r2, r2);
    const auto p01 = _mm512_fmadd_pd (_mm512_set1_pd (-0.7213475204444817), r, _mm512_set1_pd (1.4426950408889634));
    const auto p23 = _mm512_fmadd_pd (_mm512_set1_pd (-0.36067376022224085), r, _mm512_set1_pd (0.4808983469629878));
    const auto p45 = _mm512_fmadd_pd (_mm512_set1_pd (-0.2404491734814939), r, _mm512_set1_pd (0.28853900817779266));
    const auto p456 = _mm512_fmadd_pd (_mm512_set1_pd (0.2060992915555662), r2, p45);
    const auto low = _mm512_fmadd_pd (p23, r2, p01);
    const auto poly = _mm512_mul_pd (r, _mm512_fmadd_pd (p456, r4, low));
    return _mm512_add_pd (_mm512_add_pd (k, logC), poly);
}

/** 2^t for eight doubles, t limited to -200..200. */
TARROW_CLIPPER_AVX512_TARGET inline __m512d exp2Eight (__m512d t) noexcept
{
    t = _mm512_min_pd (_mm512_max_pd (t, _mm512_set1_pd (-200.0)), _mm512_set1_pd (200.0));
    const auto shift = _mm512_set1_pd (0x1.8p52 / Tables::size);
    const auto shifted = _mm512_add_pd (t, shift);
    const auto j = _mm512_castpd_si512 (shifted); // round (t * 16) in the low bits
    const auto r = _mm512_sub_pd (t, _mm512_sub_pd (shifted, shift)); // |r| <= 1/32

    const auto entries = _mm512_castpd_si512 (_mm512_permutex2var_pd (_mm512_load_pd ((const double*) tables.exp), j,
                                                                      _mm512_load_pd ((const double*) tables.exp + 8)));
    const auto scale = _mm512_castsi512_pd (_mm512_add_epi64 (entries, _mm512_slli_epi64 (j, 52 - tableBits)));

    // 2^r = sum of ln2^n r^n / n! for n = 0 .. 5
    const auto r2 = _mm512_mul_pd (r, r);
    const auto p01 = _mm512_fmadd_pd (_mm512_set1_pd (0.6931471805599453), r, _mm512_set1_pd (1.0));
    const auto p23 = _mm512_fmadd_pd (_mm512_set1_pd (0.05550410866482158), r, _mm512_set1_pd (0.24022650695910072));
    const auto p45 = _mm512_fmadd_pd (_mm512_set1_pd (0.0013333558146428443), r, _mm512_set1_pd (0.009618129107628477));
    const auto poly = _mm512_fmadd_pd (_mm512_fmadd_pd (p45, r2, p23), r2, p01);
    return _mm512_mul_pd (poly, scale);
}

/** x^y for eight of the sixteen floats, from their reduced arguments. */
TARROW_CLIPPER_AVX512_TARGET inline __m256 powEight (__m256 z, __m256i k, __m256i index, __m256 y) noexcept
{
    const auto logarithm = log2Eight (_mm512_cvtps_pd (z), _mm512_cvtepi32_pd (k), _mm512_cvtepu32_epi64 (index));
    return _mm512_cvtpd_ps (exp2Eight (_mm512_mul_pd (_mm512_cvtps_pd (y), logarithm)));
}

/** x^y for sixteen floats x >= 0 and y > 0, formed in double precision and rounded once to float.
    A zero or subnormal x gives 0, +inf gives +inf. */
TARROW_CLIPPER_AVX512_TARGET inline __m512 powSixteen (__m512 x, __m512 y) noexcept
{
    const auto bits = _mm512_castps_si512 (x);
    const auto offset = _mm512_sub_epi32 (bits, _mm512_set1_epi32 ((int) Tables::logOffset));
    const auto top = _mm512_and_si512 (offset, _mm512_set1_epi32 ((int) 0xff800000u));
    const auto z = _mm512_castsi512_ps (_mm512_sub_epi32 (bits, top));
    const auto k = _mm512_srai_epi32 (top, 23);
    const auto index = _mm512_srli_epi32 (offset, 23 - tableBits);

    const auto low = powEight (_mm512_castps512_ps256 (z), _mm512_castsi512_si256 (k), _mm512_castsi512_si256 (index),
                               _mm512_castps512_ps256 (y));
    const auto high = powEight (_mm512_extractf32x8_ps (z, 1), _mm512_extracti64x4_epi64 (k, 1),
                                _mm512_extracti64x4_epi64 (index, 1), _mm512_extractf32x8_ps (y, 1));
    auto power = _mm512_insertf32x8 (_mm512_castps256_ps512 (low), high, 1);

    // As the SSE2 build: below the smallest normal float the power is 0, and +inf stays.
    const auto tiny = _mm512_cmp_ps_mask (x, _mm512_set1_ps (1.17549435e-38f), _CMP_LT_OQ);
    const auto infinite = _mm512_cmp_ps_mask (x, _mm512_set1_ps (HUGE_VALF), _CMP_EQ_OQ);
    power = _mm512_mask_mov_ps (power, tiny, _mm512_setzero_ps());
    return _mm512_mask_mov_ps (power, infinite, x);
}
} // namespace

TARROW_CLIPPER_AVX512_TARGET float ClipperCurve::processAvx512 (float* data, int numSamples, const Shape& shape) noexcept
{
    const auto rail = _mm512_set1_ps (shape.rail);
    const auto exponentPos = _mm512_set1_ps (shape.exponent[0]), exponentNeg = _mm512_set1_ps (shape.exponent[1]);
    const auto inversePos = _mm512_set1_ps (shape.inverse[0]), inverseNeg = _mm512_set1_ps (shape.inverse[1]);
    const auto scalePos = _mm512_set1_ps (shape.scale[0]), scaleNeg = _mm512_set1_ps (shape.scale[1]);
    const auto threshold = _mm512_set1_ps (1e-6f);
    auto smallestPos = _mm512_set1_ps (HUGE_VALF), smallestNeg = smallestPos;

    // The operations and their order are those of processSample (std::min (v, 30) is min (30, v)
    // in the vector operand order, and so on); see process() for the reduction.
    for (int i = 0; i < numSamples; i += 16)
    {
        const auto count = std::min (16, numSamples - i);
        const auto lanes = (__mmask16) ((1u << count) - 1u);
        const auto x = _mm512_maskz_loadu_ps (lanes, data + i); // past the end: silence
        const auto a = _mm512_abs_ps (x);
        const auto positive = _mm512_cmp_ps_mask (x, _mm512_setzero_ps(), _CMP_GE_OQ);

        const auto u = _mm512_min_ps (_mm512_set1_ps (30.0f), _mm512_div_ps (a, rail));
        const auto knee = _mm512_add_ps (powSixteen (u, _mm512_mask_blend_ps (positive, exponentNeg, exponentPos)),
                                         _mm512_set1_ps (1.0f));
        const auto root = powSixteen (knee, _mm512_mask_blend_ps (positive, inverseNeg, inversePos));
        const auto scale = _mm512_mask_blend_ps (positive, scaleNeg, scalePos);
        const auto y = _mm512_min_ps (rail, _mm512_div_ps (_mm512_mul_ps (scale, a), root));

        const auto counted = _mm512_cmp_ps_mask (a, threshold, _CMP_GT_OQ) & _mm512_cmp_ps_mask (scale, threshold, _CMP_GT_OQ);
        const auto ratio = _mm512_div_ps (y, a);
        smallestPos = _mm512_mask_min_ps (smallestPos, counted & positive, smallestPos, ratio);
        smallestNeg = _mm512_mask_min_ps (smallestNeg, counted & (__mmask16) ~positive, smallestNeg, ratio);

        const auto negated = _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (y), _mm512_set1_epi32 ((int) 0x80000000u)));
        _mm512_mask_storeu_ps (data + i, lanes, _mm512_mask_blend_ps (positive, negated, y));
    }

    // Once per block, through memory: GCC 12's _mm512_reduce_min_ps trips its own
    // uninitialised-value warning.
    alignas (64) float positiveLanes[16], negativeLanes[16];
    _mm512_store_ps (positiveLanes, smallestPos);
    _mm512_store_ps (negativeLanes, smallestNeg);
    const auto smallestOf = [] (const float* lane) noexcept { return *std::min_element (lane, lane + 16); };
    const auto reductionFor = [] (float smallest, float s) noexcept
    {
        return smallest == HUGE_VALF ? 0.0f : std::max (0.0f, 1.0f - smallest / s);
    };
    return std::max (reductionFor (smallestOf (positiveLanes), shape.scale[0]),
                     reductionFor (smallestOf (negativeLanes), shape.scale[1]));
}

} // namespace tarrow

#else

namespace tarrow
{
float ClipperCurve::processAvx512 (float* data, int numSamples, const Shape& shape) noexcept
{
    float reduction = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        data[i] = processSample (data[i], shape, reduction);
    return reduction;
}
} // namespace tarrow

#endif
