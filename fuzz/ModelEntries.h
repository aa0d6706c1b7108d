#pragma once

// The WaveNet model loader fed one document. Beyond crashes and sanitizer reports: a refused
// document leaves the loaded model playing exactly as before, and whatever loads can be run.

#include "FuzzOutcome.h"

#include "dsp/wavenet/WaveNetCPU.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace tarrow::fuzz
{

/** A small FiLM model of the engine's shape, loaded before each input. */
inline const std::string& seedFilmModel()
{
    static const std::string text = []
    {
        const auto ramp = [] (size_t n, float scale)
        {
            std::vector<float> values (n);
            for (size_t i = 0; i < n; ++i)
                values[i] = scale * (float) ((int) (i % 7) - 3) / 3.0f;
            return values;
        };
        nlohmann::json doc;
        doc["__metadata__"] = { { "model_type", "WaveNetFiLM" }, { "norm_factor", 0.8 }, { "output_gain", 1.0 } };
        auto& w = doc["weights"];
        w["input_proj.weight"] = ramp (8, 1.0f);
        w["input_proj.bias"] = ramp (8, 0.1f);
        for (int l = 0; l < 10; ++l)
        {
            const auto prefix = "convs." + std::to_string (l) + ".conv.";
            w[prefix + "weight"] = ramp (128, 0.3f);
            w[prefix + "bias"] = ramp (8, 0.1f);
        }
        w["film.weight"] = ramp (160, 0.2f);
        w["film.bias"] = ramp (160, 0.5f);
        w["out_proj.weight"] = ramp (8, 0.5f);
        w["out_proj.bias"] = std::vector<float> { 0.01f };
        return doc.dump();
    }();
    return text;
}

/** One block of a fixed signal through the engine, from a reset state. */
inline std::array<float, 64> runBlock (WaveNetCPU& engine)
{
    std::array<float, 64> in {}, out {};
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin (0.2f * (float) i);
    engine.reset();
    engine.processMono (in.data(), out.data(), (int) in.size());
    return out;
}

inline Outcome loadWaveNetModel (const void* data, size_t size)
{
    Outcome outcome;
    WaveNetCPU engine;
    outcome.require (engine.loadModel (seedFilmModel()), "the seed model did not load");
    engine.prepare (48000.0, 64);
    const auto before = runBlock (engine);

    outcome.taken = engine.loadModel (std::string (static_cast<const char*> (data), size));
    if (outcome.taken)
        runBlock (engine); // any finite weights may load; running them must stay within the engine's buffers
    else
        outcome.require (engine.isLoaded() && engine.isFiLMModel() && runBlock (engine) == before,
                         "a refused model changed the loaded one");
    return outcome;
}

} // namespace tarrow::fuzz
