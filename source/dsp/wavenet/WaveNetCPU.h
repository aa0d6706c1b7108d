#pragma once

#include "dsp/wavenet/WaveNetEngine.h"
#include "dsp/wavenet/WaveNetKernels.h"
#include "dsp/wavenet/WaveNetMemory.h"
#include "dsp/wavenet/WaveNetModel.h"

#include <array>
#include <optional>
#include <vector>

namespace tarrow
{

/** Causal dilated-convolution network (8 channels, 10 layers, kernel 2, dilations 2..1024 times
    the oversampling factor) evaluated on the CPU with the SIMD kernels of WaveNetKernels.

    The weights are a WaveNetModel, which engines running the same document may share; the
    look-back and the rows of a pass are a WaveNetMemory, its own unless it is given one to share
    (useMemory). */
class WaveNetCPU final : public WaveNetEngine
{
public:
    static constexpr int maxFactor = WaveNetMemory::maxFactor;
    static constexpr int maxChannels = WaveNetMemory::maxChannels;
    static constexpr int rowsPerPass = WaveNetMemory::passRows;

    WaveNetCPU();

    bool loadModel (const std::string& json) override;
    bool useModel (std::shared_ptr<const WaveNetModel> model) override;
    void useMemory (std::shared_ptr<WaveNetMemory> memory) override;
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

    bool isLoaded() const noexcept { return model != nullptr; }
    bool isFiLMModel() const noexcept { return model != nullptr && model->isFiLM; }
    int getBlockSize() const noexcept { return blockSize; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    const std::array<int, 10>& getDilations() const noexcept { return dilations; }
    float getNormFactor() const noexcept { return model != nullptr ? model->normFactor : 1.0f; }
    float getInputScale() const noexcept { return model != nullptr ? model->inputScale : 1.0f; }
    float getOutputGain() const noexcept { return model != nullptr ? model->outputGain : 1.0f; }
    float getOutputBias() const noexcept
    {
        return model == nullptr ? 0.0f : (model->isFiLM ? model->outProjBias : model->outProj2Bias);
    }
    float getConditioningCoeff() const noexcept { return conditioningCoeff; }
    /** The level the FiLM layers saw in the last block of a channel (sqrt(mean square) * inputScale). */
    float getLastLevel (int channel) const noexcept { return lastLevel[(size_t) channel]; }
    using LayerWeights = WaveNetModel::LayerWeights;

    /** The weights the engine runs (shared with every engine that was given the same). */
    const std::shared_ptr<const WaveNetModel>& getModel() const noexcept { return model; }

private:
    void allocateScratch();
    void clearHistory() noexcept;
    void applyFactor (int factor) noexcept;
    void processChunks (int numChannels, const float* const* in, float* const* out, int numSamples) noexcept;
    void processBlock (int numChannels, const float* const* in, float* const* out, int n) noexcept;
    void processFiLMRows (int numChannels, const float* const* in, float* const* out, int n,
                          const float* level) noexcept;
    void processPlainRows (int numChannels, const float* const* in, float* const* out, int n) noexcept;
    /** Each channel's level for the block (sqrt of its running mean square, times inputScale). */
    void conditioningLevels (int numChannels, const float* const* x, int n, float* level) noexcept;
    void gather (int channel, int layer, const float* h, int n) noexcept;
    void pushHistory (int channel, int layer, const float* h, int n) noexcept;
    /** The part of a FiLM layer's history ring in use: the power of two at or above twice the
        dilation, at most the whole ring (a power of two sized for the largest factor), so that the
        rows a block reads back and writes stay close together. */
    int filmRingLength (int layer) const noexcept
    {
        const int whole = memory->getCapacity (layer);
        int length = 1;
        while (length < 2 * dilations[(size_t) layer] && length < whole)
            length *= 2;
        return length;
    }
    void loadDelayedRows (int channel, int layer, float* h, int count) noexcept;
    void pushHistoryRows (int channel, int layer, const float* h, int n) noexcept;
    WaveNetKernels::Build activeBuild() const noexcept;

    static constexpr int channels = WaveNetModel::channels;   // C: fixed by the engine, the model file must match
    static constexpr int numLayers = WaveNetModel::numLayers; // L
    int blockSize = 0;
    std::array<int, 10> dilations {};
    std::array<int, 10> historyLengths {};
    std::array<int, 10> baseDilations = WaveNetModel::baseDilations;
    int oversamplingFactor = 1;

    std::shared_ptr<const WaveNetModel> model;
    float conditioningCoeff = 0.0f;
    std::array<float, 2> conditioningState { -1.0f, -1.0f };
    std::array<float, 2> lastLevel { 0.0f, 0.0f };

    // History of each layer's input rows as a ring of (largest factor) x base dilation rows (a power
    // of two), so a factor change never allocates and a block never copies the whole look-back. The
    // plain architecture keeps rows of C values; the FiLM architecture one ring per channel j (at
    // j x ring length), the layout of its running state. The FiLM architecture computes its passes
    // in the memory's pass rows.
    std::shared_ptr<WaveNetMemory> memory;
    bool memoryShared = false;
    std::array<std::array<int, 10>, maxChannels> historyWrite {};

    // Plain architecture, for one pass.
    std::vector<float> inputRows;  // 2 x rowsPerPass rows of C: the running layer state, per channel
    std::vector<float> gathered;   // rowsPerPass rows of 2C: [h(t - d), h(t)]
    std::vector<float> convOut;    // rowsPerPass rows of 2C
    std::vector<float> activation; // rowsPerPass rows of C
    std::vector<float> headBuffer; // rowsPerPass rows of C (output head)

    std::optional<WaveNetKernels::Build> forcedBuild;
};

} // namespace tarrow
