/*
 * Models an equaliser whose bands follow the measured left and right responses of stepped hardware
 * switches. Each setter rejects non-finite input, looks up the measured values at the knob
 * setting, blends left and right by the deviation amount, and designs coefficients into the
 * pending state under the lock, then raises the dirty flag. Both process calls first let the audio
 * thread take over pending designs by try-lock, resetting any stage that starts running.
 * processBands runs sections 2 to 5 and processPassFilters runs sections 0, 1, 6 and 7. The
 * magnitude queries evaluate the pending designs, so they follow setters immediately; prepare must
 * come first, because it replaces every pending section with an all-pass.
 */
#include "dsp/eq/EQEngine.h"

#include "dsp/eq/EQDetents.h"
#include "dsp/eq/EQMeasured.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarrow
{

namespace
{

// Q of both shelves whenever the digital Q switch is off; the knob's q is then ignored.
constexpr float defaultShelfQ = 0.49f;

// Below this a Q would put the poles at infinity; no control reaches it.
constexpr float minimumQ = 0.01f;

// A single NaN or infinity rejects the whole setter call, so the previous pending design stays as
// it was.
bool allFinite (std::initializer_list<float> values) noexcept
{
    return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
}

/** Callers pass -1, 0 or 1; anything else is folded onto those so it can never index out of range. */
int sanitiseChannel (int channel) noexcept
{
    // Examples: -5 becomes -1 (both), 0 stays 0, and 7 becomes 1.
    return channel < 0 ? -1 : std::min (channel, 1);
}

/** The table gives the band's response at a knob gain of 16 dB; the knob's sign gives the direction. */
float analogGain (float usedGain, float knobGainDb) noexcept
{
    // Dividing by 16 rescales the table value to the knob. With a table value of 12.8 and a knob
    // at -8 dB the result is 12.8 * 0.0625 * -8 = -6.4 dB. The abs drops the table's own sign, so
    // only the knob decides boost or cut.
    return std::abs (usedGain) * 0.0625f * knobGainDb;
}

} // namespace

EQEngine::EQEngine() = default;

// A channel of -1 designs left then right, 0 designs left only and 1 designs right only; this
// relies on sanitiseChannel having folded the value.
template <typename DesignChannel>
void EQEngine::forEachChannel (int channel, DesignChannel&& design)
{
    if (channel <= 0)
        design (0);

    if (channel != 0)
        design (1);
}

//==============================================================================
void EQEngine::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels)
{
    // A rate that is not a positive number keeps the previous one rather than poisoning every design.
    const auto rate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? (float) newSampleRate : sampleRate;

    // The all-pass is designed and converted once at the new rate, and every live section gets the
    // same coefficients.
    SectionCoefficients allPass;
    setAllPass (allPass, rate);
    float five[5];
    toBiquad (allPass, five);

    numChannels = juce::jlimit (1, 2, newNumChannels);

    for (auto& channel : filters)
    {
        for (auto& section : channel)
        {
            section.setCoefficients (five);
            // Clearing state as well means no section carries history from the previous rate into
            // the first block.
            section.reset();
        }
    }

    const juce::ScopedLock sl (lock);
    sampleRate = rate;

    // Designs made at the old rate are dropped, so the band setters must be called again after
    // prepare. The pending on/active flags are left as they were.
    for (auto& channel : pending.sections)
        for (auto& section : channel)
            section = allPass;
}

// Clears filter history only; coefficients and the pending state are untouched.
void EQEngine::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& section : channel)
            section.reset();
}

//==============================================================================
void EQEngine::applyPendingCoefficients() noexcept
{
    // This acquire pairs with the setters' release stores, so a clean engine returns here without
    // touching the lock.
    if (! dirty.load (std::memory_order_acquire))
        return;

    // If a setter holds the lock, this block keeps the old coefficients; dirty stays true, so the
    // next block tries again.
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return;

    // The four band flags are shared by both channels, so the band stage of each channel starts or
    // stops on one decision.
    const auto anyBand = [] (const bool* flags) { return flags[0] || flags[1] || flags[2] || flags[3]; };
    const auto bandsWereActive = anyBand (bandActive);
    const auto bandsWillBeActive = anyBand (pending.bandActive);

    for (int ch = 0; ch < 2; ++ch)
    {
        float five[5];

        for (int s = 0; s < numSections; ++s)
        {
            toBiquad (pending.sections[ch][s], five);
            filters[ch][s].setCoefficients (five);
        }

        // A stage that starts running again must not resume from the state it was frozen with.
        const auto wasOn = channelEnabled[ch];
        const auto willBeOn = pending.channelEnabled[ch];
        // A stage starts when it runs after the update but did not run before. For example,
        // enabling a channel whose HPF was already on resets its HPF sections, because before
        // counts as off while the channel was disabled.
        const auto starts = [&] (bool before, bool after) { return (after && willBeOn) && ! (before && wasOn); };

        if (starts (hpfOn[ch], pending.hpfOn[ch]))
            for (auto s : { hpfFirst, hpfSecond })
                filters[ch][s].reset();

        if (starts (bandsWereActive, bandsWillBeActive))
            for (auto s : { lowShelf, lowMid, highMid, highShelf })
                filters[ch][s].reset();

        if (starts (lpfOn[ch], pending.lpfOn[ch]))
            for (auto s : { lpfFirst, lpfSecond })
                filters[ch][s].reset();

        hpfOn[ch] = pending.hpfOn[ch];
        lpfOn[ch] = pending.lpfOn[ch];
        channelEnabled[ch] = pending.channelEnabled[ch];
    }

    // The setters also store dirty while holding the lock, so clearing it here under the same lock
    // cannot lose a newer change.
    std::copy (pending.bandActive, pending.bandActive + 4, bandActive);
    dirty.store (false, std::memory_order_release);
}

void EQEngine::processBands (juce::AudioBuffer<float>& buffer) noexcept
{
    applyPendingCoefficients();

    if (! (channelEnabled[0] || channelEnabled[1]))
        return;

    // With every band at 0 dB the four sections are skipped and their state freezes; the starts
    // rule above resets them once a band gets gain again.
    if (! (bandActive[0] || bandActive[1] || bandActive[2] || bandActive[3]))
        return;

    const auto numBufferChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    // Four consecutive sections from lowShelf are the LF, LMF, HMF and HF stages (indices 2 to 5);
    // this depends on the Section enum order.
    if (numBufferChannels == 2 && channelEnabled[0] && channelEnabled[1])
    {
        BiquadSection::processChainStereo<4> (&filters[0][lowShelf], &filters[1][lowShelf],
                                              buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        return;
    }

    // A mono buffer processes only the left channel's sections.
    for (int ch = 0; ch < numBufferChannels; ++ch)
        if (channelEnabled[ch])
            BiquadSection::processChain<4> (&filters[ch][lowShelf], buffer.getWritePointer (ch), numSamples);
}

void EQEngine::processPassFilters (juce::AudioBuffer<float>& buffer) noexcept
{
    applyPendingCoefficients();

    if (! (channelEnabled[0] || channelEnabled[1]))
        return;

    if (! (hpfOn[0] || hpfOn[1] || lpfOn[0] || lpfOn[1]))
        return;

    const auto numBufferChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    // Runs the two consecutive sections from firstSection on each channel whose stage is on; it
    // uses the stereo path only when both channels qualify.
    const auto runPair = [&] (const bool (&on)[2], int firstSection)
    {
        if (numBufferChannels == 2 && channelEnabled[0] && channelEnabled[1] && on[0] && on[1])
        {
            BiquadSection::processChainStereo<2> (&filters[0][firstSection], &filters[1][firstSection],
                                                  buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
            return;
        }

        for (int ch = 0; ch < numBufferChannels; ++ch)
            if (channelEnabled[ch] && on[ch])
                BiquadSection::processChain<2> (&filters[ch][firstSection], buffer.getWritePointer (ch), numSamples);
    };

    // Both pass filters on both channels: one run of the four sections, sample by sample the same
    // arithmetic as the high-pass run followed by the low-pass run.
    if (numBufferChannels == 2 && channelEnabled[0] && channelEnabled[1] && hpfOn[0] && hpfOn[1] && lpfOn[0] && lpfOn[1])
    {
        // The sections are not adjacent in filters (0, 1, 6, 7), so pointer arrays give the chain
        // its order.
        BiquadSection* const left[] = { &filters[0][hpfFirst], &filters[0][hpfSecond], &filters[0][lpfFirst], &filters[0][lpfSecond] };
        BiquadSection* const right[] = { &filters[1][hpfFirst], &filters[1][hpfSecond], &filters[1][lpfFirst], &filters[1][lpfSecond] };
        BiquadSection::processChainStereo<4> (left, right, buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        return;
    }

    // The high-pass runs before the low-pass, matching the order of the combined four-section run.
    runPair (hpfOn, hpfFirst);
    runPair (lpfOn, lpfFirst);
}

//==============================================================================
float EQEngine::blend (float left, float right, int ch) const noexcept
{
    // At deviation 0 both channels get the mid value; at 1 each keeps a quarter of its offset. For
    // example, left 100 and right 110 at amount 1 give left 105 + (-5 * 0.25) = 103.75.
    const auto mid = (left + right) * 0.5f;
    const auto own = ch == 0 ? left : right;
    return mid + (own - mid) * deviationAmount * 0.25f;
}

float EQEngine::designCap() const noexcept
{
    // At 48 kHz the cap is 23520 Hz.
    return (float) ((double) sampleRate * 0.49);
}

void EQEngine::updateBandFlag (int flagIndex, float gainDb, int channel)
{
    // Gains within 0.0001 dB of zero count as flat, so the band can be skipped.
    const auto active = std::abs (gainDb) > 0.0001f;

    // The right channel is set last for an unlinked pair, so it only adds to the flag.
    if (channel == 1)
        pending.bandActive[flagIndex] = pending.bandActive[flagIndex] || active;
    else
        pending.bandActive[flagIndex] = active;
}

void EQEngine::setHighPass (float freqHz, int channel)
{
    setPassFilter (false, freqHz, channel);
}

void EQEngine::setLowPass (float freqHz, int channel)
{
    setPassFilter (true, freqHz, channel);
}

void EQEngine::setPassFilter (bool lowPass, float freqHz, int channel)
{
    // A non-finite frequency leaves both the on state and the design unchanged.
    if (! std::isfinite (freqHz))
        return;

    channel = sanitiseChannel (channel);
    const juce::ScopedLock sl (lock);

    // The HPF is on for any positive frequency. The LPF is on only strictly between 100 Hz and 24
    // kHz, so a knob at 24 kHz or higher switches it off.
    const auto on = lowPass ? (freqHz > 100.0f && freqHz < 24000.0f) : freqHz > 0.0f;
    const auto f = lowPass ? juce::jlimit (3900.0f, 20000.0f, freqHz) : juce::jlimit (5.0f, 330.0f, freqHz);

    // Outside the detent table (below the first HPF detent, above the last LPF detent) the knob
    // frequency is the cutoff of both channels.
    const auto& detents = lowPass ? EQDetents::lpf : EQDetents::hpf;
    // For example, an HPF at 20 Hz lies below the 36 Hz detent and uses 20 Hz directly. An LPF
    // clamped to 20 kHz lies above 16 kHz.
    const auto outsideTable = lowPass ? f > detents.back() : f < detents.front();
    const auto* left = (lowPass ? EQMeasured::lpfCutoffL : EQMeasured::hpfCutoffL).data();
    const auto* right = (lowPass ? EQMeasured::lpfCutoffR : EQMeasured::hpfCutoffR).data();
    const auto cutoffL = outsideTable ? f : lookupDetents (f, detents, left, 1);
    const auto cutoffR = outsideTable ? f : lookupDetents (f, detents, right, 1);

    forEachChannel (channel, [&] (int ch)
    {
        (lowPass ? pending.lpfOn : pending.hpfOn)[ch] = on;
        auto& first = pending.sections[ch][lowPass ? lpfFirst : hpfFirst];
        auto& second = pending.sections[ch][lowPass ? lpfSecond : hpfSecond];

        // An off stage is set to all-pass so that the display, which multiplies pending sections,
        // stays consistent.
        if (! on)
        {
            setAllPass (first, sampleRate);
            setAllPass (second, sampleRate);
        }
        else if (lowPass)
        {
            designLowPass (first, second, sampleRate, blend (cutoffL, cutoffR, ch));
        }
        else
        {
            designHighPass (first, second, sampleRate, blend (cutoffL, cutoffR, ch));
        }
    });

    dirty.store (true, std::memory_order_release);
}

void EQEngine::setLowShelf (float freqHz, float gainDb, float q, int channel)
{
    setShelf (false, freqHz, gainDb, q, channel);
}

void EQEngine::setHighShelf (float freqHz, float gainDb, float q, int channel)
{
    setShelf (true, freqHz, gainDb, q, channel);
}

void EQEngine::setShelf (bool high, float freqHz, float gainDb, float q, int channel)
{
    if (! allFinite ({ freqHz, gainDb, q }))
        return;

    channel = sanitiseChannel (channel);
    const juce::ScopedLock sl (lock);
    // Flag indices 0 to 3 are LF, LMF, HMF and HF. The flag uses the raw knob gain, before any
    // table lookup.
    updateBandFlag (high ? 3 : 0, gainDb, channel);

    const auto& detents = high ? EQDetents::hf : EQDetents::lf;
    // An out-of-range knob snaps to the nearest end; an LF request of 20 Hz becomes 33 Hz.
    const auto f = juce::jlimit (detents.front(), detents.back(), freqHz);
    // The gain sign selects the boost or cut column. Adding 1 reaches the right channel's column,
    // and the stride steps from one detent's row to the next.
    const auto column = gainDb >= 0.0f ? EQMeasured::boostLeft : EQMeasured::cutLeft;
    const auto* freqs = (high ? EQMeasured::hfFreq : EQMeasured::lfFreq).data() + column;
    const auto* gains = (high ? EQMeasured::hfGain : EQMeasured::lfGain).data() + column;
    const auto stride = EQMeasured::shelfColumns;

    const auto freqL = lookupDetents (f, detents, freqs, stride);
    const auto freqR = lookupDetents (f, detents, freqs + 1, stride);
    const auto gainL = lookupDetents (f, detents, gains, stride);
    const auto gainR = lookupDetents (f, detents, gains + 1, stride);
    const auto shelfQ = digitalQ.load() ? std::max (q, minimumQ) : defaultShelfQ;
    // Only the high shelf can come near Nyquist.
    const auto cap = high ? designCap() : std::numeric_limits<float>::max();

    forEachChannel (channel, [&] (int ch)
    {
        // The cap applies after blending, so a blended frequency above 0.49 times the sample rate
        // is pulled down to it.
        designShelf (pending.sections[ch][high ? highShelf : lowShelf], sampleRate,
                     std::min (cap, blend (freqL, freqR, ch)), analogGain (blend (gainL, gainR, ch), gainDb), high,
                     shelfQ);
    });

    dirty.store (true, std::memory_order_release);
}

void EQEngine::setLowMid (float freqHz, float gainDb, float q, int channel)
{
    setMidBand (false, freqHz, gainDb, q, channel);
}

void EQEngine::setHighMid (float freqHz, float gainDb, float q, int channel)
{
    setMidBand (true, freqHz, gainDb, q, channel);
}

void EQEngine::setMidBand (bool high, float freqHz, float gainDb, float q, int channel)
{
    if (! allFinite ({ freqHz, gainDb, q }))
        return;

    channel = sanitiseChannel (channel);
    const juce::ScopedLock sl (lock);
    updateBandFlag (high ? 2 : 1, gainDb, channel);

    const auto boost = gainDb >= 0.0f;
    // The clamp applies to the table lookup only; digital Q uses the raw q, floored at minimumQ.
    const auto limitedQ = juce::jlimit (0.2f, 1.2f, q);
    // The HMF uses a grid of two frequencies by three Q values and the LMF a 3x3 grid. Each clamps
    // the knob to its grid's range first.
    const auto point = high ? interpolateGrid2x3 (juce::jlimit (600.0f, 18000.0f, freqHz), limitedQ, EQMeasured::hmfFreqAxis,
                                                  EQMeasured::qAxis, boost ? EQMeasured::hmfBoost : EQMeasured::hmfCut)
                            : interpolateGrid3x3 (juce::jlimit (40.0f, 1200.0f, freqHz), limitedQ, EQMeasured::lmfFreqAxis,
                                                  EQMeasured::qAxis, boost ? EQMeasured::lmfBoost : EQMeasured::lmfCut);
    // The switches are read once, so both channels are designed with the same switch state even if
    // one changes during this call.
    const auto useDigitalFreq = digitalFreq.load();
    const auto useDigitalGain = digitalGain.load();
    const auto useDigitalQ = digitalQ.load();
    // Only the high mid band reaches up to where it must stay clear of Nyquist.
    const auto cap = high ? designCap() : std::numeric_limits<float>::max();

    forEachChannel (channel, [&] (int ch)
    {
        // A digital HMF frequency is held between 20 Hz and the cap; a digital LMF frequency
        // passes unclamped.
        const auto digitalFreqHz = high ? juce::jlimit (20.0f, cap, freqHz) : freqHz;
        const auto freq = useDigitalFreq ? digitalFreqHz : std::min (cap, blend (point.freqL, point.freqR, ch));
        const auto gain = useDigitalGain ? gainDb : analogGain (blend (point.gainL, point.gainR, ch), gainDb);
        const auto bandQ = useDigitalQ ? std::max (q, minimumQ) : blend (point.qL, point.qR, ch);
        designPeak (pending.sections[ch][high ? highMid : lowMid], sampleRate, freq, bandQ, gain);
    });

    dirty.store (true, std::memory_order_release);
}

void EQEngine::setChannelEnabled (bool on, int channel)
{
    channel = sanitiseChannel (channel);
    const juce::ScopedLock sl (lock);
    forEachChannel (channel, [&] (int ch) { pending.channelEnabled[ch] = on; });
    dirty.store (true, std::memory_order_release);
}

// A NaN is ignored; an infinity clamps to 0 or 1. The new amount is used only by later setter
// calls, and existing designs keep their old blend.
void EQEngine::setDeviationAmount (float amount)
{
    if (std::isnan (amount))
        return;

    const juce::ScopedLock sl (lock);
    deviationAmount = juce::jlimit (0.0f, 1.0f, amount);
}

//==============================================================================
void EQEngine::copyChannelForDisplay (int channel, SectionCoefficients (&sections)[numSections],
                                      bool& hpf, bool& lpf, bool& enabled, double& rate) const
{
    // A channel of -1 is clamped to 0, so asking for both channels shows the left one.
    const auto ch = juce::jlimit (0, 1, channel);
    const juce::ScopedLock sl (lock);
    // Copying the pending state under the lock gives the caller a consistent snapshot, taken
    // before the audio thread has applied it.
    std::copy (pending.sections[ch], pending.sections[ch] + numSections, sections);
    hpf = pending.hpfOn[ch];
    lpf = pending.lpfOn[ch];
    enabled = pending.channelEnabled[ch];
    rate = sampleRate;
}

namespace
{

void writeMagnitudeDb (float* outDb, const float* freqsHz, int numPoints, double rate,
                       const EQEngine::SectionCoefficients* sections, std::initializer_list<int> indices)
{
    for (int i = 0; i < numPoints; ++i)
    {
        // Angular frequency in radians per sample; the cosine and sine feed each section's
        // magnitude evaluation.
        const auto w = (double) freqsHz[i] * 2.0 * juce::MathConstants<double>::pi / rate;
        const auto cosW = std::cos (w), sinW = std::sin (w);
        double magnitude = 1.0;

        for (auto s : indices)
            magnitude *= EQEngine::sectionMagnitude (sections[s], cosW, sinW);

        // The floor of 1e-6 limits the result to -120 dB and keeps log10 away from zero.
        outDb[i] = (float) (20.0 * std::log10 (std::max (1.0e-6, magnitude)));
    }
}

} // namespace

void EQEngine::getMagnitudeDb (float* outDb, const float* freqsHz, int numPoints, int channel) const
{
    if (outDb == nullptr || freqsHz == nullptr || numPoints <= 0)
        return;

    SectionCoefficients sections[numSections];
    bool hpf, lpf, enabled;
    double rate;
    copyChannelForDisplay (channel, sections, hpf, lpf, enabled, rate);

    // A disabled channel passes audio unchanged, so its response is flat at 0 dB.
    if (! enabled)
    {
        std::fill (outDb, outDb + numPoints, 0.0f);
        return;
    }

    // Bands 2 to 5 always count, even when flat, because their designs are then unity; HPF
    // sections 0-1 and LPF sections 6-7 are added only when on.
    if (hpf && lpf)
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 0, 1, 2, 3, 4, 5, 6, 7 });
    else if (hpf)
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 0, 1, 2, 3, 4, 5 });
    else if (lpf)
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 2, 3, 4, 5, 6, 7 });
    else
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 2, 3, 4, 5 });
}

void EQEngine::getFilterMagnitudeDb (float* outDb, const float* freqsHz, int numPoints, int channel) const
{
    if (outDb == nullptr || freqsHz == nullptr || numPoints <= 0)
        return;

    SectionCoefficients sections[numSections];
    bool hpf, lpf, enabled;
    double rate;
    copyChannelForDisplay (channel, sections, hpf, lpf, enabled, rate);

    // With neither pass filter on, the curve is flat instead of showing the all-pass sections.
    if (! enabled || ! (hpf || lpf))
    {
        std::fill (outDb, outDb + numPoints, 0.0f);
        return;
    }

    if (hpf && lpf)
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 0, 1, 6, 7 });
    else if (hpf)
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 0, 1 });
    else
        writeMagnitudeDb (outDb, freqsHz, numPoints, rate, sections, { 6, 7 });
}

} // namespace tarrow
