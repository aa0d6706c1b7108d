/*
 * Drives the processor's audio path with a 997 Hz sine to check the auto-gain measurement, the
 * input and output meters and the pre- and post-equaliser analyser rings. sineBlock carries a
 * running sample position, so each call continues the same tone without a phase jump.
 * measureAndEvaluate plays the audio thread until the measurement leaves Running, then evaluates
 * it and pumps messages the way the editor's timer would. The last test wraps every processBlock
 * in an allocation counter while measuring, metering and capture all run at once.
 */
#include "processor/LumenfoldProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The measurement, the meters and the analyser feeds as the audio path drives them.
namespace tarrow
{
namespace
{
using tarrow::test::setPlain;
using tarrow::test::plain;
using State = AutoGainMeasurement::State;

constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 512;

// A chain that leaves a 997 Hz tone alone apart from the trims.
void makeNeutral (LumenfoldProcessor& p)
{
    setPlain (p, "eqOn", 0.0f);
    setPlain (p, "clipper", 0.0f);
}

template <typename Sample = float>
juce::AudioBuffer<Sample> sineBlock (long& position, double peakDb, int channels = 2, double rate = 48000.0)
{
    juce::AudioBuffer<Sample> buffer (channels, blockSize);
    // Converts the peak from dB to linear, e.g. -24 dB gives 10^(-1.2) ≈ 0.063 and -6 dB about
    // 0.501.
    const auto peak = std::pow (10.0, peakDb / 20.0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, (Sample) (peak * std::sin (2.0 * pi * 997.0 * (double) (position + i) / rate)));
    position += blockSize;
    return buffer;
}

// The audio thread until the measurement leaves Running, then the editor's timer.
void measureAndEvaluate (LumenfoldProcessor& p, long& position, double peakDb)
{
    juce::MidiBuffer midi;
    // The guard caps the loop at 2000 blocks, about 21 s at 48 kHz, so a measurement that never
    // finishes fails the ASSERT below instead of hanging.
    for (int guard = 0; p.autoGain.getState() == State::Running && guard < 2000; ++guard)
    {
        auto block = sineBlock (position, peakDb);
        p.processBlock (block, midi);
    }
    ASSERT_EQ (p.autoGain.getState(), State::Finished);
    p.evaluateAutoGainMeasurement();
    // Messages are pumped after evaluating, before the test reads back the trims that the
    // evaluation sets.
    test::pumpMessages (20);
}

TEST (LevelMeasurementPath, AutoInputMeasuresBeforeTheTrimThenMatchesTheOutput)
{
    for (const bool unityGain : { false, true })
    {
        LumenfoldProcessor p;
        makeNeutral (p);
        setPlain (p, "inputTrim", 12.0f); // must not colour the measurement
        setPlain (p, "unityGain", unityGain ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, blockSize);
        long position = 0;

        p.startAutoInputMeasurement();
        measureAndEvaluate (p, position, -24.0);
        // The earlier 12 dB trim is replaced rather than added to; the result depends only on the
        // -24 dB tone that was measured.
        EXPECT_NEAR (plain (p, "inputTrim"), 6.0f, 0.01f);

        // The output phase follows by itself: with +6 dB in front of a neutral chain the output
        // trim takes them back off, unless the unity gain already compensates.
        ASSERT_EQ (p.autoGain.getState(), State::Running);
        measureAndEvaluate (p, position, -24.0);
        EXPECT_NEAR (plain (p, "outputTrim"), unityGain ? 0.0f : -6.0f, 0.05f) << "unity gain " << unityGain;
        EXPECT_EQ (p.autoGain.getState(), State::Idle);
    }
}

TEST (LevelMeasurementPath, BypassedBlockCancelsARunningMeasurement)
{
    for (const bool useDouble : { false, true })
    {
        LumenfoldProcessor p;
        p.prepareToPlay (48000.0, blockSize);
        p.startAutoInputMeasurement();
        long position = 0;
        juce::MidiBuffer midi;
        auto block = sineBlock (position, -12.0);
        p.processBlock (block, midi);
        // One full block is counted, which shows the measurement was running before bypass was
        // switched on.
        ASSERT_EQ (p.autoGain.samplesMeasured.load(), blockSize);

        setPlain (p, "bypass", 1.0f);
        // Both processBlock overloads, float and double, must cancel a running measurement when
        // bypassed.
        if (useDouble)
        {
            auto doubleBlock = sineBlock<double> (position, -12.0);
            p.processBlock (doubleBlock, midi);
        }
        else
        {
            p.processBlock (block, midi);
        }
        EXPECT_EQ (p.autoGain.getState(), State::Idle) << useDouble;
        // Cancelling must also leave no restart pending.
        EXPECT_FALSE (p.autoGain.restartRequested.load());
    }
}

TEST (LevelMeasurementPath, MetersReadTheInputAfterItsTrimAndTheOutputBeforePolarity)
{
    LumenfoldProcessor p;
    makeNeutral (p);
    setPlain (p, "inputTrim", -6.0f);
    setPlain (p, "outputTrim", -10.0f);
    setPlain (p, "polarity", 1.0f);
    p.prepareToPlay (48000.0, blockSize);

    long position = 0;
    juce::MidiBuffer midi;
    // 200 blocks of 512 samples, about 2.1 s, give the RMS reading time to settle.
    for (int b = 0; b < 200; ++b)
    {
        auto block = sineBlock (position, 0.0);
        p.processBlock (block, midi);
    }
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (p.inputMeter.getRmsDb (c), -6.0f, 0.05f);
        EXPECT_NEAR (p.inputMeter.getPeakDb (c), -6.0f, 0.05f);
        // Output level is the -6 dB input trim plus the -10 dB output trim, -16 dB; the meter
        // reads a full-scale sine's RMS as 0 dB.
        EXPECT_NEAR (p.outputMeter.getRmsDb (c), -16.0f, 0.05f);
    }
}

TEST (LevelMeasurementPath, NeutralDoubleBlocksStillMoveBothMeters)
{
    LumenfoldProcessor p;
    makeNeutral (p);
    p.prepareToPlay (48000.0, blockSize);
    long position = 0;
    juce::MidiBuffer midi;
    auto block = sineBlock<double> (position, -20.0);
    // The copy lets the test check sample by sample that a neutral chain passes the double block
    // through unchanged.
    const auto original = block;
    p.processBlock (block, midi);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (0, i), original.getSample (0, i)); // passed through untouched
    EXPECT_NEAR (p.inputMeter.getPeakDb (0), -20.0f, 0.05f);
    EXPECT_NEAR (p.outputMeter.getPeakDb (1), -20.0f, 0.05f);
}

TEST (LevelMeasurementPath, AnalyserRingsAreFedOnlyWhileCaptureIsOn)
{
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 9.0f); // the equaliser changes the signal between the two rings
    p.prepareToPlay (48000.0, blockSize);
    long position = 0;
    juce::MidiBuffer midi;

    auto block = sineBlock (position, -6.0);
    p.processBlock (block, midi);
    // While capture is off, nothing is written to the rings.
    EXPECT_EQ (p.preEqAnalyserRing.writeIndex.load(), 0);

    // Mid/side is on by default: the second channel through the equaliser is the mid signal,
    // which for identical channels is the input itself.
    p.analyserCaptureEnabled = true;
    p.analyserChannelMode = SecondChannel;
    block = sineBlock (position, -6.0);
    const auto input = block;
    p.processBlock (block, midi);
    // Each processed block writes all 512 samples to both rings.
    EXPECT_EQ (p.preEqAnalyserRing.writeIndex.load(), blockSize);
    EXPECT_EQ (p.postEqAnalyserRing.writeIndex.load(), blockSize);

    std::vector<float> pre (blockSize), post (blockSize);
    p.copyPreEqAnalyserSamples (pre.data(), blockSize);
    p.copyPostEqAnalyserSamples (post.data(), blockSize);
    double difference = 0.0;
    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_NEAR (pre[(size_t) i], input.getSample (1, i), 1e-6f) << i;
        difference = std::max (difference, (double) std::abs (post[(size_t) i] - pre[(size_t) i]));
    }
    // The 9 dB low-frequency gain must move the post-equaliser ring by more than 0.01 somewhere in
    // the block.
    EXPECT_GT (difference, 0.01);
}

TEST (AnalyserRing, ProcessorForwardsToItsTwoRings)
{
    LumenfoldProcessor processor;
    const float pre[] = { 0.5f }, post[] = { -0.25f };
    // The same pointer is passed for both channels with a count of one; FirstChannel picks the
    // value that is stored.
    processor.preEqAnalyserRing.push (pre, pre, 1, FirstChannel);
    processor.postEqAnalyserRing.push (post, post, 1, FirstChannel);
    float a = 0.0f, b = 0.0f;
    processor.copyPreEqAnalyserSamples (&a, 1);
    processor.copyPostEqAnalyserSamples (&b, 1);
    EXPECT_EQ (a, 0.5f);
    EXPECT_EQ (b, -0.25f);
}

TEST (LevelMeasurementPath, NoAllocationWhileMeasuringMeteringAndCapturing)
{
    LumenfoldProcessor p;
    p.prepareToPlay (44100.0, blockSize);
    p.analyserCaptureEnabled = true;
    p.startAutoOutputMeasurement();
    long position = 0;
    juce::MidiBuffer midi;
    // The same buffer is processed in place on each pass, so later blocks see the output of
    // earlier ones.
    auto block = sineBlock (position, -12.0, 2, 44100.0);

    int allocations = 0;
    for (int b = 0; b < 100; ++b)
    {
        test::ScopedAllocationCounter counter;
        p.processBlock (block, midi);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // All 100 blocks are counted, so the output measurement stays running through the whole loop.
    EXPECT_EQ (p.autoGain.samplesMeasured.load(), 100 * blockSize);
}

} // namespace
} // namespace tarrow
