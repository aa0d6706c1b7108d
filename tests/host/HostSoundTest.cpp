/*
 * Checks what the hosted plug-in does to sound by rendering sines through it and measuring single
 * frequencies in the output. renderSine loads an instance, applies each setting by its display
 * text, prepares it for 512-sample blocks and renders a stereo sine in place. toneAmplitude
 * measures one frequency with a Hann-windowed correlation, and worstAliasDb finds the strongest
 * FFT component that is not a harmonic. The tests read only the later part of each render, so the
 * start of processing does not count.
 */
#include "host/HostFixture.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
using tarrow::test::HostedPluginTest;
constexpr double pi = juce::MathConstants<double>::pi;

// Amplitude of one frequency over a stretch of samples (Goertzel with a Hann window).
double toneAmplitude (const float* x, int n, double frequency, double rate)
{
    // The tone's phase step per sample: 1000 Hz at 48000 Hz gives about 0.131 radians.
    const auto w = 2.0 * pi * frequency / rate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // A Hann window over the n samples lowers the leakage from other components into this
        // frequency.
        const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1));
        re += x[i] * window * std::cos (w * i);
        im -= x[i] * window * std::sin (w * i);
        windowSum += window;
    }
    // Doubling and dividing by the window sum turns the correlation into a peak amplitude, so a
    // sine of amplitude A at exactly this frequency returns about A.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

class HostSoundTest : public HostedPluginTest
{
protected:
    // Loads, applies the settings (as "Name=text"), prepares and renders a sine; returns the output.
    juce::AudioBuffer<float> renderSine (double rate, double frequency, float amplitude, int length,
                                         const juce::StringPairArray& settings)
    {
        juce::AudioBuffer<float> audio (2, length);
        auto plugin = load (rate, 512);
        if (plugin == nullptr)
            return audio;
        for (auto& key : settings.getAllKeys())
            EXPECT_TRUE (tarrow::host::setParameterFromText (*plugin, key, settings[key])) << key;
        plugin->prepareToPlay (rate, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * frequency * i / rate));
        tarrow::host::renderInPlace (*plugin, audio, 512);
        return audio;
    }
};

TEST_F (HostSoundTest, DriveMakesHarmonicsInEveryModeRateAndOversampling)
{
    // The peak of a sine at -18 dB RMS is 0.126 × √2, about 0.178.
    const auto amplitude = juce::Decibels::decibelsToGain (-18.0f) * std::sqrt (2.0f);
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (auto mode : { "Standard", "Hybrid" })
            for (auto input : { "Mic", "Line" })
                for (auto oversample : { "x1", "x2", "x4" })
                {
                    juce::StringPairArray settings;
                    settings.set ("Mode", mode);
                    settings.set ("Input", input);
                    settings.set ("Oversample", oversample);
                    // Each input has its own drive parameter, such as "Drive (Mic)", which must
                    // match the chosen input.
                    settings.set (juce::String ("Drive (") + input + ")", "50");
                    const auto length = (int) rate / 2;
                    const auto out = renderSine (rate, 1000.0, amplitude, length, settings);
                    // Only the second half is measured: at 44100 Hz, 11025 samples from sample
                    // 11025 onward.
                    const auto* x = out.getReadPointer (0) + length / 2;
                    const auto n = length / 2;
                    const auto fundamental = toneAmplitude (x, n, 1000.0, rate);
                    ASSERT_GT (fundamental, 0.01) << rate << mode << input << oversample;
                    for (auto harmonic : { 2, 3 })
                    {
                        // Harmonic level relative to the fundamental; above -80 dBc means the
                        // drive made that harmonic.
                        const auto dBc = 20.0 * std::log10 (toneAmplitude (x, n, 1000.0 * harmonic, rate) / fundamental);
                        EXPECT_GT (dBc, -80.0) << rate << " " << mode << " " << input << " " << oversample << " h" << harmonic;
                    }
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
                }
}

// Strongest component that is neither DC nor a harmonic of the tone, relative to the tone, in dB.
double worstAliasDb (const juce::AudioBuffer<float>& audio, double rate, double tone)
{
    // 16384 points; the buffer holds twice that because JUCE's frequency-only transform works in
    // place. The render must be at least this long, and 48000 samples is.
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    const auto* x = audio.getReadPointer (0) + audio.getNumSamples() - size;
    for (int i = 0; i < size; ++i) // Blackman-Harris: low leakage
    {
        const auto t = 2.0 * pi * i / (size - 1);
        data[(size_t) i] = x[i] * (float) (0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t));
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto binHz = rate / size;
    // At 48000 Hz a bin spans about 2.93 Hz, so the 5000 Hz tone falls in bin 1707.
    const auto toneBin = (int) std::lround (tone / binHz);
    double worst = 0.0;
    // The audible band: the half-band filters of the oversampler let through what lies just
    // below the Nyquist frequency, which no listener hears.
    const auto lastBin = std::min (size / 2, (int) (20000.0 / binHz));
    // Starting at bin 8 skips DC and the window's spread around it.
    for (int bin = 8; bin < lastBin; ++bin)
    {
        const auto f = bin * binHz;
        const auto nearestHarmonic = std::round (f / tone) * tone;
        // Bins within 8 of any multiple of the tone, the tone included, are left out as harmonics.
        if (std::abs (f - nearestHarmonic) < 8 * binHz)
            continue;
        worst = std::max (worst, (double) data[(size_t) bin]);
    }
    return 20.0 * std::log10 (worst / data[(size_t) toneBin]);
}

TEST_F (HostSoundTest, OversamplingSuppressesAliasing)
{
    juce::StringPairArray settings;
    settings.set ("Drive (Mic)", "100");
    settings.set ("Oversample", "x1");
    const auto x1 = worstAliasDb (renderSine (48000.0, 5000.0, 0.5f, 48000, settings), 48000.0, 5000.0);
    settings.set ("Oversample", "x4");
    const auto x4 = worstAliasDb (renderSine (48000.0, 5000.0, 0.5f, 48000, settings), 48000.0, 5000.0);
    // Oversampling four times must push the worst alias more than 20 dB below the level without
    // oversampling.
    EXPECT_LT (x4, x1 - 20.0) << "x1 " << x1 << " dB, x4 " << x4 << " dB";
}

TEST_F (HostSoundTest, NeutralSettingsAreTransparent)
{
    juce::StringPairArray settings;
    // With the EQ and the clipper off, every frequency is expected to pass at unity gain within
    // 0.05 dB.
    settings.set ("EQ In", "Off");
    settings.set ("Clipper Mode", "OFF");
    for (auto frequency : { 20.0, 50.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
    {
        const auto out = renderSine (48000.0, frequency, 0.25f, 96000, settings);
        // The second half of the render is measured: samples 48000 to 95999.
        const auto gainDb = 20.0 * std::log10 (toneAmplitude (out.getReadPointer (0) + 48000, 48000, frequency, 48000.0) / 0.25);
        EXPECT_NEAR (gainDb, 0.0, 0.05) << frequency << " Hz";
    }
}

} // namespace
