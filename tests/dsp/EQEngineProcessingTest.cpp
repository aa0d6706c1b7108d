/*
 * Tests EQEngine audio processing. It checks measured sine gains against getMagnitudeDb, bit-exact
 * pass-through for disabled or flat channels, that stereo runs match each channel run alone, and
 * how the band flag depends on the order of per-channel setters. It also checks that the audio
 * path neither allocates nor waits on the lock, and that it recovers from non-finite input.
 * Finally it compares BiquadSection chains with JUCE's IIR filters. setUpEverything switches every
 * stage on with the two channels set differently. process() runs the pass filters before the
 * bands. InspectableEngine exposes the engine's lock so a thread can hold it as a busy setter
 * would.
 */
#include "dsp/eq/EQEngine.h"

#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>

using tarrow::BiquadSection;
using tarrow::EQEngine;

namespace
{

constexpr double fs = 48000.0;
constexpr int blockSize = 512;

/** Gives tests the lock a busy setter would hold. */
struct InspectableEngine : EQEngine
{
    using EQEngine::getLock;
};

// Every stage on, channels different (deviation 1 and different gains), all inside the audio band.
void setUpEverything (EQEngine& engine)
{
    // Channel -1 sets both channels; the low-mid alone is given different settings for channel 0
    // and channel 1.
    engine.prepare (fs, blockSize, 2);
    engine.setDeviationAmount (1.0f);
    engine.setHighPass (60.0f, -1);
    engine.setLowPass (12000.0f, -1);
    engine.setLowShelf (95.0f, 8.0f, 0.49f, -1);
    engine.setLowMid (400.0f, -10.0f, 0.8f, 0);
    engine.setLowMid (560.0f, 6.0f, 0.5f, 1);
    engine.setHighMid (3300.0f, 12.0f, 1.2f, -1);
    engine.setHighShelf (6800.0f, -6.0f, 0.49f, -1);
}

void process (EQEngine& engine, juce::AudioBuffer<float>& buffer)
{
    // Pass filters first, then the bands, in the same order for every test that uses this helper.
    engine.processPassFilters (buffer);
    engine.processBands (buffer);
}

double rms (const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) data[i] * data[i];
    // n must be positive, or the division yields NaN.
    return std::sqrt (sum / n);
}

juce::AudioBuffer<float> impulse (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    // A unit impulse at sample 0 of each channel.
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, 0, 1.0f);
    return buffer;
}

} // namespace

TEST (EQEngineProcessing, SineThroughTheEngineMatchesTheReportedResponse)
{
    const float freqs[] = { 40.0f, 60.0f, 100.0f, 250.0f, 400.0f, 560.0f, 1000.0f, 3300.0f, 6800.0f, 10000.0f, 12000.0f, 16000.0f };

    for (auto freq : freqs)
    {
        EQEngine engine;
        setUpEverything (engine);

        // Long enough for the lowest band to settle, then measure whole periods.
        const auto settle = (int) fs;
        // At least 20 periods, or a quarter second's worth once that is more: 40 Hz gives 20
        // periods, 1000 Hz gives 250.
        const auto periods = std::max (20, (int) std::round (freq * 0.25f));
        // Rounded to whole samples: 20 periods of 40 Hz are 24000 samples.
        const auto measure = (int) std::round (periods * fs / freq);
        juce::AudioBuffer<float> buffer (2, settle + measure);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / fs);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        // Input RMS over the same window, so the ratio is the gain at freq.
        const auto inputRms = rms (buffer.getReadPointer (0, settle), measure);

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - start);
            // A view over one block of the long buffer, so filter state carries across blocks as
            // in playback.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
            process (engine, block);
        }

        for (int ch : { 0, 1 })
        {
            float reported = 0.0f;
            // Reported magnitude at one frequency for this channel; the two channels differ
            // because of deviation and the per-channel low-mid.
            engine.getMagnitudeDb (&reported, &freq, 1, ch);
            const auto measured = 20.0 * std::log10 (rms (buffer.getReadPointer (ch, settle), measure) / inputRms);
            EXPECT_NEAR (measured, reported, 0.05) << freq << " Hz, channel " << ch;
        }
    }
}

TEST (EQEngineProcessing, DisabledOrFlatChannelsPassBitExact)
{
    EQEngine engine;
    setUpEverything (engine);
    // Only channel 1 is disabled; channel 0 keeps every stage.
    engine.setChannelEnabled (false, 1);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, noise (rng));

    juce::AudioBuffer<float> original (buffer);
    process (engine, buffer);

    // Channel 1 must be byte-identical to its input, and channel 0 must have changed.
    EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (1), original.getReadPointer (1), sizeof (float) * blockSize));
    EXPECT_NE (0, std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), sizeof (float) * blockSize));

    // With every band at 0 dB and both pass filters off nothing runs at all.
    EQEngine flat;
    flat.prepare (fs, blockSize, 2);
    // A 0 dB low shelf and a 0 Hz high-pass are the only settings on this engine.
    flat.setLowShelf (95.0f, 0.0f, 0.49f, -1);
    flat.setHighPass (0.0f, -1);
    // Restore the same noise before the flat run.
    buffer.makeCopyOf (original);
    process (flat, buffer);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * blockSize));
}

TEST (EQEngineProcessing, StereoRunsMatchEachChannelOnItsOwn)
{
    // With both channels on, the bands and both pass filters run the two channels side by side (the
    // pass filters in one run); each channel must come out as it does when it runs alone.
    EQEngine both, leftOnly, rightOnly;
    for (auto* engine : { &both, &leftOnly, &rightOnly })
        setUpEverything (*engine);
    leftOnly.setChannelEnabled (false, 1);
    rightOnly.setChannelEnabled (false, 0);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Six blocks, so filter state carries across block boundaries.
    for (int block = 0; block < 6; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, noise (rng));
        juce::AudioBuffer<float> left (buffer), right (buffer);

        process (both, buffer);
        process (leftOnly, left);
        process (rightOnly, right);

        // Left from the stereo run must equal leftOnly's left byte for byte, and right must equal
        // rightOnly's right.
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (0), left.getReadPointer (0), sizeof (float) * blockSize));
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (1), right.getReadPointer (1), sizeof (float) * blockSize));
    }
}

TEST (EQEngineProcessing, BandFlagFollowsTheChannelOrderOfUnlinkedSetters)
{
    struct Case { float leftGain, rightGain; bool leftFirst; bool active; };
    const Case cases[] = {
        { 0.0f, 6.0f, true, true },   // right last: the flag is ORed in
        { 0.0f, 6.0f, false, false }, // left last: the flag is replaced
        { 6.0f, 0.0f, true, true },
    };

    for (const auto& c : cases)
    {
        EQEngine engine;
        engine.prepare (fs, blockSize, 2);

        if (c.leftFirst)
        {
            engine.setLowMid (400.0f, c.leftGain, 0.5f, 0);
            engine.setLowMid (400.0f, c.rightGain, 0.5f, 1);
        }
        else
        {
            engine.setLowMid (400.0f, c.rightGain, 0.5f, 1);
            engine.setLowMid (400.0f, c.leftGain, 0.5f, 0);
        }

        // Sample 1 of an impulse stays zero unless some stage acts on the signal.
        auto buffer = impulse (2, 64);
        process (engine, buffer);
        const auto touched = buffer.getSample (0, 1) != 0.0f || buffer.getSample (1, 1) != 0.0f;
        EXPECT_EQ (touched, c.active) << c.leftGain << " / " << c.rightGain << (c.leftFirst ? " left first" : " right first");
    }
}

TEST (EQEngineProcessing, AudioThreadNeverAllocatesOrWaits)
{
    InspectableEngine engine;
    setUpEverything (engine);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();

    // Covers taking over pending coefficients, including pass filters switching on and off.
    const auto countAllocations = [&] (auto&& processing)
    {
        // Counts allocations made while the counter is in scope.
        tarrow::test::ScopedAllocationCounter counter;
        processing();
        return counter.getCount();
    };

    // Static, so the allocation outlives the lambda. Exactly one count shows the counter sees
    // allocations on this thread.
    static std::unique_ptr<int> escaped;
    ASSERT_EQ (1, countAllocations ([] { escaped = std::make_unique<int> (1); })) << "the counter is not live";

    EXPECT_EQ (0, countAllocations ([&] { process (engine, buffer); }));
    // Moving the pass filters between these settings switches them off and on, so the next
    // process() must take over the changes without allocating.
    engine.setHighPass (0.0f, -1);
    engine.setLowPass (24000.0f, 0);
    EXPECT_EQ (0, countAllocations ([&] { process (engine, buffer); }));
    engine.setHighPass (185.0f, 1);
    engine.setLowPass (8200.0f, -1);
    EXPECT_EQ (0, countAllocations ([&] { engine.processBands (buffer); }));
    EXPECT_EQ (0, countAllocations ([&] { engine.processPassFilters (buffer); }));

    // While a setter holds the lock, processing keeps the old coefficients and returns at once.
    engine.setHighPass (0.0f, -1);
    engine.setLowPass (24000.0f, -1);
    engine.setLowMid (400.0f, 16.0f, 0.5f, -1);
    auto reference = impulse (2, 64);
    process (engine, reference);
    engine.reset();

    // A pending change to -16 dB that processing can only take over while holding the lock.
    engine.setLowMid (400.0f, -16.0f, 0.5f, -1);
    juce::WaitableEvent held, release;
    std::thread setter ([&]
    {
        const juce::ScopedLock sl (engine.getLock());
        held.signal();
        release.wait();
    });
    // Processing starts only once the other thread holds the lock.
    held.wait();

    auto whileBusy = impulse (2, 64);
    // This must return without waiting: release is signalled only after it, so a process() that
    // waited for the lock would never return.
    process (engine, whileBusy);
    release.signal();
    setter.join();

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (whileBusy.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * 64));

    engine.reset();
    auto after = impulse (2, 64);
    process (engine, after);
    // After the lock is free, the -16 dB setting takes effect and the response differs.
    EXPECT_NE (0, std::memcmp (after.getReadPointer (0), reference.getReadPointer (0), sizeof (float) * 64));
}

TEST (EQEngineProcessing, NonFiniteInputDoesNotPoisonTheFilters)
{
    EQEngine engine;
    setUpEverything (engine);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    // NaN on the left and infinity on the right, at the same sample.
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 100, std::numeric_limits<float>::infinity());
    process (engine, buffer);

    // A second block of silence: any non-finite value left in filter state would show up here.
    buffer.clear();
    process (engine, buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;
}

TEST (BiquadSection, ChainIsBitIdenticalToJuceFilters)
{
    // Random stable sections, first-order ones padded with zeros, against JUCE's own filters.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.9f, 0.9f);

    BiquadSection sections[4];
    juce::dsp::IIR::Filter<float> reference[4];

    for (int k = 0; k < 4; ++k)
    {
        // Section 1 is first order, with b2 and a2 zero.
        const auto firstOrder = k == 1;
        const float b0 = u (rng), b1 = u (rng), b2 = firstOrder ? 0.0f : u (rng);
        // a1 is drawn within ±0.9 and a2 within ±0.45.
        const float a1 = u (rng), a2 = firstOrder ? 0.0f : u (rng) * 0.5f;
        // Coefficients in the order b0, b1, b2, a1, a2, with a0 taken as 1.
        const float five[5] = { b0, b1, b2, a1, a2 };
        sections[k].setCoefficients (five);

        if (firstOrder)
            reference[k].coefficients = new juce::dsp::IIR::Coefficients<float> (b0, b1, 1.0f, a1);
        else
            reference[k].coefficients = new juce::dsp::IIR::Coefficients<float> (b0, b1, b2, 1.0f, a1, a2);
        reference[k].reset();
    }

    // Only channel 0 of ours is processed.
    juce::AudioBuffer<float> ours (2, 300), theirs (1, 300);
    for (int i = 0; i < 300; ++i)
    {
        const auto x = u (rng);
        ours.setSample (0, i, x);
        ours.setSample (1, i, x);
        theirs.setSample (0, i, x);
    }

    BiquadSection::processChain<4> (sections, ours.getWritePointer (0), 300);

    juce::dsp::AudioBlock<float> block (theirs);
    // The JUCE filters run one after another over the whole block; the result must still match
    // byte for byte.
    for (auto& f : reference)
        f.process (juce::dsp::ProcessContextReplacing<float> (block));

    EXPECT_EQ (0, std::memcmp (ours.getReadPointer (0), theirs.getReadPointer (0), sizeof (float) * 300));
}

TEST (BiquadSection, StereoChainRunsEachChannelAsTheMonoChain)
{
    // Both channels share a register: each must come out exactly as the one-channel chain makes it,
    // over short and long runs and with different sections per channel.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-0.9f, 0.9f);

    // Lengths from a single sample up to 8192, so the stereo path is checked on short runs as well
    // as long ones.
    for (int length : { 1, 2, 7, 64, 513, 8192 })
    {
        BiquadSection left[4], right[4], monoLeft[4], monoRight[4];
        for (int k = 0; k < 4; ++k)
            for (auto* pair : { &left[k], &right[k] })
            {
                // Each section on each side gets its own random coefficients, so left and right
                // differ.
                const float five[5] = { u (rng), u (rng), u (rng), u (rng), u (rng) * 0.5f };
                pair->setCoefficients (five);
            }
        // The mono copies start from the same coefficients and zero state.
        std::copy (left, left + 4, monoLeft);
        std::copy (right, right + 4, monoRight);

        juce::AudioBuffer<float> stereo (2, length);
        for (int i = 0; i < length; ++i)
        {
            stereo.setSample (0, i, u (rng));
            // A NaN in the middle of the right channel; for length 1 it lands on sample 0.
            stereo.setSample (1, i, i == length / 2 ? std::numeric_limits<float>::quiet_NaN() : u (rng));
        }
        auto mono = stereo;

        // The stereo chain runs both sides together, and each mono chain runs one side alone on
        // the copy.
        BiquadSection::processChainStereo<4> (left, right, stereo.getWritePointer (0), stereo.getWritePointer (1), length);
        BiquadSection::processChain<4> (monoLeft, mono.getWritePointer (0), length);
        BiquadSection::processChain<4> (monoRight, mono.getWritePointer (1), length);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (stereo.getReadPointer (ch), mono.getReadPointer (ch), sizeof (float) * (size_t) length))
                << "length " << length << ", channel " << ch;
        for (int k = 0; k < 4; ++k)
        {
            // The snapped states carry on identically (a NaN state is flushed to 0 in both).
            EXPECT_EQ (0, std::memcmp (&left[k], &monoLeft[k], sizeof (BiquadSection)));
            EXPECT_EQ (0, std::memcmp (&right[k], &monoRight[k], sizeof (BiquadSection)));
        }
    }
}
