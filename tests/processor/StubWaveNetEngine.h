#pragma once

#include "processor/LumenfoldProcessor.h"

#include <array>

namespace tarrow::test
{

/** Stands in for a neural model: its output is the input times a fixed gain, and it records how
    the processor drives it. */
struct StubWaveNetEngine : WaveNetEngine
{
    explicit StubWaveNetEngine (float g) : gain (g) {}

    bool loadModel (const std::string&) override { return true; }
    void prepare (double rate, int maxBlock) override
    {
        preparedRate = rate;
        preparedBlockSize = maxBlock;
    }
    void reset() override
    {
        ++resets;
        callsAtLastReset = calls;
    }
    void setSampleRate (double rate) override
    {
        sampleRate = rate;
        factorWhenRateWasSet = factor;
    }
    void setOversamplingFactor (int f) override { factor = f; }
    void processMono (const float* in, float* out, int n) noexcept override
    {
        ++calls;
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
    }
    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override
    {
        ++calls;
        for (int i = 0; i < n; ++i)
        {
            outL[i] = gain * inL[i];
            outR[i] = gain * inR[i];
        }
    }

    float gain;
    int calls = 0, resets = 0, callsAtLastReset = -1;
    int factor = 0, factorWhenRateWasSet = 0, preparedBlockSize = 0;
    double sampleRate = 0.0, preparedRate = 0.0;
};

/** Fills all four model slots with stubs ([Mic, Line][L, R]). Call before prepareToPlay, which then
    keeps them instead of loading the embedded models. */
inline std::array<std::array<StubWaveNetEngine*, 2>, 2> installStubEngines (LumenfoldProcessor& p, float leftGain = 2.0f,
                                                                            float rightGain = 3.0f)
{
    std::array<std::array<StubWaveNetEngine*, 2>, 2> stubs {};
    for (int input = 0; input < 2; ++input)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto engine = std::make_unique<StubWaveNetEngine> (channel == 0 ? leftGain : rightGain);
            stubs[(size_t) input][(size_t) channel] = engine.get();
            p.waveNetEngines[input][channel] = std::move (engine);
        }
    return stubs;
}

} // namespace tarrow::test
