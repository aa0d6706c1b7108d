#pragma once

#include "dsp/ShaperPolynomials.h"
#include "dsp/core/CoreHysteresis.h"
#include "processor/LumenfoldProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/BufferMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarrow::test
{

/** The controls a test moves between blocks, as the host and the editor set them. */
struct ChainControls
{
    float drive = 0.0f;     // percent, of the selected input
    float expansion = 0.0f; // percent
    float core = 0.0f;      // percent
    float lecf = 0.0f;      // 0 .. 10
    bool driveMuted = false, expansionMuted = false, coreMuted = false, lecfMuted = false;
};

/** What the processor is built with before it is prepared (changing these later goes through the
    reset fade, which the model leaves out). The chain around the stages under test is neutral:
    equaliser, clipper and mid/side off, trims at 0 dB, so only the DC blocker follows them. */
struct ChainSetup
{
    double rate = 48000.0;      // a rate without resampling: 48, 96 or 192 kHz, or outside the table
    int blockSize = 512;
    int oversampleChoice = 0;   // "oversample": 0 x1, 1 x2, 2 x4
    int effectiveFactor = 1;    // what that choice gives at this rate (1, 2 or 4)
    int input = 0;              // 0 Mic, 1 Line
    bool hybrid = false;        // "mode" Hybrid, with stub models whose output is twice their input
};

inline void applyControls (LumenfoldProcessor& p, const ChainSetup& setup, const ChainControls& c)
{
    setPlain (p, setup.input == 0 ? "driveMic" : "driveLine", c.drive);
    setPlain (p, "analogExpansion", c.expansion);
    setPlain (p, "coreHyst", c.core);
    setPlain (p, "lecfFreq", c.lecf);
    p.driveMuted = c.driveMuted;
    p.analogExpansionMuted = c.expansionMuted;
    p.coreHystMuted = c.coreMuted;
    p.lecfMuted = c.lecfMuted;
}

inline void buildNeutralChain (LumenfoldProcessor& p, const ChainSetup& setup)
{
    setPlain (p, "eqOn", 0.0f);
    setPlain (p, "clipper", 0.0f);
    setPlain (p, "msStereoMode", 0.0f);
    setPlain (p, "mode", setup.hybrid ? 1.0f : 0.0f);
    setPlain (p, "input", (float) setup.input);
    setPlain (p, "oversample", (float) setup.oversampleChoice);
}

/** What a wrong implementation would do differently: a test builds its model to show that the
    comparison can tell the two apart. */
struct ChainVariant
{
    double rampRateFactor = 1.0;     // the drive and expansion ramps' rate, relative to the oversampled rate
    double coreRampRateFactor = 1.0; // the core ramp's rate, relative to the host rate
    double lecfRateFactor = 1.0;     // the rate the low end cut's cutoff is set for, relative to the oversampled rate
    bool cutTheDrySignal = false;    // the low end cut applied to the whole signal
};

/** The stages under test as the signal path describes them, built here from the framework's
    oversampler and ramps and the measured curves rather than from the plug-in's audio path: the
    core stage's ramp and gate (around the plug-in's own core stage, tested on its own elsewhere),
    up-sampling, the Standard curve or a stub model with the low end cut on the model's input, the
    drive and expansion ramps, down-sampling and the DC blocker. */
class ChainModel
{
public:
    explicit ChainModel (const ChainSetup& s, ChainVariant v = ChainVariant()) : setup (s), variant (v)
    {
        jassert (setup.effectiveFactor == 1 || setup.effectiveFactor == 2 || setup.effectiveFactor == 4);
        if (setup.effectiveFactor > 1)
        {
            using Oversampling = juce::dsp::Oversampling<float>;
            oversampler = std::make_unique<Oversampling> (2, setup.effectiveFactor == 2 ? 1 : 2,
                                                          Oversampling::filterHalfBandPolyphaseIIR, false, false);
            oversampler->initProcessing ((size_t) setup.blockSize);
            oversampler->reset();
        }
        const auto osRate = setup.rate * setup.effectiveFactor;
        const auto rampLength = [] (double rate) { return (int) std::floor (rate * 0.005); };
        for (auto* ramp : { &driveRamp, &expansionRamp })
        {
            ramp->reset (rampLength (osRate * variant.rampRateFactor));
            ramp->setCurrentAndTargetValue (1.0f);
        }
        coreRamp.reset (rampLength (setup.rate * variant.coreRampRateFactor));
        coreRamp.setCurrentAndTargetValue (1.0f);
        core.prepare (setup.rate, setup.blockSize, 2);
        coreGains.resize ((size_t) setup.blockSize);
        dcCoefficient = 1.0 - 4.0 * juce::MathConstants<double>::pi / setup.rate;
        leftCurve = std::make_unique<SampledResidual> (shaperPolynomial (setup.input, 0));
        rightCurve = std::make_unique<SampledResidual> (shaperPolynomial (setup.input, 1));
    }

    void process (juce::AudioBuffer<float>& buffer, const ChainControls& c)
    {
        const auto n = buffer.getNumSamples();
        const auto channels = std::min (buffer.getNumChannels(), 2);

        const auto drive = c.drive / 100.0f;
        driveRamp.setTargetValue (c.driveMuted ? 0.0f : 1.0f);
        const auto driveActive = drive * driveRamp.getCurrentValue() > 0.0001f || drive * driveRamp.getTargetValue() > 0.0001f;
        const auto expansion = c.expansion / 100.0f * 0.25f;
        expansionRamp.setTargetValue (c.expansionMuted ? 0.0f : 1.0f);

        const auto lecfActive = c.lecf > 0.0001f && ! c.lecfMuted;
        if (lecfActive)
            for (auto& filter : lowEndCut)
                filter.setCutoff (20.0 * std::pow (25.0, juce::jlimit (0.0f, 10.0f, c.lecf) / 10.0),
                                  setup.rate * setup.effectiveFactor * variant.lecfRateFactor);

        const auto coreAmount = c.core / 100.0f;
        coreRamp.setTargetValue (c.coreMuted ? 0.0f : 1.0f);
        if (coreAmount * coreRamp.getCurrentValue() > 0.001f || coreAmount * coreRamp.getTargetValue() > 0.001f)
        {
            for (int i = 0; i < n; ++i)
                coreGains[(size_t) i] = coreRamp.getNextValue() * coreAmount;
            core.process (buffer, coreGains.data());
        }

        juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        auto block = oversampler != nullptr ? oversampler->processSamplesUp (hostBlock) : hostBlock;
        const auto length = (int) block.getNumSamples();

        if (driveActive)
        {
            for (int k = 0; k < length; ++k)
            {
                const auto d = (double) driveRamp.getNextValue() * drive;
                const auto e = (double) expansionRamp.getNextValue() * expansion;
                for (int ch = 0; ch < channels; ++ch)
                {
                    auto& sample = block.getChannelPointer ((size_t) ch)[k];
                    const auto x = (double) sample;
                    const auto u = lecfActive ? lowEndCut[ch].highPass (x) : x;
                    const auto dry = variant.cutTheDrySignal && lecfActive ? u : x;
                    if (setup.hybrid)
                    {
                        // Without expansion both channels go through the left model, here twice its input.
                        const auto heard = (float) u;
                        sample = (float) (((double) (2.0f * heard) - (double) heard) * d + dry);
                    }
                    else
                    {
                        const auto left = (*leftCurve) (u), right = (*rightCurve) (u);
                        const auto mean = (left + right) / 2.0;
                        const auto own = ch == 0 ? left : right;
                        sample = (float) ((mean + (own - mean) * e) * d + dry);
                    }
                }
            }
        }

        if (oversampler != nullptr)
            oversampler->processSamplesDown (hostBlock);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto x = (double) data[i];
                const auto y = (x - dcInput[ch]) + dcCoefficient * dcOutput[ch];
                dcInput[ch] = x;
                dcOutput[ch] = y;
                data[i] = (float) y;
            }
        }
    }

private:
    /** The low end cut: a state-variable high-pass with Butterworth damping. */
    struct LowEndCut
    {
        void setCutoff (double hz, double rate)
        {
            const auto fc = hz < 1.0 ? 1.0 : std::min (hz, 0.45 * rate);
            g = std::tan (juce::MathConstants<double>::pi * fc / rate);
            a1 = 1.0 / (1.0 + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        double highPass (double x)
        {
            const auto v3 = x - s2;
            const auto v1 = a1 * s1 + a2 * v3;
            const auto v2 = s2 + a2 * s1 + a3 * v3;
            s1 = 2.0 * v1 - s1;
            s2 = 2.0 * v2 - s2;
            return x - k * v1 - v2;
        }

        const double k = std::sqrt (2.0);
        double g = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, s1 = 0.0, s2 = 0.0;
    };

    ChainSetup setup;
    ChainVariant variant;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::SmoothedValue<float> driveRamp, expansionRamp, coreRamp;
    CoreHysteresis core;
    std::vector<float> coreGains;
    LowEndCut lowEndCut[2];
    std::unique_ptr<SampledResidual> leftCurve, rightCurve;
    double dcCoefficient = 0.0, dcInput[2] {}, dcOutput[2] {};
};

inline juce::AudioBuffer<float> chainTestSignal (int channels, int length, double rate)
{
    // Low end (where the cut works), mid and a little top, up to about 0.95 on channel 0; a full
    // sweep of the curve's range and beyond it on channel 1.
    juce::AudioBuffer<float> signal (channels, length);
    const auto w = 2.0 * juce::MathConstants<double>::pi / rate;
    for (int i = 0; i < length; ++i)
    {
        signal.setSample (0, i, (float) (0.5 * std::sin (w * 45.0 * i) + 0.3 * std::sin (w * 310.0 * i + 1.0)
                                         + 0.15 * std::sin (w * 2750.0 * i + 2.0)));
        if (channels > 1)
            signal.setSample (1, i, (float) (1.1 * std::sin (w * 23.0 * i + 0.3) + 0.05 * std::sin (w * 1200.0 * i)));
    }
    return signal;
}

/** The signal after the processor (prepared for the setup) or the model, fed block by block with
    controls[b] for block b; the last entry holds for the blocks after it. */
template <typename Chain>
juce::AudioBuffer<float> renderChain (Chain& chain, const ChainSetup& setup, const juce::AudioBuffer<float>& signal,
                                      const std::vector<ChainControls>& controls)
{
    auto audio = signal;
    juce::MidiBuffer midi;
    for (int start = 0, b = 0; start < audio.getNumSamples(); start += setup.blockSize, ++b)
    {
        const auto& c = controls[(size_t) std::min (b, (int) controls.size() - 1)];
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (setup.blockSize, audio.getNumSamples() - start));
        if constexpr (std::is_same_v<Chain, LumenfoldProcessor>)
        {
            applyControls (chain, setup, c);
            chain.processBlock (view, midi);
        }
        else
        {
            chain.process (view, c);
        }
    }
    return audio;
}

} // namespace tarrow::test
