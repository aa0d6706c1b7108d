#include "processor/LumenfoldProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "processor/StubWaveNetEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tarrow::LumenfoldProcessor;

using StubEngine = tarrow::test::StubWaveNetEngine;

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

// The engines run at the rate of the nonlinear section and scale their look-back with the factor
// that oversampling and the host's rate family give together, capped at 8.
TEST (HybridPath, EnginesGetTheModelFactorAndRateOfTheRateFamily)
{
    struct Case { double rate; int choice; int factor; double runningRate, preparedRate; int preparedBlock; };
    const Case cases[] = {
        { 48000.0, 0, 1, 48000.0, 48000.0, 2048 },   { 48000.0, 1, 2, 96000.0, 48000.0, 2048 },
        { 48000.0, 2, 4, 192000.0, 48000.0, 2048 },  { 44100.0, 0, 1, 48000.0, 48000.0, 2236 },
        { 44100.0, 2, 4, 192000.0, 48000.0, 2236 },  { 88200.0, 1, 4, 192000.0, 96000.0, 2236 },
        { 96000.0, 0, 2, 96000.0, 96000.0, 2048 },   { 96000.0, 2, 8, 384000.0, 96000.0, 2048 },
        { 176400.0, 0, 4, 192000.0, 192000.0, 2236 }, { 176400.0, 2, 8, 384000.0, 192000.0, 2236 },
        { 192000.0, 1, 8, 384000.0, 192000.0, 2048 }, { 192000.0, 2, 8, 384000.0, 192000.0, 2048 },
        { 32000.0, 1, 2, 64000.0, 32000.0, 2048 },    // a rate outside the table runs as it is
    };
    for (const auto& c : cases)
    {
        LumenfoldProcessor p;
        const auto stubs = tarrow::test::installStubEngines (p);
        tarrow::test::setPlain (p, "oversample", (float) c.choice);
        p.prepareToPlay (c.rate, 512);
        for (const auto& row : stubs)
            for (const auto* stub : row)
            {
                SCOPED_TRACE (testing::Message() << c.rate << " Hz, choice " << c.choice);
                EXPECT_EQ (stub->factor, c.factor);
                EXPECT_EQ (stub->factorWhenRateWasSet, c.factor); // the factor first, then the rate
                EXPECT_DOUBLE_EQ (stub->sampleRate, c.runningRate);
                EXPECT_DOUBLE_EQ (stub->preparedRate, c.preparedRate);
                EXPECT_EQ (stub->preparedBlockSize, c.preparedBlock); // four times the internal block
            }
    }

    // A later change of "oversample" reaches the engines at the silent point of the reset fade.
    struct Change { double rate; int from, to; int factor; double runningRate; };
    for (const auto& c : { Change { 48000.0, 0, 2, 4, 192000.0 }, Change { 192000.0, 0, 2, 8, 384000.0 },
                           Change { 96000.0, 2, 0, 2, 96000.0 } })
    {
        LumenfoldProcessor p;
        const auto stubs = tarrow::test::installStubEngines (p);
        tarrow::test::setPlain (p, "oversample", (float) c.from);
        p.prepareToPlay (c.rate, 512);
        tarrow::test::setPlain (p, "oversample", (float) c.to);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 100 && stubs[0][0]->factor != c.factor; ++block)
        {
            audio.clear();
            p.processBlock (audio, midi);
        }
        for (const auto& row : stubs)
            for (const auto* stub : row)
            {
                SCOPED_TRACE (testing::Message() << c.rate << " Hz, choice " << c.from << " to " << c.to);
                EXPECT_EQ (stub->factor, c.factor);
                EXPECT_DOUBLE_EQ (stub->sampleRate, c.runningRate);
            }
    }
}

// Each time the drive brings the hybrid path in, both engines of the selected input start again
// from silence before they process anything; while the path stays in, they are not reset again.
TEST (HybridPath, EnginesStartFromSilenceEachTimeThePathIsEntered)
{
    struct Step { float drive; bool muted; int blocks; bool entered; bool runs; };
    const Step steps[] = {
        { 0.0f, false, 2, false, false },  // drive off: the models are not called
        { 50.0f, false, 3, true, true },   // drive on: in
        { 50.0f, false, 2, false, true },  // stays in
        { 0.0f, false, 2, false, false },  // out
        { 40.0f, false, 2, true, true },   // in again
        { 40.0f, true, 1, false, true },   // muted: the ramp fades the drive out within this block
        { 40.0f, true, 2, false, false },  // and the path is out
        { 40.0f, false, 2, true, true },   // unmuted: in again
    };

    for (const int input : { 0, 1 })
    {
        LumenfoldProcessor p;
        const auto stubs = tarrow::test::installStubEngines (p);
        tarrow::test::setPlain (p, "mode", 1.0f);
        tarrow::test::setPlain (p, "input", (float) input);
        p.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        int stepIndex = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (testing::Message() << (input == 0 ? "Mic" : "Line") << ", step " << stepIndex++);
            int resetsBefore[2][2], callsBefore[2][2];
            for (int i = 0; i < 2; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    resetsBefore[i][ch] = stubs[(size_t) i][(size_t) ch]->resets;
                    callsBefore[i][ch] = stubs[(size_t) i][(size_t) ch]->calls;
                }

            tarrow::test::setPlain (p, input == 0 ? "driveMic" : "driveLine", step.drive);
            p.driveMuted = step.muted;
            for (int b = 0; b < step.blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        audio.setSample (ch, i, 0.3f * std::sin (0.01f * (float) (b * 256 + i)));
                p.processBlock (audio, midi);
            }

            for (int i = 0; i < 2; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto* stub = stubs[(size_t) i][(size_t) ch];
                    const auto selected = i == input;
                    EXPECT_EQ (stub->resets - resetsBefore[i][ch], selected && step.entered ? 1 : 0) << "engine " << i << "/" << ch;
                    if (selected && step.entered)
                    {
                        EXPECT_EQ (stub->callsAtLastReset, callsBefore[i][ch]) << "reset after processing began";
                    }
                }
            // Without expansion the left model serves both channels.
            EXPECT_EQ (stubs[(size_t) input][0]->calls > callsBefore[input][0], step.runs);
            EXPECT_EQ (stubs[(size_t) input][1]->calls, callsBefore[input][1]);
            EXPECT_EQ (stubs[(size_t) (1 - input)][0]->calls, callsBefore[1 - input][0]);
        }
    }
}

} // namespace

// The engines of the two inputs share their working memory, sized for the largest factor of the
// rate family: changing the input, the oversampling or the mode while the models run reconfigures
// at the silent point of the fade, on the audio thread, without allocating there.
TEST (HybridPath, SwitchingInputOversamplingAndModeWhileTheModelsRunAllocatesNothing)
{
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        LumenfoldProcessor p;
        for (const auto& [id, plain] : { std::pair { "mode", 1.0f },
                                         { "driveMic", 60.0f },
                                         { "driveLine", 60.0f },
                                         { "analogExpansion", 100.0f } })
            tarrow::test::setPlain (p, id, plain);
        p.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const auto render = [&]
        {
            for (int i = 0; i < 512; ++i, phase += 0.05)
            {
                audio.setSample (0, i, 0.5f * (float) std::sin (phase));
                audio.setSample (1, i, 0.4f * (float) std::cos (0.7 * phase));
            }
            tarrow::test::ScopedAllocationCounter counter;
            p.processBlock (audio, midi);
            return counter.getCount();
        };
        for (int block = 0; block < 8; ++block)
            render();
        ASSERT_TRUE (p.waveNetPathActive);

        const std::pair<const char*, float> changes[] = { { "input", 1.0f }, { "oversample", 2.0f },
                                                          { "input", 0.0f }, { "oversample", 1.0f },
                                                          { "mode", 0.0f },  { "mode", 1.0f },
                                                          { "input", 1.0f }, { "oversample", 0.0f } };
        for (const auto& [id, plain] : changes)
        {
            tarrow::test::setPlain (p, id, plain);
            int allocations = 0;
            for (int block = 0; block < 8; ++block)
                allocations += render();
            EXPECT_EQ (allocations, 0) << id << " = " << plain;
            EXPECT_LE (audio.getMagnitude (0, 512), 4.0f) << id << " = " << plain;
        }
        EXPECT_TRUE (p.waveNetPathActive);
        EXPECT_EQ (p.getOversamplingIndex(), 0);
    }
}
