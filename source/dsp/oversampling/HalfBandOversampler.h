#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tarrow
{

/** 2x or 4x oversampling of one or two channels by cascaded polyphase half-band IIR stages: the
    stages juce::dsp::Oversampling<float> builds with filterHalfBandPolyphaseIIR, maximum quality
    off and no integer-latency delay, computed sample for sample the same way, but with both
    channels and both polyphase paths of a stage in the lanes of one register.

    Same use: initProcessing (maximum block), reset, processSamplesUp (block) returns the
    oversampled view, processSamplesDown (the same block) writes the result back. Allocates only
    in the constructor and initProcessing. */
class HalfBandOversampler
{
public:
    /** factorExponent 1 gives 2x, 2 gives 4x. */
    HalfBandOversampler (int numChannels, int factorExponent);

    void initProcessing (size_t maximumBlockSize);
    void reset() noexcept;

    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << stages.size(); }

    /** One 2x stage: the allpass coefficients of its two paths, up and down, and its state. */
    struct Stage
    {
        Stage (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb);

        struct Direction
        {
            std::vector<float> direct, delayed; // allpass coefficients of the two paths
            std::vector<float> state;           // per allpass section (the longer path's count) four lanes:
                                                // left direct, right direct, left delayed, right delayed
        };

        Direction up, down;
        float delayDown[2] { 0.0f, 0.0f };
        std::vector<float> buffer; // [channel][2 x maximum input block]
        size_t capacity = 0;       // samples per channel of buffer
        float* channels[2] {};     // the channels of buffer (the second one is the first for mono)
    };

private:
    int numChannels;
    bool ready = false;
    std::vector<Stage> stages;
};

} // namespace tarrow
