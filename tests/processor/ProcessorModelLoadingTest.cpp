/*
 * Checks that a LumenfoldProcessor loads its shaper tables, clipper fit and WaveNet models when it
 * is constructed, and that a second instance reuses the loaded data. For each of the four embedded
 * JSON resources, one per input and channel, the test loads a ShaperLUT of its own and compares it
 * with the processor's table. It then compares data pointers and model pointers across two
 * instances.
 */
#include "dsp/wavenet/WaveNetCPU.h"
#include "processor/LumenfoldProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace tarrow
{
namespace
{
TEST (ProcessorModelLoading, ConstructorLoadsTheFourTablesAndTheClipperFit)
{
    LumenfoldProcessor processor;

    const struct { const char* resource; int input, channel; } slots[] = {
        { "MicIn_L_lut_json", 0, 0 }, { "MicIn_R_lut_json", 0, 1 },
        { "LineIn_L_lut_json", 1, 0 }, { "LineIn_R_lut_json", 1, 1 },
    };

    for (const auto& s : slots)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (s.resource, size);
        ASSERT_NE (data, nullptr) << s.resource;

        ShaperLUT expected;
        // The expected table is parsed from the same embedded bytes, so the residual comparison
        // checks that the resource reached the right input and channel.
        ASSERT_TRUE (expected.loadFromJson (std::string (data, (size_t) size), s.input, s.channel));

        const auto& table = processor.shaperLut.getTable (s.input, s.channel);
        EXPECT_EQ (table.range, 1.0) << s.resource;
        EXPECT_EQ (table.residual, expected.getTable (s.input, s.channel).residual) << s.resource;
    }

    EXPECT_EQ (processor.clipperModel.practical.exponentPos, 3.9765);
    EXPECT_EQ (processor.clipperModel.accurate.rail, 2.5119);
    EXPECT_NEAR (processor.clipperModel.scalePos, 1.19043, 1e-5);
}
// What never changes after loading is held once for the whole process, however many instances
// there are: the tables, the clipper fit and the models' weights; each instance keeps its own state.
TEST (ProcessorModelLoading, InstancesShareTheLoadedTablesAndModels)
{
    LumenfoldProcessor first, second;
    for (int input = 0; input < 2; ++input)
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (first.shaperLut.getTable (input, channel).residual.data(),
                       second.shaperLut.getTable (input, channel).residual.data());
    EXPECT_EQ (second.clipperModel.accurate.rail, 2.5119);

    first.prepareToPlay (48000.0, 512);
    // The two instances are prepared at different rates and block sizes. The model is still shared
    // while each keeps its own engine.
    second.prepareToPlay (44100.0, 256);
    for (int input = 0; input < 2; ++input)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* a = dynamic_cast<const WaveNetCPU*> (first.waveNetEngines[input][channel].get());
            const auto* b = dynamic_cast<const WaveNetCPU*> (second.waveNetEngines[input][channel].get());
            ASSERT_NE (a, nullptr);
            ASSERT_NE (b, nullptr);
            EXPECT_NE (a, b);
            // Each input and channel has a distinct engine object in each instance, but both
            // engines point to one model.
            EXPECT_EQ (a->getModel(), b->getModel());
            EXPECT_TRUE (a->isFiLMModel());
        }
}
} // namespace
} // namespace tarrow
