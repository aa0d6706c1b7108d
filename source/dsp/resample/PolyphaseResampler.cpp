/*
 * Designs a Kaiser-windowed sinc table split into L phases, then converts blocks by stepping an
 * output position, counted in 1/L input samples, across a work buffer made of the saved history
 * followed by the new block. processUp returns whatever the kernel emits, while processDown sends
 * the kernel's output through a per-channel ring FIFO and hands out exactly the requested count,
 * or zeros. designKaiserSinc must run first, since it sizes every buffer and calls reset.
 * runKernel carries position, consumed and history from call to call, so blocks must arrive in
 * stream order.
 */
#include "dsp/resample/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROW_RESAMPLER_SSE 1
#else
 #define TARROW_RESAMPLER_SSE 0
#endif

namespace tarrow
{

// Power series sum of (x²/4)^k / (k!)², each term built from the previous one by dividing by k².
// It stops once a term falls below 1e-18 of the sum, or after 63 terms; for x = 0 it returns 1.
double besselI0 (double x) noexcept
{
    const auto y = x * x / 4.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        term = term * y / ((double) k * (double) k);
        sum += term;
        if (term < sum * 1e-18)
            break;
    }
    return sum;
}

// Piecewise beta from the attenuation. For example, 60 dB gives 0.1102 * 51.3 ≈ 5.65, and anything
// under 21 dB gives 0, which is a rectangular window.
double kaiserBeta (double a) noexcept
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a >= 21.0)
        return 0.5842 * std::pow (a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

void PolyphaseResampler::designKaiserSinc (int l, int m, int taps, double attenuationDb, int channels, int block,
                                           int phase, int prefill)
{
    // Factors and taps are at least 1, channels 1 to 2 and the prefill at least 0, so later
    // divisions and sizes stay valid.
    upsampleFactor = std::max (l, 1);
    decimationFactor = std::max (m, 1);
    tapsPerPhase = std::max (taps, 1);
    numChannels = std::clamp (channels, 1, 2);
    maxBlock = std::max (block, 1);
    initialPhase = phase;
    fifoPrefill = std::max (prefill, 0);

    const auto beta = kaiserBeta (attenuationDb);
    const auto pi = 3.14159265358979323846;
    // Cutoff at pi / max(L, M) on the upsampled grid, below the lower of the input and output
    // Nyquist limits.
    const auto wc = pi / (double) std::max (upsampleFactor, decimationFactor);
    // The prototype has L * taps + 1 points, so each phase gets taps + 1 slots. With L = 160 and
    // 32 taps the span is 5120 and the stride 33. Only phase 0 reaches tap 32 (i = 5120), and the
    // other phases keep a zero there from the assign.
    const auto span = upsampleFactor * tapsPerPhase;
    const auto length = span + 1;
    const auto stride = tapsPerPhase + 1;
    const auto i0Beta = besselI0 (beta);

    coefficients.assign ((size_t) upsampleFactor * (size_t) stride, 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const auto n = i - span / 2;
        const auto h = n == 0 ? wc / pi : std::sin (n * wc) / (n * pi);
        // t runs from -1 to 1 across the prototype. The max() keeps rounding from taking a
        // negative square root at the ends.
        const auto t = 2.0 * i / (double) span - 1.0;
        const auto w = besselI0 (beta * std::sqrt (std::max (1.0 - t * t, 0.0))) / i0Beta;
        // Point i goes to phase i % L, tap i / L. The factor L restores the gain that
        // zero-stuffing by L divides away.
        coefficients[(size_t) (i % upsampleFactor) * (size_t) stride + (size_t) (i / upsampleFactor)]
            = (float) (upsampleFactor * h * w);
    }

    // One call of maxBlock inputs emits at most ceil(maxBlock * L / M) + 1 outputs whatever the phase.
    maxOutputPerCall = (int) (((int64_t) upsampleFactor * maxBlock) / decimationFactor) + 2;
    fifoCapacity = fifoPrefill + 6 + (int) (((int64_t) upsampleFactor * maxBlock) / decimationFactor);

    history.assign ((size_t) numChannels * (size_t) stride, 0.0f);
    // Each channel's work row holds stride history samples, then up to maxBlock new ones.
    workStride = maxBlock + stride;
    work.assign ((size_t) numChannels * (size_t) workStride, 0.0f);
    fifo.assign ((size_t) numChannels * (size_t) fifoCapacity, 0.0f);
    temp.assign ((size_t) numChannels * (size_t) maxOutputPerCall, 0.0f);
    reset();
}

void PolyphaseResampler::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (fifo.begin(), fifo.end(), 0.0f);
    // The FIFO starts out holding fifoPrefill zeros ahead of the first converted sample, which
    // delays the output by that many samples.
    fifoCount = std::min (fifoPrefill, fifoCapacity);
    fifoRead = 0;
    fifoWrite = fifoPrefill % std::max (fifoCapacity, 1);
    position = initialPhase;
    consumed = 0;
}

namespace
{
/** One output: the taps of one phase against the input read backwards from the newest sample.
    The sum runs in four partial sums (taps 4g + 3 - j in partial j, g ascending), which are then
    added pairwise, and the last tap comes last; every build adds in this one order. */
#if TARROW_RESAMPLER_SSE
inline __m128 partialSums (const float* coefficient, const float* newest, int groups) noexcept
{
    // Reversing the coefficients lines them up with four inputs read forwards.
    auto sum = _mm_mul_ps (_mm_shuffle_ps (_mm_loadu_ps (coefficient), _mm_loadu_ps (coefficient), _MM_SHUFFLE (0, 1, 2, 3)),
                           _mm_loadu_ps (newest - 3));
    for (int g = 1; g < groups; ++g)
    {
        const auto c = _mm_loadu_ps (coefficient + 4 * g);
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_shuffle_ps (c, c, _MM_SHUFFLE (0, 1, 2, 3)), _mm_loadu_ps (newest - 4 * g - 3)));
    }
    return sum;
}

inline float finish (__m128 sum, float rest) noexcept
{
    const auto pairs = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));      // (s0 + s2, s1 + s3)
    const auto total = _mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)); // (s0 + s2) + (s1 + s3)
    return _mm_cvtss_f32 (total) + rest;
}
#else
inline float dot (const float* coefficient, const float* newest, int groups, int taps) noexcept
{
    float s[4];
    for (int j = 0; j < 4; ++j)
        s[j] = coefficient[3 - j] * newest[-(3 - j)];
    for (int g = 1; g < groups; ++g)
        for (int j = 0; j < 4; ++j)
            s[j] += coefficient[4 * g + 3 - j] * newest[-(4 * g + 3 - j)];
    float rest = 0.0f;
    for (int k = 4 * groups; k < taps; ++k)
        rest += coefficient[k] * newest[-k];
    return ((s[0] + s[2]) + (s[1] + s[3])) + rest;
}
#endif
} // namespace

// Input sample x[consumed] lands at work[stride], so x[index] sits at offset index - consumed +
// stride, and the taps read backwards from there into the history.
int PolyphaseResampler::runKernel (const float* const* input, int numInput, float* const* output) noexcept
{
    const auto stride = tapsPerPhase + 1;
    const auto end = consumed + numInput;

    // Without a design there are no buffers. Nothing is emitted, and consumed does not advance
    // either.
    if (work.empty())
        return 0;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* channelWork = work.data() + (size_t) c * (size_t) workStride;
        const auto* channelHistory = history.data() + (size_t) c * (size_t) stride;
        std::copy (channelHistory, channelHistory + stride, channelWork);
        std::copy (input[c], input[c] + numInput, channelWork + stride);
    }

    // The next output's input index and phase, stepped without 64-bit divisions.
    auto index = position / upsampleFactor;
    // For 160:147 the index step is 0 and the phase step 147, so the index moves only when the
    // phase wraps past 160. For 147:160 the index steps 1 and the phase 13 each output.
    auto phase = (int) (position % upsampleFactor);
    const auto indexStep = decimationFactor / upsampleFactor;
    const auto phaseStep = decimationFactor % upsampleFactor;

    // Taps in whole groups of four, and the rest one by one (one tap for the usual 33).
    const auto groups = stride / 4;
    int emitted = 0;
    // An output is produced only once its newest input index has arrived in this block. Later ones
    // wait for the next call.
    while (index < end)
    {
        const auto* coefficient = coefficients.data() + (size_t) phase * (size_t) stride;
        const auto offset = (size_t) (index - consumed + stride); // x[index] in the work buffers
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* newest = work.data() + (size_t) c * (size_t) workStride + offset;
           #if TARROW_RESAMPLER_SSE
            float rest = 0.0f;
            for (int k = 4 * groups; k < stride; ++k)
                rest += coefficient[k] * newest[-k];
            output[c][emitted] = groups > 0 ? finish (partialSums (coefficient, newest, groups), rest) : rest;
           #else
            output[c][emitted] = dot (coefficient, newest, groups, stride);
           #endif
        }
        ++emitted;

        index += indexStep;
        phase += phaseStep;
        if (phase >= upsampleFactor)
        {
            phase -= upsampleFactor;
            ++index;
        }
    }

    // The last stride samples of the work row become the next history, and they come partly from
    // the old history when numInput < stride.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* channelWork = work.data() + (size_t) c * (size_t) workStride;
        std::copy (channelWork + numInput, channelWork + numInput + stride, history.data() + (size_t) c * (size_t) stride);
    }

    consumed = end;
    // Index and phase are folded back into position, so the fractional phase carries over into the
    // next call.
    position = index * upsampleFactor + phase;
    return emitted;
}

int PolyphaseResampler::processUp (const float* const* input, int numInput, float* const* output) noexcept
{
    numInput = std::clamp (numInput, 0, maxBlock);
    if (numChannels < 1 || input == nullptr || output == nullptr)
    {
        consumed += numInput;
        return 0;
    }
    return runKernel (input, numInput, output);
}

bool PolyphaseResampler::processDown (const float* const* input, int numInput, float* const* output,
                                      int numOutput) noexcept
{
    numInput = std::clamp (numInput, 0, maxBlock);
    numOutput = std::max (numOutput, 0);

    // For mono, both run pointers share one row, and only channel 0 is written.
    float* runs[2] = { temp.data(), temp.data() + (numChannels > 1 ? maxOutputPerCall : 0) };
    const auto emitted = runKernel (input, numInput, runs);

    // Into the ring in at most two straight runs (the processor never writes more than it holds).
    const auto copyIntoRing = [this] (const float* from, int count, float* ring, int at)
    {
        // The copy is split at the ring's end. With capacity 100, at 95 and count 10, five samples
        // go to slots 95–99 and five to slots 0–4.
        count = std::min (count, fifoCapacity);
        const auto first = std::min (count, fifoCapacity - at);
        std::copy (from, from + first, ring + at);
        std::copy (from + first, from + count, ring);
    };
    for (int c = 0; c < numChannels; ++c)
        copyIntoRing (runs[c], emitted, fifo.data() + (size_t) c * (size_t) fifoCapacity, fifoWrite);
    // A FIFO that would overflow keeps its newest samples; the processor never gets there.
    fifoCount = std::min (fifoCount + emitted, fifoCapacity);
    fifoWrite = (fifoWrite + emitted) % fifoCapacity;

    // Nothing is read on a shortfall. The FIFO keeps its samples so that a later call, with more
    // converted input, can deliver them.
    if (fifoCount < numOutput)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (output[c], output[c] + numOutput, 0.0f);
        return false;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* ring = fifo.data() + (size_t) c * (size_t) fifoCapacity;
        // The read wraps the same way as the write: first up to the ring's end, then from slot 0.
        const auto first = std::min (numOutput, fifoCapacity - fifoRead);
        std::copy (ring + fifoRead, ring + fifoRead + first, output[c]);
        std::copy (ring, ring + (numOutput - first), output[c] + first);
    }
    fifoRead = (fifoRead + numOutput) % fifoCapacity;
    fifoCount -= numOutput;
    return true;
}

} // namespace tarrow
