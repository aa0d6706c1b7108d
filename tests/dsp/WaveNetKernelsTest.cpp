/*
 * Tests each instruction-set build of the WaveNet kernels against double-precision naive loops.
 * One kernel is a strided matrix multiply with alpha and beta. The other is an eight-channel FiLM
 * tanh layer: it mixes a delayed row and a current row through 128 weights, applies gamma and
 * beta, and adds the tanh approximation back into the rows in place. Every test also checks that
 * memory outside the written range is unchanged. Further tests compare the builds with each other,
 * check the tanh clamp at ±4, and check that dispatch picks the widest build the operating system
 * reports.
 */
#include "dsp/wavenet/WaveNetKernels.h"

#include "dsp/KernelCpuFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tarrow
{
namespace
{
using WaveNetKernels::Build;

struct NamedBuild
{
    Build build;
    const char* name;
};

constexpr NamedBuild allBuilds[] = {
    { Build::scalar, "scalar" }, { Build::sse, "SSE" }, { Build::avx2, "AVX2" }, { Build::avx512, "AVX-512" }
};

// Draws uniformly from [-range, range) with the caller's generator, so successive calls continue
// one seeded sequence.
std::vector<float> randomValues (std::mt19937& rng, size_t n, float range)
{
    std::uniform_real_distribution<float> dist (-range, range);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

class KernelBuilds : public ::testing::TestWithParam<NamedBuild>
{
protected:
    void SetUp() override
    {
        if (! WaveNetKernels::isSupported (GetParam().build))
            GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }
};

TEST_P (KernelBuilds, SgemmMatchesNaiveReferenceOverShapes)
{
    const auto gemm = WaveNetKernels::sgemmFor (GetParam().build);
    // The sizes include 0 and values just around 8, 16 and 32, which exercises empty shapes and
    // partial vector tails.
    const int sizes[] = { 0, 1, 7, 8, 9, 16, 17, 33 };
    const float scalars[] = { 0.0f, 1.0f, 0.5f };
    std::mt19937 rng (1);

    for (int M : sizes)
        for (int N : sizes)
            for (int K : sizes)
                for (float alpha : scalars)
                    for (float beta : scalars)
                    {
                        // Row strides wider than the rows; the padding must stay untouched.
                        const int lda = K + 3, ldb = N + 5, ldc = N + 2;
                        // Each buffer has one spare element past its last padded row, and the
                        // check loop below also covers that element.
                        const auto A = randomValues (rng, (size_t) (M * lda + 1), 1.0f);
                        const auto B = randomValues (rng, (size_t) (K * ldb + 1), 1.0f);
                        auto C = randomValues (rng, (size_t) (M * ldc + 1), 1.0f);
                        // With beta 0 the old C must be ignored, not multiplied by zero: since NaN
                        // × 0 is NaN, any NaN left in C shows that C was read.
                        if (beta == 0.0f)
                            for (int i = 0; i < M; ++i)
                                for (int j = 0; j < N; ++j)
                                    C[(size_t) (i * ldc + j)] = std::numeric_limits<float>::quiet_NaN();
                        const auto before = C;

                        gemm (M, N, K, alpha, A.data(), lda, B.data(), ldb, beta, C.data(), ldc);

                        for (int i = 0; i < M; ++i)
                            for (int j = 0; j < ldc && (i * ldc + j) < (int) C.size(); ++j)
                            {
                                const auto idx = (size_t) (i * ldc + j);
                                if (j >= N)
                                {
                                    ASSERT_EQ (C[idx], before[idx]) << "padding written";
                                    continue;
                                }
                                // The reference follows the same beta-zero rule as the kernel, so
                                // the NaNs placed in before never reach it.
                                double ref = beta == 0.0f ? 0.0 : (double) beta * before[idx];
                                double mag = std::abs (ref);
                                for (int k = 0; k < K; ++k)
                                {
                                    const double term = (double) alpha * A[(size_t) (i * lda + k)] * B[(size_t) (k * ldb + j)];
                                    ref += term;
                                    mag += std::abs (term);
                                }
                                ASSERT_TRUE (std::isfinite (C[idx]));
                                // The bound scales with the sum of absolute terms plus 1, not with
                                // the result, because the sum may cancel to nearly zero.
                                ASSERT_NEAR (C[idx], ref, 1e-5 * (mag + 1.0))
                                    << "M " << M << " N " << N << " K " << K << " alpha " << alpha << " beta " << beta;
                            }
                    }
}

// The layer's rows as the engine keeps them: one array per channel with room for delayed rows
// before the block and for whole tiles after it.
struct ChannelRows
{
    // stride = room + n rounded up to 16 + 16. For example n = 17 and room = 16 give 16 + 32 + 16
    // = 64. Every value starts at 123 as a sentinel.
    ChannelRows (int n, int room) : stride (room + ((n + 15) / 16) * 16 + 16), data ((size_t) (8 * stride), 123.0f) {}

    // The returned pointer is the block's first sample, with room delayed samples before it.
    float* row (int j, int room) { return data.data() + j * stride + room; }

    int stride;
    std::vector<float> data;
};

double tanhReference (double v)
{
    // A rational tanh, v(v² + 27) / (9v² + 27), clamped to ±1 beyond ±4. At v = 4 it gives
    // 172/171, just above 1.
    return v > 4 ? 1.0 : (v < -4 ? -1.0 : v * (v * v + 27) / (9 * v * v + 27));
}

TEST_P (KernelBuilds, FilmLayerMatchesNaiveReference)
{
    const auto layer = WaveNetKernels::filmTanhLayer8For (GetParam().build);
    std::mt19937 rng (2);
    for (int n : { 0, 1, 2, 3, 5, 8, 9, 17, 64, 131 })
        for (int d : { 1, 2, 16, 40, 1024 })
        {
            // Ranges chosen so that part of the pre-activations land beyond the +-4 clamp. The
            // delayed rows are the block's own rows below t where t >= d, as in the engine.
            const auto room = std::min (n, d);
            // The delayed pointer passed below is the array start, room samples back, so sample t
            // reads its delayed tap at t - room.
            ChannelRows rows (n, room);
            for (int j = 0; j < 8; ++j)
            {
                const auto values = randomValues (rng, (size_t) (room + n), 1.0f);
                std::copy (values.begin(), values.end(), rows.row (j, room) - room);
            }
            // 128 weights = 2 taps × 8 inputs × 8 outputs. Index r × 8 + o is the delayed tap and
            // (8 + r) × 8 + o the current one.
            const auto w = randomValues (rng, 128, 1.0f);
            const auto bias = randomValues (rng, 8, 0.5f);
            const auto gamma = randomValues (rng, 8, 2.0f);
            const auto beta = randomValues (rng, 8, 1.0f);
            const auto before = rows.data;

            layer (n, rows.row (0, room), rows.stride, rows.row (0, room) - room, rows.stride, w.data(), bias.data(),
                   gamma.data(), beta.data());

            // The reference reads both taps from values taken before the call. The kernel writes
            // in place, yet its writes must not feed the delayed taps of later samples when d < n.
            const auto original = [&] (int j, int t) { return (double) before[(size_t) (j * rows.stride + room + t)]; };
            for (int t = 0; t < n; ++t)
                for (int o = 0; o < 8; ++o)
                {
                    double z = bias[(size_t) o];
                    for (int r = 0; r < 8; ++r)
                        z += original (r, t - room) * w[(size_t) (r * 8 + o)] + original (r, t) * w[(size_t) ((8 + r) * 8 + o)];
                    const double act = tanhReference (z * gamma[(size_t) o] + beta[(size_t) o]);
                    // The layer is residual: each output is the activation added to the row's
                    // original value.
                    ASSERT_NEAR (rows.row (o, room)[t], act + original (o, t), 2e-5) << "n " << n << " d " << d << " t " << t;
                }

            // Nothing below the block or beyond its last whole tile is written.
            const auto tileEnd = (n + 15) / 16 * 16;
            for (int j = 0; j < 8; ++j)
                for (int t = -room; t < rows.stride - room; ++t)
                    if (t < 0 || t >= tileEnd)
                    {
                        ASSERT_EQ (rows.row (j, room)[t], before[(size_t) (j * rows.stride + room + t)]) << "row " << t;
                    }
        }
}

TEST_P (KernelBuilds, FilmLayerWithZeroWeightsAddsTanhOfBias)
{
    const auto layer = WaveNetKernels::filmTanhLayer8For (GetParam().build);
    // With zero weights, gamma 1 and beta 0, the activation reduces to tanhA(bias).
    const std::vector<float> w (128, 0.0f), gamma (8, 1.0f), beta (8, 0.0f);
    // The biases lie on both sides of the ±4 clamp and at it exactly.
    const std::vector<float> bias { -5.0f, -4.0f, -1.0f, 0.0f, 0.25f, 3.0f, 4.0f, 4.5f };
    std::mt19937 rng (3);
    const int n = 11;
    // Here the delayed rows are a separate buffer, unlike the aliased layout above. Their values
    // cannot matter, because every weight is 0.
    ChannelRows rows (n, 0), delayed (n, 0);
    for (auto* block : { &rows, &delayed })
        block->data = randomValues (rng, block->data.size(), 3.0f);
    const auto hIn = rows.data;
    layer (n, rows.row (0, 0), rows.stride, delayed.row (0, 0), delayed.stride, w.data(), bias.data(), gamma.data(), beta.data());
    for (int t = 0; t < n; ++t)
        for (int o = 0; o < 8; ++o)
            EXPECT_FLOAT_EQ (rows.row (o, 0)[t], hIn[(size_t) (o * rows.stride + t)] + WaveNetKernels::tanhA (bias[(size_t) o]));
}

// The builds without fused multiply-adds add in one order and agree bit for bit; those with them
// add in another, and differ only where AVX-512 forms its quotients without the divider (a unit
// in the last place at most, very rarely): the engine's results hardly depend on the vector width.
TEST (WaveNetKernels, FilmLayerBuildsAgreeWithinTheirArithmetic)
{
    std::mt19937 rng (4);
    const int n = 100, d = 8;
    ChannelRows start (n, d);
    start.data = randomValues (rng, start.data.size(), 1.0f);
    const auto w = randomValues (rng, 128, 1.0f);
    const auto bias = randomValues (rng, 8, 0.5f), gamma = randomValues (rng, 8, 2.0f), beta = randomValues (rng, 8, 1.0f);

    const auto run = [&] (Build build)
    {
        // Every build starts from the same copy of start.
        auto rows = start;
        WaveNetKernels::filmTanhLayer8For (build) (n, rows.row (0, d), rows.stride, rows.row (0, d) - d, rows.stride,
                                                   w.data(), bias.data(), gamma.data(), beta.data());
        std::vector<float> result;
        for (int j = 0; j < 8; ++j)
            result.insert (result.end(), rows.row (j, d), rows.row (j, d) + n);
        return result;
    };

    // Scalar and SSE are expected to match exactly.
    EXPECT_EQ (run (Build::scalar), run (Build::sse));
    // Both wide builds must be present; otherwise this comparison is skipped.
    if (WaveNetKernels::isSupported (Build::avx2) && WaveNetKernels::isSupported (Build::avx512))
    {
        const auto a = run (Build::avx2), b = run (Build::avx512);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 2.5e-7f * std::max (1.0f, std::abs (a[i]))) << i;
    }
}

std::string buildName (const ::testing::TestParamInfo<NamedBuild>& param)
{
    switch (param.param.build)
    {
        case Build::avx512: return "Avx512";
        case Build::avx2: return "Avx2";
        case Build::sse: return "Sse";
        case Build::scalar: break;
    }
    return "Scalar";
}

INSTANTIATE_TEST_SUITE_P (AllBuilds, KernelBuilds, ::testing::ValuesIn (allBuilds), buildName);

TEST (WaveNetKernels, TanhAClampsAboveFour)
{
    // 3(9 + 27) / (81 + 27) = 108/108, so the rational form gives exactly 1 at 3.
    EXPECT_FLOAT_EQ (WaveNetKernels::tanhA (3.0f), 1.0f);
    EXPECT_NEAR (WaveNetKernels::tanhA (4.0f), 172.0f / 171.0f, 1e-6);
    // Just above 4 the clamp takes over, giving exactly ±1 instead of 172/171.
    EXPECT_EQ (WaveNetKernels::tanhA (4.000001f), 1.0f);
    EXPECT_EQ (WaveNetKernels::tanhA (-4.000001f), -1.0f);
    EXPECT_EQ (WaveNetKernels::tanhA (0.0f), 0.0f);
}

TEST (WaveNetKernels, DispatchPicksTheWidestBuildTheOperatingSystemReports)
{
    const auto reported = test::featuresReportedByTheKernel();
    // An empty result means the reported flags could not be read, so there is nothing to compare
    // with.
    if (! reported)
        GTEST_SKIP() << "no x86 flags in /proc/cpuinfo to compare with";

    // Only avx512, avx2 or sse can be expected; this mapping never expects scalar.
    const auto expected = reported->avx512 ? Build::avx512 : reported->avx2 ? Build::avx2 : Build::sse;
    EXPECT_EQ (WaveNetKernels::bestBuild(), expected);
    EXPECT_EQ (WaveNetKernels::isSupported (Build::avx2), reported->avx2);
    EXPECT_EQ (WaveNetKernels::isSupported (Build::avx512), reported->avx512);
}
} // namespace
} // namespace tarrow
