/*
 * Tests PolyphaseResampler. designKaiserSinc builds it from an up factor L, a down factor M, 32
 * taps per phase, a stopband attenuation in dB, a channel count, a largest block, a start phase
 * and a prefill. processUp converts the samples it is given and returns how many it wrote.
 * processDown must fill a fixed number of outputs and returns false when too few samples are
 * buffered. ResamplerPair chains the two stages to take 44.1 kHz host blocks to 48 kHz and back,
 * and the last test checks every output against direct double-precision polyphase sums.
 */
#include "dsp/resample/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using tarrow::PolyphaseResampler;

// The pair the processor builds for a 44.1 kHz host with 512-sample blocks.
struct ResamplerPair
{
    static constexpr int hostBlock = 512;
    // 512 * 160 / 147 is 557 in integer arithmetic. Adding 2 gives 559, which covers the 558
    // samples the up stage can emit per block; the buffers get 8 more on top.
    static constexpr int internalBlock = hostBlock * 160 / 147 + 2;
    PolyphaseResampler up, down;
    std::vector<float> internal[2] { std::vector<float> (internalBlock + 8), std::vector<float> (internalBlock + 8) };

    explicit ResamplerPair (int channels = 2)
    {
        up.designKaiserSinc (160, 147, 32, 90.0, channels, hostBlock, 0, 0);
        // The down stage starts at phase 112 with 2 samples prefilled, the same values the
        // exact-sum test uses for its 147/160 cases.
        down.designKaiserSinc (147, 160, 32, 90.0, channels, internalBlock, 112, 2);
    }

    // Runs one host block through both stages; returns false when the FIFO ran short.
    bool process (const float* in[2], float* out[2], int n)
    {
        float* mid[2] = { internal[0].data(), internal[1].data() };
        // k varies from block to block; the down stage takes all k samples and must still produce
        // exactly n.
        const auto k = up.processUp (in, n, mid);
        return down.processDown (mid, k, out, n);
    }
};

TEST (PolyphaseResampler, DesignConstants)
{
    // 0.1102 * (90 - 8.7) = 8.95926. At 40 dB the second formula applies with 40 - 21 = 19, and at
    // 10 dB beta is 0.
    EXPECT_NEAR (tarrow::kaiserBeta (90.0), 8.95926, 1e-5);
    EXPECT_NEAR (tarrow::kaiserBeta (40.0), 0.5842 * std::pow (19.0, 0.4) + 0.07886 * 19.0, 1e-12);
    EXPECT_EQ (tarrow::kaiserBeta (10.0), 0.0);
    EXPECT_NEAR (tarrow::besselI0 (0.0), 1.0, 1e-15);
    EXPECT_NEAR (tarrow::besselI0 (1.0), 1.2660658777520082, 1e-14);

    // Prototype lengths 5121 and 4705: the last tap of every phase but phase 0 is outside it.
    for (auto [l, m] : { std::pair { 160, 147 }, std::pair { 147, 160 } })
    {
        PolyphaseResampler r;
        r.designKaiserSinc (l, m, 32, 90.0, 2, 64, 0, 0);
        int nonZero = 0;
        // Coefficients are stored in 33 slots per phase, at p * 33 + k. Of the L * 33 slots, only
        // L * 32 + 1 hold prototype taps: 5121 for L = 160.
        for (auto c : r.coefficients)
            nonZero += c != 0.0f ? 1 : 0;
        EXPECT_EQ (nonZero, l * 32 + 1) << l;
        EXPECT_NE (r.coefficients[32], 0.0f);         // phase 0, tap 32: sample L x 32
        EXPECT_EQ (r.coefficients[1 * 33 + 32], 0.0f); // phase 1, tap 32: beyond the prototype
    }
}

TEST (PolyphaseResampler, UpStageCountsAndContinuesThePhase)
{
    PolyphaseResampler up;
    up.designKaiserSinc (160, 147, 32, 90.0, 2, 512, 0, 0);
    std::vector<float> in (512, 0.0f), out0 (600), out1 (600);
    const float* input[2] = { in.data(), in.data() };
    float* output[2] = { out0.data(), out1.data() };

    EXPECT_EQ (up.processUp (input, 512, output), (512 * 160 - 1) / 147 + 1); // 558
    long total = 558;
    // The phase carries across calls, so the other 146 blocks add exactly 81920 - 558 = 81362
    // samples.
    for (int call = 0; call < 146; ++call)
        total += up.processUp (input, 512, output);
    EXPECT_EQ (total, 147L * 512 * 160 / 147); // 147 blocks give exactly 160 x 512 samples
}

TEST (PolyphaseResampler, ImpulseThroughThePairPeaksAtSample32)
{
    ResamplerPair pair;
    std::vector<float> in (512, 0.0f), out0 (512), out1 (512);
    // A unit impulse at sample 0 on both channels; the pair's delay puts its peak 32 samples
    // later.
    in[0] = 1.0f;
    const float* input[2] = { in.data(), in.data() };
    float* output[2] = { out0.data(), out1.data() };
    ASSERT_TRUE (pair.process (input, output, 512));

    const auto peak = std::max_element (out0.begin(), out0.end()) - out0.begin();
    EXPECT_EQ (peak, 32);
    EXPECT_NEAR (out0[32], 1.0f, 0.05f); // a band-limited impulse
    EXPECT_EQ (out0, out1);
}

TEST (PolyphaseResampler, DcPassesAtUnityAndEveryBlockIsDelivered)
{
    ResamplerPair pair;
    std::vector<float> in (512, 1.0f), out0 (512), out1 (512);
    const float* input[2] = { in.data(), in.data() };
    float* output[2] = { out0.data(), out1.data() };

    // All 200 blocks must come through without a short FIFO, and by the last block DC has settled
    // to 1 within 1e-4.
    for (int block = 0; block < 200; ++block)
        ASSERT_TRUE (pair.process (input, output, 512)) << "block " << block;
    for (auto v : out0)
        EXPECT_NEAR (v, 1.0f, 1e-4f);
}

TEST (PolyphaseResampler, SplitCallsEqualOneCall)
{
    PolyphaseResampler whole, split;
    whole.designKaiserSinc (160, 147, 32, 90.0, 1, 512, 0, 0);
    split.designKaiserSinc (160, 147, 32, 90.0, 1, 512, 0, 0);

    std::vector<float> in (512);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.05f * (float) i) + 0.3f * std::cos (0.31f * (float) i);

    std::vector<float> a (600), b (600);
    const float* inWhole[1] = { in.data() };
    float* outWhole[1] = { a.data() };
    const auto n = whole.processUp (inWhole, 512, outWhole);

    int written = 0, start = 0;
    // 1 + 100 + 7 + 300 + 104 = 512, so the parts cover the same input and must give bit-identical
    // output.
    for (int length : { 1, 100, 7, 300, 104 })
    {
        const float* inPart[1] = { in.data() + start };
        float* outPart[1] = { b.data() + written };
        written += split.processUp (inPart, length, outPart);
        start += length;
    }
    ASSERT_EQ (written, n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (a[(size_t) i], b[(size_t) i]) << i;
}

TEST (PolyphaseResampler, ShortFifoGivesSilenceAndKeepsItsSamples)
{
    PolyphaseResampler down;
    // Largest block 64, start phase 112 and 2 prefilled samples.
    down.designKaiserSinc (147, 160, 32, 90.0, 1, 64, 112, 2);
    std::vector<float> in (64, 1.0f), out (512, 5.0f);
    const float* input[1] = { in.data() };
    float* output[1] = { out.data() };

    // Four samples are too few for 100 outputs, so the call returns false and the first 100
    // values, all 5.0 before, must become zeros.
    EXPECT_FALSE (down.processDown (input, 4, output, 100));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);

    // The samples kept in the FIFO come out later: 2 pre-filled + 3 + 59 = 64 in total.
    EXPECT_TRUE (down.processDown (input, 64, output, 64));
}

TEST (PolyphaseResampler, OversizedCallsAreCutToTheDesignBlock)
{
    // A call with more than the design's 64 samples converts the first 64, exactly as a call of
    // 64 does: floor ((64 x 160 - 1) / 147) + 1 = 70 samples, nothing written beyond them.
    PolyphaseResampler oversized, exact;
    oversized.designKaiserSinc (160, 147, 32, 90.0, 1, 64, 0, 0);
    exact.designKaiserSinc (160, 147, 32, 90.0, 1, 64, 0, 0);
    std::vector<float> in (4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.07f * (float) i);
    std::vector<float> a (8192, 9.0f), b (8192, 9.0f);
    const float* input[1] = { in.data() };
    float* outA[1] = { a.data() };
    float* outB[1] = { b.data() };

    EXPECT_EQ (oversized.processUp (input, 4096, outA), 70);
    EXPECT_EQ (exact.processUp (input, 64, outB), 70);
    EXPECT_EQ (a, b);
    // The 9.0 fill just past the 70 outputs shows that nothing more was written.
    EXPECT_EQ (a[70], 9.0f);

    // The next call continues from sample 64, as after the exact call.
    const float* next[1] = { in.data() + 64 };
    EXPECT_EQ (oversized.processUp (next, 64, outA), exact.processUp (next, 64, outB));
    EXPECT_EQ (a, b);
}

// The kernel adds its taps four at a time; every output must be the Part's sum
// (coefficients[p][k] x x[idx - k] over k) to within float rounding, for both stages, mono and
// stereo, and calls of any length.
TEST (PolyphaseResampler, OutputsAreThePolyphaseSumsWithinFloatRounding)
{
    struct Case { int l, m, channels, maxBlock, phase, prefill; };
    for (const auto& c : { Case { 160, 147, 2, 512, 0, 0 }, Case { 147, 160, 2, 559, 112, 2 }, Case { 160, 147, 1, 64, 0, 0 },
                           Case { 147, 160, 1, 8192, 112, 2 } })
    {
        PolyphaseResampler r;
        r.designKaiserSinc (c.l, c.m, 32, 90.0, c.channels, c.maxBlock, c.phase, c.prefill);
        // The input is three largest blocks plus 17 samples. It is fed in calls of 1, the largest
        // block, 7, and half the largest block plus 3, in turn, each cut to what is left.
        const int total = 3 * c.maxBlock + 17;
        std::vector<float> signal[2];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                signal[ch].push_back ((float) (0.9 * std::sin (0.043 * i * (ch + 1)) + 0.1 * std::cos (1.7 * i)));

        // Output buffers are sized by getMaxOutputSamples, the most one call may write.
        std::vector<float> out[2] { std::vector<float> ((size_t) r.getMaxOutputSamples()),
                                    std::vector<float> ((size_t) r.getMaxOutputSamples()) };
        // position counts in 1/L input samples from the design phase and moves by M per output.
        // idx = position / L is the newest input sample, and p = position % L is the phase. With L
        // 160, M 147 and phase 0, the second output is at 147 (idx 0, phase 147) and the third at
        // 294 (idx 1, phase 134).
        int64_t position = c.phase;
        int start = 0, part = 0;
        const int lengths[] = { 1, c.maxBlock, 7, c.maxBlock / 2 + 3 };
        while (start < total)
        {
            const auto n = std::min (lengths[part++ % 4], total - start);
            const float* in[2] = { signal[0].data() + start, signal[1].data() + start };
            float* o[2] = { out[0].data(), out[1].data() };
            const auto emitted = r.processUp (in, n, o);
            for (int j = 0; j < emitted; ++j, position += c.m)
            {
                const auto idx = position / c.l;
                const auto p = (int) (position % c.l);
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    double exact = 0.0, magnitude = 0.0;
                    for (int k = 0; k <= 32; ++k)
                    {
                        // Samples before the signal's start are taken as zero.
                        const auto x = idx - k >= 0 ? (double) signal[ch][(size_t) (idx - k)] : 0.0;
                        const auto term = (double) r.coefficients[(size_t) (p * 33 + k)] * x;
                        exact += term;
                        magnitude += std::abs (term);
                    }
                    // The tolerance scales with the sum of the terms' magnitudes, because adding
                    // four taps at a time rounds differently. The 1e-30 keeps the bound above zero
                    // when every term is zero.
                    ASSERT_NEAR (out[ch][(size_t) j], exact, 4e-7 * magnitude + 1e-30)
                        << c.l << ":" << c.m << " channel " << ch << " output " << j << " at " << idx;
                }
            }
            start += n;
        }
    }
}

} // namespace
