#include "processor/LumenfoldProcessor.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tarrow
{
namespace
{
using State = AutoGainMeasurement::State;

constexpr double pi = 3.14159265358979323846;

/** Plays the audio thread (a chain of plain gains around the two measurement points) and the
    editor (start, wait for Finished, evaluate, deliver the posted result) against a processor. */
struct MeasurementRig
{
    explicit MeasurementRig (double rate) : sampleRate (rate)
    {
        processor.prepareToPlay (rate, blockSize);
    }

    // Feeds blocks of a sine per channel (peak in dBFS; below -200 means silence) until the
    // measurement leaves Running; returns the number of samples fed.
    int run (double leftPeakDb, double rightPeakDb, float gainBeforeOutput = 1.0f, int maxSamples = 1 << 22)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        const double peaks[2] = { leftPeakDb < -200 ? 0.0 : std::pow (10.0, leftPeakDb / 20.0),
                                  rightPeakDb < -200 ? 0.0 : std::pow (10.0, rightPeakDb / 20.0) };
        int fed = 0;
        while (processor.autoGain.getState() == State::Running && fed < maxSamples)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (float) (peaks[c] * std::sin (2.0 * pi * 997.0 * (position + i) / sampleRate)));

            const auto s = (int) processor.autoGain.state.load();
            processor.measureInputLoudness (buffer, blockSize, s);
            buffer.applyGain (gainBeforeOutput);
            processor.measureOutputLoudness (buffer, blockSize, s);
            position += blockSize;
            fed += blockSize;
        }
        return fed;
    }

    // The editor's timer: evaluate a finished measurement and let the posted result run.
    void evaluate()
    {
        ASSERT_EQ (processor.autoGain.getState(), State::Finished);
        processor.evaluateAutoGainMeasurement();
        EXPECT_EQ (processor.autoGain.getState(), State::Idle);
        test::pumpMessages (20);
    }

    float parameterDb (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void setParameterDb (const char* id, float db)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (db));
    }

    static constexpr int blockSize = 500;
    double sampleRate;
    long position = 0;
    LumenfoldProcessor processor;
};

TEST (AutoGainMeasurement, TargetIsThreeSecondsAtTheHostRate)
{
    for (const auto& [rate, target] : { std::pair { 48000.0, 144000 }, std::pair { 44100.0, 132300 } })
    {
        MeasurementRig rig (rate);
        rig.processor.startAutoInputMeasurement();
        EXPECT_EQ (rig.processor.autoGain.targetSamples.load(), target);
        EXPECT_EQ (rig.processor.autoGain.phase.load(), AutoGainMeasurement::Input);
        // Finishes with the first block that reaches the target, not before.
        EXPECT_EQ (rig.run (-6.0, -6.0), (target + MeasurementRig::blockSize - 1) / MeasurementRig::blockSize * MeasurementRig::blockSize);
        EXPECT_EQ (rig.processor.autoGain.getState(), State::Finished);
    }
}

TEST (AutoGainMeasurement, InputTrimPutsTheLouderChannelAtMinus18)
{
    const struct { double left, right; float expectedTrim; } cases[] = {
        { 0.0, 0.0, -18.0f },       // full-scale sine reads 0 dB
        { -24.0, -24.0, 6.0f },
        { -60.0, -60.0, 36.0f },    // 42 dB wanted, limited to the trim range
        { -30.0, -12.0, -6.0f },    // the right channel is louder and wins
        { -12.0, -250.0, -6.0f },   // silence on one side
    };
    for (const auto& c : cases)
    {
        MeasurementRig rig (48000.0);
        rig.processor.startAutoInputMeasurement();
        rig.run (c.left, c.right);
        rig.evaluate();
        EXPECT_NEAR (rig.parameterDb ("inputTrim"), c.expectedTrim, 0.01) << c.left << " / " << c.right;
        // Applying the input result goes straight on to the output phase.
        EXPECT_EQ (rig.processor.autoGain.getState(), State::Running);
        EXPECT_EQ (rig.processor.autoGain.phase.load(), AutoGainMeasurement::Output);
    }
}

TEST (AutoGainMeasurement, WithRefCalOnTheResultBecomesTheCalibration)
{
    MeasurementRig rig (48000.0);
    rig.setParameterDb ("inputTrim", 3.0f);
    rig.processor.apvts.getParameter ("refCal")->setValueNotifyingHost (1.0f);

    rig.processor.startAutoInputMeasurement();
    rig.run (-24.0, -24.0);
    rig.evaluate();

    EXPECT_NEAR (rig.processor.refCalInDb.load(), 6.0f, 0.01);
    EXPECT_NEAR (rig.parameterDb ("inputTrim"), 3.0f, 1e-4);
    EXPECT_EQ (rig.processor.autoGain.phase.load(), AutoGainMeasurement::Output);
}

TEST (AutoGainMeasurement, OutputTrimMatchesTheOutputToTheInput)
{
    MeasurementRig rig (48000.0);
    rig.processor.startAutoOutputMeasurement();
    rig.run (-20.0, -14.0, 2.0f); // the chain adds about 6 dB
    rig.evaluate();
    EXPECT_NEAR (rig.parameterDb ("outputTrim"), -20.0 * std::log10 (2.0), 0.01);
}

TEST (AutoGainMeasurement, SilentOutputPhaseSetsNothing)
{
    for (const auto& [in, gain] : { std::pair { -250.0, 1.0f }, std::pair { -12.0, 0.0f } })
    {
        MeasurementRig rig (48000.0);
        rig.setParameterDb ("outputTrim", 4.0f);
        rig.processor.startAutoOutputMeasurement();
        rig.run (in, in, gain);
        rig.evaluate();
        EXPECT_NEAR (rig.parameterDb ("outputTrim"), 4.0f, 1e-4);
    }
}

TEST (AutoGainMeasurement, NonFiniteInputLeavesTheTrimsAlone)
{
    MeasurementRig rig (48000.0);
    rig.processor.startAutoInputMeasurement();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
    const auto s = (int) rig.processor.autoGain.state.load();
    rig.processor.measureInputLoudness (buffer, 512, s);
    rig.processor.measureOutputLoudness (buffer, 512, s);
    rig.run (-6.0, -6.0);
    rig.evaluate();
    EXPECT_EQ (rig.parameterDb ("inputTrim"), 0.0f);
    EXPECT_EQ (rig.processor.autoGain.getState(), State::Idle); // no output phase either
}

TEST (AutoGainMeasurement, StartWhileNotIdleIsIgnoredAndCancelWins)
{
    MeasurementRig rig (48000.0);
    rig.processor.startAutoOutputMeasurement();
    rig.processor.startAutoInputMeasurement();
    EXPECT_EQ (rig.processor.autoGain.phase.load(), AutoGainMeasurement::Output);

    rig.run (-12.0, -12.0);
    ASSERT_EQ (rig.processor.autoGain.getState(), State::Finished);
    rig.processor.startAutoInputMeasurement(); // still Finished: ignored
    EXPECT_EQ (rig.processor.autoGain.getState(), State::Finished);

    rig.processor.cancelAutoGainMeasurement(); // what pressing the button again does
    EXPECT_EQ (rig.processor.autoGain.getState(), State::Idle);
    EXPECT_FALSE (rig.processor.autoGain.restartRequested.load());
    rig.processor.evaluateAutoGainMeasurement(); // nothing to evaluate
    test::pumpMessages (20);
    EXPECT_EQ (rig.parameterDb ("outputTrim"), 0.0f);
}

TEST (AutoGainMeasurement, CancelDuringABlockDoesNotFinishTheNextMeasurement)
{
    MeasurementRig rig (48000.0);
    rig.processor.startAutoInputMeasurement();
    rig.run (-12.0, -12.0, 1.0f, 140000); // nearly done

    // The audio thread took its snapshot (Running) before the editor cancelled and restarted.
    juce::AudioBuffer<float> buffer (2, 8000);
    buffer.clear();
    const auto s = (int) rig.processor.autoGain.state.load();
    rig.processor.measureInputLoudness (buffer, 8000, s);
    rig.processor.cancelAutoGainMeasurement();
    rig.processor.startAutoInputMeasurement();
    rig.processor.measureOutputLoudness (buffer, 8000, s);

    EXPECT_EQ (rig.processor.autoGain.getState(), State::Running);
    EXPECT_EQ (rig.run (0.0, 0.0), 144000); // a full three seconds, with the sums restarted
    rig.evaluate();
    EXPECT_NEAR (rig.parameterDb ("inputTrim"), -18.0f, 0.01);
}

TEST (AutoGainMeasurement, ResultPostedAfterTheProcessorIsGoneDoesNothing)
{
    // Destruction lowers the flag that every posted result holds a copy of.
    std::shared_ptr<AliveFlag> alive;
    {
        LumenfoldProcessor processor;
        alive = processor.aliveFlag;
        ASSERT_TRUE (alive->load());
    }
    EXPECT_FALSE (alive->load());

    // A result that finds the flag down sets no trim and starts no output phase. The processor is
    // kept alive here, so a result that ignored the flag would show instead of touching freed memory.
    const struct { bool inputPhase; const char* trim; } phases[] = { { true, "inputTrim" }, { false, "outputTrim" } };
    for (const auto& phase : phases)
    {
        MeasurementRig rig (48000.0);
        if (phase.inputPhase)
            rig.processor.startAutoInputMeasurement();
        else
            rig.processor.startAutoOutputMeasurement();
        rig.run (-24.0, -24.0, 2.0f); // +6 dB in, 6 dB too loud out: both results are far from 0
        ASSERT_EQ (rig.processor.autoGain.getState(), State::Finished);
        rig.processor.evaluateAutoGainMeasurement();
        rig.processor.aliveFlag->clear(); // what the destructor does first
        test::pumpMessages (20);
        EXPECT_EQ (rig.parameterDb (phase.trim), 0.0f) << phase.trim;
        EXPECT_EQ (rig.processor.autoGain.getState(), State::Idle) << phase.trim;
    }

    // And with the processor really gone, delivering the posted result is harmless.
    auto rig = std::make_unique<MeasurementRig> (48000.0);
    rig->processor.startAutoInputMeasurement();
    rig->run (-24.0, -24.0);
    rig->processor.evaluateAutoGainMeasurement();
    rig.reset();
    test::pumpMessages (20);
}

// Weighted level difference (input minus output, dB) of an output phase in which the input is a
// 1 kHz sine and the output a sine of the given frequency, both at the same peak.
double weightedDifferenceDb (double outputFrequency)
{
    LumenfoldProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    processor.startAutoOutputMeasurement();
    juce::AudioBuffer<float> in (2, 480), out (2, 480);
    long n = 0;
    while (processor.autoGain.getState() == State::Running)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
            {
                in.setSample (c, i, (float) (0.5 * std::sin (2.0 * pi * 1000.0 * (double) (n + i) / 48000.0)));
                out.setSample (c, i, (float) (0.5 * std::sin (2.0 * pi * outputFrequency * (double) (n + i) / 48000.0)));
            }
        const auto s = (int) processor.autoGain.state.load();
        processor.measureInputLoudness (in, 480, s);
        processor.measureOutputLoudness (out, 480, s);
        n += 480;
    }
    const auto& m = processor.autoGain;
    return 10.0 * std::log10 ((m.inputWeightedSum[0] + m.inputWeightedSum[1])
                              / (m.outputWeightedSum[0] + m.outputWeightedSum[1]));
}

TEST (AutoGainMeasurement, OutputComparisonIsLoudnessWeighted)
{
    EXPECT_NEAR (weightedDifferenceDb (1000.0), 0.0, 0.01);
    EXPECT_LT (weightedDifferenceDb (8000.0), -2.0); // the shelf lifts the highs
    EXPECT_GT (weightedDifferenceDb (30.0), 6.0);    // the high-pass discounts rumble
}

} // namespace
} // namespace tarrow
