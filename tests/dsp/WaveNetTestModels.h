/*
 * Builds JSON model documents for the WaveNet tests, either from the generated fixture tensor
 * tables or from seeded random weights in a fixed FiLM layout. nestTensor turns flat row-major
 * floats into nested JSON arrays of a given shape. fixtureModel and randomFilmModel each write a
 * "__metadata__" object (model type, norm factor, output gain 1) and a "weights" object keyed by
 * tensor name.
 */
#pragma once

#include "WaveNetFixtureData.h"

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace tarrow::test
{

/** Nests flat values into a JSON array of the given shape (row-major). */
inline nlohmann::json nestTensor (const float* data, const std::vector<int>& shape, size_t dim = 0)
{
    // An empty shape is a scalar, which becomes a one-element array holding data[0].
    if (shape.empty())
        return nlohmann::json::array ({ data[0] });
    // The stride is the product of the dimensions after dim. For shape {2,3,4} at dim 0 it is 12,
    // so sub-array i starts at data + 12*i.
    size_t stride = 1;
    for (size_t i = dim + 1; i < shape.size(); ++i)
        stride *= (size_t) shape[i];
    auto arr = nlohmann::json::array();
    for (int i = 0; i < shape[dim]; ++i)
    {
        // At the last dimension the values themselves are pushed, not nested arrays.
        if (dim + 1 == shape.size())
            arr.push_back (data[i]);
        else
            arr.push_back (nestTensor (data + (size_t) i * stride, shape, dim + 1));
    }
    return arr;
}

/** A model document from one of the generated fixture tensor tables. */
template <size_t N>
nlohmann::json fixtureModel (const fixture::TensorSpec (&tensors)[N], const char* modelType)
{
    nlohmann::json doc;
    doc["__metadata__"] = { { "model_type", modelType }, { "norm_factor", fixture::normFactor }, { "output_gain", 1.0 } };
    auto& weights = doc["weights"];
    for (const auto& t : tensors)
        weights[t.name] = nestTensor (t.data, std::vector<int> (t.shape));
    return doc;
}

inline nlohmann::json filmFixtureModel() { return fixtureModel (fixture::filmTensors, "WaveNetFiLM"); }
inline nlohmann::json plainFixtureModel() { return fixtureModel (fixture::plainTensors, "WaveNet"); }

/** A seeded random FiLM model; filmWeightScale 0 makes the output independent of the level. */
inline nlohmann::json randomFilmModel (unsigned seed, float filmWeightScale, float normFactor = 0.8f)
{
    // The seed fixes the whole draw sequence, and each tensor takes the next values in call order,
    // so reordering the assignments below changes the model made for a seed.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    auto values = [&] (size_t n, float scale)
    {
        std::vector<float> v (n);
        for (auto& x : v)
            x = dist (rng) * scale;
        return v;
    };
    nlohmann::json doc;
    doc["__metadata__"] = { { "model_type", "WaveNetFiLM" }, { "norm_factor", normFactor }, { "output_gain", 1.0 } };
    auto& w = doc["weights"];
    w["input_proj.weight"] = values (8, 2.0f);
    w["input_proj.bias"] = values (8, 0.5f);
    // There are ten conv layers, each with 128 weights and 8 biases.
    for (int l = 0; l < 10; ++l)
    {
        const auto p = "convs." + std::to_string (l) + ".conv.";
        w[p + "weight"] = values (128, 1.0f);
        w[p + "bias"] = values (8, 0.5f);
    }
    auto filmBias = values (160, 1.0f);
    // Only the first 80 of the 160 bias values are raised by 1.
    for (int i = 0; i < 80; ++i)
        filmBias[(size_t) i] += 1.0f; // gammas around 1
    // A scale of 0 makes every weight 0, yet 160 values are still drawn, so the later out_proj
    // tensors get the same values for any scale.
    w["film.weight"] = values (160, 2.0f * filmWeightScale);
    w["film.bias"] = filmBias;
    w["out_proj.weight"] = values (8, 1.0f);
    w["out_proj.bias"] = values (1, 0.2f);
    return doc;
}

} // namespace tarrow::test
