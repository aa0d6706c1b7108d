#pragma once

#include <cstdint>
#include <vector>

namespace tarrow
{

/** Modified Bessel function of the first kind, order 0 (for the Kaiser window). */
double besselI0 (double x) noexcept;

/** Kaiser window beta for a stop-band attenuation in dB. */
double kaiserBeta (double attenuationDb) noexcept;

/** Rational L:M polyphase FIR resampler with a Kaiser-windowed sinc prototype.

    The processor runs the span between an up stage (160:147) and a down stage (147:160) at 160/147
    of a 44.1 kHz-family host rate. The down stage ends in a small FIFO so that it always delivers
    exactly the host block; the down stage's start phase and FIFO pre-fill make the pair delay the
    signal by a whole number of host samples. */
class PolyphaseResampler
{
public:
    PolyphaseResampler() = default;

    /** Designs the table and sizes every buffer, then resets. Not for the audio thread. */
    void designKaiserSinc (int upsampleFactor, int decimationFactor, int tapsPerPhase, double attenuationDb,
                           int channels, int maxBlock, int initialPhase, int fifoPrefill);

    void reset() noexcept;

    /** Converts numInput samples per channel (at most the design's maxBlock; more is cut to it) and
        returns how many samples per channel were written to output. */
    int processUp (const float* const* input, int numInput, float* const* output) noexcept;

    /** Converts numInput samples per channel into the FIFO and delivers exactly numOutput samples
        when it holds that many (true); otherwise the outputs are zero-filled and the FIFO keeps
        what it has (false). */
    bool processDown (const float* const* input, int numInput, float* const* output, int numOutput) noexcept;

    /** Most output samples one call of processUp can produce. */
    int getMaxOutputSamples() const noexcept { return maxOutputPerCall; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxBlock() const noexcept { return maxBlock; }

    int upsampleFactor = 1;
    int decimationFactor = 1;
    int tapsPerPhase = 32;
    int initialPhase = 0;
    int fifoPrefill = 0;

    std::vector<float> coefficients; // [phase][tap], tapsPerPhase + 1 taps per phase
    std::vector<float> history;      // [channel][tapsPerPhase + 1], newest input last
    std::vector<float> fifo;         // [channel][fifoCapacity]
    int64_t position = 0;            // next output, in 1/L input samples since reset
    int64_t consumed = 0;            // input samples taken since reset

private:
    int runKernel (const float* const* input, int numInput, float* const* output) noexcept;

    int numChannels = 2;
    int maxBlock = 1;
    int maxOutputPerCall = 0;
    int fifoCapacity = 0;
    int fifoRead = 0, fifoWrite = 0, fifoCount = 0;
    int workStride = 0;
    std::vector<float> work; // per channel: its history followed by its new input
    std::vector<float> temp; // [channel][maxOutputPerCall], one run of down-converted output
};

} // namespace tarrow
