/*
 * Exercises LumenfoldProcessor's audio path through its public calls and a few inspected members:
 * rate-dependent latency, resampling and oversampling, block slicing, float against double, bypass
 * alignment, the reset fade, the DC blocker, deferred parameter changes, trim coupling and
 * allocation on the audio thread. Each test builds its own processor, sets parameters with
 * setPlain before prepareToPlay so that preparation sees them, then feeds blocks through
 * processBlock or processInBlocks. Most checks compare against a second processor given the same
 * settings, or against numbers worked out by hand, and many demand bit-exact equality rather than
 * a tolerance.
 */
#include "processor/LumenfoldProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
using tarrow::test::setPlain;
using tarrow::LumenfoldProcessor;
using tarrow::ResetFadeState;

// Deterministic test signal: channel c is a 0.4-amplitude sine at 0.03·(c+1) radians per sample
// plus uniform noise in ±0.1 from a seeded mt19937, so peaks stay under 0.5 and two calls with the
// same seed and size give identical buffers; Sample lets the same signal feed the float and the
// double path.
template <typename Sample = float>
juce::AudioBuffer<Sample> makeSignal (int channels, int length, unsigned seed = 1)
{
    juce::AudioBuffer<Sample> buffer (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (Sample) (0.4f * std::sin (0.03f * (float) i * (float) (c + 1)) + noise (random)));
    return buffer;
}

using tarrow::test::processInBlocks;

// Stops at the first NaN or infinity; a buffer with no samples counts as finite, which the size-0
// case in the finiteness test relies on.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// A setting that makes every stage do something audible.
void colour (LumenfoldProcessor& p)
{
    setPlain (p, "lfGain", 6.0f);
    setPlain (p, "hmfGain", -4.0f);
    setPlain (p, "coreHyst", 60.0f);
    setPlain (p, "inputTrim", 3.0f);
}

// Only rates within about a hertz of 44100 and its doublings resample (44101 does not) and report
// 32 samples of latency; the internal rate is rate·160/147, so 44100 runs at 48000 and 88200 at
// 96000.
TEST (AudioPath, LatencyAndInternalRateByHostRate)
{
    struct Case { double rate; int latency; bool resampling; };
    for (auto c : { Case { 44100.0, 32, true }, { 44100.5, 32, true }, { 44099.1, 32, true }, { 88200.0, 32, true },
                    { 176400.0, 32, true }, { 48000.0, 0, false }, { 96000.0, 0, false }, { 192000.0, 0, false },
                    { 32000.0, 0, false }, { 44101.0, 0, false } })
    {
        LumenfoldProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (p.resamplingActive, c.resampling) << c.rate;
        EXPECT_DOUBLE_EQ (p.getInternalSampleRate(), c.resampling ? c.rate * 160.0 / 147.0 : c.rate);
    }

    LumenfoldProcessor p;
    p.prepareToPlay (44100.0, 512);
    // A 512-sample host block at 44100 maps to 559 internal samples, a little more than the 557.3
    // that 512·160/147 gives.
    EXPECT_EQ (p.getInternalBlockSize(), 559);
}

// The requested oversampling index is kept at 48 and 96 kHz but capped at 1 at 192 kHz, and at
// 176.4 kHz too, whose internal rate after resampling is 192 kHz.
TEST (AudioPath, OversamplingFollowsTheRateFamily)
{
    struct Case { double rate; int choice; int index; };
    for (auto c : { Case { 48000.0, 0, 0 }, { 48000.0, 1, 1 }, { 48000.0, 2, 2 }, { 96000.0, 2, 2 },
                    { 192000.0, 1, 1 }, { 192000.0, 2, 1 }, { 176400.0, 2, 1 } })
    {
        LumenfoldProcessor p;
        // The choice maps to a normalised value of 0, 0.5 or 1, the three steps of the three-way
        // parameter.
        p.apvts.getParameter ("oversample")->setValueNotifyingHost ((float) c.choice / 2.0f);
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.getOversamplingIndex(), c.index) << c.rate << " choice " << c.choice;
    }
}

// One 1500-sample block must give exactly what slices of 512, 512 and 476 give, so the processor's
// own cutting of long blocks may leave no seam.
TEST (AudioPath, LongBlocksAreProcessedInPreparedSlices)
{
    LumenfoldProcessor whole, sliced;
    for (auto* p : { &whole, &sliced })
    {
        colour (*p);
        p->prepareToPlay (48000.0, 512);
    }
    auto a = makeSignal (2, 1500);
    auto b = a;
    juce::MidiBuffer midi;
    whole.processBlock (a, midi);
    for (auto [start, length] : { std::pair { 0, 512 }, { 512, 512 }, { 1024, 476 } })
    {
        // The view shares b's channel pointers, so each slice is processed in place inside b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, length);
        sliced.processBlock (view, midi);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ":" << i;
}

TEST (AudioPath, DoubleBlocksMatchTheFloatPath)
{
    LumenfoldProcessor viaFloat, viaDouble;
    for (auto* p : { &viaFloat, &viaDouble })
    {
        colour (*p);
        p->prepareToPlay (44100.0, 4096);
    }
    auto f = makeSignal (2, 20000);
    juce::AudioBuffer<double> d (2, 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
            d.setSample (c, i, f.getSample (c, i));

    juce::MidiBuffer midi;
    // The double path converts in runs of its 8192-sample buffer and slices those like the host block.
    for (int start = 0; start < 20000; start += 8192)
    {
        // The float copy is cut into the same runs (8192, 8192, 3616) so that both processors see
        // identical block boundaries.
        juce::AudioBuffer<float> view (f.getArrayOfWritePointers(), 2, start, std::min (8192, 20000 - start));
        viaFloat.processBlock (view, midi);
    }
    // The whole 20000-sample double buffer goes in as one call.
    viaDouble.processBlock (d, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ ((float) d.getSample (c, i), f.getSample (c, i)) << c << ":" << i;
}

// Paths that skip the chain (bypass, the neutral double pass) keep the reported latency.
TEST (AudioPath, BypassAndNeutralDoubleStayAligned)
{
    struct Case { double rate; bool bypass; bool useDouble; };
    for (auto c : { Case { 48000.0, true, false }, { 44100.0, true, false }, { 48000.0, false, true },
                    { 44100.0, false, true }, { 88200.0, true, true } })
    {
        LumenfoldProcessor p;
        // The neutral test asks for everything off, the equaliser and the clipper included.
        setPlain (p, "eqOn", 0.0f);
        setPlain (p, "clipper", 0.0f);
        if (c.bypass)
            setPlain (p, "bypass", 1.0f);
        p.prepareToPlay (c.rate, 256);
        // Expected output is the input delayed by this many samples with zeros before it; at 44100
        // (latency 32), output sample 40 must equal input sample 8.
        const auto latency = p.getLatencySamples();

        auto input = makeSignal<double> (2, 1000);
        input.applyGain (1.0 + 1e-9); // not exactly representable in float: catches a float round trip
        auto output = input;
        // The double path must hand back the original double values, while the float path is
        // compared with the input narrowed to float.
        if (c.useDouble)
            processInBlocks (p, output, 256);
        else
        {
            juce::AudioBuffer<float> f (2, 1000);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1000; ++i)
                    f.setSample (ch, i, (float) input.getSample (ch, i));
            processInBlocks (p, f, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1000; ++i)
                {
                    const auto expected = i >= latency ? (float) input.getSample (ch, i - latency) : 0.0f;
                    ASSERT_EQ (f.getSample (ch, i), expected) << c.rate << " " << i;
                }
            // Skips the double comparison below, which would read the untouched output buffer.
            continue;
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
            {
                const auto expected = i >= latency ? input.getSample (ch, i - latency) : 0.0;
                ASSERT_EQ (output.getSample (ch, i), expected) << c.rate << " " << i;
            }
    }
}

TEST (AudioPath, PolarityNegatesAndMonoIgnoresMidSide)
{
    LumenfoldProcessor plain, inverted, monoMs, monoLr;
    // Inverted output must be the exact negation of the plain output.
    setPlain (inverted, "polarity", 1.0f);
    // Only the L/R processor changes the stereo mode; on a one-channel buffer both must produce
    // identical samples.
    setPlain (monoLr, "msStereoMode", 0.0f);
    for (auto* p : { &plain, &inverted, &monoMs, &monoLr })
    {
        colour (*p);
        p->prepareToPlay (48000.0, 512);
    }

    auto a = makeSignal (2, 2048), b = a;
    processInBlocks (plain, a, 512);
    processInBlocks (inverted, b, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (b.getSample (c, i), -a.getSample (c, i));

    auto m1 = makeSignal (1, 2048), m2 = m1;
    processInBlocks (monoMs, m1, 512);
    processInBlocks (monoLr, m2, 512);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (m1.getSample (0, i), m2.getSample (0, i));
}

TEST (AudioPath, EveryRateBlockSizeAndLayoutStaysFinite)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (auto channels : { 1, 2 })
        {
            LumenfoldProcessor p;
            colour (p);
            setPlain (p, "oversample", 2.0f);
            setPlain (p, "hpfStep", 105.0f);
            p.prepareToPlay (rate, 512);
            juce::MidiBuffer midi;
            // Sizes include 0 and sizes just below, at, above and far above the prepared 512.
            for (auto size : { 0, 1, 511, 512, 513, 4096 })
            {
                // Seeding with the size gives each block different noise.
                auto audio = makeSignal (channels, size, (unsigned) size);
                p.processBlock (audio, midi);
                ASSERT_TRUE (allFinite (audio)) << rate << " " << channels << " " << size;
            }
        }
}

TEST (AudioPath, SafeBeforePrepareAndAfterNonFiniteInput)
{
    LumenfoldProcessor p;
    juce::MidiBuffer midi;
    auto early = makeSignal (2, 4096);
    const auto copy = early;
    p.processBlock (early, midi); // not prepared: passes through
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (early.getSample (0, i), copy.getSample (0, i));

    colour (p);
    p.prepareToPlay (44100.0, 512);
    auto bad = makeSignal (2, 512);
    // One NaN and one infinity in the block; its output must already be finite.
    bad.setSample (0, 100, std::nanf (""));
    bad.setSample (1, 7, INFINITY);
    p.processBlock (bad, midi);
    EXPECT_TRUE (allFinite (bad));
    for (int block = 0; block < 4; ++block)
    {
        auto good = makeSignal (2, 512, (unsigned) block);
        p.processBlock (good, midi);
        ASSERT_TRUE (allFinite (good));
        if (block == 3)
        {
            // After four good blocks the output must again carry level, so recovery from bad input
            // does not leave the path silent.
            EXPECT_GT (good.getMagnitude (0, 512), 0.01f);
        }
    }
}

TEST (AudioPath, ResetFadeTiming)
{
    LumenfoldProcessor faded, reference;
    for (auto* p : { &faded, &reference })
    {
        // With the high-pass running the DC blocker stands aside; nothing else the reconfiguration
        // clears is in use, so the faded copy differs from the reference by the fade alone.
        setPlain (*p, "hpfStep", 36.0f);
        p->prepareToPlay (48000.0, 512);
    }
    // At 48000 a step of 1/720 makes each fade 15 ms long.
    EXPECT_DOUBLE_EQ (faded.resetFadeStep, 1.0 / 720.0);

    // Expected fade gain at sample j of blocks 1 to 4 after a request before block 1: down over
    // 720 samples, silent from sample 208 of block 2, settings applied at the start of block 3,
    // back to 1 at sample 208 of block 4.
    const auto expectedGain = [] (int block, int j) -> double
    {
        // Block 1 falls from 1 to 1−511/720; block 2 continues (720−512−j)/720 and reaches 0 at j
        // = 208; block 3 rises from 0; block 4 goes on from 512/720 and is capped at 1 from j =
        // 208.
        switch (block)
        {
            case 1: return 1.0 - j / 720.0;
            case 2: return std::max (208 - j, 0) / 720.0;
            case 3: return j / 720.0;
            default: return std::min ((512 + j) / 720.0, 1.0);
        }
    };

    faded.reset();
    juce::MidiBuffer midi;
    for (int block = 1; block <= 4; ++block)
    {
        auto a = makeSignal (2, 512, (unsigned) block);
        auto b = a;
        faded.processBlock (a, midi);
        reference.processBlock (b, midi);

        for (int j = 0; j < 512; ++j)
            ASSERT_NEAR (a.getSample (0, j), expectedGain (block, j) * b.getSample (0, j), 1e-5) << block << ":" << j;
        if (block == 2)
        {
            // Sample 300 of block 2 lies in the silent stretch, so it must be exactly zero and not
            // merely small.
            EXPECT_EQ (a.getSample (1, 300), 0.0f);
        }
        // The state stays FadingOut through block 2, since the settings are applied only at the
        // start of block 3; it is FadingIn after block 3 and Idle after block 4.
        EXPECT_EQ (faded.resetFadeState, block < 2 ? ResetFadeState::FadingOut
                                         : block == 2 ? ResetFadeState::FadingOut
                                         : block == 3 ? ResetFadeState::FadingIn
                                                      : ResetFadeState::Idle) << block;
    }
}

TEST (AudioPath, ResetDuringFadeInReversesWithoutAJump)
{
    LumenfoldProcessor p;
    p.prepareToPlay (48000.0, 512);
    // The fade state is forced directly to stand for a reset arriving partway through a fade-in.
    p.resetFadeState = ResetFadeState::FadingIn;
    p.resetFadeGain = 0.4;
    p.reset();

    juce::AudioBuffer<float> ones (1, 64);
    ones.clear();
    for (int i = 0; i < 64; ++i)
        ones.setSample (0, i, 1.0f);
    // Sample 63 has had 63 steps applied, so it reads 0.4 + 63/720 and the gain after the call is
    // 0.4 + 64/720.
    p.applyResetFade (ones, 64, 1); // fade-in continues: 0.4 upwards
    const auto last = ones.getSample (0, 63);
    EXPECT_NEAR (last, 0.4 + 63.0 / 720.0, 1e-6);

    juce::MidiBuffer midi;
    auto audio = makeSignal (1, 64);
    p.processBlock (audio, midi); // the request turns it round from the current gain
    EXPECT_EQ (p.resetFadeState, ResetFadeState::FadingOut);
    // The pending reset turns the fade round from that gain, and 64 samples of fade-out bring it
    // back to 0.4.
    EXPECT_NEAR (p.resetFadeGain, 0.4 + 64.0 / 720.0 - 64.0 / 720.0, 1e-9);
}

TEST (AudioPath, DcBlocker)
{
    LumenfoldProcessor p;
    p.prepareToPlay (48000.0, 512);
    // At 48000 the coefficient is 1 − 4π/48000, which is about 0.99973820.
    EXPECT_NEAR (p.dcBlockerCoefficient, 0.99973820, 1e-8);

    // Channel 0 runs its high-pass (EQ and HPF live): the blocker leaves it alone.
    setPlain (p, "stereoLink", 0.0f);
    // The high-pass step is set on the processor, but the warm-up block below is what brings its
    // coefficients into use.
    setPlain (p, "hpfStep", 36.0f);
    juce::AudioBuffer<float> dc (2, 512), warmUp (2, 512);
    juce::MidiBuffer midi;
    warmUp.clear();
    p.processBlock (warmUp, midi); // takes over the new coefficients
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            dc.setSample (c, i, 0.5f);
    auto input = dc;
    // Called directly on the 512 samples of both channels, so only the blocker acts on the step.
    p.processDcBlocker (dc, 512, 2);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (dc.getSample (0, i), input.getSample (0, i));

    // Channel 1 has no high-pass: from its silent state a step of 0.5 decays as 0.5 R^i.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (dc.getSample (1, i), 0.5 * std::pow (1.0 - 4.0 * juce::MathConstants<double>::pi / 48000.0, i), 1e-6) << i;
}

TEST (AudioPath, ChangesOffTheMessageThreadAreDeferred)
{
    LumenfoldProcessor p;
    p.prepareToPlay (48000.0, 512);
    const float freq = 330.0f;
    float before = 0.0f, after = 0.0f;
    // Reads the equaliser's magnitude at 330 Hz as the baseline.
    p.eqEngine.getMagnitudeDb (&before, &freq, 1, 0);
    int callbacks = 0;
    p.onPendingChangesApplied = [&callbacks] { ++callbacks; };

    // A change made on a worker thread must not touch the EQ at once; it leaves pendingAsyncWork
    // non-zero until the message loop applies it.
    std::thread automation ([&p] { setPlain (p, "lmfGain", 10.0f); });
    automation.join();
    p.eqEngine.getMagnitudeDb (&after, &freq, 1, 0);
    EXPECT_FLOAT_EQ (after, before);
    EXPECT_NE (p.pendingAsyncWork.load(), 0u);

    // Pumping applies the deferred change, fires onPendingChangesApplied exactly once and clears
    // pendingAsyncWork; a 10 dB boost must show as more than 5 dB at 330 Hz.
    EXPECT_TRUE (tarrow::test::pumpMessagesUntil ([&callbacks] { return callbacks > 0; }));
    p.eqEngine.getMagnitudeDb (&after, &freq, 1, 0);
    EXPECT_GT (after, before + 5.0f);
    EXPECT_EQ (callbacks, 1);
    EXPECT_EQ (p.pendingAsyncWork.load(), 0u);

    // On the message thread the same change applies at once, without the callback.
    setPlain (p, "lmfGain", 0.0f);
    p.eqEngine.getMagnitudeDb (&after, &freq, 1, 0);
    EXPECT_NEAR (after, before, 0.01f);
    // Extra pumping shows that the message-thread change queued no late callback.
    tarrow::test::pumpMessages (20);
    EXPECT_EQ (callbacks, 1);
}

TEST (AudioPath, TrimCouplingAndClipperDrive)
{
    LumenfoldProcessor p;
    setPlain (p, "clipperDrive", -6.0f);
    // With unityToClip off, the clipperDrive setting alone leaves the drive gain at 1.
    EXPECT_FLOAT_EQ (p.clipperDriveGain.load(), 1.0f);
    setPlain (p, "unityGain", 1.0f);
    setPlain (p, "inputTrim", 6.0f);
    // With unity gain on, +6 dB of input trim is offset by a unity target of 10^(−6/20) ≈ 0.501.
    EXPECT_NEAR (p.unityGainTarget.load(), 0.501f, 0.001f);

    setPlain (p, "unityToClip", 1.0f);
    // With unityToClip on, the compensation moves into the clipper drive gain and the unity target
    // returns to 1, while the clipperDrive parameter itself still reads −6.
    EXPECT_FLOAT_EQ (p.unityGainTarget.load(), 1.0f);
    EXPECT_NEAR (p.apvts.getRawParameterValue ("clipperDrive")->load(), -6.0f, 1e-4f);
    EXPECT_NEAR (p.clipperDriveGain.load(), 0.501f, 0.001f);

    p.clipperDriveMuted = true;
    p.reapplyParameter ("clipperDrive");
    // A muted clipper drive gives gain 1 once the parameter is reapplied.
    EXPECT_FLOAT_EQ (p.clipperDriveGain.load(), 1.0f);

    p.refCalInDb = 12.0f;
    setPlain (p, "refCal", 1.0f);
    setPlain (p, "inputTrim", -6.0f);
    // With refCal on, a 12 dB calibration plus −6 dB of trim gives +6 dB, that is 10^0.3; with
    // refCal off only the −6 dB trim remains, about 0.501.
    EXPECT_NEAR (p.inputGainTarget.load(), std::pow (10.0f, 0.3f), 1e-4f);
    setPlain (p, "refCal", 0.0f);
    EXPECT_NEAR (p.inputGainTarget.load(), 0.501f, 0.001f);
}

TEST (AudioPath, ResetRequests)
{
    struct Case { const char* id; float plain; bool rangeOnly; bool expected; };
    // Mode, oversampling, driveX3 (unless x3RangeOnly) and eqOn request a reset; eqOnB and an EQ
    // gain change do not.
    for (auto c : { Case { "mode", 1.0f, false, true }, { "oversample", 1.0f, false, true },
                    { "driveX3", 0.0f, false, true }, { "driveX3", 0.0f, true, false },
                    { "eqOnB", 0.0f, false, false }, { "eqOn", 0.0f, false, true }, { "lfGain", 3.0f, false, false } })
    {
        LumenfoldProcessor p;
        p.prepareToPlay (48000.0, 512);
        if (c.rangeOnly)
            setPlain (p, "x3RangeOnly", 1.0f);
        // Cleared after prepareToPlay so that only the single parameter change below is observed.
        p.resetRequested = false;
        setPlain (p, c.id, c.plain);
        EXPECT_EQ (p.resetRequested.load(), c.expected) << c.id;
    }
}

TEST (AudioPath, NoAllocationOnTheAudioThreadWhileAutomated)
{
    for (auto rate : { 44100.0, 48000.0 })
    {
        LumenfoldProcessor p;
        colour (p);
        setPlain (p, "oversample", 2.0f);
        p.prepareToPlay (rate, 512);

        std::atomic<bool> running { true };
        // Moves two parameters continuously from another thread while the audio thread runs 200
        // blocks.
        std::thread automation ([&]
        {
            int step = 0;
            while (running)
            {
                auto* gain = p.apvts.getParameter ("lmfGain");
                gain->setValueNotifyingHost ((float) (step++ % 100) / 100.0f);
                p.apvts.getParameter ("outputTrim")->setValueNotifyingHost ((float) (step % 7) / 7.0f);
                std::this_thread::yield();
            }
        });

        auto audio = makeSignal (2, 512);
        juce::MidiBuffer midi;
        int allocations = 0;
        for (int block = 0; block < 200; ++block)
        {
            // The counter is scoped per block, so it also covers the reset every 50 blocks, during
            // which the fade and the reconfiguration at silence run.
            tarrow::test::ScopedAllocationCounter counter;
            p.processBlock (audio, midi);
            if (block % 50 == 0)
                p.reset(); // the fade and the reconfiguration at silence run too
            allocations += counter.getCount();
        }
        running = false;
        automation.join();
        EXPECT_EQ (allocations, 0) << rate;
    }
}

} // namespace
