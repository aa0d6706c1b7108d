/*
 * Sizes and zeroes a WaveNetMemory's two stores. allocate() lays one channel's layer rings end to
 * end, records each start in layerOffsets, and repeats that block per channel in rings. It then
 * either borrows the pass rows of another memory or sizes its own. clear() zeroes a prefix of each
 * ring using the same capacities, so it relies on allocate() having set largestFactor and the
 * offsets first.
 */
#include "dsp/wavenet/WaveNetMemory.h"

#include <algorithm>

namespace tarrow
{

namespace
{
/** A vector of the size, all zero; a different size gives the old memory back. */
void resizeCleared (std::vector<float>& v, size_t size)
{
    if (v.size() == size)
        std::fill (v.begin(), v.end(), 0.0f);
    else
        v = std::vector<float> (size, 0.0f);
}
} // namespace

void WaveNetMemory::allocate (int channels, int factor, const WaveNetMemory* passRowsOf)
{
    numChannels = std::clamp (channels, 1, maxChannels);
    largestFactor = 1;
    // Rounds factor up to a power of two, capped at maxFactor: 3 goes 1, 2, 4 and gives 4; 20
    // gives 8; 0 or less stays 1.
    while (largestFactor < std::min (factor, maxFactor))
        largestFactor *= 2;

    size_t floats = 0;
    for (int l = 0; l < WaveNetModel::numLayers; ++l)
    {
        layerOffsets[(size_t) l] = floats;
        // Each ring holds C floats per row. With largestFactor 4, layer 0 takes 8 x (4 x 2) = 64
        // floats and layer 9 takes 8 x 4096.
        floats += (size_t) (WaveNetModel::channels * getCapacity (l));
    }
    ringFloatsPerChannel = floats;
    resizeCleared (rings, ringFloatsPerChannel * (size_t) numChannels);

    // Borrowing needs the other memory's pass rows to cover at least this many channels; a memory
    // never borrows from itself.
    if (passRowsOf != nullptr && passRowsOf != this && passRowsOf->passChannels >= numChannels)
    {
        passStorage = passRowsOf->passStorage;
        passChannels = passRowsOf->passChannels;
        return;
    }
    // Resizing a vector that another memory still points at would move that memory's rows, so a
    // fresh vector is taken instead.
    if (passStorage.use_count() > 1) // shared until now: rows of its own from here on
        passStorage = std::make_shared<std::vector<float>>();
    passChannels = numChannels;
    // Rows of every channel first, then passRows of input per channel, the layout getPassRows()
    // and getPassInput() index into.
    resizeCleared (*passStorage, (rowsPerChannel + (size_t) passRows) * (size_t) numChannels);
}

void WaveNetMemory::clear (const std::array<int, WaveNetModel::numLayers>& floatsPerLayer) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int l = 0; l < WaveNetModel::numLayers; ++l)
        {
            const auto whole = WaveNetModel::channels * getCapacity (l);
            std::fill_n (getRing (c, l), std::clamp (floatsPerLayer[(size_t) l], 0, whole), 0.0f);
        }
}

} // namespace tarrow
