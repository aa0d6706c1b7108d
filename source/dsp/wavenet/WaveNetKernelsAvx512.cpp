// AVX-512 build of the neural kernels: 16-float vectors with fused multiply-add. Only the
// functions below are compiled for AVX-512 (per-function target attribute); the file includes
// nothing but the intrinsics and the kernel declarations.
#include "dsp/wavenet/WaveNetKernels.h"

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>

 #if defined(_MSC_VER) && ! defined(__clang__)
  #define TARROW_AVX512_TARGET
 #else
  #define TARROW_AVX512_TARGET __attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")))
 #endif

namespace tarrow::WaveNetKernels
{

namespace
{
TARROW_AVX512_TARGET inline __m512 tanhA16 (__m512 v) noexcept
{
    const __m512 v2 = _mm512_mul_ps (v, v);
    const __m512 num = _mm512_mul_ps (v, _mm512_add_ps (v2, _mm512_set1_ps (27.0f)));
    const __m512 den = _mm512_fmadd_ps (v2, _mm512_set1_ps (9.0f), _mm512_set1_ps (27.0f));
    // num / den without the divider, which would limit the layer: a refined reciprocal and one
    // correction of the quotient give the rounded quotient (over all v in [0, 4] one value in
    // some 3e8 is a unit in the last place away).
    __m512 rc = _mm512_rcp14_ps (den);
    rc = _mm512_mul_ps (rc, _mm512_fnmadd_ps (den, rc, _mm512_set1_ps (2.0f)));
    const __m512 q0 = _mm512_mul_ps (num, rc);
    __m512 r = _mm512_fmadd_ps (_mm512_fnmadd_ps (q0, den, num), rc, q0);
    r = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (v, _mm512_set1_ps (4.0f), _CMP_GT_OQ), r, _mm512_set1_ps (1.0f));
    r = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (v, _mm512_set1_ps (-4.0f), _CMP_LT_OQ), r, _mm512_set1_ps (-1.0f));
    return r;
}
} // namespace

TARROW_AVX512_TARGET void sgemmAvx512 (int M, int N, int K, float alpha, const float* A, int lda, const float* B,
                                       int ldb, float beta, float* C, int ldc) noexcept
{
    for (int i = 0; i < M; ++i)
    {
        float* c = C + (long) i * ldc;
        const float* a = A + (long) i * lda;
        int j = 0;
        for (; j + 16 <= N; j += 16)
        {
            __m512 acc;
            if (beta == 0.0f)
                acc = _mm512_setzero_ps();
            else if (beta != 1.0f)
                acc = _mm512_mul_ps (_mm512_loadu_ps (c + j), _mm512_set1_ps (beta));
            else
                acc = _mm512_loadu_ps (c + j);
            for (int k = 0; k < K; ++k)
                acc = _mm512_fmadd_ps (_mm512_set1_ps (alpha * a[k]), _mm512_loadu_ps (B + (long) k * ldb + j), acc);
            _mm512_storeu_ps (c + j, acc);
        }
        for (; j + 8 <= N; j += 8)
        {
            __m256 acc;
            if (beta == 0.0f)
                acc = _mm256_setzero_ps();
            else if (beta != 1.0f)
                acc = _mm256_mul_ps (_mm256_loadu_ps (c + j), _mm256_set1_ps (beta));
            else
                acc = _mm256_loadu_ps (c + j);
            for (int k = 0; k < K; ++k)
                acc = _mm256_fmadd_ps (_mm256_set1_ps (alpha * a[k]), _mm256_loadu_ps (B + (long) k * ldb + j), acc);
            _mm256_storeu_ps (c + j, acc);
        }
        for (; j + 4 <= N; j += 4)
        {
            __m128 acc;
            if (beta == 0.0f)
                acc = _mm_setzero_ps();
            else if (beta != 1.0f)
                acc = _mm_mul_ps (_mm_loadu_ps (c + j), _mm_set1_ps (beta));
            else
                acc = _mm_loadu_ps (c + j);
            for (int k = 0; k < K; ++k)
                acc = _mm_fmadd_ps (_mm_set1_ps (alpha * a[k]), _mm_loadu_ps (B + (long) k * ldb + j), acc);
            _mm_storeu_ps (c + j, acc);
        }
        for (; j < N; ++j)
        {
            __m128 acc = _mm_set_ss (beta == 0.0f ? 0.0f : (beta != 1.0f ? c[j] * beta : c[j]));
            for (int k = 0; k < K; ++k)
                acc = _mm_fmadd_ss (_mm_set_ss (alpha * a[k]), _mm_set_ss (B[(long) k * ldb + j]), acc);
            c[j] = _mm_cvtss_f32 (acc);
        }
    }
}

namespace
{
/** z = bias + [delayed, h] . w for the 16 rows from t and the 16 rows from t - 16 (with tiles
    16 rows each): per output channel and row one chain of 16 fused multiply-adds in input order.
    Each weight is broadcast once for both tiles, so that the loads keep up with the multiply-adds. */
template <int tiles>
TARROW_AVX512_TARGET inline void filmTiles16 (int t, const float* h, int stride, const float* delayed, int delayedStride, const float* w,
                                              const float* bias, __m512 (&z)[tiles][8]) noexcept
{
    for (int k = 0; k < tiles; ++k)
        for (int o = 0; o < 8; ++o)
            z[k][o] = _mm512_set1_ps (bias[o]);
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r)
    {
        const float* source = r < 8 ? delayed + r * delayedStride + t : h + (r - 8) * stride + t;
        __m512 g[tiles];
        for (int k = 0; k < tiles; ++k)
            g[k] = _mm512_loadu_ps (source - 16 * k);
        for (int o = 0; o < 8; ++o)
        {
            const __m512 weight = _mm512_set1_ps (w[r * 8 + o]);
            for (int k = 0; k < tiles; ++k)
                z[k][o] = _mm512_fmadd_ps (g[k], weight, z[k][o]);
        }
    }
}

/** h = tanhA (z * gamma + beta) + h for the 16 rows from t. */
TARROW_AVX512_TARGET inline void finishTile16 (int t, float* h, int stride, const float* gamma, const float* beta,
                                               const __m512 (&z)[8]) noexcept
{
    for (int o = 0; o < 8; ++o)
    {
        const __m512 v = _mm512_fmadd_ps (z[o], _mm512_set1_ps (gamma[o]), _mm512_set1_ps (beta[o]));
        float* row = h + o * stride + t;
        _mm512_storeu_ps (row, _mm512_add_ps (tanhA16 (v), _mm512_loadu_ps (row)));
    }
}
} // namespace

TARROW_AVX512_TARGET void filmTanhLayer8Avx512 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w,
                                                const float* bias, const float* gamma, const float* beta) noexcept
{
    // Sixteen rows of one channel per vector, two tiles at a time, from the top as the rows must
    // be done. Both tiles are read before either is written; a tile reads no row above its own,
    // and each finish reads only its own rows.
    int t = ((n + 15) & ~15) - 16;
    for (; t >= 16; t -= 32)
    {
        __m512 z[2][8];
        filmTiles16<2> (t, h, stride, delayed, delayedStride, w, bias, z);
        finishTile16 (t, h, stride, gamma, beta, z[0]);
        finishTile16 (t - 16, h, stride, gamma, beta, z[1]);
    }
    if (t >= 0)
    {
        __m512 z[1][8];
        filmTiles16<1> (t, h, stride, delayed, delayedStride, w, bias, z);
        finishTile16 (t, h, stride, gamma, beta, z[0]);
    }
}

} // namespace tarrow::WaveNetKernels

#else

namespace tarrow::WaveNetKernels
{
void sgemmAvx512 (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                  float beta, float* C, int ldc) noexcept
{
    sgemmScalar (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}

void filmTanhLayer8Avx512 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                           const float* gamma, const float* beta) noexcept
{
    filmTanhLayer8Scalar (n, h, stride, delayed, delayedStride, w, bias, gamma, beta);
}
} // namespace tarrow::WaveNetKernels

#endif
