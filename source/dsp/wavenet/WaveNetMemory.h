#pragma once

#include "dsp/wavenet/WaveNetKernels.h"
#include "dsp/wavenet/WaveNetModel.h"

#include <array>
#include <memory>
#include <vector>

namespace tarrow
{

/** The working memory of a WaveNet engine. The look-back it keeps from one block to the next: for
    each audio channel and layer a ring of the layer's newest input rows (C floats each), with room
    for the dilations of every oversampling factor up to the largest one it was sized for, so that a
    factor change within that never allocates. And the rows a pass through the layers is computed
    in, which hold nothing from one call to the next.

    Engines that never run at the same time may share one: each takes it over after its own reset,
    which clears it (the processor's Mic and Line models of a side share one; only the selected
    input runs, and every engine is reset when the input changes). Memories whose engines never run
    at the same time may share their pass rows (the processor's two sides: one model runs after the
    other). allocate() allocates; the rest is for the audio thread. */
class WaveNetMemory
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxFactor = 8;
    /** Rows computed at once through all the layers: a block is computed in passes of at most this
        many rows, so the memory of a pass does not grow with the block. */
    static constexpr int passRows = 1024;
    /** Where a pass's rows start in each network channel's array, and the arrays' stride: room for a
        pass of delayed rows before the rows, and for whole kernel tiles after them. */
    static constexpr int passRowOffset = (passRows + WaveNetKernels::tileRows - 1) / WaveNetKernels::tileRows
                                         * WaveNetKernels::tileRows;
    static constexpr int passRowStride = 2 * passRowOffset;

    /** Rings for numChannels (1 or 2) channels and every factor up to largestFactor (rounded up to a
        power of two, 1 to 8), cleared, and a pass's rows for those channels: its own, or those of
        passRowsOf when that has at least as many channels. Keeps its memory when the size stays. */
    void allocate (int numChannels, int largestFactor, const WaveNetMemory* passRowsOf = nullptr);

    int getNumChannels() const noexcept { return numChannels; }
    /** The largest oversampling factor the rings hold; 0 before allocate(). */
    int getLargestFactor() const noexcept { return largestFactor; }
    /** Rows of a layer's ring: the largest factor times the layer's base dilation, a power of two. */
    int getCapacity (int layer) const noexcept { return largestFactor * WaveNetModel::baseDilations[(size_t) layer]; }

    /** The ring of a channel's layer: C x getCapacity (layer) floats. */
    float* getRing (int channel, int layer) noexcept { return rings.data() + ringOffset (channel, layer); }

    /** Zeroes the first floats of every ring of every channel, at most its whole length. */
    void clear (const std::array<int, WaveNetModel::numLayers>& floatsPerLayer) noexcept;

    /** A pass's running layer state for a channel: network channel j's rows from
        getPassRows (c) + passRowOffset + j * passRowStride. */
    float* getPassRows (int channel) noexcept { return passStorage->data() + (size_t) channel * rowsPerChannel; }
    /** A pass's input for a channel, passRows floats. */
    float* getPassInput (int channel) noexcept
    {
        return passStorage->data() + (size_t) passChannels * rowsPerChannel + (size_t) channel * passRows;
    }

private:
    static constexpr size_t rowsPerChannel = (size_t) WaveNetModel::channels * passRowStride;

    size_t ringOffset (int channel, int layer) const noexcept
    {
        return (size_t) channel * ringFloatsPerChannel + layerOffsets[(size_t) layer];
    }

    std::vector<float> rings; // every ring of every channel, one block
    std::shared_ptr<std::vector<float>> passStorage = std::make_shared<std::vector<float>>(); // rows, then inputs
    std::array<size_t, WaveNetModel::numLayers> layerOffsets {};
    size_t ringFloatsPerChannel = 0;
    int numChannels = 0, largestFactor = 0, passChannels = 0;
};

} // namespace tarrow
