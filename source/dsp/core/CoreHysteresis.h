#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace tarrow
{

/** The "Core Hysteresis" stage: a model of the input transformer's magnetic core.

    A 100 Hz detector low-passes the programme; its envelope (30 ms attack, 250 ms
    release) is squared and given a sign that flips on every positive-going zero
    crossing of the detector, so the correction alternates once per low-frequency
    cycle. That correction is smoothed by an eighth-order 100 Hz low-pass and added
    to the signal with a per-sample amount. Double precision inside. */
class CoreHysteresis
{
public:
    /** One second-order section {b0, b1, b2, a1, a2} (a0 = 1) in the transposed direct form II
        of juce::dsp::IIR::Filter, with its two state values. */
    struct Section
    {
        double coefficients[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
        double state[2] { 0.0, 0.0 };
    };

    struct ChannelState
    {
        Section filters[5];   // 0 = detector, 1-4 = output cascade
        double envelope = 0.0;
        double previous = 0.0;
        double polarity = 1.0;
        double attackCoeff = 0.0;
        double releaseCoeff = 0.0;
    };

    /** Designs the filters for the rate and clears all state. Allocates. */
    void prepare (double newSampleRate, int maxBlockSize, int newNumChannels);

    /** Clears filter, envelope and polarity state; keeps the coefficients. */
    void reset() noexcept;

    /** Processes the buffer in place. gainPerSample holds one amount per sample index,
        shared by the channels, and must cover buffer.getNumSamples(). Both channels run
        side by side in the lanes of one register, each exactly as on its own. */
    void process (juce::AudioBuffer<float>& buffer, const float* gainPerSample) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    const ChannelState& getChannelState (int channel) const noexcept { return channels[channel]; }

private:
    double sampleRate = 48000.0;
    int32_t numChannels = 2;
    ChannelState channels[2];
};

} // namespace tarrow
