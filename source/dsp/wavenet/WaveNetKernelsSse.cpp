// SSE build of the neural kernels: 4-float vectors, no fused multiply-add. SSE2 is part of the
// x86-64 baseline, so this file needs no target attribute. It deliberately includes nothing but
// the intrinsics and the kernel declarations.
#include "dsp/wavenet/WaveNetKernels.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
 #include <immintrin.h>

namespace tarrow::WaveNetKernels
{

namespace
{
inline __m128 tanhA4 (__m128 v) noexcept
{
    const __m128 v2 = _mm_mul_ps (v, v);
    const __m128 num = _mm_mul_ps (v, _mm_add_ps (v2, _mm_set1_ps (27.0f)));
    const __m128 den = _mm_add_ps (_mm_mul_ps (v2, _mm_set1_ps (9.0f)), _mm_set1_ps (27.0f));
    __m128 r = _mm_div_ps (num, den);
    const __m128 hi = _mm_cmpgt_ps (v, _mm_set1_ps (4.0f));
    const __m128 lo = _mm_cmplt_ps (v, _mm_set1_ps (-4.0f));
    r = _mm_or_ps (_mm_andnot_ps (hi, r), _mm_and_ps (hi, _mm_set1_ps (1.0f)));
    r = _mm_or_ps (_mm_andnot_ps (lo, r), _mm_and_ps (lo, _mm_set1_ps (-1.0f)));
    return r;
}
} // namespace

void sgemmSse (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
               float beta, float* C, int ldc) noexcept
{
    for (int i = 0; i < M; ++i)
    {
        float* c = C + (long) i * ldc;
        const float* a = A + (long) i * lda;
        int j = 0;
        // Each group of columns stays in registers over the whole k loop; per element the sums run
        // in the same k order as the reference.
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
            {
                const __m128 ak = _mm_set1_ps (alpha * a[k]);
                acc = _mm_add_ps (acc, _mm_mul_ps (ak, _mm_loadu_ps (B + (long) k * ldb + j)));
            }
            _mm_storeu_ps (c + j, acc);
        }
        for (; j < N; ++j)
        {
            float acc = beta == 0.0f ? 0.0f : (beta != 1.0f ? c[j] * beta : c[j]);
            for (int k = 0; k < K; ++k)
                acc += (alpha * a[k]) * B[(long) k * ldb + j];
            c[j] = acc;
        }
    }
}

void filmTanhLayer8Sse (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                        const float* gamma, const float* beta) noexcept
{
    // Four rows of one channel per vector; the weights are spread across vectors once per call.
    __m128 wr[128];
    for (int k = 0; k < 128; ++k)
        wr[k] = _mm_set1_ps (w[k]);

    for (int t = ((n + 3) & ~3) - 4; t >= 0; t -= 4)
    {
        __m128 z[8];
        for (int o = 0; o < 8; ++o)
            z[o] = _mm_set1_ps (bias[o]);
        for (int r = 0; r < 16; ++r)
        {
            const __m128 g = _mm_loadu_ps (r < 8 ? delayed + r * delayedStride + t : h + (r - 8) * stride + t);
            for (int o = 0; o < 8; ++o)
                z[o] = _mm_add_ps (z[o], _mm_mul_ps (g, wr[r * 8 + o]));
        }
        for (int o = 0; o < 8; ++o)
        {
            const __m128 v = _mm_add_ps (_mm_mul_ps (z[o], _mm_set1_ps (gamma[o])), _mm_set1_ps (beta[o]));
            float* row = h + o * stride + t;
            _mm_storeu_ps (row, _mm_add_ps (tanhA4 (v), _mm_loadu_ps (row)));
        }
    }
}

} // namespace tarrow::WaveNetKernels

#else

namespace tarrow::WaveNetKernels
{
// Not an x86 machine: the dispatcher never picks this build, but keep the symbols.
void sgemmSse (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
               float beta, float* C, int ldc) noexcept
{
    sgemmScalar (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}

void filmTanhLayer8Sse (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                        const float* gamma, const float* beta) noexcept
{
    filmTanhLayer8Scalar (n, h, stride, delayed, delayedStride, w, bias, gamma, beta);
}
} // namespace tarrow::WaveNetKernels

#endif
