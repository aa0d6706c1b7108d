/*
 * push writes samples with relaxed stores and then publishes writeIndex with release. copyLatest
 * acquires that index to find where the newest n samples begin.
 */
#include "dsp/metering/AnalyserRing.h"

namespace tarrow
{

AnalyserRing::AnalyserRing() noexcept
{
    for (auto& s : samples)
        s.store (0.0f, std::memory_order_relaxed);
}

void AnalyserRing::push (const float* first, const float* second, int numSamples, int mode) noexcept
{
    auto w = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        float value;
        if (mode == Average)
            value = (first[i] + second[i]) * 0.5f;
        else if (mode == SecondChannel)
            value = second[i];
        else
            value = first[i];

        samples[(std::size_t) w].store (value, std::memory_order_relaxed);
        // size is a power of two, so the mask wraps slot 16383 back to 0.
        w = (w + 1) & mask;
    }

    writeIndex.store (w, std::memory_order_release);
}

void AnalyserRing::copyLatest (float* destination, int n) const noexcept
{
    if (destination == nullptr || n <= 0)
        return;
    if (n > size)
    {
        // Only size samples exist: older slots read as silence, so the newest still end the copy.
        for (int i = 0; i < n - size; ++i)
            destination[i] = 0.0f;
        destination += n - size;
        n = size;
    }

    // This counts n slots back from the next write slot, wrapped. For example, writeIndex 10 with
    // n 20 starts the copy at slot 16374.
    const auto start = (writeIndex.load (std::memory_order_acquire) - n) & mask;
    for (int i = 0; i < n; ++i)
        destination[i] = samples[(std::size_t) ((start + i) & mask)].load (std::memory_order_relaxed);
}

} // namespace tarrow
