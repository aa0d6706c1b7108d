/*
 * Converts the audio rate by upsampleFactor/decimationFactor using a Kaiser-windowed sinc that is
 * split into one filter per phase. designKaiserSinc must run first: it fixes the factors, builds
 * the coefficient table, sizes every buffer and then resets. runKernel is the shared core: it
 * joins each channel's saved history to the new block and emits outputs while advancing a position
 * counter. processUp returns those outputs directly, while processDown queues them in a
 * per-channel ring primed with prefill zeros and releases fixed-size blocks.
 */
#include "processor/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

// Modified Bessel function of order zero, summed as a power series in which each term is the
// previous one times (x²/4)/k². It stops once a term falls below 1e-18 of the total, or after 63
// terms; for x = 0 the result stays 1.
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

// Kaiser's empirical beta for a wanted stopband attenuation in dB; below 21 dB beta is 0, which
// makes the window rectangular.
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
    upsampleFactor = std::max (l, 1);
    decimationFactor = std::max (m, 1);
    tapsPerPhase = std::max (taps, 1);
    numChannels = std::clamp (channels, 1, 2);
    maxBlock = std::max (block, 1);
    initialPhase = phase;
    fifoPrefill = std::max (prefill, 0);

    const auto beta = kaiserBeta (attenuationDb);
    const auto pi = 3.14159265358979323846;
    const auto wc = pi / (double) std::max (upsampleFactor, decimationFactor);
    const auto span = upsampleFactor * tapsPerPhase;
    const auto length = span + 1;
    const auto stride = tapsPerPhase + 1;
    const auto i0Beta = besselI0 (beta);

    coefficients.assign ((size_t) upsampleFactor * (size_t) stride, 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const auto n = i - span / 2;
        const auto h = n == 0 ? wc / pi : std::sin (n * wc) / (n * pi);
        const auto t = 2.0 * i / (double) span - 1.0;
        const auto w = besselI0 (beta * std::sqrt (std::max (1.0 - t * t, 0.0))) / i0Beta;
        // Prototype sample i goes to phase i % L, tap i / L. With L = 2 and taps = 4, span 8 gives
        // 9 samples and stride 5: phase 0 gets taps 0 to 4, and phase 1 gets taps 0 to 3 while its
        // last entry stays zero from the assign. The factor L restores the gain that upsampling
        // loses to its inserted zeros.
        coefficients[(size_t) (i % upsampleFactor) * (size_t) stride + (size_t) (i / upsampleFactor)]
            = (float) (upsampleFactor * h * w);
    }

    // One call of maxBlock inputs emits at most ceil(maxBlock * L / M) + 1 outputs whatever the phase.
    maxOutputPerCall = (int) (((int64_t) upsampleFactor * maxBlock) / decimationFactor) + 2;
    fifoCapacity = fifoPrefill + 6 + (int) (((int64_t) upsampleFactor * maxBlock) / decimationFactor);

    history.assign ((size_t) numChannels * (size_t) stride, 0.0f);
    work.assign ((size_t) (maxBlock + stride), 0.0f);
    fifo.assign ((size_t) numChannels * (size_t) fifoCapacity, 0.0f);
    temp.assign ((size_t) numChannels * (size_t) maxOutputPerCall, 0.0f);
    reset();
}

void PolyphaseResampler::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (fifo.begin(), fifo.end(), 0.0f);
    fifoCount = std::min (fifoPrefill, fifoCapacity);
    fifoRead = 0;
    // The ring starts out holding fifoPrefill zeros, so processDown's output lags by that many
    // samples.
    fifoWrite = fifoPrefill % std::max (fifoCapacity, 1);
    position = initialPhase;
    consumed = 0;
}

// position counts upsampled samples: position / L is the input index of the newest sample used,
// position % L is the phase, and consumed is the index of the block's first sample. Every channel
// restarts from the same position, so all channels emit the same count. With L = 3, M = 2, two
// inputs and position 0, steps 0, 2 and 4 give three outputs; step 6 reaches input 2 and waits for
// the next call.
int PolyphaseResampler::runKernel (const float* const* input, int numInput, float* const* output) noexcept
{
    const auto stride = tapsPerPhase + 1;
    const auto l = (int64_t) upsampleFactor;
    const auto end = consumed + numInput;
    auto pos = position;
    int emitted = 0;

    if (work.empty())
        return 0;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* channelHistory = history.data() + (size_t) c * (size_t) stride;
        std::copy (channelHistory, channelHistory + stride, work.begin());
        std::copy (input[c], input[c] + numInput, work.begin() + stride);

        pos = position;
        emitted = 0;
        auto* out = output[c];
        while (pos / l < end)
        {
            const auto idx = pos / l;
            const auto phase = (int) (pos % l);
            const auto* coefficient = coefficients.data() + (size_t) phase * (size_t) stride;
            const auto* newest = work.data() + (idx - consumed + stride); // x[idx]
            float sum = 0.0f;
            for (int k = 0; k < stride; ++k)
                sum += coefficient[k] * newest[-k];
            out[emitted++] = sum;
            pos += decimationFactor;
        }

        // The last stride samples of history plus block become the next call's history.
        std::copy (work.begin() + numInput, work.begin() + numInput + stride, channelHistory);
    }

    consumed = end;
    position = pos;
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

    float* runs[2] = { temp.data(), temp.data() + (numChannels > 1 ? maxOutputPerCall : 0) };
    const auto emitted = runKernel (input, numInput, runs);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* ring = fifo.data() + (size_t) c * (size_t) fifoCapacity;
        auto write = fifoWrite;
        for (int i = 0; i < emitted; ++i)
        {
            ring[write] = runs[c][i];
            write = (write + 1) % fifoCapacity;
        }
    }
    // A FIFO that would overflow keeps its newest samples; the processor never gets there.
    fifoCount = std::min (fifoCount + emitted, fifoCapacity);
    fifoWrite = (fifoWrite + emitted) % fifoCapacity;

    // With too few samples queued, the block is filled with silence, the queue is kept for later
    // and false is returned.
    if (fifoCount < numOutput)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (output[c], output[c] + numOutput, 0.0f);
        return false;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* ring = fifo.data() + (size_t) c * (size_t) fifoCapacity;
        auto read = fifoRead;
        for (int i = 0; i < numOutput; ++i)
        {
            output[c][i] = ring[read];
            read = (read + 1) % fifoCapacity;
        }
    }
    fifoRead = (fifoRead + numOutput) % fifoCapacity;
    fifoCount -= numOutput;
    return true;
}

} // namespace tarrow
