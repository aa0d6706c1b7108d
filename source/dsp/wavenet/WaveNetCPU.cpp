#include "dsp/wavenet/WaveNetCPU.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
        isFiLM = film;
        normFactor = norm;
        outputGain = gain;
        inputScale = normFactor > 1e-12f ? 1.0f / normFactor : 1.0f;
        loaded = true;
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

    inputRows.assign ((size_t) maxChannels * rows * C, 0.0f);
    gathered.assign (rows * 2 * C, 0.0f);
    convOut.assign (rows * 2 * C, 0.0f);
    activation.assign (rows * C, 0.0f);
    headBuffer.assign (rows * C, 0.0f);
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

float WaveNetCPU::conditioningLevel (int channel, const float* x, int n) noexcept
{
    auto& state = conditioningState[(size_t) channel];
    float ms = state;
    if (ms < 0.0f)
    {
        double sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum += (double) x[t] * (double) x[t];
        ms = (float) (sum / (double) std::max (n, 1));
    }
    else
    {
        const float a = conditioningCoeff;
        const float oneMinusA = 1.0f - a;
        for (int t = 0; t < n; ++t)
            ms = x[t] * x[t] * oneMinusA + a * ms;
    }

    // An overflowing block must not stick: measure afresh from the next block.
    if (! std::isfinite (ms))
    {
        state = -1.0f;
        return 0.0f;
    }
    state = ms;
    return std::sqrt (ms) * inputScale;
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

void WaveNetCPU::processBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept
{
    using namespace WaveNetKernels;
    const int C = channels;
    const auto& w = weights;
    const auto build = activeBuild();
    const auto filmLayer = filmTanhLayer8For (build);
    const auto gemm = sgemmFor (build);

    float level[maxChannels] {};
    for (int c = 0; c < numChannels; ++c)
    {
        // Non-finite samples reach neither the histories nor the level detector, so one bad
        // sample cannot poison the state; the network sees silence in their place.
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

        if (isFiLM)
        {
            level[c] = conditioningLevel (c, x, n);
            lastLevel[(size_t) c] = level[c];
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

            if (isFiLM)
            {
                float gamma[8], beta[8];
                for (int j = 0; j < C; ++j)
                {
                    gamma[j] = level[c] * w.filmWeight[(size_t) (l * C + j)] + w.filmBias[(size_t) (l * C + j)];
                    beta[j] = level[c] * w.filmWeight[(size_t) ((numLayers + l) * C + j)]
                              + w.filmBias[(size_t) ((numLayers + l) * C + j)];
                }
                filmLayer (n, gathered.data(), layer.convWeight.data(), layer.convBias.data(), gamma, beta, h, h);
            }
            else
            {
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
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const float* h = inputRows.data() + c * blockSize * C;
        if (isFiLM)
        {
            for (int t = 0; t < n; ++t)
            {
                float y = w.outProjBias;
                for (int j = 0; j < C; ++j)
                    y += h[t * C + j] * w.outProjWeight[(size_t) j];
                out[c][t] = (y * normFactor + in[c][t]) * outputGain;
            }
        }
        else
        {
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
}

} // namespace tarrow
