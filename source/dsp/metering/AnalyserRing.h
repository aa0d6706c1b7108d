#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarrow
{

/** Which signal of a stereo pair an analyser ring records. */
enum AnalyserChannelMode : int32_t
{
    FirstChannel = 0,
    SecondChannel = 1,
    Average = 2
};

/** A circular record of the newest 16384 samples at one point of the chain, written only by the
    audio thread and read by the analyser display without a lock. A sample overwritten while the
    reader copies it only disturbs one frame of the display. */
class AnalyserRing
{
public:
    static constexpr int32_t size = 16384;
    static constexpr int32_t mask = size - 1;

    AnalyserRing() noexcept;

    /** Audio thread: appends numSamples samples taken from first and second by the mode
        (AnalyserChannelMode; any other value takes the first channel). The write index is
        published once, after the samples it covers. */
    void push (const float* first, const float* second, int numSamples, int mode) noexcept;

    /** Any thread: copies the n newest samples, oldest first, to destination. Beyond size samples
        the oldest part of the copy is silence. */
    void copyLatest (float* destination, int n) const noexcept;

    std::array<std::atomic<float>, size> samples;
    std::atomic<int32_t> writeIndex { 0 }; // the slot written next
};

} // namespace tarrow
