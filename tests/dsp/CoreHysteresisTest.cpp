#include "dsp/core/CoreHysteresis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace tarrow
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct CoreRun
{
    explicit CoreRun (int channels = 1) { core.prepare (rate, 512, channels); }

    /** Runs the signal through in blocks of 512 with a constant gain; returns the output. */
    std::vector<float> run (const std::vector<float>& in, float gain = 1.0f)
    {
        std::vector<float> out (in.size());
        std::vector<float> gains (512, gain);

        for (size_t start = 0; start < in.size(); start += 512)
        {
            const auto n = static_cast<int> (std::min<size_t> (512, in.size() - start));
            juce::AudioBuffer<float> buffer (1, n);
            std::copy_n (in.data() + start, n, buffer.getWritePointer (0));
            core.process (buffer, gains.data());
            std::copy_n (buffer.getReadPointer (0), n, out.data() + start);
        }

        return out;
    }

    CoreHysteresis core;
};

std::vector<float> sine (double frequency, double amplitude, double seconds)
{
    std::vector<float> s (static_cast<size_t> (seconds * rate));

    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * (double) i / rate));

    return s;
}

/** RMS of (out - in) over the last `seconds` of the signals. */
double correctionRms (const std::vector<float>& in, const std::vector<float>& out, double seconds)
{
    const auto n = static_cast<size_t> (seconds * rate);
    double sum = 0.0;

    for (size_t i = in.size() - n; i < in.size(); ++i)
    {
        const auto d = (double) out[i] - (double) in[i];
        sum += d * d;
    }

    return std::sqrt (sum / (double) n);
}

TEST (CoreHysteresis, DcSettlesAtSquaredEnvelopeWithFlippedPolarity)
{
    // y -> 0.5, envelope -> 0.5, polarity -1 after the first rise: 0.5 - 0.25 * 0.9.
    CoreRun r;
    const auto out = r.run (std::vector<float> (static_cast<size_t> (2 * rate), 0.5f));

    EXPECT_NEAR (out.back(), 0.275f, 1e-5f);
    EXPECT_EQ (r.core.getChannelState (0).polarity, -1.0);
}

TEST (CoreHysteresis, SineCorrectionIsStrongestAtHalfTheFrequency)
{
    // The polarity flips once per cycle of the input, so the correction repeats every
    // second cycle: its fundamental is f/2.
    for (const double f : { 30.0, 40.0, 60.0 })
    {
        CoreRun r;
        const auto in = sine (f, 0.5, 3.0);
        const auto out = r.run (in);

        // Last 2 s: a whole number of periods of f/2 for each f, 0.5 Hz bins.
        const auto n = static_cast<size_t> (2.0 * rate);
        const auto first = in.size() - n;
        double bestMagnitude = -1.0, bestFrequency = -1.0;

        // Up to 250 Hz: the eighth-order 100 Hz low-pass leaves nothing of note above.
        for (double bin = 0.0; bin <= 250.0; bin += 0.5)
        {
            const auto step = std::polar (1.0, -2.0 * pi * bin / rate);
            std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

            for (size_t i = 0; i < n; ++i)
            {
                sum += ((double) out[first + i] - (double) in[first + i]) * phasor;
                phasor *= step;
            }

            const auto magnitude = std::abs (sum);

            if (magnitude > bestMagnitude)
            {
                bestMagnitude = magnitude;
                bestFrequency = bin;
            }
        }

        EXPECT_DOUBLE_EQ (bestFrequency, f / 2.0) << "input at " << f << " Hz";
    }
}

TEST (CoreHysteresis, CorrectionFollowsTheSquareOfTheLevel)
{
    CoreRun quiet, loud;
    const auto inQuiet = sine (50.0, 0.2, 2.0);
    const auto inLoud = sine (50.0, 0.4, 2.0);   // +6.02 dB

    const auto rmsQuiet = correctionRms (inQuiet, quiet.run (inQuiet), 1.0);
    const auto rmsLoud = correctionRms (inLoud, loud.run (inLoud), 1.0);

    ASSERT_GT (rmsQuiet, 0.0);
    EXPECT_NEAR (20.0 * std::log10 (rmsLoud / rmsQuiet), 12.04, 0.01);
}

TEST (CoreHysteresis, SilencePassesBitExact)
{
    CoreRun r;
    const std::vector<float> silence (10000, 0.0f);
    const auto out = r.run (silence);

    EXPECT_EQ (out, silence);
    EXPECT_EQ (r.core.getChannelState (0).envelope, 0.0);
}

TEST (CoreHysteresis, ZeroGainLeavesSignalButAdvancesState)
{
    const auto in = sine (45.0, 0.5, 0.5);
    const auto tail = sine (45.0, 0.5, 0.5);

    CoreRun muted, active;
    EXPECT_EQ (muted.run (in, 0.0f), in);
    active.run (in, 1.0f);

    const auto& m = muted.core.getChannelState (0);
    const auto& a = active.core.getChannelState (0);
    EXPECT_GT (m.envelope, 0.0);
    EXPECT_EQ (m.envelope, a.envelope);
    EXPECT_EQ (m.previous, a.previous);
    EXPECT_EQ (m.polarity, a.polarity);

    // The output cascade advanced identically too: what follows comes out the same.
    EXPECT_EQ (muted.run (tail), active.run (tail));
}

TEST (CoreHysteresis, NonFiniteSampleDoesNotPoisonTheState)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf })
    {
        auto in = sine (40.0, 0.5, 1.0);
        auto reference = in;
        in[20000] = bad;
        reference[20000] = 0.0f;

        CoreRun poisoned, clean;
        const auto out = poisoned.run (in);
        const auto expected = clean.run (reference);

        for (size_t i = 0; i < out.size(); ++i)
        {
            if (i != 20000)
            {
                ASSERT_EQ (out[i], expected[i]) << "sample " << i << " after " << bad;
            }
        }

        EXPECT_TRUE (std::isfinite (poisoned.core.getChannelState (0).envelope));
    }
}

TEST (CoreHysteresis, ChannelCountIsClampedAndExtraChannelsUntouched)
{
    CoreHysteresis core;
    core.prepare (rate, 512, 0);
    EXPECT_EQ (core.getNumChannels(), 1);
    core.prepare (rate, 512, 5);
    EXPECT_EQ (core.getNumChannels(), 2);

    juce::AudioBuffer<float> buffer (4, 256);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5f);

    const std::vector<float> gains (256, 1.0f);
    core.process (buffer, gains.data());

    EXPECT_NE (buffer.getSample (1, 255), 0.5f);
    EXPECT_EQ (buffer.getSample (2, 255), 0.5f);
    EXPECT_EQ (buffer.getSample (3, 255), 0.5f);
}

TEST (CoreHysteresis, ResetRestartsLikeAFreshlyPreparedStage)
{
    const auto in = sine (70.0, 0.7, 0.3);

    CoreRun used, fresh;
    used.run (sine (35.0, 0.9, 0.3));
    used.core.reset();

    EXPECT_EQ (used.run (in), fresh.run (in));
}

TEST (CoreHysteresis, InvalidRateKeepsTheStageFinite)
{
    CoreHysteresis core;

    for (const double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        core.prepare (bad, 512, 1);
        juce::AudioBuffer<float> buffer (1, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        const std::vector<float> gains (512, 1.0f);
        core.process (buffer, gains.data());

        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "rate " << bad;
    }
}

} // namespace
} // namespace tarrow
