#pragma once

#include "dsp/eq/BiquadSection.h"
#include "dsp/eq/EQMeasuredPoint.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tarrow
{

/** The channel strip's equaliser: per channel a third-order high-pass, a low shelf, two peaking
    mid bands, a high shelf and a third-order low-pass.

    Every band looks up how the modelled hardware's left and right channels really respond at the
    knob setting, blends the two by the deviation amount and designs each channel from its own
    blended values. Setters design under the lock into a pending state; the audio thread takes
    that over only when it gets the lock without waiting, and otherwise keeps the old coefficients.

    Channel arguments: -1 = both, 0 = left, 1 = right.
*/
class EQEngine
{
public:
    static constexpr int numSections = 8;

    /** Section indices: 0-1 HPF, 2 LF, 3 LMF, 4 HMF, 5 HF, 6-7 LPF. */
    enum Section
    {
        hpfFirst = 0,
        hpfSecond = 1,
        lowShelf = 2,
        lowMid = 3,
        highMid = 4,
        highShelf = 5,
        lpfFirst = 6,
        lpfSecond = 7
    };

    /** Normalised coefficients of one section (a0 = 1): {b0, b1, b2, a1, a2} with count 5 for a
        second-order section, {b0, b1, a1, 0, 0} with count 3 for a first-order one. */
    struct SectionCoefficients
    {
        float c[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        int32_t numCoefficients = 5;
    };

    /** What the setters write and the audio thread takes over. */
    struct PendingState
    {
        SectionCoefficients sections[2][numSections];
        bool hpfOn[2] { false, false };
        bool lpfOn[2] { false, false };
        bool bandActive[4] { false, false, false, false };
        bool channelEnabled[2] { true, true };
    };

    EQEngine();

    void prepare (double newSampleRate, int maxBlockSize, int newNumChannels);
    void reset() noexcept;

    /** Runs the LF, LMF, HMF and HF sections in place. Audio thread; never blocks or allocates. */
    void processBands (juce::AudioBuffer<float>& buffer) noexcept;

    /** Runs the enabled HPF and LPF sections in place. Audio thread; never blocks or allocates. */
    void processPassFilters (juce::AudioBuffer<float>& buffer) noexcept;

    /** True while the channel is enabled and its high-pass runs, as the audio thread last took
        over. Audio thread only. */
    bool isHighPassRunning (int channel) const noexcept
    {
        return channel >= 0 && channel < 2 && channelEnabled[channel] && hpfOn[channel];
    }

    void setHighPass (float freqHz, int channel);
    void setLowPass (float freqHz, int channel);
    void setLowShelf (float freqHz, float gainDb, float q, int channel);
    void setLowMid (float freqHz, float gainDb, float q, int channel);
    void setHighMid (float freqHz, float gainDb, float q, int channel);
    void setHighShelf (float freqHz, float gainDb, float q, int channel);

    void setChannelEnabled (bool on, int channel);
    void setDeviationAmount (float amount);

    /** The digital switches only take effect with the next band setter call. */
    void setDigitalFreq (bool on) noexcept { digitalFreq.store (on); }
    void setDigitalQ (bool on) noexcept { digitalQ.store (on); }
    void setDigitalGain (bool on) noexcept { digitalGain.store (on); }

    /** Designed response (dB, floored at -120) of one channel, as soon as a setter has run. */
    void getMagnitudeDb (float* outDb, const float* freqsHz, int numPoints, int channel) const;

    /** Designed response of the channel's HPF and LPF sections only. */
    void getFilterMagnitudeDb (float* outDb, const float* freqsHz, int numPoints, int channel) const;

    //==============================================================================
    // Measured-table lookups (single precision).
    static float interpolateLog (float x, float x0, float x1, float y0, float y1) noexcept;

    static EQMeasuredPoint interpolateGrid3x3 (float freq, float q,
                                               const std::array<float, 3>& freqAxis,
                                               const std::array<float, 3>& qAxis,
                                               const std::array<EQMeasuredPoint, 9>& grid) noexcept;

    static EQMeasuredPoint interpolateGrid2x3 (float freq, float q,
                                               const std::array<float, 2>& freqAxis,
                                               const std::array<float, 3>& qAxis,
                                               const std::array<EQMeasuredPoint, 6>& grid) noexcept;

    //==============================================================================
    // Section design (double precision inside, stored as float).
    static void designPeak (SectionCoefficients& out, float sampleRate, float freqHz, float q, float gainDb);
    static void designShelf (SectionCoefficients& out, float sampleRate, float freqHz, float gainDb, bool high, float q);
    static void designHighPass (SectionCoefficients& first, SectionCoefficients& second, float sampleRate, float freqHz);
    static void designLowPass (SectionCoefficients& first, SectionCoefficients& second, float sampleRate, float freqHz);
    static void designMatchedBiquad (SectionCoefficients& out, double sampleRate, double freqHz,
                                     double a1, double a2,
                                     double magSqDc, double magSqCentre, double magSqNyquist);
    static void assignCoefficients (SectionCoefficients& out, const float six[6]);
    static double sectionMagnitude (const SectionCoefficients& section, double cosW, double sinW) noexcept;
    static double polyMagnitudeSquared (double a1, double a2, double w) noexcept;

protected:
    /** The one lock guarding the pending state; protected so tests can hold it like a busy setter. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    void applyPendingCoefficients() noexcept;
    void updateBandFlag (int flagIndex, float gainDb, int channel);
    void setShelf (bool high, float freqHz, float gainDb, float q, int channel);
    void setPassFilter (bool lowPass, float freqHz, int channel);
    void setMidBand (bool high, float freqHz, float gainDb, float q, int channel);
    float blend (float left, float right, int ch) const noexcept;
    float designCap() const noexcept;
    void copyChannelForDisplay (int channel, SectionCoefficients (&sections)[numSections],
                                bool& hpf, bool& lpf, bool& enabled, double& rate) const;

    template <typename DesignChannel>
    static void forEachChannel (int channel, DesignChannel&& design);

    static float lookupDetents (float freq, const std::array<float, 5>& detents,
                                const float* rows, int stride) noexcept;
    static void setAllPass (SectionCoefficients& out, float sampleRate);
    static void toBiquad (const SectionCoefficients& section, float five[5]) noexcept;

    float sampleRate = 48000.0f;
    int32_t numChannels = 2;
    bool channelEnabled[2] { true, true };
    BiquadSection filters[2][numSections];
    bool hpfOn[2] { false, false };
    bool lpfOn[2] { false, false };
    bool bandActive[4] { false, false, false, false };
    float deviationAmount = 0.0f;
    std::atomic<bool> digitalFreq { false };
    std::atomic<bool> digitalQ { false };
    std::atomic<bool> digitalGain { false };
    PendingState pending;
    std::atomic<bool> dirty { false };
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (EQEngine)
};

} // namespace tarrow
