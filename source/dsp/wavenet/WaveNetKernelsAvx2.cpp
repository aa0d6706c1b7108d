// AVX2 build of the neural kernels: 8-float vectors with fused multiply-add. Only the functions
// below are compiled for AVX2/FMA (per-function target attribute); the file includes nothing but
// the intrinsics and the kernel declarations, so no shared inline code picks up the wider ISA.
#include "dsp/wavenet/WaveNetKernels.h"

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>

 #if defined(_MSC_VER) && ! defined(__clang__)
  #define TARROW_AVX2_TARGET
 #else
  // Only the functions marked with this macro get AVX2 and FMA code. Under MSVC it is empty,
  // because that compiler accepts the intrinsics in any function.
  #define TARROW_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
 #endif

namespace tarrow::WaveNetKernels
{

namespace
{
// Computes the rational formula in every lane, then replaces lanes above 4 with 1 and lanes below
// -4 with -1. The comparisons are ordered, so a NaN lane keeps the NaN quotient. The fused
// denominator rounds once, so it can differ in the last bit from the scalar tanhA.
TARROW_AVX2_TARGET inline __m256 tanhA8 (__m256 v) noexcept
{
    const __m256 v2 = _mm256_mul_ps (v, v);
    const __m256 num = _mm256_mul_ps (v, _mm256_add_ps (v2, _mm256_set1_ps (27.0f)));
    const __m256 den = _mm256_fmadd_ps (v2, _mm256_set1_ps (9.0f), _mm256_set1_ps (27.0f));
    __m256 r = _mm256_div_ps (num, den);
    r = _mm256_blendv_ps (r, _mm256_set1_ps (1.0f), _mm256_cmp_ps (v, _mm256_set1_ps (4.0f), _CMP_GT_OQ));
    r = _mm256_blendv_ps (r, _mm256_set1_ps (-1.0f), _mm256_cmp_ps (v, _mm256_set1_ps (-4.0f), _CMP_LT_OQ));
    return r;
}
} // namespace

TARROW_AVX2_TARGET void sgemmAvx2 (int M, int N, int K, float alpha, const float* A, int lda, const float* B,
                                   int ldb, float beta, float* C, int ldc) noexcept
{
    for (int i = 0; i < M; ++i)
    {
        float* c = C + (long) i * ldc;
        const float* a = A + (long) i * lda;
        int j = 0;
        // Columns are taken 8 at a time, then 4, then singly. For example, N = 13 is done as one
        // 8-wide group, one 4-wide group and one single column.
        for (; j + 8 <= N; j += 8)
        {
            __m256 acc;
            // Same beta rule as the scalar version: with beta 0 the accumulator starts at zero,
            // and C is never read.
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
            // The single columns also use a fused multiply-add, so every column rounds each term
            // the same way.
            __m128 acc = _mm_set_ss (beta == 0.0f ? 0.0f : (beta != 1.0f ? c[j] * beta : c[j]));
            for (int k = 0; k < K; ++k)
                acc = _mm_fmadd_ss (_mm_set_ss (alpha * a[k]), _mm_set_ss (B[(long) k * ldb + j]), acc);
            c[j] = _mm_cvtss_f32 (acc);
        }
    }
}

TARROW_AVX2_TARGET void filmTanhLayer8Avx2 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w,
                                            const float* bias, const float* gamma, const float* beta) noexcept
{
    // Eight rows of one channel per vector: per output channel one chain of 16 fused multiply-adds
    // in input order, eight independent chains per tile.
    for (int t = ((n + 7) & ~7) - 8; t >= 0; t -= 8)
    {
        __m256 z[8];
        for (int o = 0; o < 8; ++o)
            z[o] = _mm256_set1_ps (bias[o]);
        for (int r = 0; r < 16; ++r)
        {
            // All 16 inputs of the tile are loaded before it stores anything. With d ≥ 1, the
            // delayed rows t - d to t - d + 7 lie below the rows from t + 8 already written, so
            // they still hold the layer input.
            const __m256 g = _mm256_loadu_ps (r < 8 ? delayed + r * delayedStride + t : h + (r - 8) * stride + t);
            for (int o = 0; o < 8; ++o)
                z[o] = _mm256_fmadd_ps (g, _mm256_broadcast_ss (w + r * 8 + o), z[o]);
        }
        for (int o = 0; o < 8; ++o)
        {
            const __m256 v = _mm256_fmadd_ps (z[o], _mm256_broadcast_ss (gamma + o), _mm256_broadcast_ss (beta + o));
            float* row = h + o * stride + t;
            _mm256_storeu_ps (row, _mm256_add_ps (tanhA8 (v), _mm256_loadu_ps (row)));
        }
    }
}

} // namespace tarrow::WaveNetKernels

#else

namespace tarrow::WaveNetKernels
{
// On other targets these names forward to the scalar reference, so the pointer sgemmFor returns
// always runs.
void sgemmAvx2 (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                float beta, float* C, int ldc) noexcept
{
    sgemmScalar (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}

void filmTanhLayer8Avx2 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                         const float* gamma, const float* beta) noexcept
{
    filmTanhLayer8Scalar (n, h, stride, delayed, delayedStride, w, bias, gamma, beta);
}
} // namespace tarrow::WaveNetKernels

#endif
