// LumenfoldProcessor: preparing the chain for the host's rate and block size, and the audio path
// from processBlock through each chunk. The stages a chunk runs are in LumenfoldProcessorStages.cpp.

#include "processor/LumenfoldProcessor.h"

#include "dsp/stereo/MidSide.h"
#include "processor/DecibelGain.h"
#include "processor/EmbeddedModels.h"

#include <cmath>

namespace tarrow
{

namespace
{
// The smoothing time of every gain and mute ramp: resetRamp makes it floor(rate × 0.005) steps,
// e.g. 240 at 48 kHz.
constexpr double rampSeconds = 0.005;
// Length of each half of the reset fade; prepareToPlay turns it into a per-sample step of 1 / (fs
// × 0.015), e.g. 1/720 at 48 kHz.
constexpr double fadeSeconds = 0.015;

// Sets the ramp's length for the rate and jumps it to value with no glide, so a freshly prepared
// chain starts at its settled gain rather than gliding from an old one.
void resetRamp (juce::SmoothedValue<float>& ramp, double rate, float value)
{
    ramp.reset ((int) std::floor (rate * rampSeconds));
    ramp.setCurrentAndTargetValue (value);
}

// One host rate the chain knows: whether it belongs to the 44.1 kHz family and so is resampled,
// and its multiple of its family's base rate, which feeds the model's oversampling factor.
struct HostRateEntry
{
    double rate;
    bool needsResampling;
    int baseFactor;
};

// A rate within 1 Hz of none of these (e.g. 32 kHz) is run unresampled with base factor 1.
constexpr HostRateEntry hostRates[] = {
    { 44100.0, true, 1 },  { 88200.0, true, 2 },  { 176400.0, true, 4 },
    { 48000.0, false, 1 }, { 96000.0, false, 2 }, { 192000.0, false, 4 },
};

// Rounds a choice parameter's stored float to the nearest index, so 0.9999f reads as 1.
int nearestInt (float v) noexcept
{
    return (int) std::lround (v);
}
} // namespace

void LumenfoldProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A non-positive rate or block from the host falls back to 48 kHz and one sample, so nothing
    // below divides by zero or sizes a buffer to nothing.
    const auto fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto block = std::max (samplesPerBlock, 1);

    hostSampleRate = fs;
    preparedBlockSize = block;

    eqEngine.prepare (fs, block, 2);
    coreHysteresis.prepare (fs, block, 2);

    // One-pole DC blocker coefficient 1 − 4π/fs: at 48 kHz 1 − 12.566/48000 ≈ 0.99974, at 96 kHz ≈
    // 0.99987.
    dcBlockerCoefficient = 1.0 - 4.0 * juce::MathConstants<double>::pi / fs;
    dcPrevInput[0] = dcPrevInput[1] = dcPrevOutput[0] = dcPrevOutput[1] = 0.0;

    // JUCE's polyphase IIR half-band oversampling (maximum quality off, no integer latency),
    // with the two channels side by side.
    oversampler2x = std::make_unique<HalfBandOversampler> (2, 1);
    oversampler4x = std::make_unique<HalfBandOversampler> (2, 2);

    resamplingActive = false;
    baseRateFactor = 1;
    // The first entry within 1 Hz of the host rate decides; e.g. 88200 gives resampling on and
    // base factor 2.
    for (const auto& entry : hostRates)
        if (std::abs (fs - entry.rate) < 1.0)
        {
            resamplingActive = entry.needsResampling;
            baseRateFactor = entry.baseFactor;
            break;
        }

    int workingBlock = block;
    if (resamplingActive)
    {
        // The 44.1 kHz family runs internally at 160/147 of the host rate (44100 → 48000, 88200 →
        // 96000). A 512-sample host block gives 81920/147 = 557 plus 2 = 559 internal samples, the
        // size resampledBuffer is given below.
        internalSampleRate = fs * 160.0 / 147.0;
        internalBlockSize = (block * 160) / 147 + 2;
        workingBlock = std::max (internalBlockSize, 1);
    }
    else
    {
        internalSampleRate = fs;
        // Zero means no resampled buffer is in use; getInternalBlockSize reports it as is.
        internalBlockSize = 0;
    }

    for (auto* oversampler : { oversampler2x.get(), oversampler4x.get() })
    {
        // Sized for the working block, the internal one when resampling, because the oversamplers
        // run on the up-resampled signal.
        oversampler->initProcessing ((size_t) workingBlock);
        oversampler->reset();
    }

    if (resamplingActive)
    {
        // The resample round trip is reported to the host as 32 samples, and both bypass delays
        // get the same length so that bypassed and processed audio stay aligned.
        latencySamples = 32;
        upResampler.designKaiserSinc (160, 147, 32, 90.0, 2, block, 0, 0);
        downResampler.designKaiserSinc (147, 160, 32, 90.0, 2, internalBlockSize, 112, 2);
        // Reallocates only when the shape changed, so repeated prepares at one block size keep the
        // buffer.
        if (resampledBuffer.getNumChannels() != 2 || resampledBuffer.getNumSamples() != internalBlockSize)
            resampledBuffer.setSize (2, internalBlockSize);
        resampledBuffer.clear();
    }
    else
    {
        latencySamples = 0;
    }
    setLatencySamples (latencySamples);
    bypassDelay.prepare (2, latencySamples);
    bypassDelayDouble.prepare (2, latencySamples);

    // Four times the working block (the longest 4x oversampled run) plus 16 spare; e.g. 559 → 2252
    // entries.
    const auto scratch = (size_t) (4 * workingBlock + 16);
    driveBuffer.assign (scratch, 0.0);
    expansionBuffer.assign (scratch, 0.0);
    // Core hysteresis runs before resampling, at the host rate, so its gains need only the host
    // block.
    coreGainBuffer.assign ((size_t) block + 16, 0.0f);
    monoScratch.assign ((size_t) workingBlock + 16, 0.0f);
    // The input meter's copy of a chunk: first channel at offset 0, second at offset block.
    inputMeterScratch.assign ((size_t) (2 * block), 0.0f);
    for (auto& v : waveNetInput)
        v.assign (scratch, 0.0f);
    for (auto& v : waveNetOutput)
        v.assign (scratch, 0.0f);

    // Only empty slots are filled, so a later prepare keeps the engines it already has and only
    // re-prepares them.
    loadWaveNetModels();
    // The engines' working memory, with look-back for the largest factor of this rate family. The
    // Mic and Line models of a side share theirs: only the selected input runs, and the input
    // changes only where the settings are applied, which resets every engine. The right-hand models
    // run one channel, after the left-hand ones, in the same pass rows.
    const auto largestModelFactor = std::min (baseRateFactor * 4, 8);
    waveNetMemory[0]->allocate (2, largestModelFactor);
    waveNetMemory[1]->allocate (1, largestModelFactor, waveNetMemory[0].get());
    for (auto& row : waveNetEngines)
        for (size_t channel = 0; channel < waveNetMemory.size(); ++channel)
            if (row[channel] != nullptr)
                row[channel]->useMemory (waveNetMemory[channel]);
    // Sized for four times the internal block: the largest oversampled run the section can get.
    forEachEngine ([this, workingBlock] (WaveNetEngine& engine)
                   { engine.prepare (internalSampleRate, 4 * workingBlock); });

    // The double path converts in runs of this many samples: twice the block, but never fewer than
    // 8192.
    const auto conversionSize = std::max (2 * block, 8192);
    if (doubleConversionBuffer.getNumChannels() != 2 || doubleConversionBuffer.getNumSamples() != conversionSize)
        doubleConversionBuffer.setSize (2, conversionSize);

    prepareLevelMeasurement (fs);

    // The calibration offset is added to the input trim only while "refCal" is on.
    const auto calibration = isOn (params.refCal) ? refCalInDb.load() : 0.0f;
    resetRamp (inputGainRamp, fs, decibelsToGain (value (params.inputTrim) + calibration));
    resetRamp (outputGainRamp, fs, decibelsToGain (value (params.outputTrim)));
    // The unity ramp undoes the input trim (a +6 dB trim gives about 0.501) unless "unityGain" is
    // off or "unityToClip" is on, when it stays at 1.
    resetRamp (unityGainRamp, fs,
               (! isOn (params.unityGain) || isOn (params.unityToClip)) ? 1.0f
                                                                        : decibelsToGain (-value (params.inputTrim)));
    // Targets start equal to the ramps, so the first chunk's setTargetValue starts no glide.
    inputGainTarget = inputGainRamp.getTargetValue();
    outputGainTarget = outputGainRamp.getTargetValue();
    unityGainTarget = unityGainRamp.getTargetValue();

    // With deferral suppressed, deferToMessageThread returns false and each replayed route's work
    // runs inline here, before the clipper drive and mute ramps below read the state it leaves.
    suppressDeferral = true;
    for (auto index : ParameterRouting::replayed())
        routeChanged (index, router.value (index));
    suppressDeferral = false;

    // These ramps advance per oversampled sample and are resized for the oversampled rate by
    // applyProcessingSettings; the core ramp runs at the host rate.
    resetRamp (clipperDriveRamp, internalSampleRate, clipperDriveGain.load());
    resetRamp (driveMuteRamp, internalSampleRate, driveMuted ? 0.0f : 1.0f);
    resetRamp (expansionMuteRamp, internalSampleRate, analogExpansionMuted ? 0.0f : 1.0f);
    resetRamp (coreMuteRamp, fs, coreHystMuted ? 0.0f : 1.0f);

    for (auto& filter : lecfFilters)
        filter.reset();

    // Bounded so a rate below one fade-length still completes the fade in a single sample.
    resetFadeStep = 1.0 / std::max (fs * fadeSeconds, 1.0);

    // Applying the choices here also resets every stage, so the first block starts from clear
    // state.
    applyProcessingSettings();

    // A reset asked for before or during prepare is dropped: the chain has just been set up
    // afresh.
    resetRequested = false;
    resetFadeState = ResetFadeState::Idle;
    resetFadeGain = 1.0;
    // From here processBlock runs the chain; until now it passed the audio through unchanged.
    prepared = true;
}

void LumenfoldProcessor::applyProcessingSettings() noexcept
{
    // Any mode rounding to 1 or above selects the hybrid path, 0 or below the analog one.
    nonlinearMode = juce::jlimit (0, 1, nearestInt (value (params.mode))) != 0 ? 1 : 0;
    inputSelect = juce::jlimit (0, 1, nearestInt (value (params.input)));
    midSideActive = value (params.msStereoMode) > 0.5f;

    // Clipper choice 0 (or below) bypasses it, 1 selects curve mode 0, 2 and above select mode 1.
    const auto clipper = nearestInt (value (params.clipper));
    if (clipper <= 0)
    {
        clipperModel.bypassed = true;
    }
    else
    {
        clipperModel.bypassed = false;
        clipperModel.setMode (std::min (clipper, 2) == 1 ? 0 : 1);
    }

    // Choice 0 → 1x, 1 → 2x, 2+ → 4x. The models' factor counts from the family's base rate and is
    // capped at 8; the oversamplers add only the rest. At 96 kHz with 4x: modelFactor 8, effective
    // 4. At 192 kHz with 2x or 4x: modelFactor 8, effective 2.
    const auto choice = nearestInt (value (params.oversample));
    const auto selected = choice <= 0 ? 1 : (choice == 1 ? 2 : 4);
    const auto modelFactor = std::min (baseRateFactor * selected, 8);
    const auto effective = std::max (1, modelFactor / baseRateFactor);
    oversamplingIndex = effective <= 1 ? 0 : (effective == 2 ? 1 : 2);
    // E.g. a 44.1 kHz host (internal 48000) with effective 4 runs the nonlinear section at 192000
    // Hz.
    const auto osRate = effective * internalSampleRate;

    forEachEngine (
        [modelFactor, osRate] (WaveNetEngine& engine)
        {
        engine.setOversamplingFactor (modelFactor);
        engine.setSampleRate (osRate);
    });

    // These ramps step once per oversampled sample, so their length is taken from osRate to stay 5
    // ms of audio.
    const auto length = (int) std::floor (osRate * rampSeconds);
    for (auto* ramp : { &clipperDriveRamp, &driveMuteRamp, &expansionMuteRamp })
        ramp->reset (length);

    // Every stage restarts from silence; called from processChunk this happens at the silent point
    // of the reset fade.
    resetStageStates();
}

// The equaliser is left as it is; clearSignalState adds its reset.
void LumenfoldProcessor::resetStageStates() noexcept
{
    for (auto& filter : lecfFilters)
        filter.reset();
    dcPrevInput[0] = dcPrevInput[1] = dcPrevOutput[0] = dcPrevOutput[1] = 0.0;
    coreHysteresis.reset();
    forEachEngine ([] (WaveNetEngine& engine) { engine.reset(); });

    // The oversamplers exist only once prepareToPlay has run.
    for (auto* oversampler : { oversampler2x.get(), oversampler4x.get() })
        if (oversampler != nullptr)
            oversampler->reset();
    // The resamplers are reset only when in use at a 44.1 kHz family rate.
    if (resamplingActive)
    {
        upResampler.reset();
        downResampler.reset();
    }
}

// Clears filter and engine state; buffers, models and sizes stay for the next prepare.
void LumenfoldProcessor::releaseResources()
{
    eqEngine.reset();
    coreHysteresis.reset();
    forEachEngine ([] (WaveNetEngine& engine) { engine.reset(); });
}

// Each of the four engines [input][channel] is created only for an empty slot. A null engine or a
// model that useModel rejects leaves the slot null, and forEachEngine and the chunk's engine loop
// skip null slots.
void LumenfoldProcessor::loadWaveNetModels()
{
    for (int input = 0; input < 2; ++input)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& slot = waveNetEngines[input][channel];
            if (slot != nullptr)
                continue;

            // The weights are parsed once for the process; each engine keeps its own state.
            auto engine = createWaveNetCPU();
            if (engine != nullptr && engine->useModel (EmbeddedModels::waveNetModel (input, channel)))
                slot = std::move (engine);
        }
}

// Only raises the flag; the audio thread fades out, applies the settings at silence and fades back
// in.
void LumenfoldProcessor::reset()
{
    resetRequested = true;
}

void LumenfoldProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Start time for the CPU load figure below.
    const auto t0 = juce::Time::getHighResolutionTicks();

    // Before the host has prepared us there is nothing sized to process with: pass the audio on.
    if (! prepared)
        return;

    // Bypass cancels a running automatic level measurement, reports zero load and plays the input
    // through the latency delay.
    if (isOn (params.bypass))
    {
        if (autoGain.getState() != AutoGainMeasurement::Idle)
            autoGain.cancel();
        cpuLoad = 0.0f;
        bypassDelay.process (buffer);
        return;
    }
    // The input still goes into the delay while processing, so its history is current the moment
    // bypass turns on.
    bypassDelay.push (buffer);

    const auto n = buffer.getNumSamples();
    const auto m = std::max (preparedBlockSize, 1);
    // A block larger than the prepared size runs in prepared-size views on the same channels: 1200
    // samples at 512 → 512, 512, 176.
    if (n > m)
    {
        for (int start = 0; start < n; start += m)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (m, n - start));
            processChunk (view);
        }
    }
    else
    {
        processChunk (buffer);
    }

    if (hostSampleRate > 0.0)
    {
        const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        const auto duration = n / hostSampleRate;
        const auto load = duration > 0.0 ? elapsed / duration : 0.0;
        // Processing time over the block's duration, smoothed 0.9/0.1: 2 ms for 512 samples at 48
        // kHz (10.67 ms) contributes 0.1875.
        cpuLoad = (float) (0.9 * cpuLoad.load() + 0.1 * load);
    }
}

// True only when every stage would leave the signal unchanged and no measurement, reset or fade is
// under way; the equaliser counts as off when A is off and B is off or linked.
bool LumenfoldProcessor::isNeutralForDoublePath() const noexcept
{
    const auto eqOff = ! isOn (params.eqOn) && (isOn (params.stereoLink) || ! isOn (params.eqOnB));
    const auto drive = inputSelect == 0 ? value (params.driveMic) : value (params.driveLine);
    return eqOff && ! isOn (params.polarity) && ! isOn (params.unityGain) && drive < 0.001f
           && value (params.coreHyst) < 0.001f && value (params.analogExpansion) < 0.001f
           && nearestInt (value (params.clipper)) == 0 && std::abs (clipperDriveGain.load() - 1.0f) < 1e-6f
           && (lecfMuted.load() || value (params.lecfFreq) < 0.001f) && std::abs (value (params.inputTrim)) < 0.001f
           && std::abs (value (params.outputTrim)) < 0.001f && autoGain.getState() == AutoGainMeasurement::Idle
           && ! resetRequested.load() && resetFadeState == ResetFadeState::Idle;
}

void LumenfoldProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared)
        return;

    if (isOn (params.bypass))
    {
        if (autoGain.getState() != AutoGainMeasurement::Idle)
            autoGain.cancel();
        bypassDelayDouble.process (buffer);
        return;
    }
    // A neutral block stays in double precision: only metered and delayed.
    if (isNeutralForDoublePath())
    {
        meterDoublePassThrough (buffer);
        bypassDelayDouble.process (buffer);
        return;
    }
    bypassDelayDouble.push (buffer);

    // Converts runs of the conversion buffer's length (at most two channels) to float, sends each
    // through the float path, which repeats the bypass test and chunking and measures its load,
    // and copies the result back.
    const auto channels = std::min (buffer.getNumChannels(), doubleConversionBuffer.getNumChannels());
    const auto runLength = std::max (doubleConversionBuffer.getNumSamples(), 1);
    const auto total = buffer.getNumSamples();

    for (int start = 0; start < total; start += runLength)
    {
        const auto length = std::min (runLength, total - start);
        for (int c = 0; c < channels; ++c)
        {
            const auto* source = buffer.getReadPointer (c, start);
            auto* destination = doubleConversionBuffer.getWritePointer (c);
            for (int i = 0; i < length; ++i)
                destination[i] = (float) source[i];
        }

        juce::AudioBuffer<float> view (doubleConversionBuffer.getArrayOfWritePointers(), channels, 0, length);
        processBlock (view, midi);

        for (int c = 0; c < channels; ++c)
        {
            const auto* source = doubleConversionBuffer.getReadPointer (c);
            auto* destination = buffer.getWritePointer (c, start);
            for (int i = 0; i < length; ++i)
                destination[i] = (double) source[i];
        }
    }
}

// Zeroes every non-finite sample in the first numSamples of each channel and returns whether none
// was found.
bool LumenfoldProcessor::sanitiseAndCheck (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    bool allFinite = true;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
            {
                data[i] = 0.0f;
                allFinite = false;
            }
    }
    return allFinite;
}

// resetStageStates leaves the equaliser alone; after a blow-up it is cleared too.
void LumenfoldProcessor::clearSignalState() noexcept
{
    eqEngine.reset();
    resetStageStates();
}

void LumenfoldProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    // At most two channels are processed; any further channels pass through untouched.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (n <= 0 || numChannels <= 0)
        return;

    // A non-finite sample from the host must not reach any filter state.
    sanitiseAndCheck (buffer, n);

    // A reset starts the fade-out; once applyResetFade has brought the gain to zero, a later chunk
    // applies the settings at silence and starts the fade-in.
    if (resetRequested.exchange (false))
        resetFadeState = ResetFadeState::FadingOut;
    if (resetFadeState == ResetFadeState::FadingOut && resetFadeGain <= 0.0)
    {
        applyProcessingSettings();
        resetFadeState = ResetFadeState::FadingIn;
    }

    const auto polarity = isOn (params.polarity);
    // The selected input's drive, in percent, as 0..1.
    const auto drive = (inputSelect == 0 ? value (params.driveMic) : value (params.driveLine)) / 100.0f;
    driveMuteRamp.setTargetValue (driveMuted.load (std::memory_order_relaxed) ? 0.0f : 1.0f);
    // Active while either the current or the target ramp value is non-zero, so muting still glides
    // to silence before the stage stops.
    const auto driveActive = drive * driveMuteRamp.getCurrentValue() > 0.0001f
                             || drive * driveMuteRamp.getTargetValue() > 0.0001f;

    // Expansion of 100 % becomes 0.25.
    const auto expansion = value (params.analogExpansion) / 100.0f * 0.25f;
    expansionMuteRamp.setTargetValue (analogExpansionMuted.load (std::memory_order_relaxed) ? 0.0f : 1.0f);
    const auto expansionActive = expansion * expansionMuteRamp.getCurrentValue() >= 0.0001f
                                 || expansion * expansionMuteRamp.getTargetValue() >= 0.0001f;

    HalfBandOversampler* oversampler = oversamplingIndex == 1   ? oversampler2x.get()
                                       : oversamplingIndex == 2 ? oversampler4x.get()
                                                                : nullptr;
    // The filters run inside the nonlinear section, so their cutoff is set against the oversampled
    // rate.
    const auto oversampledRate = (oversampler != nullptr ? (double) oversampler->getOversamplingFactor() : 1.0)
                                 * internalSampleRate;

    const auto lecf = value (params.lecfFreq);
    const auto lecfActive = lecf > 0.0001f && ! lecfMuted.load (std::memory_order_relaxed);
    if (lecfActive)
    {
        // Exponential sweep 20 × 25^(v/10) Hz: 0 → 20 Hz, 5 → 100 Hz, 10 → 500 Hz.
        const auto cutoff = 20.0 * std::pow (25.0, juce::jlimit (0.0f, 10.0f, lecf) / 10.0);
        for (auto& filter : lecfFilters)
            filter.setCutoff (cutoff, oversampledRate);
    }

    const auto msActive = numChannels >= 2 && midSideActive;

    // Read once, so both measurements in this chunk see the same state.
    const auto measurementState = (int) autoGain.getState();
    measureInputLoudness (buffer, n, measurementState);

    inputGainRamp.setTargetValue (inputGainTarget.load (std::memory_order_relaxed));
    inputGainRamp.applyGain (buffer, n);

    const auto* firstChannel = buffer.getReadPointer (0);
    const auto* secondChannel = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    // The input meter reads this point of the chain; it is updated together with the output meter
    // at the end of the chunk, where the two meters' running sums overlap.
    auto* meteredInput = inputMeterScratch.data();
    // The input after the input gain, copied because the chain overwrites buffer in place.
    std::copy (firstChannel, firstChannel + n, meteredInput);
    if (numChannels > 1)
        std::copy (secondChannel, secondChannel + n, meteredInput + n);
    const auto* meteredInputSecond = numChannels > 1 ? meteredInput + n : meteredInput;

    if (msActive)
        MidSide::encode (buffer, n);

    const auto capture = analyserCaptureEnabled.load (std::memory_order_relaxed);
    // A mono chunk analyses its single channel whatever mode is chosen.
    const auto analyserMode = numChannels >= 2 ? analyserChannelMode.load (std::memory_order_relaxed) : FirstChannel;
    if (capture)
        preEqAnalyserRing.push (firstChannel, secondChannel, n, analyserMode);
    eqEngine.processBands (buffer);
    if (capture)
        postEqAnalyserRing.push (firstChannel, secondChannel, n, analyserMode);

    const auto core = value (params.coreHyst) / 100.0f;
    coreMuteRamp.setTargetValue (coreHystMuted.load (std::memory_order_relaxed) ? 0.0f : 1.0f);
    // Core hysteresis runs while either ramp end is above 0.001, with a per-sample gain so a mute
    // glides.
    if (core * coreMuteRamp.getCurrentValue() > 0.001f || core * coreMuteRamp.getTargetValue() > 0.001f)
    {
        for (int i = 0; i < n; ++i)
            coreGainBuffer[(size_t) i] = coreMuteRamp.getNextValue() * core;
        coreHysteresis.process (buffer, coreGainBuffer.data());
    }

    // Up to the internal rate (44.1 kHz family) and the oversampled rate.
    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
    juce::dsp::AudioBlock<float> internalBlock = hostBlock;
    int internalLength = n;
    if (resamplingActive)
    {
        // A mono chunk feeds channel 0 twice; processUp returns how many internal samples this
        // block produced.
        const float* upInput[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
        internalLength = upResampler.processUp (upInput, n, resampledBuffer.getArrayOfWritePointers());
        internalBlock = juce::dsp::AudioBlock<float> (resampledBuffer.getArrayOfWritePointers(), (size_t) numChannels,
                                                      (size_t) internalLength);
    }

    // Without oversampling the nonlinear stages work on the internal block itself.
    auto nonlinearBlock = oversampler != nullptr ? oversampler->processSamplesUp (internalBlock) : internalBlock;
    const auto nonlinearLength = (int) nonlinearBlock.getNumSamples();

    // The neural engines start from silence every time the hybrid path is entered.
    if (driveActive && nonlinearMode == 1)
    {
        // Entering the hybrid path resets the selected input's engines, and marks the
        // right-channel model as not having run.
        if (! waveNetPathActive)
        {
            for (auto& engine : waveNetEngines[inputSelect])
                if (engine != nullptr)
                    engine->reset();
            rightModelRunning = false;
        }
        waveNetPathActive = true;
    }
    else
    {
        // Leaving marks the path inactive, so the next entry resets the engines again.
        waveNetPathActive = false;
    }

    if (driveActive)
    {
        for (int i = 0; i < nonlinearLength; ++i)
        {
            // Per-sample ramp values at the nonlinear rate; the buffers hold four working blocks.
            driveBuffer[(size_t) i] = (double) driveMuteRamp.getNextValue() * drive;
            expansionBuffer[(size_t) i] = (double) expansionMuteRamp.getNextValue() * expansion;
        }
        if (nonlinearMode == 0)
            processAnalogPath (nonlinearBlock, nonlinearLength, numChannels, inputSelect == 0, driveBuffer.data(),
                               expansionBuffer.data(), lecfActive);
        else
            processHybridPath (nonlinearBlock, nonlinearLength, numChannels, inputSelect == 0, driveBuffer.data(),
                               expansionBuffer.data(), expansionActive, lecfActive);
    }

    // Runs every chunk: the clipper drive ramp advances even when the clipper is bypassed.
    processClipper (nonlinearBlock, nonlinearLength, numChannels);

    // Brings the result back down into the internal block.
    if (oversampler != nullptr)
        oversampler->processSamplesDown (internalBlock);

    if (resamplingActive)
    {
        // A mono chunk's second output goes to monoScratch and is dropped; if processDown reports
        // failure the chunk is silenced.
        const float* downInput[2] = { resampledBuffer.getReadPointer (0), resampledBuffer.getReadPointer (1) };
        float* downOutput[2] = { buffer.getWritePointer (0),
                                 numChannels > 1 ? buffer.getWritePointer (1) : monoScratch.data() };
        if (! downResampler.processDown (downInput, internalLength, downOutput, n))
            for (int c = 0; c < numChannels; ++c)
                buffer.clear (c, 0, n);
    }

    // Back to left/right before the pass filters and the DC blocker.
    if (msActive)
        MidSide::decode (buffer, n);

    eqEngine.processPassFilters (buffer);
    processDcBlocker (buffer, n, numChannels);

    unityGainRamp.setTargetValue (unityGainTarget.load (std::memory_order_relaxed));
    unityGainRamp.applyGain (buffer, n);

    // The measurement reads the output before the output trim.
    measureOutputLoudness (buffer, n, measurementState);

    outputGainRamp.setTargetValue (outputGainTarget.load (std::memory_order_relaxed));
    outputGainRamp.applyGain (buffer, n);
    // Both meters (the output before the polarity flip).
    LevelMeterState::updateBoth (inputMeter, meteredInput, meteredInputSecond, outputMeter, firstChannel, secondChannel,
                                 n, meterRmsCoefficient, meterPeakDecay, meterPeakHoldSamples);

    // The polarity flip comes after metering, so the meters never see it.
    if (polarity)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), n);

    // Last gain stage, so the fade covers every change the settings switch makes.
    applyResetFade (buffer, n, numChannels);

    // Filters that blew up (extreme settings, a freak input) start again from silence.
    if (! sanitiseAndCheck (buffer, n))
    {
        // A chunk that produced non-finite samples clears every filter and engine and goes out
        // silent.
        clearSignalState();
        buffer.clear();
    }
}

} // namespace tarrow
