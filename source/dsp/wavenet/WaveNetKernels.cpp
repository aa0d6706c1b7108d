/*
 * Picks a kernel build at run time and holds the portable scalar kernels that serve as the
 * reference. isSupported and bestBuild read detectCpuFeatures: scalar is always runnable, SSE
 * depends only on the compile target (x86-64 or SSE2), and AVX2 and AVX-512 depend on the reported
 * features. sgemmFor and filmTanhLayer8For turn a build into a function pointer and fall back to
 * the scalar function for scalar or any other value.
 */
#include "dsp/wavenet/WaveNetKernels.h"

#include "dsp/wavenet/CpuFeatures.h"

namespace tarrow::WaveNetKernels
{

bool isSupported (Build build) noexcept
{
    const auto& f = detectCpuFeatures();
    switch (build)
    {
        case Build::scalar: return true;
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
        case Build::sse: return true;
#else
        case Build::sse: return false;
#endif
        case Build::avx2: return f.avx2;
        case Build::avx512: return f.avx512;
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which counts as
    // unsupported.
    return false;
}

Build bestBuild() noexcept
{
    const auto& f = detectCpuFeatures();
    if (f.avx512)
        return Build::avx512;
    if (f.avx2)
        return Build::avx2;
    // Without either wide feature, SSE is chosen whenever the compile target guarantees it, so
    // scalar is chosen only on targets without SSE2.
    return isSupported (Build::sse) ? Build::sse : Build::scalar;
}

SgemmFunction sgemmFor (Build build) noexcept
{
    switch (build)
    {
        case Build::sse: return sgemmSse;
        case Build::avx2: return sgemmAvx2;
        case Build::avx512: return sgemmAvx512;
        case Build::scalar: break;
    }
    return sgemmScalar;
}

FilmLayer8Function filmTanhLayer8For (Build build) noexcept
{
    switch (build)
    {
        case Build::sse: return filmTanhLayer8Sse;
        case Build::avx2: return filmTanhLayer8Avx2;
        case Build::avx512: return filmTanhLayer8Avx512;
        case Build::scalar: break;
    }
    return filmTanhLayer8Scalar;
}

void sgemmScalar (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                  float beta, float* C, int ldc) noexcept
{
    for (int i = 0; i < M; ++i)
    {
        float* c = C + (long) i * ldc;
        // beta 0 writes zeros rather than scaling, because 0 * NaN is NaN and old contents would
        // leak; beta 1 leaves the row as it is.
        if (beta == 0.0f)
            for (int j = 0; j < N; ++j)
                c[j] = 0.0f;
        else if (beta != 1.0f)
            for (int j = 0; j < N; ++j)
                c[j] *= beta;

        const float* a = A + (long) i * lda;
        for (int k = 0; k < K; ++k)
        {
            // alpha is folded into A's element once per k. With alpha 2 and a[k] 3, ak is 6, and
            // each c[j] gains 6 * b[j].
            const float ak = alpha * a[k];
            const float* b = B + (long) k * ldb;
            for (int j = 0; j < N; ++j)
                c[j] += ak * b[j];
        }
    }
}

void filmTanhLayer8Scalar (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                           const float* gamma, const float* beta) noexcept
{
    // Rows go from the last down. Because d ≥ 1, row t reads h(t - d) before any row below t is
    // written, so delayed may alias h.
    for (int t = n - 1; t >= 0; --t)
    {
        float z[8];
        for (int o = 0; o < 8; ++o)
            z[o] = bias[o];
        for (int r = 0; r < 16; ++r)
        {
            // w is 16 x 8 row-major: inputs 0 to 7 are the delayed tap and inputs 8 to 15 are the
            // current row.
            const float g = r < 8 ? delayed[r * delayedStride + t] : h[(r - 8) * stride + t];
            for (int o = 0; o < 8; ++o)
                z[o] += g * w[r * 8 + o];
        }
        for (int o = 0; o < 8; ++o)
            h[o * stride + t] = tanhA (z[o] * gamma[o] + beta[o]) + h[o * stride + t];
    }
}

} // namespace tarrow::WaveNetKernels
