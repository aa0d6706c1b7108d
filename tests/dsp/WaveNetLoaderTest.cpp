/*
 * Tests how WaveNetCPU::loadModel handles model JSON. A table of edits to the FiLM fixture says,
 * for each edit, whether the model should load and what values should then be read. Other tests
 * cover unparsable text, the plain architecture, and a failed reload that must keep the earlier
 * model working. loadModel must never throw, and isLoaded must always match its result.
 */
#include "dsp/wavenet/WaveNetCPU.h"

#include "WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarrow
{
namespace
{
using nlohmann::json;

// Each case applies edit to a fresh fixture document. If the model should load, check (when set)
// then inspects the engine.
struct LoaderCase
{
    const char* what;
    std::function<void (json&)> edit;
    bool loads;
    std::function<void (const WaveNetCPU&)> check = nullptr;
};

TEST (WaveNetLoader, EdgeCaseTable)
{
    const LoaderCase cases[] = {
        { "the fixture as is", [] (json&) {}, true,
          [] (const WaveNetCPU& e) { EXPECT_TRUE (e.isFiLMModel()); EXPECT_FLOAT_EQ (e.getNormFactor(), 0.8f);
                                     // An input scale of 1.25 is 1 / 0.8, the reciprocal of the
                                     // norm factor.
                                     EXPECT_FLOAT_EQ (e.getInputScale(), 1.25f); } },
        { "no metadata", [] (json& d) { d.erase ("__metadata__"); }, false },
        { "metadata not an object", [] (json& d) { d["__metadata__"] = json::array ({ 1, 2 }); }, false },
        { "no model_type reads as plain WaveNet and lacks its tensors",
          [] (json& d) { d["__metadata__"].erase ("model_type"); }, false },
        { "model_type not a string", [] (json& d) { d["__metadata__"]["model_type"] = 3; }, false },
        { "159 FiLM weights", [] (json& d) { d["weights"]["film.weight"].erase (159); }, false },
        { "161 FiLM biases", [] (json& d) { d["weights"]["film.bias"].push_back (0.0); }, false },
        { "a number given as a string", [] (json& d) { d["weights"]["convs.3.conv.weight"][2][5][1] = "0.25"; }, false },
        { "a boolean inside a tensor", [] (json& d) { d["weights"]["input_proj.bias"][0] = true; }, false },
        { "a missing tensor", [] (json& d) { d["weights"].erase ("convs.9.conv.bias"); }, false },
        { "no weights member", [] (json& d) { d.erase ("weights"); }, false },
        { "weights not an object", [] (json& d) { d["weights"] = 5; }, false },
        { "flat input_proj.weight",
          [] (json& d) { json flat = json::array(); for (auto& o : d["weights"]["input_proj.weight"]) flat.push_back (o[0][0]);
                         d["weights"]["input_proj.weight"] = flat; }, true },
        { "fully flat conv weight",
          [] (json& d) { json flat = json::array(); for (auto& o : d["weights"]["convs.0.conv.weight"]) for (auto& i : o) for (auto& k : i) flat.push_back (k);
                         d["weights"]["convs.0.conv.weight"] = flat; }, true },
        { "out_proj.bias with two values uses the first", [] (json& d) { d["weights"]["out_proj.bias"] = { 0.5, 0.7 }; }, true,
          [] (const WaveNetCPU& e) { EXPECT_FLOAT_EQ (e.getOutputBias(), 0.5f); } },
        { "empty out_proj.bias", [] (json& d) { d["weights"]["out_proj.bias"] = json::array(); }, false },
        { "missing norm_factor", [] (json& d) { d["__metadata__"].erase ("norm_factor"); }, true,
          [] (const WaveNetCPU& e) { EXPECT_EQ (e.getNormFactor(), 1.0f); EXPECT_EQ (e.getInputScale(), 1.0f); } },
        { "norm_factor 0 leaves the input unscaled", [] (json& d) { d["__metadata__"]["norm_factor"] = 0.0; }, true,
          [] (const WaveNetCPU& e) { EXPECT_EQ (e.getNormFactor(), 0.0f); EXPECT_EQ (e.getInputScale(), 1.0f); } },
        { "norm_factor as a string", [] (json& d) { d["__metadata__"]["norm_factor"] = "0.8"; }, false },
        { "output_gain read", [] (json& d) { d["__metadata__"]["output_gain"] = 0.5; }, true,
          [] (const WaveNetCPU& e) { EXPECT_EQ (e.getOutputGain(), 0.5f); } },
        { "a weight beyond float range", [] (json& d) { d["weights"]["film.bias"][7] = 1e300; }, false },
        { "absurd nesting",
          [] (json& d) { json v = 0.5; for (int i = 0; i < 40; ++i) v = json::array ({ v }); d["weights"]["out_proj.bias"] = v; }, false },
        { "root is an array", [] (json& d) { d = json::array ({ d }); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto doc = test::filmFixtureModel();
        c.edit (doc);
        WaveNetCPU engine;
        bool result = false;
        // If loadModel threw, result would stay false and the throw check above would also report
        // it.
        EXPECT_NO_THROW (result = engine.loadModel (doc.dump()));
        EXPECT_EQ (result, c.loads);
        EXPECT_EQ (engine.isLoaded(), c.loads);
        if (c.loads && c.check)
            c.check (engine);
    }
}

TEST (WaveNetLoader, UnparsableTextFails)
{
    // The last object parses as JSON but has empty metadata and empty weights, so loading must
    // fail anyway.
    for (const char* text : { "", "{", "not json", "{\"__metadata__\": {}, \"weights\": {}}", "null" })
    {
        WaveNetCPU engine;
        EXPECT_FALSE (engine.loadModel (text)) << text;
    }
}

TEST (WaveNetLoader, PlainArchitectureLoads)
{
    WaveNetCPU engine;
    ASSERT_TRUE (engine.loadModel (test::plainFixtureModel().dump()));
    EXPECT_FALSE (engine.isFiLMModel());
}

TEST (WaveNetLoader, FailedReloadKeepsTheLoadedModel)
{
    WaveNetCPU engine;
    ASSERT_TRUE (engine.loadModel (test::filmFixtureModel().dump()));
    engine.prepare (48000.0, 64);
    std::vector<float> in (100, 0.3f), before (100), after (100);
    engine.processMono (in.data(), before.data(), 100);

    auto bad = test::filmFixtureModel();
    // Two faults are applied at once: a missing FiLM weight, and a new norm factor that must not
    // be taken in.
    bad["weights"]["film.weight"].erase (0);
    bad["__metadata__"]["norm_factor"] = 0.1;
    EXPECT_FALSE (engine.loadModel (bad.dump()));
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_FLOAT_EQ (engine.getNormFactor(), 0.8f);

    // After reset, the same input must give the same output as before the failed load, which shows
    // the old weights and the old norm factor are still in use.
    engine.reset();
    engine.processMono (in.data(), after.data(), 100);
    EXPECT_EQ (before, after);
}
} // namespace
} // namespace tarrow
