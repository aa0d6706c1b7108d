#pragma once

#include <memory>
#include <string>

namespace tarrow
{

class WaveNetMemory;
class WaveNetModel;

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
    /** Runs weights loaded elsewhere, which engines may share; false for none (or an engine that
        takes only documents). */
    virtual bool useModel (std::shared_ptr<const WaveNetModel>) { return false; }
    /** Before prepare: works in the given memory rather than in memory of its own (sized for two
        channels and every factor up to 8). Its owner sizes it for the channels and the largest
        factor the engine will get. Engines that never run at the same time may share one, each
        reset before it runs after another did. */
    virtual void useMemory (std::shared_ptr<WaveNetMemory>) {}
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
