// LumenfoldProcessor: level measurement: the meters, the analyser rings' copies for the editor and
// the automatic level measurement behind "Auto Input" and "Auto Output".

#include "processor/LumenfoldProcessor.h"

#include <cmath>

namespace tarrow
{

void LumenfoldProcessor::prepareLevelMeasurement (double sampleRate)
{
    inputKWeighting.prepare (sampleRate);
    outputKWeighting.prepare (sampleRate);
    // The one-pole smoothing coefficient follows from a 100 ms time constant: at 48 kHz it is 1 -
    // exp(-1/4800), about 0.000208 per sample, so the RMS follows a change to about 63% in 4800
    // samples.
    meterRmsCoefficient = 1.0 - std::exp (-1.0 / (0.1 * sampleRate)); // 100 ms
    // This is the per-sample amplitude factor: multiplied over one second's worth of samples it
    // reaches 10^-1, a tenth of the peak.
    meterPeakDecay = (float) std::pow (10.0, -1.0 / sampleRate);      // 20 dB per second
    meterPeakHoldSamples = 0;
    inputMeter.reset();
    outputMeter.reset();
}

void LumenfoldProcessor::measureInputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples,
                                               int stateSnapshot) noexcept
{
    const auto channels = buffer.getNumChannels();
    if (channels < 1)
        return;
    // With a mono buffer jmin (1, 0) picks channel 0 twice, so both measurement inputs read the
    // same samples; the count is clamped to the buffer's real length.
    autoGain.measureInput (buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, channels - 1)),
                           juce::jmin (numSamples, buffer.getNumSamples()), stateSnapshot, inputKWeighting,
                           outputKWeighting);
}

void LumenfoldProcessor::measureOutputLoudness (const juce::AudioBuffer<float>& buffer, int numSamples,
                                                int stateSnapshot) noexcept
{
    const auto channels = buffer.getNumChannels();
    if (channels < 1)
        return;
    // Only the output K-weighting filter is handed over here, unlike the input measurement, which
    // receives both.
    autoGain.measureOutput (buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, channels - 1)),
                            juce::jmin (numSamples, buffer.getNumSamples()), stateSnapshot, outputKWeighting);
}

void LumenfoldProcessor::updateMeter (const float* first, const float* second, int numSamples,
                                      LevelMeterState& meter) noexcept
{
    meter.update (first, second, numSamples, meterRmsCoefficient, meterPeakDecay, meterPeakHoldSamples);
}

void LumenfoldProcessor::meterDoublePassThrough (const juce::AudioBuffer<double>& buffer) noexcept
{
    // Channels and samples are clamped to the conversion buffer, so a block longer than it is only
    // metered up to its size.
    const auto channels = std::min (buffer.getNumChannels(), doubleConversionBuffer.getNumChannels());
    const auto k = std::min (buffer.getNumSamples(), doubleConversionBuffer.getNumSamples());
    if (channels <= 0 || k <= 0)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto* source = buffer.getReadPointer (c);
        auto* destination = doubleConversionBuffer.getWritePointer (c);
        for (int i = 0; i < k; ++i)
            destination[i] = (float) source[i];
    }
    const auto* first = doubleConversionBuffer.getReadPointer (0);
    const auto* second = doubleConversionBuffer.getReadPointer (channels > 1 ? 1 : 0);
    // Both meters are fed the same converted samples, so input and output readings come from
    // identical signals here.
    LevelMeterState::updateBoth (inputMeter, first, second, outputMeter, first, second, k, meterRmsCoefficient,
                                 meterPeakDecay, meterPeakHoldSamples);
}

void LumenfoldProcessor::startAutoInputMeasurement()
{
    autoGain.start (AutoGainMeasurement::Input, hostSampleRate);
}

void LumenfoldProcessor::startAutoOutputMeasurement()
{
    autoGain.start (AutoGainMeasurement::Output, hostSampleRate);
}

void LumenfoldProcessor::cancelAutoGainMeasurement()
{
    autoGain.cancel();
}

void LumenfoldProcessor::evaluateAutoGainMeasurement()
{
    // An empty result means there is nothing to apply yet, and nothing is posted.
    const auto result = autoGain.evaluate();
    if (! result)
        return;

    const auto gainDb = result->gainDb;
    const auto inputPhase = result->phase == AutoGainMeasurement::Input;
    // The lambda runs later on the message thread; the captured alive flag is checked first so it
    // does not touch a processor that is gone.
    juce::MessageManager::callAsync (
        [this, alive = aliveFlag, gainDb, inputPhase]
        {
        const AliveFlag::Hold hold (*alive);
        if (! hold)
            return;
        if (inputPhase)
            applyAutoInputResult (gainDb);
        else
            applyAutoOutputResult (gainDb);
    });
}

void LumenfoldProcessor::applyAutoInputResult (float resultDb)
{
    // With reference calibration on, the result becomes the calibration offset that
    // updateInputGain adds to the input trim, and the trim parameter is left untouched.
    if (isOn (params.refCal))
    {
        refCalInDb = resultDb;
        updateInputGain();
    }
    else
    {
        // The decibel value is converted to the parameter's 0 to 1 range, clamped and sent to the
        // host.
        setParameterPlain ("inputTrim", resultDb);
    }

    // One press of "Auto Input" goes on to match the output to the newly trimmed input.
    autoGain.start (AutoGainMeasurement::Output, hostSampleRate);
}

void LumenfoldProcessor::applyAutoOutputResult (float resultDb)
{
    setParameterPlain ("outputTrim", resultDb);
}

void LumenfoldProcessor::copyPreEqAnalyserSamples (float* destination, int n) const noexcept
{
    // Fills destination with the n most recent samples the pre-equaliser ring holds, for the
    // editor's analyser.
    preEqAnalyserRing.copyLatest (destination, n);
}

void LumenfoldProcessor::copyPostEqAnalyserSamples (float* destination, int n) const noexcept
{
    postEqAnalyserRing.copyLatest (destination, n);
}

} // namespace tarrow
