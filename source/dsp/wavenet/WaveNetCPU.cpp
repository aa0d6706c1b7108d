#include "dsp/wavenet/WaveNetCPU.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROW_WAVENET_ROWS_SSE 1
#else
 #define TARROW_WAVENET_ROWS_SSE 0
#endif

namespace tarrow
{

namespace
{
/** A non-finite sample reaches neither the histories nor the level detector: the network sees
    silence in its place, so one bad sample cannot poison the state. */
inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

std::unique_ptr<WaveNetEngine> createWaveNetCPU()
{
    return std::make_unique<WaveNetCPU>();
}

WaveNetCPU::WaveNetCPU()
    : memory (std::make_shared<WaveNetMemory>())
{
    dilations = baseDilations;
    historyLengths = baseDilations;
}

//==============================================================================
bool WaveNetCPU::loadModel (const std::string& text)
{
    // A bad document leaves a loaded model as it was.
    return useModel (WaveNetModel::fromJson (text));
}

bool WaveNetCPU::useModel (std::shared_ptr<const WaveNetModel> newModel)
{
    if (newModel == nullptr)
        return false;
    const auto architectureChanged = newModel->isFiLM != isFiLMModel();
    model = std::move (newModel);
    if (architectureChanged && blockSize > 0)
        allocateScratch(); // a model of the other kind after prepare: its buffers
    return true;
}

void WaveNetCPU::useMemory (std::shared_ptr<WaveNetMemory> shared)
{
    memoryShared = shared != nullptr;
    memory = memoryShared ? std::move (shared) : std::make_shared<WaveNetMemory>();
    for (auto& w : historyWrite)
        w.fill (0);
}

//==============================================================================
void WaveNetCPU::prepare (double sampleRate, int maxBlockSize)
{
    blockSize = std::max (maxBlockSize, 64);
    if (! memoryShared || memory->getLargestFactor() == 0)
        memory->allocate (maxChannels, maxFactor);

    // A factor the rings have no room for comes down to the largest they hold.
    if (oversamplingFactor > memory->getLargestFactor())
        applyFactor (memory->getLargestFactor());

    allocateScratch();
    clearHistory(); // the level detector keeps its state
    setSampleRate (sampleRate);
}

void WaveNetCPU::allocateScratch()
{
    // The plain architecture's buffers, when that is what is loaded (useModel sizes them again if
    // that changes); the FiLM architecture works in the memory's pass rows.
    const auto C = (size_t) channels;
    const auto rows = isFiLMModel() ? 0 : (size_t) rowsPerPass;
    inputRows.assign ((size_t) maxChannels * rows * C, 0.0f);
    gathered.assign (rows * 2 * C, 0.0f);
    convOut.assign (rows * 2 * C, 0.0f);
    activation.assign (rows * C, 0.0f);
    headBuffer.assign (rows * C, 0.0f);
}

void WaveNetCPU::reset()
{
    clearHistory();
    conditioningState = { -1.0f, -1.0f };
}

void WaveNetCPU::clearHistory() noexcept
{
    // Only the part of each ring that the current factor uses holds anything.
    std::array<int, numLayers> used {};
    if (memory->getLargestFactor() > 0)
        for (int l = 0; l < numLayers; ++l)
            used[(size_t) l] = channels * (isFiLMModel() ? filmRingLength (l) : memory->getCapacity (l));
    memory->clear (used);
    for (auto& w : historyWrite)
        w.fill (0);
}

void WaveNetCPU::setSampleRate (double sampleRate)
{
    const double rate = std::isfinite (sampleRate) ? std::max (sampleRate, 1.0) : 1.0;
    conditioningCoeff = (float) std::exp (-1.0 / (rate * 0.08533333333333333));
}

void WaveNetCPU::setOversamplingFactor (int factor)
{
    // Up to 8, or to the largest factor a memory that was sized for less holds (whoever sized it
    // knows the factors it will ask for).
    const int largest = memory->getLargestFactor() > 0 ? memory->getLargestFactor() : maxFactor;
    const int f = std::clamp (factor, 1, largest);
    if (f == oversamplingFactor)
        return;
    applyFactor (f);
    reset();
}

void WaveNetCPU::applyFactor (int f) noexcept
{
    oversamplingFactor = f;
    for (size_t l = 0; l < dilations.size(); ++l)
    {
        dilations[l] = f * baseDilations[l];
        historyLengths[l] = dilations[l];
    }
}

bool WaveNetCPU::setKernelBuild (std::optional<WaveNetKernels::Build> build) noexcept
{
    if (build.has_value() && ! WaveNetKernels::isSupported (*build))
        return false;
    forcedBuild = build;
    return true;
}

WaveNetKernels::Build WaveNetCPU::activeBuild() const noexcept
{
    return forcedBuild.has_value() ? *forcedBuild : WaveNetKernels::bestBuild();
}

void WaveNetCPU::sgemm (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                        float beta, float* C, int ldc) noexcept
{
    WaveNetKernels::sgemmFor (WaveNetKernels::bestBuild()) (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}

//==============================================================================
void WaveNetCPU::processMono (const float* in, float* out, int numSamples) noexcept
{
    const float* ins[] = { in };
    float* outs[] = { out };
    if (in != nullptr && out != nullptr)
        processChunks (1, ins, outs, numSamples);
}

void WaveNetCPU::processStereo (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    const float* ins[] = { inL, inR };
    float* outs[] = { outL, outR };
    if (inL != nullptr && inR != nullptr && outL != nullptr && outR != nullptr)
        processChunks (2, ins, outs, numSamples);
}

void WaveNetCPU::processChunks (int numChannels, const float* const* in, float* const* out, int numSamples) noexcept
{
    // An engine that was never prepared has no buffers (block size 0): leave the output alone
    // rather than loop forever on empty chunks. So does one whose shared memory has fewer channels.
    if (model == nullptr || numSamples <= 0 || blockSize <= 0 || numChannels > memory->getNumChannels())
        return;

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        const float* chunkIn[maxChannels] {};
        float* chunkOut[maxChannels] {};
        for (int c = 0; c < numChannels; ++c)
        {
            chunkIn[c] = in[c] + pos;
            chunkOut[c] = out[c] + pos;
        }
        processBlock (numChannels, chunkIn, chunkOut, n);
    }
}

void WaveNetCPU::conditioningLevels (int numChannels, const float* const* x, int n, float* level) noexcept
{
    const float a = conditioningCoeff;
    const float oneMinusA = 1.0f - a;
    float ms[maxChannels] {};
    bool smoothing[maxChannels] {};
    for (int c = 0; c < numChannels; ++c)
    {
        ms[c] = conditioningState[(size_t) c];
        smoothing[c] = ms[c] >= 0.0f;
        if (! smoothing[c])
        {
            // First block after a reset: its own mean square.
            double sum = 0.0;
            for (int t = 0; t < n; ++t)
            {
                const auto v = (double) finiteOrSilence (x[c][t]);
                sum += v * v;
            }
            ms[c] = (float) (sum / (double) std::max (n, 1));
        }
    }

    // The one-pole smoothing, sample by sample; two channels' recursions side by side in one loop.
    if (numChannels == 2 && smoothing[0] && smoothing[1])
    {
        for (int t = 0; t < n; ++t)
        {
            const auto v0 = finiteOrSilence (x[0][t]), v1 = finiteOrSilence (x[1][t]);
            ms[0] = v0 * v0 * oneMinusA + a * ms[0];
            ms[1] = v1 * v1 * oneMinusA + a * ms[1];
        }
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            if (smoothing[c])
                for (int t = 0; t < n; ++t)
                {
                    const auto v = finiteOrSilence (x[c][t]);
                    ms[c] = v * v * oneMinusA + a * ms[c];
                }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // An overflowing block must not stick: measure afresh from the next block.
        if (! std::isfinite (ms[c]))
        {
            conditioningState[(size_t) c] = -1.0f;
            level[c] = 0.0f;
            continue;
        }
        conditioningState[(size_t) c] = ms[c];
        level[c] = std::sqrt (ms[c]) * model->inputScale;
    }
}

void WaveNetCPU::gather (int channel, int layer, const float* h, int n) noexcept
{
    // The row width is a compile-time constant, so every row copy is a couple of vector moves.
    constexpr int C = channels;
    const int d = dilations[(size_t) layer];
    const int capacity = memory->getCapacity (layer);
    const int mask = capacity - 1;
    const int write = historyWrite[(size_t) channel][(size_t) layer];
    const float* ring = memory->getRing (channel, layer);

    float* g = gathered.data();
    const int fromHistory = std::min (n, d);
    for (int t = 0; t < fromHistory; ++t, g += 2 * C)
    {
        std::memcpy (g, ring + ((write + t - d + capacity) & mask) * C, C * sizeof (float));
        std::memcpy (g + C, h + t * C, C * sizeof (float));
    }
    for (int t = fromHistory; t < n; ++t, g += 2 * C)
    {
        std::memcpy (g, h + (t - d) * C, C * sizeof (float));
        std::memcpy (g + C, h + t * C, C * sizeof (float));
    }
}

void WaveNetCPU::pushHistory (int channel, int layer, const float* h, int n) noexcept
{
    constexpr int C = channels;
    const int capacity = memory->getCapacity (layer);
    const int mask = capacity - 1;
    auto& write = historyWrite[(size_t) channel][(size_t) layer];
    float* ring = memory->getRing (channel, layer);

    for (int t = std::max (0, n - capacity); t < n; ++t)
        std::memcpy (ring + ((write + t) & mask) * C, h + t * C, C * sizeof (float));
    write = (write + n) & mask;
}

namespace
{
/** A copy of rows between a block and a history ring. Many are a handful of floats (the short
    dilations), where a library call would cost more than the copy: those go four at a time. */
void copyRows (const float* from, int count, float* to) noexcept
{
    if (count >= 64)
    {
        std::memcpy (to, from, (size_t) count * sizeof (float));
        return;
    }
    int i = 0;
   #if TARROW_WAVENET_ROWS_SSE
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (to + i, _mm_loadu_ps (from + i));
   #endif
    for (; i < count; ++i)
        to[i] = from[i];
}
} // namespace

void WaveNetCPU::loadDelayedRows (int channel, int layer, float* h, int count) noexcept
{
    // Rows t - d for t = 0 .. count - 1 go just before each channel's rows.
    const int capacity = filmRingLength (layer);
    const int start = (historyWrite[(size_t) channel][(size_t) layer] - dilations[(size_t) layer] + capacity) & (capacity - 1);
    const int first = std::min (count, capacity - start);
    const float* ring = memory->getRing (channel, layer);
    for (int j = 0; j < channels; ++j)
    {
        const float* from = ring + j * capacity;
        float* to = h + j * WaveNetMemory::passRowStride - count;
        copyRows (from + start, first, to);
        copyRows (from, count - first, to + first);
    }
}

void WaveNetCPU::pushHistoryRows (int channel, int layer, const float* h, int n) noexcept
{
    const int capacity = filmRingLength (layer);
    auto& write = historyWrite[(size_t) channel][(size_t) layer];
    // Later blocks read back only the d newest rows: the older rows of this block need not go in.
    const int skipped = std::max (0, n - dilations[(size_t) layer]);
    const int start = (write + skipped) & (capacity - 1);
    const int count = n - skipped;
    const int first = std::min (count, capacity - start);
    float* ring = memory->getRing (channel, layer);
    for (int j = 0; j < channels; ++j)
    {
        const float* from = h + j * WaveNetMemory::passRowStride + skipped;
        float* to = ring + j * capacity;
        copyRows (from, first, to + start);
        copyRows (from + first, count - first, to);
    }
    write = (write + n) & (capacity - 1);
}

void WaveNetCPU::processBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept
{
    // The FiLM layers see the level of the whole block; the rows then go through the network in
    // passes, each pass through every layer, which gives the same rows as one pass over the block.
    float level[maxChannels] {};
    if (model->isFiLM)
    {
        conditioningLevels (numChannels, in, n, level);
        for (int c = 0; c < numChannels; ++c)
            lastLevel[(size_t) c] = level[c];
    }

    for (int start = 0; start < n; start += rowsPerPass)
    {
        const int rows = std::min (rowsPerPass, n - start);
        const float* passIn[maxChannels] {};
        float* passOut[maxChannels] {};
        for (int c = 0; c < numChannels; ++c)
        {
            passIn[c] = in[c] + start;
            passOut[c] = out[c] + start;
        }
        if (model->isFiLM)
            processFiLMRows (numChannels, passIn, passOut, rows, level);
        else
            processPlainRows (numChannels, passIn, passOut, rows);
    }
}

void WaveNetCPU::processFiLMRows (int numChannels, const float* const* in, float* const* out, int n,
                                  const float* level) noexcept
{
    constexpr int C = channels;
    const auto& w = *model;
    const auto filmLayer = WaveNetKernels::filmTanhLayer8For (activeBuild());
    const int padded = (n + WaveNetKernels::tileRows - 1) / WaveNetKernels::tileRows * WaveNetKernels::tileRows;

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = memory->getPassInput (c);
        for (int t = 0; t < n; ++t)
            x[t] = finiteOrSilence (in[c][t]);

        float* h = memory->getPassRows (c) + WaveNetMemory::passRowOffset;
        for (int j = 0; j < C; ++j)
        {
            float* row = h + j * WaveNetMemory::passRowStride;
            const float weight = w.inputProjWeight[(size_t) j], bias = w.inputProjBias[(size_t) j];
            for (int t = 0; t < n; ++t)
                row[t] = x[t] * w.inputScale * weight + bias;
            std::fill (row + n, row + padded, 0.0f); // the rest of the last kernel tile
        }
    }

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& layer = w.layers[(size_t) l];
        const int d = dilations[(size_t) l];
        const int delayedCount = std::min (n, d);
        const int capacity = filmRingLength (l);
        for (int c = 0; c < numChannels; ++c)
        {
            float* h = memory->getPassRows (c) + WaveNetMemory::passRowOffset;

            // Row t's delayed tap is row t - d: from the history for t < d, else from these rows.
            // When all the delayed rows lie in one unbroken stretch of the history that these rows
            // do not overwrite, the layer reads them there; otherwise they are copied in front of
            // the rows first.
            const int start = (historyWrite[(size_t) c][(size_t) l] - d + capacity) & (capacity - 1);
            const float* delayed = h - delayedCount;
            int delayedStride = WaveNetMemory::passRowStride;
            if (d >= n && start + padded <= capacity && capacity - d >= padded)
            {
                delayed = memory->getRing (c, l) + start;
                delayedStride = capacity;
            }
            else
            {
                loadDelayedRows (c, l, h, delayedCount);
            }
            pushHistoryRows (c, l, h, n);

            float gamma[8], beta[8];
            for (int j = 0; j < C; ++j)
            {
                gamma[j] = level[c] * w.filmWeight[(size_t) (l * C + j)] + w.filmBias[(size_t) (l * C + j)];
                beta[j] = level[c] * w.filmWeight[(size_t) ((numLayers + l) * C + j)]
                          + w.filmBias[(size_t) ((numLayers + l) * C + j)];
            }
            filmLayer (n, h, WaveNetMemory::passRowStride, delayed, delayedStride, layer.convWeight.data(),
                       layer.convBias.data(), gamma, beta);
        }
    }

    float headWeight[C];
    std::copy (w.outProjWeight.begin(), w.outProjWeight.begin() + C, headWeight);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* h = memory->getPassRows (c) + WaveNetMemory::passRowOffset;
        const float* rows[C];
        for (int j = 0; j < C; ++j)
            rows[j] = h + j * WaveNetMemory::passRowStride;
        // Row by row in channel order, as one sum per row: the loop over rows vectorises.
        for (int t = 0; t < n; ++t)
        {
            float y = w.outProjBias;
            for (int j = 0; j < C; ++j)
                y += rows[j][t] * headWeight[j];
            out[c][t] = (y * w.normFactor + in[c][t]) * w.outputGain;
        }
    }
}

void WaveNetCPU::processPlainRows (int numChannels, const float* const* in, float* const* out, int n) noexcept
{
    // The plain gated architecture, on rows of C values.
    const int C = channels;
    const auto& w = *model;
    const auto gemm = WaveNetKernels::sgemmFor (activeBuild());
    using WaveNetKernels::tanhA;

    for (int c = 0; c < numChannels; ++c)
    {
        float* h = inputRows.data() + c * rowsPerPass * C;
        for (int t = 0; t < n; ++t)
        {
            const float s = finiteOrSilence (in[c][t]) * w.inputScale;
            for (int o = 0; o < C; ++o)
                h[t * C + o] = s * w.inputProjWeight[(size_t) o] + w.inputProjBias[(size_t) o];
        }
    }

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& layer = w.layers[(size_t) l];
        for (int c = 0; c < numChannels; ++c)
        {
            float* h = inputRows.data() + c * rowsPerPass * C;
            gather (c, l, h, n);
            pushHistory (c, l, h, n);

            float* z = convOut.data();
            for (int t = 0; t < n; ++t)
                std::memcpy (z + t * 2 * C, layer.convBias.data(), (size_t) (2 * C) * sizeof (float));
            gemm (n, 2 * C, 2 * C, 1.0f, gathered.data(), 2 * C, layer.convWeight.data(), 2 * C, 1.0f, z, 2 * C);

            float* a = activation.data();
            for (int t = 0; t < n; ++t)
                for (int j = 0; j < C; ++j)
                    a[t * C + j] = tanhA (z[t * 2 * C + j]) * (0.5f * tanhA (0.5f * z[t * 2 * C + C + j]) + 0.5f);

            for (int t = 0; t < n; ++t)
                for (int j = 0; j < C; ++j)
                    h[t * C + j] += layer.resBias[(size_t) j];
            gemm (n, C, C, 1.0f, a, C, layer.resWeight.data(), C, 1.0f, h, C);
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const float* h = inputRows.data() + c * rowsPerPass * C;
        float* r = activation.data();
        float* u = headBuffer.data();
        for (int t = 0; t < n * C; ++t)
            r[t] = std::max (h[t], 0.0f);
        for (int t = 0; t < n; ++t)
            std::memcpy (u + t * C, w.outProj1Bias.data(), (size_t) C * sizeof (float));
        gemm (n, C, C, 1.0f, r, C, w.outProj1Weight.data(), C, 1.0f, u, C);
        for (int t = 0; t < n; ++t)
        {
            float y = w.outProj2Bias;
            for (int j = 0; j < C; ++j)
                y += std::max (u[t * C + j], 0.0f) * w.outProj2Weight[(size_t) j];
            out[c][t] = (y * w.normFactor + in[c][t]) * w.outputGain;
        }
    }
}

} // namespace tarrow
