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
// [v0..v7, v0..v7] from 8 floats.
TARROW_AVX512_TARGET inline __m512 loadTwice8 (const float* p) noexcept
{
    alignas (64) float tmp[16];
    for (int i = 0; i < 8; ++i)
        tmp[i] = tmp[i + 8] = p[i];
    return _mm512_load_ps (tmp);
}

TARROW_AVX512_TARGET inline __m512 tanhA16 (__m512 v) noexcept
{
    const __m512 v2 = _mm512_mul_ps (v, v);
    const __m512 num = _mm512_mul_ps (v, _mm512_add_ps (v2, _mm512_set1_ps (27.0f)));
    const __m512 den = _mm512_fmadd_ps (v2, _mm512_set1_ps (9.0f), _mm512_set1_ps (27.0f));
    __m512 r = _mm512_div_ps (num, den);
    r = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (v, _mm512_set1_ps (4.0f), _CMP_GT_OQ), r, _mm512_set1_ps (1.0f));
    r = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (v, _mm512_set1_ps (-4.0f), _CMP_LT_OQ), r, _mm512_set1_ps (-1.0f));
    return r;
}

TARROW_AVX512_TARGET inline __m256 tanhA8 (__m256 v) noexcept
{
    const __m256 v2 = _mm256_mul_ps (v, v);
    const __m256 num = _mm256_mul_ps (v, _mm256_add_ps (v2, _mm256_set1_ps (27.0f)));
    const __m256 den = _mm256_fmadd_ps (v2, _mm256_set1_ps (9.0f), _mm256_set1_ps (27.0f));
    __m256 r = _mm256_div_ps (num, den);
    r = _mm256_mask_blend_ps (_mm256_cmp_ps_mask (v, _mm256_set1_ps (4.0f), _CMP_GT_OQ), r, _mm256_set1_ps (1.0f));
    r = _mm256_mask_blend_ps (_mm256_cmp_ps_mask (v, _mm256_set1_ps (-4.0f), _CMP_LT_OQ), r, _mm256_set1_ps (-1.0f));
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

TARROW_AVX512_TARGET void filmTanhLayer8Avx512 (int n, const float* g, const float* w, const float* bias,
                                                const float* gamma, const float* beta, const float* hIn,
                                                float* hOut) noexcept
{
    // Two rows per 16-float vector: the low half is row t, the high half row t + 1. The weight
    // rows are duplicated into both halves and each input value is spread across its half with a
    // two-source permute.
    __m512 wr[16];
    __m512i idx[16];
    for (int r = 0; r < 16; ++r)
    {
        wr[r] = loadTwice8 (w + r * 8);
        idx[r] = _mm512_mask_blend_epi32 ((__mmask16) 0xFF00, _mm512_set1_epi32 (r), _mm512_set1_epi32 (16 + r));
    }
    const __m512 b = loadTwice8 (bias);
    const __m512 gm = loadTwice8 (gamma);
    const __m512 bt = loadTwice8 (beta);

    int t = 0;
    for (; t + 8 <= n; t += 8)
    {
        const float* row = g + t * 16;
        const __m512 a0 = _mm512_loadu_ps (row), a1 = _mm512_loadu_ps (row + 16);
        const __m512 c0 = _mm512_loadu_ps (row + 32), c1 = _mm512_loadu_ps (row + 48);
        const __m512 e0 = _mm512_loadu_ps (row + 64), e1 = _mm512_loadu_ps (row + 80);
        const __m512 f0 = _mm512_loadu_ps (row + 96), f1 = _mm512_loadu_ps (row + 112);
        __m512 z0 = b, z1 = b, z2 = b, z3 = b;
        for (int r = 0; r < 16; ++r)
        {
            z0 = _mm512_fmadd_ps (_mm512_permutex2var_ps (a0, idx[r], a1), wr[r], z0);
            z1 = _mm512_fmadd_ps (_mm512_permutex2var_ps (c0, idx[r], c1), wr[r], z1);
            z2 = _mm512_fmadd_ps (_mm512_permutex2var_ps (e0, idx[r], e1), wr[r], z2);
            z3 = _mm512_fmadd_ps (_mm512_permutex2var_ps (f0, idx[r], f1), wr[r], z3);
        }
        const __m512 zs[4] = { z0, z1, z2, z3 };
        for (int p = 0; p < 4; ++p)
        {
            const int o = (t + 2 * p) * 8;
            const __m512 v = _mm512_fmadd_ps (zs[p], gm, bt);
            _mm512_storeu_ps (hOut + o, _mm512_add_ps (tanhA16 (v), _mm512_loadu_ps (hIn + o)));
        }
    }
    for (; t + 2 <= n; t += 2)
    {
        const float* row = g + t * 16;
        const __m512 a0 = _mm512_loadu_ps (row), a1 = _mm512_loadu_ps (row + 16);
        __m512 z = b;
        for (int r = 0; r < 16; ++r)
            z = _mm512_fmadd_ps (_mm512_permutex2var_ps (a0, idx[r], a1), wr[r], z);
        const __m512 v = _mm512_fmadd_ps (z, gm, bt);
        _mm512_storeu_ps (hOut + t * 8, _mm512_add_ps (tanhA16 (v), _mm512_loadu_ps (hIn + t * 8)));
    }
    if (t < n)
    {
        const float* row = g + t * 16;
        __m256 z = _mm512_castps512_ps256 (b);
        for (int r = 0; r < 16; ++r)
            z = _mm256_fmadd_ps (_mm256_broadcast_ss (row + r), _mm512_castps512_ps256 (wr[r]), z);
        const __m256 v = _mm256_fmadd_ps (z, _mm512_castps512_ps256 (gm), _mm512_castps512_ps256 (bt));
        _mm256_storeu_ps (hOut + t * 8, _mm256_add_ps (tanhA8 (v), _mm256_loadu_ps (hIn + t * 8)));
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

void filmTanhLayer8Avx512 (int n, const float* g, const float* w, const float* bias, const float* gamma,
                           const float* beta, const float* hIn, float* hOut) noexcept
{
    filmTanhLayer8Scalar (n, g, w, bias, gamma, beta, hIn, hOut);
}
} // namespace tarrow::WaveNetKernels

#endif
