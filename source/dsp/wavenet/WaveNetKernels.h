#pragma once

namespace tarrow::WaveNetKernels
{

/** Row-major C = alpha * A * B + beta * C (A is M x K, B is K x N, C is M x N, each with its own
    row stride). beta = 0 clears C first, so old contents, NaN included, never leak through. */
using SgemmFunction = void (*) (int M, int N, int K, float alpha, const float* A, int lda,
                                const float* B, int ldb, float beta, float* C, int ldc) noexcept;

/** One 8-channel FiLM layer over the rows of a block, in place, with each channel's rows held in
    its own array (channel j of h at h + j * stride, of delayed at delayed + j * delayedStride):
    for every row t, z = bias + [delayed[t], h[t]] . w (w is 16 x 8, the delayed tap's 8 inputs
    first), then h[t] = tanhA(z * gamma + beta) + h[t].
    delayed[t] is h(t - d); it may point into h's own arrays below row t (the rows are done from the
    last down, and each row is read in full before it is written). A build works in tiles of its
    vector width, so h must hold roundUp (n, tileRows) readable and writable rows and delayed as
    many readable ones; rows from n up to there get arbitrary values. */
using FilmLayer8Function = void (*) (int n, float* h, int stride, const float* delayed, int delayedStride,
                                     const float* w, const float* bias, const float* gamma, const float* beta) noexcept;

/** Rows the widest build works on at once: room the arrays of a FilmLayer8Function need beyond n. */
constexpr int tileRows = 16;

/** The kernel builds. Scalar is the portable reference; the others need the CPU features that
    detectCpuFeatures reports. */
enum class Build
{
    scalar,
    sse,
    avx2,
    avx512
};

void sgemmScalar (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                  float beta, float* C, int ldc) noexcept;
void sgemmSse (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
               float beta, float* C, int ldc) noexcept;
void sgemmAvx2 (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                float beta, float* C, int ldc) noexcept;
void sgemmAvx512 (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                  float beta, float* C, int ldc) noexcept;

void filmTanhLayer8Scalar (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                           const float* gamma, const float* beta) noexcept;
void filmTanhLayer8Sse (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                        const float* gamma, const float* beta) noexcept;
void filmTanhLayer8Avx2 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                         const float* gamma, const float* beta) noexcept;
void filmTanhLayer8Avx512 (int n, float* h, int stride, const float* delayed, int delayedStride, const float* w, const float* bias,
                           const float* gamma, const float* beta) noexcept;

/** True when this machine can run the build. */
bool isSupported (Build build) noexcept;

/** The fastest supported build: AVX-512, then AVX2 (with FMA), then SSE. */
Build bestBuild() noexcept;

SgemmFunction sgemmFor (Build build) noexcept;
FilmLayer8Function filmTanhLayer8For (Build build) noexcept;

/** The clamped rational tanh every build uses: 1 above 4, -1 below -4, else v (v^2 + 27) / (9 v^2 + 27). */
inline float tanhA (float v) noexcept
{
    if (v > 4.0f)
        return 1.0f;
    if (v < -4.0f)
        return -1.0f;
    const float v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

} // namespace tarrow::WaveNetKernels
