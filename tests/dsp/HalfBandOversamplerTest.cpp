/*
 * Runs the same signal through HalfBandOversampler and through juce::dsp::Oversampling with
 * polyphase IIR half-band filters, and requires identical samples both on the way up and on the
 * way down. Each case sets the factor exponent, the channel count, the maximum block passed to
 * initProcessing, and block lengths that include the maximum, a single sample and odd sizes. The
 * lengths run three times: once plainly, once with a NaN injected, and once after resetting both,
 * so filter state carried across blocks and cleared by reset must match too.
 */
#include "dsp/oversampling/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tarrow
{
namespace
{
// The two channels side by side must give exactly what juce::dsp::Oversampling gives with the
// same settings, on the way up (the oversampled view) and on the way down, for every block length,
// one or two channels, across blocks and through a reset.
TEST (HalfBandOversampler, MatchesJuceOversamplingBitForBit)
{
    using JuceOversampling = juce::dsp::Oversampling<float>;
    struct Case { int exponent, channels, maxBlock; std::vector<int> lengths; };
    const Case cases[] = { { 1, 2, 512, { 512, 1, 7, 300 } }, { 2, 2, 559, { 559, 558, 2, 13 } },
                           { 1, 1, 64, { 64, 63, 1 } }, { 2, 1, 8192, { 8192, 100 } } };

    for (const auto& c : cases)
    {
        JuceOversampling reference ((size_t) c.channels, (size_t) c.exponent, JuceOversampling::filterHalfBandPolyphaseIIR,
                                    false, false);
        HalfBandOversampler ours (c.channels, c.exponent);
        reference.initProcessing ((size_t) c.maxBlock);
        ours.initProcessing ((size_t) c.maxBlock);
        ASSERT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

        // position advances for every sample written in every channel and is never reset, so no
        // block repeats an earlier block's input.
        int position = 0;
        for (int pass = 0; pass < 3; ++pass)
        {
            if (pass == 2)
            {
                reference.reset();
                ours.reset();
            }
            for (auto length : c.lengths)
            {
                juce::AudioBuffer<float> a (c.channels, length);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < length; ++i, ++position)
                        a.setSample (ch, i, (float) (0.8 * std::sin (0.02 * position * (ch + 1)) + 0.3 * std::sin (2.9 * position)));
                if (pass == 1 && length > 3)
                    a.setSample (0, 3, std::numeric_limits<float>::quiet_NaN()); // reaches the states; snapped away
                // b is a copy, so each oversampler filters its own buffer in place starting from
                // identical input.
                auto b = a;

                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                auto upA = reference.processSamplesUp (blockA);
                auto upB = ours.processSamplesUp (blockB);
                ASSERT_EQ (upB.getNumSamples(), upA.getNumSamples());
                for (int ch = 0; ch < c.channels; ++ch)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    {
                        const auto x = upA.getSample (ch, (int) i), y = upB.getSample (ch, (int) i);
                        // Equality must be exact, but NaN is accepted on both sides because NaN
                        // never compares equal to itself.
                        ASSERT_TRUE (x == y || (std::isnan (x) && std::isnan (y)))
                            << "up, exponent " << c.exponent << ", channels " << c.channels << ", sample " << i;
                    }

                // Something for the way down, different in each channel.
                for (int ch = 0; ch < c.channels; ++ch)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    {
                        // The same tanh-shaped values go into both oversampled views, so the down
                        // path is compared on identical input.
                        const auto v = std::tanh (1.5f * upA.getSample (ch, (int) i));
                        upA.setSample (ch, (int) i, v);
                        upB.setSample (ch, (int) i, v);
                    }
                reference.processSamplesDown (blockA);
                ours.processSamplesDown (blockB);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < length; ++i)
                    {
                        const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
                        ASSERT_TRUE (x == y || (std::isnan (x) && std::isnan (y)))
                            << "down, exponent " << c.exponent << ", channels " << c.channels << ", sample " << i;
                    }
            }
        }
    }
}

} // namespace
} // namespace tarrow
