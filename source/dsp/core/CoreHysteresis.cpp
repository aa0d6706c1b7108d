#include "dsp/core/CoreHysteresis.h"

#include "dsp/simd/DoublePair.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

namespace
{
constexpr double cutoffHz = 100.0;
constexpr double butterworthQ = 0.7071;
constexpr double attackSeconds = 0.03;
constexpr double releaseSeconds = 0.25;
constexpr double correctionScale = 0.9;
} // namespace

void CoreHysteresis::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels)
{
    // A non-positive or non-finite rate would give NaN coefficients that never recover.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    numChannels = std::clamp (newNumChannels, 1, 2);

    const auto lowPass = juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, cutoffHz, butterworthQ);
    const auto* raw = lowPass->getRawCoefficients(); // {b0, b1, b2, a1, a2}, normalised to a0 = 1
    const auto attack = 1.0 - std::exp (-1.0 / (sampleRate * attackSeconds));
    const auto release = 1.0 - std::exp (-1.0 / (sampleRate * releaseSeconds));

    for (auto& state : channels)
    {
        for (auto& filter : state.filters)
            std::copy (raw, raw + 5, filter.coefficients);

        state.attackCoeff = attack;
        state.releaseCoeff = release;
    }

    reset();
}

void CoreHysteresis::reset() noexcept
{
    for (auto& state : channels)
    {
        for (auto& filter : state.filters)
            filter.state[0] = filter.state[1] = 0.0;

        state.envelope = 0.0;
        state.previous = 0.0;
        state.polarity = 1.0;
    }
}

namespace
{
/** Filter coefficients and state of both channels in register lanes for one block. */
struct SectionPair
{
    SectionPair (const CoreHysteresis::Section& left, const CoreHysteresis::Section& right) noexcept
        : b0 (DoublePair::of (left.coefficients[0], right.coefficients[0])),
          b1 (DoublePair::of (left.coefficients[1], right.coefficients[1])),
          b2 (DoublePair::of (left.coefficients[2], right.coefficients[2])),
          a1 (DoublePair::of (left.coefficients[3], right.coefficients[3])),
          a2 (DoublePair::of (left.coefficients[4], right.coefficients[4])),
          s1 (DoublePair::of (left.state[0], right.state[0])),
          s2 (DoublePair::of (left.state[1], right.state[1]))
    {
    }

    // The operation order of juce::dsp::IIR::Filter<double>::processSample for a second-order filter.
    DoublePair tick (DoublePair x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void storeState (CoreHysteresis::Section& left, CoreHysteresis::Section& right) const noexcept
    {
        left.state[0] = s1.left();
        left.state[1] = s2.left();
        right.state[0] = s1.right();
        right.state[1] = s2.right();
    }

    DoublePair b0, b1, b2, a1, a2, s1, s2;
};
} // namespace

void CoreHysteresis::process (juce::AudioBuffer<float>& buffer, const float* gainPerSample) noexcept
{
    jassert (gainPerSample != nullptr || buffer.getNumSamples() == 0);

    if (gainPerSample == nullptr)
        return;

    const auto channelCount = std::min (static_cast<int> (numChannels), buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (channelCount <= 0 || numSamples <= 0)
        return;

    // One channel runs in both lanes; its right lane is written first and overwritten by the left
    // one, and its state is discarded.
    auto& left = channels[0];
    auto& right = channels[1];
    const auto stereo = channelCount > 1;
    auto* dataLeft = buffer.getWritePointer (0);
    auto* dataRight = buffer.getWritePointer (stereo ? 1 : 0);

    SectionPair detector (left.filters[0], right.filters[0]);
    SectionPair cascade[4] { { left.filters[1], right.filters[1] }, { left.filters[2], right.filters[2] },
                             { left.filters[3], right.filters[3] }, { left.filters[4], right.filters[4] } };
    auto envelope = DoublePair::of (left.envelope, right.envelope);
    auto previous = DoublePair::of (left.previous, right.previous);
    auto polarity = DoublePair::of (left.polarity, right.polarity);
    const auto attack = DoublePair::of (left.attackCoeff, right.attackCoeff);
    const auto release = DoublePair::of (left.releaseCoeff, right.releaseCoeff);
    const auto zero = DoublePair::zero();
    const auto scale = DoublePair::broadcast (correctionScale);

    const auto input = [&] (int i) { return DoublePair::fromFloats (dataLeft[i], dataRight[i]); };

    // The stages of a sample form one long chain, while each stage only recurs on itself: so the
    // loop is software-pipelined, stage s working on sample k - s in step k, and each step's seven
    // stages are independent of one another. Every sample still meets exactly the arithmetic
    // below, stage by stage in order.
    DoublePair detected, correction, stage[4]; // between the stages: each holds its stage's last result
    const auto step = [&] (int k, bool all)
    {
        const auto active = [&] (int s) { return all || (k - s >= 0 && k - s < numSamples); };

        // 6: the sample becomes x + gain * correction.
        if (active (6))
        {
            const auto i = k - 6;
            float outLeft, outRight;
            (input (i) + DoublePair::broadcast ((double) gainPerSample[i]) * stage[3]).toFloats (outLeft, outRight);
            dataRight[i] = outRight;
            dataLeft[i] = outLeft;
        }

        // 2-5: the eighth-order low-pass of the correction.
        for (int s = 5; s >= 2; --s)
            if (active (s))
                stage[s - 2] = cascade[s - 2].tick (s == 2 ? correction : stage[s - 3]);

        // 1: envelope and polarity of the detected signal, and the raw correction.
        if (active (1))
        {
            const auto a = DoublePair::abs (detected);
            envelope = envelope + (a - envelope) * DoublePair::select (a > envelope, attack, release);

            // The polarity flips on every positive-going zero crossing of the detector.
            polarity = DoublePair::select ((previous <= zero) & (detected > zero), -polarity, polarity);
            previous = detected;

            correction = envelope * envelope * polarity * scale;
        }

        // 0: the detector. The envelope is no filter that forgets: one NaN or inf would stay in it
        // for good. The state therefore sees such a sample as silence.
        if (active (0))
        {
            const auto x = input (k);
            detected = detector.tick (x & DoublePair::isFinite (x));
        }
    };

    constexpr int depth = 6;
    int k = 0;
    for (; k < std::min (depth, numSamples); ++k)
        step (k, false);
    for (; k < numSamples; ++k)
        step (k, true);
    for (; k < numSamples + depth; ++k)
        step (k, false);

    const auto storeChannel = [&] (ChannelState& state, bool isLeft)
    {
        state.envelope = isLeft ? envelope.left() : envelope.right();
        state.previous = isLeft ? previous.left() : previous.right();
        state.polarity = isLeft ? polarity.left() : polarity.right();
    };

    ChannelState scratch; // receives the right lane when only one channel runs
    auto& rightState = stereo ? right : scratch;
    detector.storeState (left.filters[0], rightState.filters[0]);
    for (int filter = 0; filter < 4; ++filter)
        cascade[filter].storeState (left.filters[filter + 1], rightState.filters[filter + 1]);
    storeChannel (left, true);
    storeChannel (rightState, false);
}

} // namespace tarrow
