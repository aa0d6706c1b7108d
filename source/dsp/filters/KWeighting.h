#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tarrow
{

/** The loudness weighting used by the automatic output measurement: per channel a +4 dB high shelf
    at 1500 Hz followed by a 60 Hz high-pass, in double precision at the host rate. */
class KWeighting
{
public:
    static constexpr int numChannels = 2;

    /** Designs both stages for the rate and clears their state. Not for the audio thread. */
    void prepare (double sampleRate);

    /** Clears the filter state without touching the coefficients. */
    void reset() noexcept;

    double processSample (int channel, double x) noexcept
    {
        auto& stages = filters[(size_t) channel];
        return stages[1].processSample (stages[0].processSample (x));
    }

private:
    // [channel][shelf, high-pass]; identity until prepare() runs.
    std::array<std::array<juce::dsp::IIR::Filter<double>, 2>, numChannels> filters;
};

} // namespace tarrow
