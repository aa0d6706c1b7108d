#include "dsp/wavenet/WaveNetCPU.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
using Json = nlohmann::json;

constexpr int maxNesting = 16; // far deeper than any real tensor; bounds the recursion on bad files

/** Walks nested arrays in document order; every leaf must be a finite number. */
bool flattenInto (const Json& node, std::vector<float>& out, int depth)
{
    if (node.is_array())
    {
        if (depth >= maxNesting)
            return false;
        for (const auto& element : node)
            if (! flattenInto (element, out, depth + 1))
                return false;
        return true;
    }
    if (! node.is_number())
        return false;
    const auto value = node.get<double>();
    if (! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
        return false; // NaN, infinite or beyond float range
    out.push_back ((float) value);
    return true;
}

/** Reads a tensor that must hold exactly count values (or at least count when atLeast is set). */
bool readTensor (const Json& weights, const std::string& name, size_t count, std::vector<float>& out,
                 bool atLeast = false)
{
    out.clear();
    if (! weights.is_object())
        return false;
    const auto it = weights.find (name);
    if (it == weights.end() || ! flattenInto (*it, out, 0))
        return false;
    return atLeast ? out.size() >= count : out.size() == count;
}

/** [out][in][tap] convolution weights to a (2 * in) x out matrix whose row k * in + i multiplies
    tap k of input i (tap 0 is the delayed sample). */
std::vector<float> relayoutConv (const std::vector<float>& w, int numIn, int numOut)
{
    std::vector<float> m ((size_t) (2 * numIn * numOut));
    for (int o = 0; o < numOut; ++o)
        for (int i = 0; i < numIn; ++i)
            for (int k = 0; k < 2; ++k)
                m[(size_t) ((k * numIn + i) * numOut + o)] = w[(size_t) ((o * numIn + i) * 2 + k)];
    return m;
}

/** [out][in] to [in][out]. */
std::vector<float> transpose (const std::vector<float>& w, int n)
{
    std::vector<float> m ((size_t) (n * n));
    for (int o = 0; o < n; ++o)
        for (int i = 0; i < n; ++i)
            m[(size_t) (i * n + o)] = w[(size_t) (o * n + i)];
    return m;
}

float readMetaNumber (const Json& meta, const char* key)
{
    const auto value = meta.value (key, 1.0);
    if (! std::isfinite (value))
        throw std::invalid_argument ("non-finite metadata");
    return (float) value;
}
} // namespace

std::unique_ptr<WaveNetEngine> createWaveNetCPU()
{
    return std::make_unique<WaveNetCPU>();
}

WaveNetCPU::WaveNetCPU()
{
    dilations = baseDilations;
    historyLengths = baseDilations;
}

//==============================================================================
bool WaveNetCPU::loadModel (const std::string& text)
{
    // Everything is read into temporaries first, so a bad document leaves a loaded model intact.
    try
    {
        const auto root = Json::parse (text);
        const auto& meta = root.at ("__metadata__");
        if (! meta.is_object())
            return false;

        const auto modelType = meta.value ("model_type", std::string ("WaveNet"));
        const bool film = modelType == "WaveNetFiLM";
        const float norm = readMetaNumber (meta, "norm_factor");
        const float gain = readMetaNumber (meta, "output_gain");

        const auto weightsIt = root.find ("weights");
        if (weightsIt == root.end())
            return false;
        const auto& src = *weightsIt;

        const int C = channels;
        const auto uC = (size_t) C;
        Weights w;
        std::vector<float> tmp;
        if (! readTensor (src, "input_proj.weight", uC, w.inputProjWeight)
            || ! readTensor (src, "input_proj.bias", uC, w.inputProjBias))
            return false;

        w.layers.resize ((size_t) numLayers);
        if (film)
        {
            const auto filmCount = (size_t) (2 * numLayers * C);
            if (! readTensor (src, "film.bias", filmCount, w.filmBias)
                || ! readTensor (src, "film.weight", filmCount, w.filmWeight))
                return false;

            for (int l = 0; l < numLayers; ++l)
            {
                const auto prefix = "convs." + std::to_string (l) + ".conv.";
                auto& layer = w.layers[(size_t) l];
                if (! readTensor (src, prefix + "weight", 2 * uC * uC, tmp))
                    return false;
                layer.convWeight = relayoutConv (tmp, C, C);
                if (! readTensor (src, prefix + "bias", uC, layer.convBias))
                    return false;
            }
            if (! readTensor (src, "out_proj.weight", uC, w.outProjWeight)
                || ! readTensor (src, "out_proj.bias", 1, tmp, true))
                return false;
            w.outProjBias = tmp[0];
        }
        else
        {
            for (int l = 0; l < numLayers; ++l)
            {
                const auto prefix = "layers." + std::to_string (l) + ".";
                auto& layer = w.layers[(size_t) l];
                if (! readTensor (src, prefix + "dilated.conv.weight", 4 * uC * uC, tmp))
                    return false;
                layer.convWeight = relayoutConv (tmp, C, 2 * C);
                if (! readTensor (src, prefix + "dilated.conv.bias", 2 * uC, layer.convBias)
                    || ! readTensor (src, prefix + "res_proj.weight", uC * uC, tmp))
                    return false;
                layer.resWeight = transpose (tmp, C);
                if (! readTensor (src, prefix + "res_proj.bias", uC, layer.resBias))
                    return false;
            }
            if (! readTensor (src, "out_proj1.weight", uC * uC, tmp))
                return false;
            w.outProj1Weight = transpose (tmp, C);
            if (! readTensor (src, "out_proj1.bias", uC, w.outProj1Bias)
                || ! readTensor (src, "out_proj2.weight", uC, w.outProj2Weight)
                || ! readTensor (src, "out_proj2.bias", 1, tmp, true))
                return false;
            w.outProj2Bias = tmp[0];
        }

        weights = std::move (w);
        const auto architectureChanged = film != isFiLM;
        isFiLM = film;
        normFactor = norm;
        outputGain = gain;
        inputScale = normFactor > 1e-12f ? 1.0f / normFactor : 1.0f;
        loaded = true;
        if (architectureChanged && blockSize > 0)
            allocateState(); // a model of the other kind after prepare: its buffers
        return true;
    }
    catch (...)
    {
        return false;
    }
}

//==============================================================================
void WaveNetCPU::prepare (double sampleRate, int maxBlockSize)
{
    blockSize = std::max (maxBlockSize, 64);
    allocateState();
    setSampleRate (sampleRate);
}

void WaveNetCPU::allocateState()
{
    const auto C = (size_t) channels;
    const auto rows = (size_t) blockSize;
    for (auto& perChannel : history)
        for (size_t l = 0; l < perChannel.size(); ++l)
            perChannel[l].assign (C * (size_t) (maxFactor * baseDilations[l]), 0.0f);
    for (auto& w : historyWrite)
        w.fill (0);

    // Only the buffers of the loaded architecture (loadModel sizes them again if that changes).
    const auto sizeFor = [] (bool used, size_t n) { return used ? n : 0; };
    const auto paddedRows = (blockSize + WaveNetKernels::tileRows - 1) / WaveNetKernels::tileRows * WaveNetKernels::tileRows;
    filmRowsOffset = paddedRows;
    filmRowStride = 2 * paddedRows;
    for (auto& state : filmRows)
        state.assign (sizeFor (isFiLM, C * (size_t) filmRowStride), 0.0f);

    inputRows.assign (sizeFor (! isFiLM, (size_t) maxChannels * rows * C), 0.0f);
    gathered.assign (sizeFor (! isFiLM, rows * 2 * C), 0.0f);
    convOut.assign (sizeFor (! isFiLM, rows * 2 * C), 0.0f);
    activation.assign (sizeFor (! isFiLM, rows * C), 0.0f);
    headBuffer.assign (sizeFor (! isFiLM, rows * C), 0.0f);
    safeInput.assign ((size_t) maxChannels * rows, 0.0f);
}

void WaveNetCPU::reset()
{
    for (auto& perChannel : history)
        for (auto& ring : perChannel)
            std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& w : historyWrite)
        w.fill (0);
    conditioningState = { -1.0f, -1.0f };
}

void WaveNetCPU::setSampleRate (double sampleRate)
{
    const double rate = std::isfinite (sampleRate) ? std::max (sampleRate, 1.0) : 1.0;
    conditioningCoeff = (float) std::exp (-1.0 / (rate * 0.08533333333333333));
}

void WaveNetCPU::setOversamplingFactor (int factor)
{
    const int f = std::clamp (factor, 1, maxFactor);
    if (f == oversamplingFactor)
        return;
    oversamplingFactor = f;
    for (size_t l = 0; l < dilations.size(); ++l)
    {
        dilations[l] = f * baseDilations[l];
        historyLengths[l] = dilations[l];
    }
    reset();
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
    // rather than loop forever on empty chunks.
    if (! loaded || numSamples <= 0 || blockSize <= 0)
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
                sum += (double) x[c][t] * (double) x[c][t];
            ms[c] = (float) (sum / (double) std::max (n, 1));
        }
    }

    // The one-pole smoothing, sample by sample; two channels' recursions side by side in one loop.
    if (numChannels == 2 && smoothing[0] && smoothing[1])
    {
        for (int t = 0; t < n; ++t)
        {
            ms[0] = x[0][t] * x[0][t] * oneMinusA + a * ms[0];
            ms[1] = x[1][t] * x[1][t] * oneMinusA + a * ms[1];
        }
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            if (smoothing[c])
                for (int t = 0; t < n; ++t)
                    ms[c] = x[c][t] * x[c][t] * oneMinusA + a * ms[c];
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
        level[c] = std::sqrt (ms[c]) * inputScale;
    }
}

void WaveNetCPU::gather (int channel, int layer, const float* h, int n) noexcept
{
    // The row width is a compile-time constant, so every row copy is a couple of vector moves.
    constexpr int C = channels;
    const int d = dilations[(size_t) layer];
    const int capacity = maxFactor * baseDilations[(size_t) layer];
    const int mask = capacity - 1;
    const int write = historyWrite[(size_t) channel][(size_t) layer];
    const float* ring = history[(size_t) channel][(size_t) layer].data();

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
    const int capacity = maxFactor * baseDilations[(size_t) layer];
    const int mask = capacity - 1;
    auto& write = historyWrite[(size_t) channel][(size_t) layer];
    float* ring = history[(size_t) channel][(size_t) layer].data();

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
    const float* ring = history[(size_t) channel][(size_t) layer].data();
    for (int j = 0; j < channels; ++j)
    {
        const float* from = ring + j * capacity;
        float* to = h + j * filmRowStride - count;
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
    float* ring = history[(size_t) channel][(size_t) layer].data();
    for (int j = 0; j < channels; ++j)
    {
        const float* from = h + j * filmRowStride + skipped;
        float* to = ring + j * capacity;
        copyRows (from, first, to + start);
        copyRows (from + first, count - first, to);
    }
    write = (write + n) & (capacity - 1);
}

void WaveNetCPU::processFiLMBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept
{
    constexpr int C = channels;
    const auto& w = weights;
    const auto filmLayer = WaveNetKernels::filmTanhLayer8For (activeBuild());
    const int padded = (n + WaveNetKernels::tileRows - 1) / WaveNetKernels::tileRows * WaveNetKernels::tileRows;

    float level[maxChannels] {};
    for (int c = 0; c < numChannels; ++c)
    {
        // Non-finite samples reach neither the histories nor the level detector, so one bad
        // sample cannot poison the state; the network sees silence in their place.
        float* x = safeInput.data() + c * blockSize;
        for (int t = 0; t < n; ++t)
            x[t] = std::isfinite (in[c][t]) ? in[c][t] : 0.0f;

        float* h = filmRows[(size_t) c].data() + filmRowsOffset;
        for (int j = 0; j < C; ++j)
        {
            float* row = h + j * filmRowStride;
            const float weight = w.inputProjWeight[(size_t) j], bias = w.inputProjBias[(size_t) j];
            for (int t = 0; t < n; ++t)
                row[t] = x[t] * inputScale * weight + bias;
            std::fill (row + n, row + padded, 0.0f); // the rest of the last kernel tile
        }
    }

    const float* safe[maxChannels] = { safeInput.data(), safeInput.data() + blockSize };
    conditioningLevels (numChannels, safe, n, level);
    for (int c = 0; c < numChannels; ++c)
        lastLevel[(size_t) c] = level[c];

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& layer = w.layers[(size_t) l];
        const int d = dilations[(size_t) l];
        const int delayedCount = std::min (n, d);
        const int capacity = filmRingLength (l);
        for (int c = 0; c < numChannels; ++c)
        {
            float* h = filmRows[(size_t) c].data() + filmRowsOffset;

            // Row t's delayed tap is row t - d: from the history for t < d, else from this block.
            // When the whole block's delayed rows lie in one unbroken stretch of the history that
            // this block's own rows do not overwrite, the layer reads them there; otherwise they
            // are copied in front of the block's rows first.
            const int start = (historyWrite[(size_t) c][(size_t) l] - d + capacity) & (capacity - 1);
            const float* delayed = h - delayedCount;
            int delayedStride = filmRowStride;
            if (d >= n && start + padded <= capacity && capacity - d >= padded)
            {
                delayed = history[(size_t) c][(size_t) l].data() + start;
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
            filmLayer (n, h, filmRowStride, delayed, delayedStride, layer.convWeight.data(), layer.convBias.data(), gamma, beta);
        }
    }

    float headWeight[C];
    std::copy (w.outProjWeight.begin(), w.outProjWeight.begin() + C, headWeight);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* h = filmRows[(size_t) c].data() + filmRowsOffset;
        const float* rows[C];
        for (int j = 0; j < C; ++j)
            rows[j] = h + j * filmRowStride;
        // Row by row in channel order, as one sum per row: the loop over rows vectorises.
        for (int t = 0; t < n; ++t)
        {
            float y = w.outProjBias;
            for (int j = 0; j < C; ++j)
                y += rows[j][t] * headWeight[j];
            out[c][t] = (y * normFactor + in[c][t]) * outputGain;
        }
    }
}

void WaveNetCPU::processBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept
{
    if (isFiLM)
    {
        processFiLMBlock (numChannels, in, out, n);
        return;
    }

    // The plain gated architecture, on rows of C values.
    const int C = channels;
    const auto& w = weights;
    const auto gemm = WaveNetKernels::sgemmFor (activeBuild());
    using WaveNetKernels::tanhA;

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = safeInput.data() + c * blockSize;
        for (int t = 0; t < n; ++t)
            x[t] = std::isfinite (in[c][t]) ? in[c][t] : 0.0f;

        float* h = inputRows.data() + c * blockSize * C;
        for (int t = 0; t < n; ++t)
        {
            const float s = x[t] * inputScale;
            for (int o = 0; o < C; ++o)
                h[t * C + o] = s * w.inputProjWeight[(size_t) o] + w.inputProjBias[(size_t) o];
        }
    }

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& layer = w.layers[(size_t) l];
        for (int c = 0; c < numChannels; ++c)
        {
            float* h = inputRows.data() + c * blockSize * C;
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
        const float* h = inputRows.data() + c * blockSize * C;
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
            out[c][t] = (y * normFactor + in[c][t]) * outputGain;
        }
    }
}

} // namespace tarrow
