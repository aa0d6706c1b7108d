/*
 * Tests the CPU WaveNet engine from model loading to audio output. Helpers make a seeded test
 * signal, an engine that is loaded and then prepared with a rate and block size, and a single mono
 * pass. The parameterised tests run once per kernel build and skip builds the CPU lacks; they
 * check golden outputs and the embedded models. The other tests cover chunking by block size,
 * dilations under oversampling, the level detector, unusable engines, non-finite input,
 * allocation-free processing, and engines sharing one memory. Most of them run two engines on the
 * same input and expect the outputs to be exactly equal.
 */
#include "dsp/wavenet/WaveNetCPU.h"

#include "WaveNetTestModels.h"
#include "support/AllocationCounter.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace tarrow
{
namespace
{
using WaveNetKernels::Build;

// The sine advances 0.031 rad per sample, and a slow envelope (0.5 + 0.5 sin at 0.0007 rad per
// sample) swings its level between 0 and amplitude. Gaussian noise with standard deviation 0.05 is
// added on top; because the generator is seeded, each seed gives the same samples on every run.
std::vector<float> testSignal (int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    std::vector<float> x ((size_t) n);
    for (int t = 0; t < n; ++t)
        x[(size_t) t] = amplitude * std::sin (0.031f * (float) t) * (0.5f + 0.5f * std::sin (0.0007f * (float) t)) + noise (rng);
    return x;
}

// A failed load only records a non-fatal failure, so the engine is still prepared and returned,
// and the calling test goes on with it.
std::unique_ptr<WaveNetCPU> makeEngine (const nlohmann::json& model, double rate = 48000.0, int block = 512)
{
    auto engine = std::make_unique<WaveNetCPU>();
    EXPECT_TRUE (engine->loadModel (model.dump()));
    engine->prepare (rate, block);
    return engine;
}

// The whole input goes through one processMono call, so any splitting into chunks is left to the
// engine.
std::vector<float> runMono (WaveNetCPU& engine, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    engine.processMono (in.data(), out.data(), (int) in.size());
    return out;
}

//==============================================================================
class EngineBuilds : public ::testing::TestWithParam<Build>
{
protected:
    void SetUp() override
    {
        // A build the CPU cannot run is skipped rather than failed, so the suite passes on older
        // machines.
        if (! WaveNetKernels::isSupported (GetParam()))
            GTEST_SKIP() << "kernel build not supported by this CPU";
    }
};

TEST_P (EngineBuilds, MatchesPyTorchGoldenOutput)
{
    struct Golden
    {
        const char* name;
        nlohmann::json model;
        const float* expected;
    };
    // Each case pairs a fixture model with its expected output from the fixture data, and all
    // cases are fed the same fixture input.
    const Golden cases[] = { { "FiLM", test::filmFixtureModel(), fixture::filmOutput },
                             { "plain", test::plainFixtureModel(), fixture::plainOutput } };

    const std::vector<float> in (fixture::input, fixture::input + fixture::numSamples);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = makeEngine (c.model, fixture::sampleRate, fixture::blockSize);
        ASSERT_TRUE (engine->setKernelBuild (GetParam()));
        const auto out = runMono (*engine, in);

        // Compare the network's correction (output minus the dry input) against its own peak.
        double peak = 0.0, worst = 0.0;
        // peak is the largest gap between the expected output and the dry input, that is, the size
        // of the correction the network should make.
        for (int t = 0; t < fixture::numSamples; ++t)
            peak = std::max (peak, std::abs ((double) c.expected[t] - in[(size_t) t]));
        for (int t = 0; t < fixture::numSamples; ++t)
            worst = std::max (worst, std::abs ((double) out[(size_t) t] - c.expected[t]));
        // Without a sizeable correction the relative bound below would be meaningless, so a
        // fixture whose correction is 0.05 or less stops the test.
        ASSERT_GT (peak, 0.05);
        // The tolerance scales with the correction: a peak of 0.2 allows an error of 2e-6 per
        // sample.
        EXPECT_LE (worst, 1e-5 * peak) << "peak correction " << peak;
    }
}

TEST_P (EngineBuilds, EmbeddedModelsLoadAndKeepSilenceExactlySilent)
{
    const struct
    {
        const char* resource;
        float normFactor;
    } models[] = { { "wavenet_mic_small_l_json", 0.7943282127380371f }, { "wavenet_mic_small_r_json", 0.7943282127380371f },
                   { "wavenet_line_small_l_json", 0.794237494468689f }, { "wavenet_line_small_r_json", 0.794237494468689f } };

    for (const auto& m : models)
    {
        SCOPED_TRACE (m.resource);
        int size = 0;
        const char* data = BinaryData::getNamedResource (m.resource, size);
        ASSERT_NE (data, nullptr);
        WaveNetCPU engine;
        ASSERT_TRUE (engine.loadModel (std::string (data, (size_t) size)));
        EXPECT_TRUE (engine.isFiLMModel());
        // This is an exact float comparison, so the norm factor read from the model's metadata
        // must round to these very values.
        EXPECT_EQ (engine.getNormFactor(), m.normFactor);
        engine.prepare (48000.0, 256);
        ASSERT_TRUE (engine.setKernelBuild (GetParam()));

        // All-zero input must give exactly 0.0f, not merely something small, for every embedded
        // model and build.
        const std::vector<float> silence (3000, 0.0f);
        for (float v : runMono (engine, silence))
            ASSERT_EQ (v, 0.0f);

        // A loud signal gets a correction of plausible size. The silence after it keeps only a
        // tiny offset while the level detector decays (the FiLM shift follows the level).
        auto loud = testSignal (6000, 5, 0.9f);
        // The 6000 loud samples are followed by 6000 zeros, so the second half shows how the
        // output settles.
        loud.resize (12000, 0.0f);
        const auto out = runMono (engine, loud);
        double corr = 0.0;
        for (size_t t = 0; t < 6000; ++t)
            corr = std::max (corr, std::abs ((double) out[t] - loud[t]));
        EXPECT_GT (corr, 1e-3);
        EXPECT_LT (corr, 0.3);
        // Checking starts 2047 samples after the loud part. The dilations sum to 2046, as the
        // oversampling test checks, so every tap at these positions already reads silence, and
        // only the FiLM offset that follows the decaying level is left.
        for (size_t t = 6000 + 2047; t < 12000; ++t)
            ASSERT_NEAR (out[t], 0.0f, 1e-3f);
    }
}

std::string buildName (const ::testing::TestParamInfo<Build>& param)
{
    // Scalar falls through to the final return, so every enumerator gets a test name.
    switch (param.param)
    {
        case Build::avx512: return "Avx512";
        case Build::avx2: return "Avx2";
        case Build::sse: return "Sse";
        case Build::scalar: break;
    }
    return "Scalar";
}

INSTANTIATE_TEST_SUITE_P (AllBuilds, EngineBuilds, ::testing::Values (Build::scalar, Build::sse, Build::avx2, Build::avx512), buildName);

//==============================================================================
TEST (WaveNetCPU, ChunksOfBlockSize)
{
    // By the next test's title, a second argument of 1.0f gives a model with FiLM, whose output
    // depends on the input level.
    const auto model = test::randomFilmModel (11, 1.0f);
    auto whole = makeEngine (model, 48000.0, 32);
    // A requested block of 32 is expected to be reported as 64, so the engine's internal chunks
    // are 64 samples long.
    EXPECT_EQ (whole->getBlockSize(), 64);
    const auto in = testSignal (200, 1);
    const auto out = runMono (*whole, in);

    // One call of 200 samples runs chunks of 64, 64, 64 and 8: the level-dependent output is the
    // same as four calls of exactly those sizes, and differs from another split.
    auto byChunks = makeEngine (model, 48000.0, 32);
    auto other = makeEngine (model, 48000.0, 32);
    std::vector<float> chunked (200), split (200);
    int pos = 0;
    // 200 = 64 + 64 + 64 + 8. The level follows the chunk boundaries, so these four calls must
    // reproduce the single call exactly.
    for (int n : { 64, 64, 64, 8 })
    {
        byChunks->processMono (in.data() + pos, chunked.data() + pos, n);
        pos += n;
    }
    // Splitting at 100 puts the boundaries in other places, and with FiLM active the output must
    // then differ.
    other->processMono (in.data(), split.data(), 100);
    other->processMono (in.data() + 100, split.data() + 100, 100);
    EXPECT_EQ (out, chunked);
    EXPECT_NE (out, split);
}

TEST (WaveNetCPU, BlockSplitInvarianceWithoutFiLM)
{
    // With FiLM off the level no longer matters, so any split of the input must give the same
    // output within 1e-6.
    const auto model = test::randomFilmModel (12, 0.0f);
    const auto in = testSignal (5000, 2);
    auto reference = makeEngine (model, 48000.0, 4096);
    const auto expected = runMono (*reference, in);

    std::mt19937 rng (3);
    for (int trial = 0; trial < 3; ++trial)
    {
        auto engine = makeEngine (model, 48000.0, 300);
        std::vector<float> out (in.size());
        // Chunk lengths run from 1 to 700, both shorter and longer than the prepared block of 300.
        std::uniform_int_distribution<int> len (1, 700);
        for (int pos = 0; pos < (int) in.size();)
        {
            // The last chunk is cut to the samples that remain, so the loop ends exactly at the
            // end of the input.
            const int n = std::min (len (rng), (int) in.size() - pos);
            engine->processMono (in.data() + pos, out.data() + pos, n);
            pos += n;
        }
        for (size_t t = 0; t < in.size(); ++t)
            ASSERT_NEAR (out[t], expected[t], 1e-6f) << "trial " << trial << " sample " << t;
    }
}

TEST (WaveNetCPU, DilationsScaleWithTheOversamplingFactor)
{
    const auto model = test::randomFilmModel (13, 0.0f);
    const auto in = testSignal (2600, 4);
    auto base = makeEngine (model);
    const auto expected = runMono (*base, in);
    // 2046 is the sum of all dilations at factor 1.
    EXPECT_EQ (std::accumulate (base->getDilations().begin(), base->getDilations().end(), 0), 2046);

    // Each input sample is held for factor samples, and the dilations grow by the same factor, so
    // every tap lands on a copy of the same original sample. With FiLM off, output t must then
    // equal the base output at t / factor.
    for (int factor : { 2, 3, 8 })
    {
        SCOPED_TRACE (factor);
        // The engine is prepared at factor times 48 kHz, matching the held signal's rate.
        auto engine = makeEngine (model, 48000.0 * factor, 512);
        engine->setOversamplingFactor (factor);
        std::vector<float> held (in.size() * (size_t) factor);
        for (size_t t = 0; t < held.size(); ++t)
            held[t] = in[t / (size_t) factor];
        const auto out = runMono (*engine, held);
        for (size_t t = 0; t < held.size(); ++t)
            ASSERT_NEAR (out[t], expected[t / (size_t) factor], 1e-6f) << t;
    }

    WaveNetCPU top;
    top.setOversamplingFactor (8);
    // 2046 × 8 = 16368. An engine with no model already reports the scaled dilations, so they do
    // not depend on a loaded model.
    EXPECT_EQ (std::accumulate (top.getDilations().begin(), top.getDilations().end(), 0), 16368);
}

TEST (WaveNetCPU, FactorIsClampedAndRepeatsDoNotReset)
{
    WaveNetCPU engine;
    // The factor is clamped to the range 1..8: 0 and -3 become 1, and 12 becomes 8.
    engine.setOversamplingFactor (0);
    EXPECT_EQ (engine.getOversamplingFactor(), 1);
    engine.setOversamplingFactor (12);
    EXPECT_EQ (engine.getOversamplingFactor(), 8);
    engine.setOversamplingFactor (-3);
    EXPECT_EQ (engine.getOversamplingFactor(), 1);

    const auto model = test::randomFilmModel (14, 1.0f);
    const auto in = testSignal (3000, 5);
    auto a = makeEngine (model);
    auto b = makeEngine (model);
    a->setOversamplingFactor (2);
    b->setOversamplingFactor (2);
    std::vector<float> outA (3000), outB (3000);
    a->processMono (in.data(), outA.data(), 1500);
    b->processMono (in.data(), outB.data(), 1500);
    // Setting the current factor again must keep the histories and the level, so a stays in step
    // with b, which was never set again.
    a->setOversamplingFactor (2); // same value: histories and level stay
    a->processMono (in.data() + 1500, outA.data() + 1500, 1500);
    b->processMono (in.data() + 1500, outB.data() + 1500, 1500);
    EXPECT_EQ (outA, outB);
}

TEST (WaveNetCPU, MonoEqualsStereoLeft)
{
    const auto model = test::randomFilmModel (15, 1.0f);
    const auto left = testSignal (3000, 6);
    const auto right = testSignal (3000, 7, 0.9f);
    auto mono = makeEngine (model, 48000.0, 256);
    auto stereo = makeEngine (model, 48000.0, 256);
    const auto expected = runMono (*mono, left);
    std::vector<float> outL (3000), outR (3000);
    stereo->processStereo (left.data(), right.data(), outL.data(), outR.data(), 3000);
    // The left channel of a stereo call must match a mono run bit for bit.
    EXPECT_EQ (outL, expected);

    // The right channel has its own history and level: it matches a mono run of the right input.
    mono->reset();
    EXPECT_EQ (outR, runMono (*mono, right));
}

TEST (WaveNetCPU, LevelDetectorStartsFromTheFirstBlock)
{
    auto engine = makeEngine (test::randomFilmModel (16, 1.0f), 48000.0, 64);
    // This is a one-pole coefficient of the form exp(-1 / (rate × tau)), with tau about 85 ms.
    const float a = engine->getConditioningCoeff();
    EXPECT_FLOAT_EQ (a, (float) std::exp (-1.0 / (48000.0 * 0.08533333333333333)));

    std::vector<float> half (64, 0.5f), out (64);
    engine->processMono (half.data(), out.data(), 64);
    // After one block held at 0.5, the level is already 0.5 times the input scale, so the detector
    // is seeded from the first block instead of rising from zero.
    EXPECT_FLOAT_EQ (engine->getLastLevel (0), 0.5f * engine->getInputScale());

    std::vector<float> quiet (64, 0.1f);
    engine->processMono (quiet.data(), out.data(), 64);
    // The detector keeps a mean square: it starts at 0.5² = 0.25, takes 64 one-pole steps toward
    // 0.1² = 0.01, and the reported level is the square root times the input scale.
    float ms = 0.25f;
    for (int t = 0; t < 64; ++t)
        ms = 0.01f * (1.0f - a) + a * ms;
    EXPECT_FLOAT_EQ (engine->getLastLevel (0), std::sqrt (ms) * engine->getInputScale());
}

TEST (WaveNetCPU, UnusableEnginesLeaveTheOutputAlone)
{
    const auto in = testSignal (100, 8);
    const std::vector<float> untouched (100, 7.0f);

    WaveNetCPU notLoaded;
    notLoaded.prepare (48000.0, 64);
    // out starts filled with 7.0 as a sentinel, so any write at all shows up.
    auto out = untouched;
    notLoaded.processMono (in.data(), out.data(), 100);
    EXPECT_EQ (out, untouched);

    // Loaded but never prepared: block size 0 must not spin forever.
    WaveNetCPU unprepared;
    ASSERT_TRUE (unprepared.loadModel (test::randomFilmModel (17, 1.0f).dump()));
    // Without prepare the block size stays 0. Processing must then return without writing, instead
    // of looping over zero-length chunks.
    EXPECT_EQ (unprepared.getBlockSize(), 0);
    unprepared.processMono (in.data(), out.data(), 100);
    std::vector<float> outR = untouched;
    unprepared.processStereo (in.data(), in.data(), out.data(), outR.data(), 100);
    EXPECT_EQ (out, untouched);
    EXPECT_EQ (outR, untouched);

    auto ready = makeEngine (test::randomFilmModel (17, 1.0f));
    // Counts of 0 or below must also leave out unchanged.
    ready->processMono (in.data(), out.data(), 0);
    ready->processMono (in.data(), out.data(), -5);
    EXPECT_EQ (out, untouched);
}

TEST (WaveNetCPU, NonFiniteInputDoesNotPoisonTheEngine)
{
    const auto model = test::randomFilmModel (18, 1.0f);
    auto in = testSignal (6000, 9);
    auto clean = in;
    const size_t bad[] = { 700, 701, 2300 };
    in[bad[0]] = std::numeric_limits<float>::quiet_NaN();
    in[bad[1]] = std::numeric_limits<float>::infinity();
    in[bad[2]] = -std::numeric_limits<float>::infinity();
    // The reference input has zeros where the bad samples are.
    for (auto i : bad)
        clean[i] = 0.0f;

    auto engine = makeEngine (model, 48000.0, 256);
    auto reference = makeEngine (model, 48000.0, 256);
    const auto out = runMono (*engine, in);
    const auto expected = runMono (*reference, clean);

    // Only the bad samples themselves pass through as they came; everything else is exactly what
    // the same signal with silence in their place gives, with no reset in between.
    for (size_t t = 0; t < in.size(); ++t)
    {
        // The bad positions themselves are expected to pass through as they came, so they are not
        // compared.
        if (t == bad[0] || t == bad[1] || t == bad[2])
            continue;
        ASSERT_TRUE (std::isfinite (out[t])) << t;
        ASSERT_EQ (out[t], expected[t]) << t;
    }
    // The level must stay finite, or the FiLM conditioning would spread the bad value to every
    // later sample.
    EXPECT_TRUE (std::isfinite (engine->getLastLevel (0)));

    // A finite but absurd sample overflows the level detector: the engine recovers by itself.
    auto huge = testSignal (12000, 10);
    // 1e30 squared overflows float, which pushes the level detector itself to a non-finite value.
    huge[1000] = 1e30f;
    auto recovering = makeEngine (model, 48000.0, 256);
    const auto after = runMono (*recovering, huge);
    // Finite output is required only after the 2047-sample reach plus a further 512 samples, which
    // leaves the engine time to recover.
    for (size_t t = 1000 + 2047 + 512; t < huge.size(); ++t)
        ASSERT_TRUE (std::isfinite (after[t])) << t;
}

TEST (WaveNetCPU, ProcessingAllocatesNothing)
{
    auto engine = makeEngine (test::randomFilmModel (19, 1.0f), 48000.0, 512);
    auto plain = makeEngine (test::plainFixtureModel(), 48000.0, 512);
    const auto in = testSignal (4000, 11);
    std::vector<float> outL (4000), outR (4000);

    // Every call inside this scope is counted, including factor and rate changes, reset and a
    // plain model, and none of them may allocate.
    test::ScopedAllocationCounter counter;
    engine->processMono (in.data(), outL.data(), 4000);
    engine->processStereo (in.data(), in.data(), outL.data(), outR.data(), 4000);
    engine->setOversamplingFactor (8);
    engine->setSampleRate (384000.0);
    engine->processStereo (in.data(), in.data(), outL.data(), outR.data(), 4000);
    engine->reset();
    plain->processStereo (in.data(), in.data(), outL.data(), outR.data(), 4000);
    EXPECT_EQ (counter.getCount(), 0);
}

// The processor gives the Mic and Line engines of a side one memory, sized for the largest factor
// its rate family reaches, and the right-hand side's memory the left-hand side's pass rows: the
// output is exactly that of an engine with memory of its own, in blocks longer than a pass, at the
// largest factor (where a ring holds just the dilation), with another engine working in the same
// pass rows between its blocks.
TEST (WaveNetCPU, SharedMemoryForTheLargestFactorGivesTheSameOutput)
{
    const auto model = test::randomFilmModel (20, 1.0f);
    const auto left = testSignal (9000, 21), right = testSignal (9000, 22, 0.9f);
    for (int factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (factor);
        auto own = makeEngine (model, 48000.0, 2048);
        auto memory = std::make_shared<WaveNetMemory>(), otherMemory = std::make_shared<WaveNetMemory>();
        // From the test comments, the arguments are the channel count and the largest factor. This
        // memory serves both channels of the shared engine.
        memory->allocate (2, 4);
        // The third argument links this memory to the first one's pass rows, as the comment above
        // describes, so other writes into the rows that shared also uses.
        otherMemory->allocate (1, 4, memory.get());
        WaveNetCPU shared, other;
        // shared uses own's loaded model rather than a copy parsed from the same JSON.
        ASSERT_TRUE (shared.useModel (own->getModel()));
        ASSERT_TRUE (other.loadModel (test::randomFilmModel (28, 1.0f).dump()));
        shared.useMemory (memory);
        other.useMemory (otherMemory);
        for (auto* engine : { own.get(), &shared, &other })
        {
            engine->prepare (48000.0, 2048);
            engine->setOversamplingFactor (factor);
            engine->setSampleRate (48000.0 * factor);
        }

        std::vector<float> ownL (left.size()), ownR (left.size()), sharedL (left.size()), sharedR (left.size()),
            scratch (2048);
        // Blocks of 2048 are longer than a pass. At factor 4 the rings hold only the dilation,
        // which is the tightest case.
        for (int pos = 0; pos < (int) left.size(); pos += 2048)
        {
            const int n = std::min (2048, (int) left.size() - pos);
            own->processStereo (left.data() + pos, right.data() + pos, ownL.data() + pos, ownR.data() + pos, n);
            shared.processStereo (left.data() + pos, right.data() + pos, sharedL.data() + pos, sharedR.data() + pos, n);
            // other runs between shared's blocks and overwrites the pass rows, so shared must
            // carry nothing between calls in them.
            other.processMono (right.data() + pos, scratch.data(), n);
        }
        EXPECT_EQ (sharedL, ownL);
        EXPECT_EQ (sharedR, ownR);
    }
}

// Two engines on one memory take turns: each, reset, starts from silence as a fresh engine does,
// whatever the other left in the memory.
TEST (WaveNetCPU, EnginesSharingMemoryStartAfreshAfterTheirReset)
{
    const auto mic = test::randomFilmModel (23, 1.0f), line = test::randomFilmModel (24, 1.0f);
    auto memory = std::make_shared<WaveNetMemory>();
    memory->allocate (1, 4);
    WaveNetCPU a, b;
    ASSERT_TRUE (a.loadModel (mic.dump()));
    ASSERT_TRUE (b.loadModel (line.dump()));
    for (auto* engine : { &a, &b })
    {
        engine->useMemory (memory);
        engine->prepare (48000.0, 512);
        engine->setOversamplingFactor (4);
    }

    const auto in = testSignal (6000, 25);
    // a fills the shared memory with its own history.
    runMono (a, in);
    // After reset, b must behave like a fresh engine with memory of its own, whatever a left
    // behind.
    b.reset();
    auto freshLine = makeEngine (line);
    freshLine->setOversamplingFactor (4);
    EXPECT_EQ (runMono (b, in), runMono (*freshLine, in));

    a.reset();
    auto freshMic = makeEngine (mic);
    freshMic->setOversamplingFactor (4);
    EXPECT_EQ (runMono (a, in), runMono (*freshMic, in));
}

// A memory sized for less than 8 or for one channel is all the engine works with: a larger factor
// comes down to the largest it holds, a second channel is left alone, and nothing allocates.
TEST (WaveNetCPU, EngineStaysWithinItsSharedMemory)
{
    auto memory = std::make_shared<WaveNetMemory>();
    // This memory holds one channel and factors only up to 4.
    memory->allocate (1, 4);
    WaveNetCPU engine;
    ASSERT_TRUE (engine.loadModel (test::randomFilmModel (26, 1.0f).dump()));
    engine.useMemory (memory);
    engine.prepare (48000.0, 512);

    const auto in = testSignal (4000, 27);
    std::vector<float> out (4000);
    const std::vector<float> untouched (4000, 7.0f);
    auto outL = untouched, outR = untouched;
    test::ScopedAllocationCounter counter;
    // A factor of 8 does not fit this memory. The test expects it to come down to 4 without
    // allocating.
    engine.setOversamplingFactor (8);
    engine.processMono (in.data(), out.data(), 4000);
    engine.setOversamplingFactor (2);
    engine.processMono (in.data(), out.data(), 4000);
    // A stereo call on a one-channel memory must leave both outputs untouched.
    engine.processStereo (in.data(), in.data(), outL.data(), outR.data(), 4000);
    engine.reset();
    EXPECT_EQ (counter.getCount(), 0);
    EXPECT_EQ (outL, untouched);
    EXPECT_EQ (outR, untouched);

    engine.setOversamplingFactor (8);
    // The reported factor shows the clamp to the memory's limit of 4.
    EXPECT_EQ (engine.getOversamplingFactor(), 4);
}

TEST (WaveNetCPU, ForcedBuildMustBeSupported)
{
    WaveNetCPU engine;
    EXPECT_TRUE (engine.setKernelBuild (Build::scalar));
    // setKernelBuild returns whether the forced build is supported on this CPU.
    EXPECT_EQ (engine.setKernelBuild (Build::avx512), WaveNetKernels::isSupported (Build::avx512));
    // nullopt clears any forced build and always succeeds.
    EXPECT_TRUE (engine.setKernelBuild (std::nullopt));
    EXPECT_NE (createWaveNetCPU(), nullptr);
}
} // namespace
} // namespace tarrow
