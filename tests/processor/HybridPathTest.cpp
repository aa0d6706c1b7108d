#include "processor/LumenfoldProcessor.h"

#include <gtest/gtest.h>

namespace
{
using tarrow::LumenfoldProcessor;

/** A model that multiplies by a fixed gain and counts its calls. */
struct StubEngine : tarrow::WaveNetEngine
{
    explicit StubEngine (float g) : gain (g) {}
    bool loadModel (const std::string&) override { return true; }
    void prepare (double, int) override {}
    void reset() override { ++resets; }
    void setSampleRate (double) override {}
    void setOversamplingFactor (int) override {}
    void processMono (const float* in, float* out, int n) noexcept override
    {
        ++calls;
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
    }
    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override
    {
        ++calls;
        for (int i = 0; i < n; ++i)
        {
            outL[i] = gain * inL[i];
            outR[i] = gain * inR[i];
        }
    }
    float gain;
    int calls = 0, resets = 0;
};

struct HybridFixture : ::testing::Test
{
    LumenfoldProcessor p;
    StubEngine* left = nullptr;
    StubEngine* right = nullptr;

    // Prepared first, so that the embedded models do not fill the slots left empty here.
    void install (bool withLeft, bool withRight)
    {
        p.prepareToPlay (48000.0, 64);
        for (auto& slot : p.waveNetEngines[0])
            slot.reset();
        left = right = nullptr;
        if (withLeft)
        {
            auto engine = std::make_unique<StubEngine> (2.0f);
            left = engine.get();
            p.waveNetEngines[0][0] = std::move (engine);
        }
        if (withRight)
        {
            auto engine = std::make_unique<StubEngine> (3.0f);
            right = engine.get();
            p.waveNetEngines[0][1] = std::move (engine);
        }
    }

    // One run of the hybrid path over a constant 0.1 on both channels; returns (left, right).
    std::pair<float, float> run (double expansion, bool expansionActive, int channels = 2)
    {
        std::vector<float> l (16, 0.1f), r (16, 0.1f);
        float* data[2] = { l.data(), r.data() };
        juce::dsp::AudioBlock<float> block (data, (size_t) channels, 16);
        std::vector<double> drive (16, 1.0), blend (16, expansion);
        p.processHybridPath (block, 16, channels, true, drive.data(), blend.data(), expansionActive, false);
        return { l[5], r[5] };
    }
};

TEST_F (HybridFixture, ExpansionBlendsTowardsTheRightModel)
{
    install (true, true);
    const auto [l, r] = run (0.25, true); // "analogExpansion" 100 %
    EXPECT_NEAR (l, 0.2f, 1e-6f);           // (2u - u) + x
    EXPECT_NEAR (r, 0.1f * (0.75f * 2.0f + 0.25f * 3.0f), 1e-6f); // 0.75 left model + 0.25 right model
    EXPECT_EQ (right->calls, 1);
}

TEST_F (HybridFixture, WithoutExpansionTheRightModelNeverRuns)
{
    install (true, true);
    const auto [l, r] = run (0.0, false);
    EXPECT_NEAR (l, 0.2f, 1e-6f);
    EXPECT_NEAR (r, 0.2f, 1e-6f);
    EXPECT_EQ (right->calls, 0);
}

TEST_F (HybridFixture, RightModelRestartsFromSilenceWhenItBecomesAudible)
{
    install (true, true);
    run (0.25, true);
    const auto resetsBefore = right->resets;
    run (0.0, false);
    run (0.25, true);
    EXPECT_EQ (right->resets, resetsBefore + 1);
    run (0.25, true);
    EXPECT_EQ (right->resets, resetsBefore + 1); // still running: no further reset
}

TEST_F (HybridFixture, MissingModels)
{
    install (false, true); // no left model: nothing is processed
    EXPECT_EQ (run (0.25, true), std::make_pair (0.1f, 0.1f));
    EXPECT_EQ (right->calls, 0);

    install (true, false); // no right model: the left model serves both channels
    const auto [l, r] = run (0.25, true);
    EXPECT_NEAR (l, 0.2f, 1e-6f);
    EXPECT_NEAR (r, 0.2f, 1e-6f);

    install (true, true); // mono uses the left model only
    EXPECT_NEAR (run (0.25, true, 1).first, 0.2f, 1e-6f);
    EXPECT_EQ (right->calls, 0);
}

// Both channels run side by side; each must come out as the plain per-channel arithmetic gives it
// (filter in double, residual (w - u) x drive + x, the right channel blended by the expansion).
TEST_F (HybridFixture, ChannelsTogetherMatchThePlainLoop)
{
    for (const bool lecf : { false, true })
        for (const bool expanded : { false, true })
            for (const int length : { 1, 7, 64 })
            {
                install (true, true);
                for (auto& filter : p.lecfFilters)
                {
                    filter.reset();
                    filter.setCutoff (120.0, 48000.0);
                }
                tarrow::SvfFilter filters[2] = { p.lecfFilters[0], p.lecfFilters[1] };

                std::vector<float> l ((size_t) length), r ((size_t) length);
                std::vector<double> drive ((size_t) length), blend ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    l[(size_t) i] = 0.7f * std::sin (0.3f * (float) i);
                    r[(size_t) i] = -0.4f * std::cos (0.11f * (float) i);
                    drive[(size_t) i] = 0.2 + 0.01 * i;
                    blend[(size_t) i] = 0.25 * i / length;
                }
                auto expectedL = l, expectedR = r;
                for (int i = 0; i < length; ++i)
                {
                    const auto uL = lecf ? (float) filters[0].processHighPass (l[(size_t) i]) : l[(size_t) i];
                    const auto uR = lecf ? (float) filters[1].processHighPass (r[(size_t) i]) : r[(size_t) i];
                    const auto wLL = 2.0f * uL, wRL = 2.0f * uR, wRR = 3.0f * uR; // the stubs' gains
                    const auto wRight = expanded ? (double) wRL + ((double) wRR - (double) wRL) * blend[(size_t) i] : (double) wRL;
                    expectedL[(size_t) i] = (float) (((double) wLL - (double) uL) * drive[(size_t) i] + (double) l[(size_t) i]);
                    expectedR[(size_t) i] = (float) ((wRight - (double) uR) * drive[(size_t) i] + (double) r[(size_t) i]);
                }

                float* data[2] = { l.data(), r.data() };
                juce::dsp::AudioBlock<float> block (data, 2, (size_t) length);
                p.processHybridPath (block, length, 2, true, drive.data(), blend.data(), expanded, lecf);
                EXPECT_EQ (l, expectedL) << "lecf " << lecf << ", expanded " << expanded << ", length " << length;
                EXPECT_EQ (r, expectedR) << "lecf " << lecf << ", expanded " << expanded << ", length " << length;
                EXPECT_EQ (p.lecfFilters[1].ic1eq, filters[1].ic1eq);
            }
}

TEST (HybridPath, DriveZeroMatchesStandardAndCallsNoModel)
{
    LumenfoldProcessor standard, hybrid;
    auto stub = std::make_unique<StubEngine> (2.0f);
    auto* engine = stub.get();
    hybrid.waveNetEngines[0][0] = std::move (stub);
    hybrid.apvts.getParameter ("mode")->setValueNotifyingHost (1.0f);
    standard.prepareToPlay (48000.0, 512);
    hybrid.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> a (2, 2048);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            a.setSample (c, i, 0.5f * std::sin (0.02f * (float) i));
    auto b = a;
    juce::MidiBuffer midi;
    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, 512), vb (b.getArrayOfWritePointers(), 2, start, 512);
        standard.processBlock (va, midi);
        hybrid.processBlock (vb, midi);
    }
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
    EXPECT_EQ (engine->calls, 0);
}

TEST (HybridPath, EmbeddedModelsLoadOnceAtPrepare)
{
    LumenfoldProcessor p;
    for (auto& row : p.waveNetEngines)
        for (auto& slot : row)
            EXPECT_EQ (slot, nullptr); // not at construction
    p.prepareToPlay (48000.0, 512);
    const auto* first = p.waveNetEngines[0][0].get();
    for (auto& row : p.waveNetEngines)
        for (auto& slot : row)
            EXPECT_NE (slot, nullptr);
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.waveNetEngines[0][0].get(), first); // a second prepare makes no new engines
}

} // namespace
