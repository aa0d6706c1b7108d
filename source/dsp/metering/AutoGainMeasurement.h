#pragma once

#include "dsp/filters/KWeighting.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace tarrow
{

/** The automatic level measurement behind "Auto Input" and "Auto Output".

    Three parties share it without a lock: the editor starts it (phase and target first, the state
    Running last), the audio thread accumulates while its per-block snapshot of the state is Running
    and moves it to Finished at the target, and the editor's timer evaluates a Finished measurement
    and sets it back to Idle. While Running the sums belong to the audio thread, while Finished to
    the evaluation. */
class AutoGainMeasurement
{
public:
    enum State : int32_t
    {
        Idle = 0,
        Running = 1,
        Finished = 2
    };

    enum Phase : int32_t
    {
        Input = 1,  // calibrate the input trim to the reference level
        Output = 2  // match the output level to the input level
    };

    struct Result
    {
        Phase phase;
        float gainDb; // the trim to apply, limited to the trims' range
    };

    static constexpr double measurementSeconds = 3.0;
    static constexpr float referenceLevelDb = -18.0f;
    static constexpr float trimLimitDb = 36.0f;

    /** Message thread. Starts a measurement of three seconds at the rate; ignored (false) unless
        the state is Idle. */
    bool start (Phase phaseToMeasure, double sampleRate) noexcept;

    /** Message thread or a bypassed audio block: back to Idle; a pending restart is dropped. */
    void cancel() noexcept;

    State getState() const noexcept { return (State) state.load (std::memory_order_acquire); }

    /** Audio thread, before the input trim. With one channel pass the same pointer twice.
        stateSnapshot is the state read once at the start of the block. */
    void measureInput (const float* first, const float* second, int numSamples, int stateSnapshot,
                       KWeighting& inputFilters, KWeighting& outputFilters) noexcept;

    /** Audio thread, after the output filters and the unity ramp, before the output trim; also
        counts the block and finishes the measurement at the target. */
    void measureOutput (const float* first, const float* second, int numSamples, int stateSnapshot,
                        KWeighting& outputFilters) noexcept;

    /** Message thread. A Finished measurement yields its trim, if any, and returns to Idle; in any
        other state nothing happens. */
    std::optional<Result> evaluate() noexcept;

    /** Fraction of the target measured so far, 0..1 (for the editor's countdown). */
    float getProgress() const noexcept;

    std::atomic<int32_t> state { Idle };
    std::atomic<int32_t> phase { 0 };
    std::atomic<bool> restartRequested { false };
    double inputSum[2] {};
    double inputWeightedSum[2] {};
    double outputWeightedSum[2] {};
    std::atomic<int32_t> samplesMeasured { 0 };
    std::atomic<int32_t> targetSamples { 0 };
};

} // namespace tarrow
