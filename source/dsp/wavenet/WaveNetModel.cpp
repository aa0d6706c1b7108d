/*
 * Turns a JSON model document into a WaveNetModel. The metadata selects the architecture and the
 * input and output scaling. Each weight tensor is found by name, flattened in document order and
 * checked for its exact count. Convolution and projection matrices are then reshaped into the
 * input-major layouts the engine multiplies with. fromJson() reads the shared input projection and
 * then hands off to the FiLM or plain reader. Any missing, misshapen or non-finite value, and any
 * exception, gives nullptr.
 */
#include "dsp/wavenet/WaveNetModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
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
    // Only arrays add depth, so an array found at depth 16 is refused while a number there is
    // still read.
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
    // flattenInto() appends, so the vector is emptied first; after a failed read it may still hold
    // part of a tensor.
    out.clear();
    if (! weights.is_object())
        return false;
    const auto it = weights.find (name);
    if (it == weights.end() || ! flattenInto (*it, out, 0))
        return false;
    // atLeast serves the scalar biases: a tensor such as [0.1] or a longer one passes, and the
    // caller uses only its first value.
    return atLeast ? out.size() >= count : out.size() == count;
}

/** [out][in][tap] convolution weights to a (2 * in) x out matrix whose row k * in + i multiplies
    tap k of input i (tap 0 is the delayed sample). */
std::vector<float> relayoutConv (const std::vector<float>& w, int numIn, int numOut)
{
    // With numIn = numOut = 8, weight o = 1, i = 2, tap k = 1 is read from (1*8+2)*2+1 = 21 and
    // written to (1*8+2)*8+1 = 81.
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
    // A missing key reads as 1.0. A key holding a non-number makes value() throw, and that
    // exception, like the one below, is caught in fromJson().
    const auto value = meta.value (key, 1.0);
    if (! std::isfinite (value))
        throw std::invalid_argument ("non-finite metadata");
    return (float) value;
}

bool readFiLMWeights (const Json& src, WaveNetModel& w)
{
    constexpr int C = WaveNetModel::channels;
    constexpr auto uC = (size_t) C;
    std::vector<float> tmp;
    // 2 x 10 x 8 = 160 values: the gamma block for every layer and channel, then the beta block.
    const auto filmCount = (size_t) (2 * WaveNetModel::numLayers * C);
    if (! readTensor (src, "film.bias", filmCount, w.filmBias)
        || ! readTensor (src, "film.weight", filmCount, w.filmWeight))
        return false;

    for (int l = 0; l < WaveNetModel::numLayers; ++l)
    {
        const auto prefix = "convs." + std::to_string (l) + ".conv.";
        auto& layer = w.layers[(size_t) l];
        // C outputs x C inputs x 2 taps = 128 values, reshaped into a 2C x C matrix.
        if (! readTensor (src, prefix + "weight", 2 * uC * uC, tmp))
            return false;
        layer.convWeight = relayoutConv (tmp, C, C);
        if (! readTensor (src, prefix + "bias", uC, layer.convBias))
            return false;
    }
    if (! readTensor (src, "out_proj.weight", uC, w.outProjWeight) || ! readTensor (src, "out_proj.bias", 1, tmp, true))
        return false;
    // Safe: the atLeast read above guarantees at least one value.
    w.outProjBias = tmp[0];
    return true;
}

bool readPlainWeights (const Json& src, WaveNetModel& w)
{
    constexpr int C = WaveNetModel::channels;
    constexpr auto uC = (size_t) C;
    std::vector<float> tmp;
    for (int l = 0; l < WaveNetModel::numLayers; ++l)
    {
        const auto prefix = "layers." + std::to_string (l) + ".";
        auto& layer = w.layers[(size_t) l];
        // 2C outputs x C inputs x 2 taps = 256 values, reshaped into a 2C x 2C matrix.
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
    return true;
}
} // namespace

std::shared_ptr<const WaveNetModel> WaveNetModel::fromJson (const std::string& text)
{
    try
    {
        const auto root = Json::parse (text);
        // at() throws when the key is absent, which ends in nullptr through the catch.
        const auto& meta = root.at ("__metadata__");
        if (! meta.is_object())
            return nullptr;

        auto model = std::make_shared<WaveNetModel>();
        // A missing model_type, or any value other than "WaveNetFiLM", selects the plain reader.
        model->isFiLM = meta.value ("model_type", std::string ("WaveNet")) == "WaveNetFiLM";
        model->normFactor = readMetaNumber (meta, "norm_factor");
        model->outputGain = readMetaNumber (meta, "output_gain");
        // A normFactor of zero, a negative one or a tiny one would give a huge or negative scale,
        // so these fall back to 1. For example, normFactor 4 gives inputScale 0.25.
        model->inputScale = model->normFactor > 1e-12f ? 1.0f / model->normFactor : 1.0f;

        const auto weights = root.find ("weights");
        if (weights == root.end())
            return nullptr;

        const auto uC = (size_t) channels;
        if (! readTensor (*weights, "input_proj.weight", uC, model->inputProjWeight)
            || ! readTensor (*weights, "input_proj.bias", uC, model->inputProjBias))
            return nullptr;

        // The readers index layers[l] directly, so the vector must already hold numLayers entries.
        model->layers.resize ((size_t) numLayers);
        if (! (model->isFiLM ? readFiLMWeights (*weights, *model) : readPlainWeights (*weights, *model)))
            return nullptr;
        return model;
    }
    catch (...)
    {
        // Covers parse errors, missing or mistyped metadata, non-finite metadata and failed
        // allocations.
        return nullptr;
    }
}

} // namespace tarrow
