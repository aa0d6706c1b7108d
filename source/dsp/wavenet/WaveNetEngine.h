#pragma once

#include <memory>
#include <string>

namespace tarrow
{

/** A neural preamp model run block by block. The output is the dry input plus the model's
    correction. Usage: loadModel once, then prepare; setOversamplingFactor / setSampleRate when
    the running rate changes; reset when processing resumes after a pause. The process calls,
    reset, setSampleRate and setOversamplingFactor allocate nothing. */
class WaveNetEngine
{
public:
    virtual ~WaveNetEngine() = default;

    /** Reads a model document; false (never an exception) when it does not fit the engine. */
    virtual bool loadModel (const std::string& json) = 0;
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    virtual void reset() = 0;
    virtual void setSampleRate (double sampleRate) = 0;
    virtual void setOversamplingFactor (int factor) = 0;
    virtual void processMono (const float* in, float* out, int numSamples) noexcept = 0;
    virtual void processStereo (const float* inL, const float* inR, float* outL, float* outR,
                                int numSamples) noexcept = 0;
};

/** The CPU implementation (WaveNetCPU). */
std::unique_ptr<WaveNetEngine> createWaveNetCPU();

} // namespace tarrow
