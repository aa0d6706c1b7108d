#include "dsp/core/CoreHysteresis.h"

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
    const auto attack = 1.0 - std::exp (-1.0 / (sampleRate * attackSeconds));
    const auto release = 1.0 - std::exp (-1.0 / (sampleRate * releaseSeconds));

    for (auto& state : channels)
    {
        for (auto& filter : state.filters)
        {
            filter.coefficients = new juce::dsp::IIR::Coefficients<double> (*lowPass);
            filter.reset();
        }

        state.envelope = 0.0;
        state.previous = 0.0;
        state.polarity = 1.0;
        state.attackCoeff = attack;
        state.releaseCoeff = release;
    }
}

void CoreHysteresis::reset() noexcept
{
    // The coefficients' order was fixed by prepare, so Filter::reset does not reallocate.
    for (auto& state : channels)
    {
        for (auto& filter : state.filters)
            filter.reset();

        state.envelope = 0.0;
        state.previous = 0.0;
        state.polarity = 1.0;
    }
}

void CoreHysteresis::process (juce::AudioBuffer<float>& buffer, const float* gainPerSample) noexcept
{
    jassert (gainPerSample != nullptr || buffer.getNumSamples() == 0);

    if (gainPerSample == nullptr)
        return;

    const auto channelCount = std::min (static_cast<int> (numChannels), buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int c = 0; c < channelCount; ++c)
    {
        auto& s = channels[c];
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = static_cast<double> (data[i]);

            // The envelope is no filter that forgets: one NaN or inf would stay in it for
            // good. The state therefore sees such a sample as silence.
            const auto detectorInput = std::isfinite (x) ? x : 0.0;

            const auto y = s.filters[0].processSample (detectorInput);

            const auto a = std::abs (y);
            s.envelope += (a - s.envelope) * (a > s.envelope ? s.attackCoeff : s.releaseCoeff);

            if (s.previous <= 0.0 && y > 0.0)
                s.polarity = -s.polarity;

            s.previous = y;

            auto v = s.envelope * s.envelope * s.polarity * correctionScale;

            for (int f = 1; f < 5; ++f)
                v = s.filters[f].processSample (v);

            data[i] = static_cast<float> (x + static_cast<double> (gainPerSample[i]) * v);
        }
    }
}

} // namespace tarrow
