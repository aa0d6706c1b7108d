/*
 * Tests CoreHysteresis by how it behaves: its DC and sine responses, how it scales with level,
 * silence, zero gain, non-finite input, channel clamping, reset and bad rates, and finally
 * bit-for-bit agreement with a scalar reference built on JUCE's double IIR filters. CoreRun
 * prepares a stage and feeds a whole signal through process() in 512-sample mono blocks with a
 * constant per-sample gain array. sine() builds the inputs and correctionRms() measures out minus
 * in. The reference spells out the algorithm: a 100 Hz low-pass, an attack/release envelope, a
 * polarity flip on each upward zero crossing, and gain times 0.9 times the signed squared envelope
 * through four more low-pass sections, added to the input.
 */
#include "dsp/core/CoreHysteresis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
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
    // The clamping test shows prepare() keeps the channel count between one and two.
    explicit CoreRun (int channels = 1) { core.prepare (rate, 512, channels); }

    /** Runs the signal through in blocks of 512 with a constant gain; returns the output. */
    std::vector<float> run (const std::vector<float>& in, float gain = 1.0f)
    {
        std::vector<float> out (in.size());
        // One full block of gains serves every block, including a shorter last one.
        std::vector<float> gains (512, gain);

        for (size_t start = 0; start < in.size(); start += 512)
        {
            // The last block may be short: 1000 samples give blocks of 512 and 488.
            const auto n = static_cast<int> (std::min<size_t> (512, in.size() - start));
            // The buffer is mono, so run() only ever exercises channel 0 of the stage.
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
    // The sample count truncates: 0.5 s at 48 kHz gives 24000 samples.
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

    // Requires n <= in.size() and out at least as long as in, otherwise the unsigned start index
    // wraps.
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

    // After 2 s the 30 ms attack has settled and the output low-pass passes DC at unit gain, so
    // the output is 0.5 + 0.9 * 0.25 * -1 = 0.275.
    EXPECT_NEAR (out.back(), 0.275f, 1e-5f);
    // There is exactly one flip: y stays above zero after its first rise, so no later upward
    // crossing occurs.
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
        // The window is the last 96000 samples, which skips the first second while the envelope
        // settles.
        const auto first = in.size() - n;
        double bestMagnitude = -1.0, bestFrequency = -1.0;

        // Up to 250 Hz: the eighth-order 100 Hz low-pass leaves nothing of note above.
        for (double bin = 0.0; bin <= 250.0; bin += 0.5)
        {
            // A direct DFT at each 0.5 Hz bin: a unit phasor is rotated by -2*pi*bin/rate per
            // sample and multiplies the correction.
            const auto step = std::polar (1.0, -2.0 * pi * bin / rate);
            std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

            for (size_t i = 0; i < n; ++i)
            {
                sum += ((double) out[first + i] - (double) in[first + i]) * phasor;
                phasor *= step;
            }

            const auto magnitude = std::abs (sum);

            // The strict > keeps the lower bin on a tie.
            if (magnitude > bestMagnitude)
            {
                bestMagnitude = magnitude;
                bestFrequency = bin;
            }
        }

        // 30, 40 and 60 Hz inputs must peak at 15, 20 and 30 Hz. These all lie on the 0.5 Hz grid,
        // so the comparison can be exact.
        EXPECT_DOUBLE_EQ (bestFrequency, f / 2.0) << "input at " << f << " Hz";
    }
}

TEST (CoreHysteresis, CorrectionFollowsTheSquareOfTheLevel)
{
    CoreRun quiet, loud;
    const auto inQuiet = sine (50.0, 0.2, 2.0);
    // Doubling the amplitude quadruples the squared envelope: 20*log10(4) = 12.04 dB expected
    // between the two corrections.
    const auto inLoud = sine (50.0, 0.4, 2.0);   // +6.02 dB

    // Measured over the last second, after the 30 ms attack and 250 ms release have settled.
    const auto rmsQuiet = correctionRms (inQuiet, quiet.run (inQuiet), 1.0);
    const auto rmsLoud = correctionRms (inLoud, loud.run (inLoud), 1.0);

    // A zero quiet correction would make the log ratio meaningless.
    ASSERT_GT (rmsQuiet, 0.0);
    EXPECT_NEAR (20.0 * std::log10 (rmsLoud / rmsQuiet), 12.04, 0.01);
}

TEST (CoreHysteresis, SilencePassesBitExact)
{
    CoreRun r;
    const std::vector<float> silence (10000, 0.0f);
    const auto out = r.run (silence);

    // Exact equality holds because y never rises above zero: no flip, the envelope stays 0, and x
    // + gain * 0 reproduces each input bit.
    EXPECT_EQ (out, silence);
    EXPECT_EQ (r.core.getChannelState (0).envelope, 0.0);
}

TEST (CoreHysteresis, ZeroGainLeavesSignalButAdvancesState)
{
    const auto in = sine (45.0, 0.5, 0.5);
    // A second, identical sine, so both stages get the same continuation from whatever state they
    // reached.
    const auto tail = sine (45.0, 0.5, 0.5);

    CoreRun muted, active;
    // Gain 0 removes the correction exactly, so output equals input bit for bit.
    EXPECT_EQ (muted.run (in, 0.0f), in);
    active.run (in, 1.0f);

    const auto& m = muted.core.getChannelState (0);
    const auto& a = active.core.getChannelState (0);
    EXPECT_GT (m.envelope, 0.0);
    // Exact comparisons: envelope, previous and polarity evolve from the filtered input alone,
    // independent of the gain.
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
        // Sample 20000 lies 32 samples into the block starting at 19968, not on a block edge.
        in[20000] = bad;
        // The reference gets 0 there, which is how the scalar stage feeds a non-finite sample to
        // its first filter.
        reference[20000] = 0.0f;

        CoreRun poisoned, clean;
        const auto out = poisoned.run (in);
        const auto expected = clean.run (reference);

        for (size_t i = 0; i < out.size(); ++i)
        {
            // The bad sample itself is skipped: its output is x plus correction, so the NaN or
            // infinity passes straight through.
            if (i != 20000)
            {
                // Every other sample, including all those after it, must match exactly, so the bad
                // value never entered filter or envelope state.
                ASSERT_EQ (out[i], expected[i]) << "sample " << i << " after " << bad;
            }
        }

        EXPECT_TRUE (std::isfinite (poisoned.core.getChannelState (0).envelope));
    }
}

TEST (CoreHysteresis, ChannelCountIsClampedAndExtraChannelsUntouched)
{
    CoreHysteresis core;
    // A count of 0 is raised to 1 and 5 is lowered to 2.
    core.prepare (rate, 512, 0);
    EXPECT_EQ (core.getNumChannels(), 1);
    core.prepare (rate, 512, 5);
    EXPECT_EQ (core.getNumChannels(), 2);

    // Four buffer channels against a stage prepared for two.
    juce::AudioBuffer<float> buffer (4, 256);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5f);

    const std::vector<float> gains (256, 1.0f);
    core.process (buffer, gains.data());

    // Channel 1 is within the stage's count, so its DC 0.5 is altered by the end of the block.
    EXPECT_NE (buffer.getSample (1, 255), 0.5f);
    // Channels beyond the stage's count keep their input exactly.
    EXPECT_EQ (buffer.getSample (2, 255), 0.5f);
    EXPECT_EQ (buffer.getSample (3, 255), 0.5f);
}

TEST (CoreHysteresis, ResetRestartsLikeAFreshlyPreparedStage)
{
    const auto in = sine (70.0, 0.7, 0.3);

    CoreRun used, fresh;
    // A different frequency and level leave filter, envelope and polarity state unlike a fresh
    // stage's.
    used.run (sine (35.0, 0.9, 0.3));
    used.core.reset();

    // Equality means reset() returns every piece of state to what prepare() left.
    EXPECT_EQ (used.run (in), fresh.run (in));
}

TEST (CoreHysteresis, InvalidRateKeepsTheStageFinite)
{
    CoreHysteresis core;

    // Zero, negative and NaN rates, all on the same object, which is prepared again each time.
    for (const double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        core.prepare (bad, 512, 1);
        juce::AudioBuffer<float> buffer (1, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        const std::vector<float> gains (512, 1.0f);
        core.process (buffer, gains.data());

        // Only finiteness is required; the values themselves are not specified for these rates.
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "rate " << bad;
    }
}

/** The stage as written down, one channel and one sample at a time, on JUCE's own double filters:
    the lane-parallel process() must give exactly these samples. */
struct ScalarCoreReference
{
    // All five filters of both states get copies of one 100 Hz low-pass design with Q 0.7071. Both
    // states are set up even for one channel.
    ScalarCoreReference (double sampleRate, int numChannels) : channels (numChannels)
    {
        const auto lowPass = juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, 100.0, 0.7071);
        for (auto& state : states)
        {
            for (auto& filter : state.filters)
            {
                // Each filter owns a separate coefficient object copied from the shared design.
                filter.coefficients = new juce::dsp::IIR::Coefficients<double> (*lowPass);
                filter.reset();
            }
            // One-pole coefficients for 30 ms attack and 250 ms release. At 48 kHz, attack = 1 -
            // exp(-1/1440) is about 0.000694 and release is about 0.0000833.
            state.attack = 1.0 - std::exp (-1.0 / (sampleRate * 0.03));
            state.release = 1.0 - std::exp (-1.0 / (sampleRate * 0.25));
        }
    }

    void process (juce::AudioBuffer<float>& buffer, const float* gains)
    {
        // Channels beyond the stage's count or the buffer's are left untouched.
        for (int c = 0; c < std::min (channels, buffer.getNumChannels()); ++c)
        {
            auto& s = states[(size_t) c];
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = (double) data[i];
                // A non-finite input enters filter 0 as 0, but x itself still reaches the output
                // sum.
                const auto y = s.filters[0].processSample (std::isfinite (x) ? x : 0.0);
                const auto a = std::abs (y);
                // The envelope moves toward |y| with the attack coefficient when rising and the
                // release coefficient when falling.
                s.envelope += (a - s.envelope) * (a > s.envelope ? s.attack : s.release);
                // An upward crossing means previous <= 0 and y > 0. It happens once per input
                // cycle, which gives the correction its f/2 fundamental.
                if (s.previous <= 0.0 && y > 0.0)
                    s.polarity = -s.polarity;
                s.previous = y;
                auto v = s.envelope * s.envelope * s.polarity * 0.9;
                // filters[1] to filters[4] form the output cascade that smooths the signed squared
                // envelope.
                for (int f = 1; f < 5; ++f)
                    v = s.filters[f].processSample (v);
                // The sum is formed in double and rounded to float once.
                data[i] = (float) (x + (double) gains[i] * v);
            }
        }
    }

    struct State
    {
        juce::dsp::IIR::Filter<double> filters[5];
        double envelope = 0.0, previous = 0.0, polarity = 1.0, attack = 0.0, release = 0.0;
    };

    int channels;
    // Two fixed states, matching the two-channel limit of prepare().
    std::array<State, 2> states;
};

TEST (CoreHysteresis, BothChannelsTogetherMatchTheScalarStageBitForBit)
{
    struct Case { double rate; int channels; int block; };
    // Block sizes run from 1 up to 8192 and include 7 and 333, so block edges land in many
    // positions. Each size is also the maximum passed to prepare().
    const Case cases[] = { { 44100.0, 2, 1 }, { 48000.0, 2, 7 }, { 48000.0, 1, 512 }, { 96000.0, 2, 8192 },
                           { 192000.0, 1, 64 }, { 88200.0, 2, 333 } };
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : cases)
    {
        CoreHysteresis core;
        core.prepare (c.rate, c.block, c.channels);
        ScalarCoreReference reference (c.rate, c.channels);

        // 24576 samples per channel.
        const int total = 3 * 8192;
        juce::AudioBuffer<float> audio (2, total);
        for (int i = 0; i < total; ++i)
        {
            // Different programmes left and right, with a burst, silence and one NaN each.
            const auto level = i > 9000 && i < 12000 ? 0.0 : (i < 4000 ? 0.9 : 0.3);
            audio.setSample (0, i, (float) (level * std::sin (2.0 * pi * 55.0 * i / c.rate)));
            audio.setSample (1, i, (float) (level * std::sin (2.0 * pi * 31.0 * i / c.rate + 1.0)));
        }
        // NaN on the left at 5000 and infinity on the right at 7000.
        audio.setSample (0, 5000, nan);
        audio.setSample (1, 7000, std::numeric_limits<float>::infinity());
        auto expected = audio;

        std::vector<float> gains ((size_t) c.block);
        for (int start = 0; start < total; start += c.block)
        {
            const auto n = std::min (c.block, total - start);
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] = (float) ((start + i) % 1000) / 999.0f;
            // Views over samples start to start+n of both channels, without copying.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> expectedView (expected.getArrayOfWritePointers(), 2, start, n);
            core.process (view, gains.data());
            reference.process (expectedView, gains.data());
        }

        // Both buffer channels are compared even in mono cases, where channel 1 must come out
        // untouched by both stages.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const auto got = audio.getSample (ch, i), want = expected.getSample (ch, i);
                // NaN never compares equal, so a NaN expected sample only requires a NaN. Infinity
                // compares equal and goes through ASSERT_EQ.
                if (std::isnan (want))
                {
                    ASSERT_TRUE (std::isnan (got));
                    continue;
                }
                ASSERT_EQ (got, want) << "rate " << c.rate << ", channels " << c.channels << ", block " << c.block
                                      << ", channel " << ch << ", sample " << i;
            }

        // The end state must agree too, for each channel the stage was prepared with.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_EQ (core.getChannelState (ch).envelope, reference.states[(size_t) ch].envelope);
            EXPECT_EQ (core.getChannelState (ch).polarity, reference.states[(size_t) ch].polarity);
        }
    }
}

} // namespace
} // namespace tarrow
