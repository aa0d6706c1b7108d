#pragma once

#include "processor/LumenfoldProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace tarrow
{

/** The FFT analyser behind the EQ curve: two smoothed spectra (before and after the EQ bands)
    computed from the processor's capture rings, the drawing of their traces, and the choice of
    which channel (or channel sum) the audio thread captures.

    Message thread only. Everything is allocated in the constructor; a pull allocates nothing. */
class SpectrumAnalyser
{
public:
    static constexpr int minOrder = 11, maxOrder = 13, defaultOrder = 12;
    static constexpr int maxSize = 1 << maxOrder;
    static constexpr int numBins = maxSize / 2 + 1;
    static constexpr float floorDb = -120.0f;
    static constexpr float smoothing = 0.2f; // per pull: about 150 ms at 30 Hz

    /** What a source choice makes the audio thread capture, and its label. */
    struct Source
    {
        int channelMode; // AnalyserChannelMode
        const char* label;
    };

    explicit SpectrumAnalyser (LumenfoldProcessor& processorToUse);

    //==============================================================================
    /** Off empties both spectra; on takes the processor's current rate for the bin width. */
    void setEnabled (bool on);
    bool isEnabled() const noexcept { return analyserEnabled; }

    /** Clamped to 11..13. Returns false (and changes nothing) when the order is already active;
        otherwise the spectra are emptied. */
    bool setFftOrder (int order);
    int getFftOrder() const noexcept { return fftOrder; }
    int getFftSize() const noexcept { return 1 << fftOrder; }

    /** dB per octave around 1 kHz; a value that is not a number leaves the slope as it was. */
    void setSlope (float dBPerOctave) noexcept;
    float getSlope() const noexcept { return slopeDbPerOctave; }

    float getBinHz() const noexcept { return binHz; }

    /** Reads the newest samples of both rings and folds their spectra into the smoothed ones.
        Returns whether anything it draws changed: false once the spectra have come to rest (as
        they do at silence), and false (doing nothing) while the analyser is off. */
    bool pull();

    void clearSpectra() noexcept;

    const std::array<float, numBins>& getPreEqSpectrumDb() const noexcept { return preEqSpectrumDb; }
    const std::array<float, numBins>& getPostEqSpectrumDb() const noexcept { return postEqSpectrumDb; }

    /** Hann window, magnitude spectrum, scaling to dBFS (-120..0) and smoothing into spectrumDb
        (n / 2 + 1 bins). work holds 2 n floats. Returns whether any bin of spectrumDb changed. */
    static bool analyseSpectrum (juce::dsp::FFT& engine, float* work, float* spectrumDb, const float* input, int n) noexcept;

    //==============================================================================
    /** The fill and line paths of one trace over plot: bins from 20 Hz to 22 kHz on a log axis of
        20 Hz .. 20 kHz, 0 dB at the top and -90 dB at the bottom, with the slope tilt and, when
        filterCurveDb (512 points, 20 Hz .. 20 kHz) is given, that response added. Returns false
        when no bin was drawn (both paths then stay empty). */
    bool buildSpectrumPath (const float* spectrumDb, juce::Rectangle<float> plot, const float* filterCurveDb,
                            juce::Path& fill, juce::Path& line) const;

    /** Both traces, pre-EQ first; the post-EQ one with the filter response added. */
    void paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, const float* filterCurveDb) const;

    //==============================================================================
    /** Stores the stereo state the editor reports; a change of M/S mode or of the link restarts
        the source cycle. Then applies the source (see updateAnalyserSource). */
    bool setStereoState (bool monoInput, bool msStereoMode, bool linked, int editChannel);

    /** Whether a press on the source label may step the source. */
    bool canCycleSource() const noexcept { return analyserEnabled && ! monoInput; }

    /** One step through the sources: forwards by 1, backwards (step 2) for a right-click while
        linked; unlinked it toggles between its two entries. Applies the source. */
    bool stepSource (int step);

    /** Writes the channel mode to the processor; a new label empties the spectra. Returns true
        when the label changed. */
    bool updateAnalyserSource();

    const juce::String& getSourceLabel() const noexcept { return sourceLabel; }
    int getSourceIndex() const noexcept { return sourceIndex; }

    /** The source table. */
    static Source sourceFor (bool monoInput, bool msMode, bool linked, int editChannel, int index) noexcept;

    /** The text after "EDIT: " in the curve view. */
    static juce::String channelLabelFor (bool monoInput, bool msMode, bool linked, int editChannel);

    juce::String getChannelLabel() const { return channelLabelFor (monoInput, msMode, sourceLinked, sourceEditChannel); }

private:
    juce::dsp::FFT& engineFor (int order); // made on first use
    void refreshBinHz() noexcept;

    LumenfoldProcessor& processor;

    std::array<std::unique_ptr<juce::dsp::FFT>, 3> fftEngines; // orders 11 to 13, made on first use
    int fftOrder = defaultOrder;
    float slopeDbPerOctave = 3.0f;
    std::array<float, 2 * maxSize> fftWork {};
    std::array<float, numBins> preEqSpectrumDb;
    std::array<float, numBins> postEqSpectrumDb;
    float binHz = 48000.0f / (float) (1 << defaultOrder);
    bool analyserEnabled = true;

    juce::String sourceLabel { "L+R" };
    int sourceIndex = 0;
    bool monoInput = false, msMode = false, sourceLinked = true;
    int sourceEditChannel = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};

} // namespace tarrow
