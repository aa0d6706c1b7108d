/*
 * Computes two smoothed dBFS spectra from the processor's pre-EQ and post-EQ capture rings, draws
 * them as filled traces on a log-frequency plot, and chooses which channel or channel sum the
 * processor captures. pull is the per-frame entry: it refreshes the bin width from the host rate,
 * then copies, windows, transforms and smooths each ring's newest samples into its spectrum. A new
 * FFT order, switching off and a new source label all empty the spectra, because the old bins
 * belong to another size or signal. The editor's stereo state and the source index together select
 * an entry of sourceFor, whose channel mode is stored in the processor.
 */
#include "ui/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

namespace
{
// The 20 Hz to 20 kHz axis spans a factor of 1000. Dividing log(f / 20) by this maps it onto 0..1.
const float ln1000 = std::log (1000.0f);
constexpr int numFilterPoints = 512;
constexpr float traceRangeDb = 90.0f;

const juce::Colour preFill { 0x1800AAFF }, preLine { 0x6600CCFF };
const juce::Colour postFill { 0x18FF8800 }, postLine { 0x60FF9900 };
} // namespace

SpectrumAnalyser::SpectrumAnalyser (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    // The FFT engines are made when the analyser first analyses: the curve view, and with it the
    // analyser, is hidden in the window's first layout, and an editor opens faster without them.
    clearSpectra();
}

//==============================================================================
void SpectrumAnalyser::setEnabled (bool on)
{
    // Switching on re-reads the host rate, so bins are placed correctly even before the next pull.
    analyserEnabled = on;

    if (on)
        refreshBinHz();
    else
        clearSpectra();
}

bool SpectrumAnalyser::setFftOrder (int order)
{
    // Out-of-range orders are clamped first. Asking for 14 while 13 is active therefore returns
    // false and keeps the spectra.
    order = juce::jlimit (minOrder, maxOrder, order);
    if (order == fftOrder)
        return false;

    fftOrder = order;
    refreshBinHz();
    clearSpectra();
    return true;
}

void SpectrumAnalyser::setSlope (float dBPerOctave) noexcept
{
    // A corrupt remembered setting must not turn every point of the traces into NaN.
    if (std::isfinite (dBPerOctave))
        slopeDbPerOctave = dBPerOctave;
}

void SpectrumAnalyser::clearSpectra() noexcept
{
    preEqSpectrumDb.fill (floorDb);
    postEqSpectrumDb.fill (floorDb);
}

// Bin width is the host rate divided by the FFT size. At 48 kHz and the default order 12 this is
// 48000 / 4096, about 11.72 Hz.
void SpectrumAnalyser::refreshBinHz() noexcept
{
    binHz = (float) (processor.hostSampleRate / (double) getFftSize());
}

juce::dsp::FFT& SpectrumAnalyser::engineFor (int order)
{
    // The slot is the order minus 11, so order 12 uses slot 1. Each engine is made with the order
    // of its slot on first request.
    const auto index = (size_t) (juce::jlimit (minOrder, maxOrder, order) - minOrder);
    auto& engine = fftEngines[index];

    if (engine == nullptr)
        engine = std::make_unique<juce::dsp::FFT> (minOrder + (int) index);

    return *engine;
}

bool SpectrumAnalyser::pull()
{
    if (! analyserEnabled)
        return false;

    const auto n = getFftSize();
    const auto previousBinHz = binHz;
    refreshBinHz(); // a new host rate is picked up here

    // Sized for the largest order so a pull allocates nothing. Only the first n samples are filled
    // and analysed.
    std::array<float, maxSize> samples;

    processor.copyPreEqAnalyserSamples (samples.data(), n);
    auto changed = analyseSpectrum (engineFor (fftOrder), fftWork.data(), preEqSpectrumDb.data(), samples.data(), n);

    processor.copyPostEqAnalyserSamples (samples.data(), n);
    // The call comes before || changed, so the post-EQ spectrum is analysed even when the pre-EQ
    // one already changed.
    changed = analyseSpectrum (engineFor (fftOrder), fftWork.data(), postEqSpectrumDb.data(), samples.data(), n)
              || changed;

    // At silence the smoothed spectra come to rest within a few seconds; from then on there is
    // nothing new to draw.
    return changed || binHz != previousBinHz;
}

bool SpectrumAnalyser::analyseSpectrum (juce::dsp::FFT& engine, float* work, float* spectrumDb, const float* input,
                                        int n) noexcept
{
    // Hann weights across n points: the first and last samples get 0 and the middle ones close to
    // 1.
    const auto denominator = (float) (n - 1);
    for (int i = 0; i < n; ++i)
        work[i] = input[i] * 0.5f * (1.0f - std::cos (6.2831855f * (float) i / denominator));

    // The frequency-only transform works in place on 2 n floats, so the upper half is zeroed
    // before it runs.
    std::fill (work + n, work + 2 * n, 0.0f);

    // true skips the negative frequencies, leaving the magnitudes of bins 0..n/2 at the start of
    // work.
    engine.performFrequencyOnlyForwardTransform (work, true);

    const auto halfSize = (float) (n / 2);
    auto changed = false;
    for (int k = 0; k <= n / 2; ++k)
    {
        // Each magnitude is normalised by n / 2 and floored at 1e-7 so log10 never sees zero. The
        // decibel value is then clamped to -120..0, and NaN goes to the floor. At n = 4096, a
        // magnitude of 2048 gives 0 dB.
        const auto m = std::max (1e-7f, work[k] / halfSize);
        auto d = 20.0f * std::log10 (m);
        d = (! std::isfinite (d) || d < floorDb) ? floorDb : std::min (d, 0.0f);

        auto old = spectrumDb[k];
        // A non-finite stored value restarts from the floor, so NaN cannot survive in the
        // spectrum.
        if (! std::isfinite (old))
            old = floorDb;

        // One-pole smoothing moves each bin 20% of the way per pull: from -120 dB towards -20 dB
        // it reaches -100 after one pull. Once the float steps stop changing the stored values,
        // changed stays false.
        const auto next = old + (d - old) * smoothing;
        changed = changed || next != spectrumDb[k];
        spectrumDb[k] = next;
    }
    return changed;
}

//==============================================================================
bool SpectrumAnalyser::buildSpectrumPath (const float* spectrumDb, juce::Rectangle<float> plot,
                                          const float* filterCurveDb, juce::Path& fill, juce::Path& line) const
{
    const auto left = plot.getX(), top = plot.getY(), width = plot.getWidth(), height = plot.getHeight();
    const auto bottom = top + height;
    const auto n = getFftSize();

    if (! (binHz > 0.0f) || ! std::isfinite (binHz))
        return false; // no usable rate: nothing to place

    auto drawn = false;
    auto lastX = left;

    // Bin 0 is never drawn, and bins under 20 Hz are passed over. Any bin right of 20 kHz ends the
    // loop through the right-edge check, before the 22 kHz limit is reached.
    for (int k = 1; k <= n / 2; ++k)
    {
        const auto f = (float) k * binHz;
        if (f < 20.0f)
            continue;
        if (f > 22000.0f)
            break;

        // Log-axis position: 20 Hz gives 0, about 632 Hz gives 0.5 and 20 kHz gives 1.
        const auto position = std::log (f / 20.0f) / ln1000;
        const auto x = left + width * position;
        if (x < left)
            continue;
        if (x > left + width)
            break;

        auto v = spectrumDb[k];

        if (filterCurveDb != nullptr)
        {
            // Linear interpolation into the 512-point response. Position 0.5 gives p = 255.5, the
            // average of points 255 and 256. i is capped at 510 so i + 1 stays in range.
            const auto p = juce::jlimit (0.0f, (float) (numFilterPoints - 1), position * (float) (numFilterPoints - 1));
            const auto i = juce::jlimit (0, numFilterPoints - 2, (int) p);
            v += filterCurveDb[i] + (filterCurveDb[i + 1] - filterCurveDb[i]) * (p - (float) i);
        }

        // The tilt pivots at 1 kHz. At 3 dB per octave a bin at 4 kHz rises 6 dB and one at 250 Hz
        // drops 6 dB.
        if (slopeDbPerOctave != 0.0f)
            v += std::log2 (f / 1000.0f) * slopeDbPerOctave;

        // A broken response value lies at the bottom rather than reaching the rasteriser.
        const auto clamped = std::isnan (v) ? -traceRangeDb : juce::jlimit (-traceRangeDb, 0.0f, v);
        // 0 dB maps to the top and -90 dB to the bottom, so -45 dB lands halfway down.
        const auto y = top + juce::jlimit (0.0f, height, -clamped / traceRangeDb * height);

        // The fill starts at the bottom edge under the first point and closes back to the bottom
        // under the last, so it covers the area beneath the line.
        if (! drawn)
        {
            fill.startNewSubPath (x, bottom);
            fill.lineTo (x, y);
            line.startNewSubPath (x, y);
            drawn = true;
        }
        else
        {
            fill.lineTo (x, y);
            line.lineTo (x, y);
        }

        lastX = x;
    }

    if (drawn)
    {
        fill.lineTo (lastX, bottom);
        fill.closeSubPath();
    }

    return drawn;
}

void SpectrumAnalyser::paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, const float* filterCurveDb) const
{
    const auto drawTrace = [&] (const float* spectrum, juce::Colour fillColour, juce::Colour lineColour,
                                const float* filter)
    {
        juce::Path fill, line;
        if (! buildSpectrumPath (spectrum, plot, filter, fill, line))
            return;

        g.setColour (fillColour);
        g.fillPath (fill);
        g.setColour (lineColour);
        g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    // The post-EQ trace is drawn over the pre-EQ one, and only the post-EQ trace gets the filter
    // response added.
    drawTrace (preEqSpectrumDb.data(), preFill, preLine, nullptr);
    drawTrace (postEqSpectrumDb.data(), postFill, postLine, filterCurveDb);
}

//==============================================================================
SpectrumAnalyser::Source SpectrumAnalyser::sourceFor (bool mono, bool ms, bool linked, int editChannel,
                                                      int index) noexcept
{
    // Mono input captures the first channel whatever the index.
    if (mono)
        return { FirstChannel, "Mono" };

    // Linked: index 0 is the channel sum, and indexes 1 and 2 are the single channels. In M/S mode
    // index 1 takes the second channel as M and index 2 takes the first as S.
    if (linked)
    {
        switch (index)
        {
            case 1: return ms ? Source { SecondChannel, "M" } : Source { FirstChannel, "L" };
            case 2: return ms ? Source { FirstChannel, "S" } : Source { SecondChannel, "R" };
            default: return { Average, ms ? "M+S" : "L+R" };
        }
    }

    // Unlinked: index 0 follows the channel being edited, where 1 means the second channel and
    // anything else the first. Any other index is the sum. In M/S mode channel 0 is labelled S.
    if (index != 0)
        return { Average, ms ? "M+S" : "L+R" };

    const auto channel = editChannel == 1 ? 1 : 0;
    const char* label = ms ? (channel == 0 ? "S" : "M") : (channel == 0 ? "L" : "R");
    return { channel, label };
}

juce::String SpectrumAnalyser::channelLabelFor (bool mono, bool ms, bool linked, int editChannel)
{
    if (mono)
        return "Mono";
    if (linked)
        return ms ? "M&S" : "L&R";

    const auto channel = editChannel == 1 ? 1 : 0;
    return ms ? (channel == 0 ? "S" : "M") : (channel == 0 ? "L" : "R");
}

bool SpectrumAnalyser::setStereoState (bool mono, bool msStereoMode, bool linked, int editChannel)
{
    // The reset compares against the stored flags, so it must come before they are overwritten.
    if (msStereoMode != msMode || linked != sourceLinked)
        sourceIndex = 0;

    monoInput = mono;
    msMode = msStereoMode;
    sourceLinked = linked;
    sourceEditChannel = juce::jlimit (0, 1, editChannel);

    return updateAnalyserSource();
}

bool SpectrumAnalyser::stepSource (int step)
{
    // Linked, the index cycles 0, 1, 2. A step of 2 from 0 lands on 2, the same as stepping back
    // once. Unlinked, it flips between 0 and 1 whatever the step.
    if (sourceLinked)
        sourceIndex = (sourceIndex + step) % 3;
    else
        sourceIndex = sourceIndex == 0 ? 1 : 0;

    return updateAnalyserSource();
}

bool SpectrumAnalyser::updateAnalyserSource()
{
    const auto source = sourceFor (monoInput, msMode, sourceLinked, sourceEditChannel, sourceIndex);
    // The channel mode is stored on every call. Only a new label reports a change and empties the
    // spectra, so a source whose label equals the current one keeps them.
    processor.analyserChannelMode.store (source.channelMode);

    if (sourceLabel == source.label)
        return false;

    sourceLabel = source.label;
    clearSpectra(); // the old spectra belong to another signal
    return true;
}

} // namespace tarrow
