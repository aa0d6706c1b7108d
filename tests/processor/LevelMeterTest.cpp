/*
 * Tests the processor's level meter by calling updateMeter directly with 10 ms blocks at 48 kHz.
 * The checks cover the -80 dB floor, a peak that falls 20 dB per second, an RMS that follows a 100
 * ms exponential mean square, separate channels, recovery after NaN or infinity, and clearing on
 * prepare. MeterRig prepares the processor once and keeps a running sample index, so each signal
 * it feeds continues across calls.
 */
#include "processor/LumenfoldProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarrow
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

struct MeterRig
{
    MeterRig() { processor.prepareToPlay (rate, blockSize); }

    // Feeds `seconds` of a signal (sample index -> value) in 10 ms blocks to the input meter.
    template <typename Signal>
    void feed (double seconds, Signal signal)
    {
        std::vector<float> block (blockSize);
        // The block count is rounded, e.g. 0.15 s gives 15 blocks and 1.9 s gives 190.
        for (int b = 0; b < (int) std::lround (seconds * rate / blockSize); ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                block[(size_t) i] = signal (position++);
            // Both channel pointers are the same buffer, so the left and right readings get
            // identical data.
            processor.updateMeter (block.data(), block.data(), blockSize, processor.inputMeter);
        }
    }

    void feedSilence (double seconds) { feed (seconds, [] (long) { return 0.0f; }); }
    void feedSine (double seconds)
    {
        feed (seconds, [] (long i) { return (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate); });
    }

    float peak() const { return processor.inputMeter.getPeakDb (0); }
    float rms() const { return processor.inputMeter.getRmsDb (0); }

    long position = 0;
    LumenfoldProcessor processor;
};

TEST (LevelMeter, StartsAtTheFloor)
{
    MeterRig rig;
    EXPECT_EQ (rig.peak(), -80.0f);
    EXPECT_EQ (rig.rms(), -80.0f);
}

TEST (LevelMeter, PeakFallsTwentyDbPerSecondAndStopsAtTheFloor)
{
    MeterRig rig;
    // One full-scale hit at the end of a block, then silence from the next block on.
    rig.feed (blockSize / rate, [] (long i) { return i == blockSize - 1 ? 1.0f : 0.0f; });
    EXPECT_NEAR (rig.peak(), 0.0f, 1e-6);

    // With a per-sample factor of 10^(-1/rate), one second multiplies the peak by 10^-1, which is
    // -20 dB; so 0.5 s gives -10 dB and 3.9 s gives -78 dB.
    const struct { double at; float db; } readings[] = { { 0.5, -10.0f }, { 1.0, -20.0f }, { 2.0, -40.0f }, { 3.9, -78.0f } };
    double elapsed = 0.0;
    for (const auto& r : readings)
    {
        rig.feedSilence (r.at - elapsed);
        elapsed = r.at;
        EXPECT_NEAR (rig.peak(), r.db, 0.05) << "after " << r.at << " s";
    }
    // The total reaches 4.05 s, which would be -81 dB without the floor.
    rig.feedSilence (0.15); // now past -80 dB

    // Past -80 dB the reading rests on the floor instead of sliding on and jumping back.
    for (int i = 0; i < 400; ++i)
    {
        rig.feedSilence (0.01);
        ASSERT_EQ (rig.peak(), -80.0f) << "block " << i;
        // Once on the floor, the held peak is exactly zero rather than a small value that keeps
        // decaying.
        ASSERT_EQ (rig.processor.inputMeter.peakHold[0], 0.0f);
    }
}

TEST (LevelMeter, HigherPeakReplacesTheFallingOne)
{
    MeterRig rig;
    rig.feed (0.01, [] (long) { return 1.0f; });
    rig.feedSilence (1.0);
    rig.feed (0.01, [] (long) { return 0.5f; });
    // After one second the first hit has fallen to -20 dB; 20 log10(0.5) gives -6.02 dB, which
    // replaces it.
    EXPECT_NEAR (rig.peak(), -6.02f, 0.01); // -6 dB beats the -20 dB the first hit fell to
}

TEST (LevelMeter, RmsFollowsAHundredMillisecondMeanSquare)
{
    MeterRig steady;
    steady.feedSine (2.0);
    EXPECT_NEAR (steady.rms(), 0.0f, 0.01); // a full-scale sine reads 0 dB

    MeterRig rising;
    rising.feedSine (0.1);
    // 0.1 s is one time constant, so the mean square reaches 1 - e^-1 of its final value, 10 log10
    // of that being -1.99 dB.
    EXPECT_NEAR (rising.rms(), 10.0 * std::log10 (1.0 - std::exp (-1.0)), 0.01); // -1.99 dB

    steady.feedSilence (0.1);
    EXPECT_NEAR (steady.rms(), -4.34f, 0.01); // 10 log10(e^-1)
    steady.feedSilence (2.0);
    // 2.1 s of silence is 21 time constants, about -91 dB, below the -80 dB floor that the peak
    // uses.
    EXPECT_NEAR (steady.rms(), 10.0 * std::log10 (std::exp (-21.0)), 0.05); // no floor of its own
}

TEST (LevelMeter, ChannelsAreMeteredSeparately)
{
    MeterRig rig;
    std::vector<float> left (blockSize, 0.25f), right (blockSize, 0.0f);
    for (int b = 0; b < 100; ++b)
        rig.processor.updateMeter (left.data(), right.data(), blockSize, rig.processor.outputMeter);
    EXPECT_NEAR (rig.processor.outputMeter.getPeakDb (0), -12.04f, 0.01);
    EXPECT_EQ (rig.processor.outputMeter.getPeakDb (1), -80.0f);
    // Feeding the output meter leaves the input meter untouched.
    EXPECT_EQ (rig.processor.inputMeter.getPeakDb (0), -80.0f);
}

TEST (LevelMeter, NonFiniteSamplesDoNotFreezeTheMeter)
{
    MeterRig rig;
    rig.feed (0.01, [] (long i) { return i == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; });
    rig.feed (0.01, [] (long) { return std::numeric_limits<float>::infinity(); });
    rig.feedSine (2.0);
    // After the non-finite blocks, two seconds of sine bring the RMS back to 0 dB, so the bad
    // samples have not stuck in its state.
    EXPECT_NEAR (rig.rms(), 0.0f, 0.01);
    EXPECT_TRUE (std::isfinite (rig.peak()));
}

TEST (LevelMeter, PrepareClearsTheMeters)
{
    MeterRig rig;
    rig.feedSine (0.5);
    rig.processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (rig.peak(), -80.0f);
    EXPECT_EQ (rig.rms(), -80.0f);
    // The decay factor is recomputed for the new rate, 10^(-1/44100) per sample.
    EXPECT_NEAR (rig.processor.meterPeakDecay, std::pow (10.0, -1.0 / 44100.0), 1e-7);
}

} // namespace
} // namespace tarrow
