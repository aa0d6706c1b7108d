#pragma once

#include "dsp/wavenet/WaveNetEngine.h"
#include "dsp/wavenet/WaveNetKernels.h"

#include <array>
#include <optional>
#include <vector>

namespace tarrow
{

/** Causal dilated-convolution network (8 channels, 10 layers, kernel 2, dilations 2..1024 times
    the oversampling factor) evaluated on the CPU with the SIMD kernels of WaveNetKernels.

    Two architectures: "WaveNetFiLM" (each layer's activation is modulated by the running RMS
    level of the input) and the plain gated "WaveNet". */
class WaveNetCPU final : public WaveNetEngine
{
public:
    static constexpr int maxFactor = 8;
    static constexpr int maxChannels = 2;

    WaveNetCPU();

    bool loadModel (const std::string& json) override;
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void setSampleRate (double sampleRate) override;
    void setOversamplingFactor (int factor) override;
    void processMono (const float* in, float* out, int numSamples) noexcept override;
    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept override;

    /** The dispatched matrix product (AVX-512, AVX2 with FMA, else SSE). */
    static void sgemm (int M, int N, int K, float alpha, const float* A, int lda, const float* B, int ldb,
                       float beta, float* C, int ldc) noexcept;

    /** Pins the kernels to one build (tests and benchmarks compare them); false, and no change,
        when this CPU cannot run it. std::nullopt returns to automatic dispatch. */
    bool setKernelBuild (std::optional<WaveNetKernels::Build> build) noexcept;

    bool isLoaded() const noexcept { return loaded; }
    bool isFiLMModel() const noexcept { return isFiLM; }
    int getBlockSize() const noexcept { return blockSize; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    const std::array<int, 10>& getDilations() const noexcept { return dilations; }
    float getNormFactor() const noexcept { return normFactor; }
    float getInputScale() const noexcept { return inputScale; }
    float getOutputGain() const noexcept { return outputGain; }
    float getOutputBias() const noexcept { return isFiLM ? weights.outProjBias : weights.outProj2Bias; }
    float getConditioningCoeff() const noexcept { return conditioningCoeff; }
    /** The level the FiLM layers saw in the last block of a channel (sqrt(mean square) * inputScale). */
    float getLastLevel (int channel) const noexcept { return lastLevel[(size_t) channel]; }

    struct LayerWeights
    {
        std::vector<float> convWeight; // 2C x C (FiLM) or 2C x 2C (plain), rows [h(t - d), h(t)]
        std::vector<float> convBias;
        std::vector<float> resWeight; // C x C, plain only
        std::vector<float> resBias;
    };

private:
    struct Weights
    {
        std::vector<float> inputProjWeight, inputProjBias;
        std::vector<LayerWeights> layers;
        std::vector<float> filmWeight, filmBias;
        std::vector<float> outProjWeight;
        float outProjBias = 0.0f;
        std::vector<float> outProj1Weight, outProj1Bias, outProj2Weight;
        float outProj2Bias = 0.0f;
    };

    void allocateState();
    void processChunks (int numChannels, const float* const* in, float* const* out, int numSamples) noexcept;
    void processBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept;
    void processFiLMBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept;
    /** Each channel's level for the block (sqrt of its running mean square, times inputScale). */
    void conditioningLevels (int numChannels, const float* const* x, int n, float* level) noexcept;
    void gather (int channel, int layer, const float* h, int n) noexcept;
    void pushHistory (int channel, int layer, const float* h, int n) noexcept;
    /** The part of a FiLM layer's history ring in use: the power of two at or above twice the
        dilation, at most the whole ring (a power of two sized for the largest factor), so that the
        rows a block reads back and writes stay close together. */
    int filmRingLength (int layer) const noexcept
    {
        const int whole = maxFactor * baseDilations[(size_t) layer];
        int length = 1;
        while (length < 2 * dilations[(size_t) layer] && length < whole)
            length *= 2;
        return length;
    }
    void loadDelayedRows (int channel, int layer, float* h, int count) noexcept;
    void pushHistoryRows (int channel, int layer, const float* h, int n) noexcept;
    WaveNetKernels::Build activeBuild() const noexcept;

    static constexpr int channels = 8; // C: fixed by the engine, the model file must match
    static constexpr int numLayers = 10; // L
    int blockSize = 0;
    std::array<int, 10> dilations {};
    std::array<int, 10> historyLengths {};
    std::array<int, 10> baseDilations { 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024 };
    int oversamplingFactor = 1;

    Weights weights;
    bool isFiLM = false;
    float conditioningCoeff = 0.0f;
    std::array<float, 2> conditioningState { -1.0f, -1.0f };
    std::array<float, 2> lastLevel { 0.0f, 0.0f };
    float normFactor = 1.0f, inputScale = 1.0f, outputGain = 1.0f;

    // History of each layer's input rows as a ring of 8 x base dilation rows (a power of two), so
    // a factor change never allocates and a block never copies the whole look-back. The plain
    // architecture keeps rows of C values; the FiLM architecture one ring per channel j (at
    // j x ring length), the layout of its running state.
    std::array<std::array<std::vector<float>, 10>, maxChannels> history;
    std::array<std::array<int, 10>, maxChannels> historyWrite {};

    // FiLM architecture: per audio channel the running layer state, one array of rows per network
    // channel (channel j from filmRows[c].data() + filmRowsOffset + j * filmRowStride), each with
    // room for a block of delayed rows before it and for whole kernel tiles after the block.
    std::array<std::vector<float>, maxChannels> filmRows;
    int filmRowsOffset = 0, filmRowStride = 0;

    // Plain architecture.
    std::vector<float> inputRows;  // 2 x blockSize rows of C: the running layer state, per channel
    std::vector<float> gathered;   // blockSize rows of 2C: [h(t - d), h(t)]
    std::vector<float> convOut;    // blockSize rows of 2C
    std::vector<float> activation; // blockSize rows of C
    std::vector<float> headBuffer; // blockSize rows of C (output head)

    std::vector<float> safeInput;  // 2 x blockSize: the input with non-finite samples as 0

    std::optional<WaveNetKernels::Build> forcedBuild;
    bool loaded = false;
};

} // namespace tarrow
