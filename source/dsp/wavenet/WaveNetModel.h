#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tarrow
{

/** One network's weights and the scaling of its input and output, read from a model document.
    Nothing changes it after loading, so every engine of the process that runs the same document
    can share one (held as std::shared_ptr<const WaveNetModel>).

    Two architectures: "WaveNetFiLM" (each layer's activation is modulated by the running level of
    the input) and the plain gated "WaveNet". The sizes are fixed by the engine; a document must
    match them. */
class WaveNetModel
{
public:
    static constexpr int channels = 8;   // C
    static constexpr int numLayers = 10; // L
    /** Dilation of each layer at the base rate (kernel size 2); oversampling multiplies them. */
    static constexpr std::array<int, numLayers> baseDilations { 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024 };

    struct LayerWeights
    {
        std::vector<float> convWeight; // 2C x C (FiLM) or 2C x 2C (plain), rows [h(t - d), h(t)]
        std::vector<float> convBias;
        std::vector<float> resWeight; // C x C, plain only
        std::vector<float> resBias;
    };

    /** Reads a model document; nullptr (never an exception) when it does not fit the engine. */
    static std::shared_ptr<const WaveNetModel> fromJson (const std::string& json);

    bool isFiLM = false;
    float normFactor = 1.0f, inputScale = 1.0f, outputGain = 1.0f;

    std::vector<float> inputProjWeight, inputProjBias;
    std::vector<LayerWeights> layers;
    std::vector<float> filmWeight, filmBias; // FiLM: the gamma block (L x C), then the beta block
    std::vector<float> outProjWeight;        // FiLM output head
    float outProjBias = 0.0f;
    std::vector<float> outProj1Weight, outProj1Bias, outProj2Weight; // plain output head
    float outProj2Bias = 0.0f;
};

} // namespace tarrow
