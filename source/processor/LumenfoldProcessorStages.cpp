// LumenfoldProcessor: the stages a chunk of the audio path runs: the "Standard" and "Hybrid" paths,
// the clipper, the DC blocker and the fade that hides a reconfiguration.

#include "processor/LumenfoldProcessor.h"

#include "dsp/shaper/ClipperCurve.h"

namespace tarrow
{

// Runs stages of the audio path in place on a block. Each touches only channels the block actually
// has, and some stop at two. The analog and hybrid paths both add drive[i] times a shaped signal
// to the dry sample, so drive and expansion must hold numSamples values each. The high-pass
// filters, the right model's running flag, the DC blocker's history and the fade gain all persist
// between calls. The clipper's peaks only ever rise here.
void LumenfoldProcessor::processAnalogPath (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels,
                                            bool inputIsMic, const double* drive, const double* expansion,
                                            bool lecfActive) noexcept
{
    const auto input = inputIsMic ? 0 : 1;
    // When neither table of this input has a positive range there is no curve, so the block and
    // the LECF filter state are left untouched.
    if (shaperLut.getTable (input, 0).range <= 0.0 && shaperLut.getTable (input, 1).range <= 0.0)
        return;

    const auto channels = std::min (numChannels, (int) block.getNumChannels());
    if (channels <= 0)
        return;

    // Without a shared axis each channel is looked up on its own. Channels past the second use the
    // second channel's table.
    if (! shaperLut.hasSharedAxis (input))
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* data = block.getChannelPointer ((size_t) c);
            auto& filter = lecfFilters[std::min (c, 1)];
            const auto tableChannel = c == 0 ? 0 : 1;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = (double) data[i];
                // Only the curve's input is high-passed. The dry x added back below stays
                // unfiltered, so LECF changes what the curve hears, not the dry signal.
                const auto modelInput = lecfActive ? filter.processHighPass (x) : x;
                const auto y = shaperLut.lookup (modelInput, input, tableChannel, expansion[i]);
                // With drive 0 the sample is unchanged. For example, x 0.5, y 0.1 and drive 2 give
                // 0.7.
                data[i] = (float) (y * drive[i] + x);
            }
        }
        return;
    }

    // Both channels side by side (a single channel runs in the left lane): the same arithmetic as
    // the loop above, with one cell search serving both curves of a channel.
    auto* left = block.getChannelPointer (0);
    // This path handles at most the first two channels.
    auto* right = channels > 1 ? block.getChannelPointer (1) : nullptr;
    SvfFilter::Lanes filters (lecfFilters[0], lecfFilters[1]);
    const auto half = DoublePair::broadcast (0.5);
    for (int i = 0; i < numSamples; ++i)
    {
        // A mono block feeds 0 into the right lane, and that lane's result is discarded.
        const auto x = DoublePair::fromFloats (left[i], right != nullptr ? right[i] : 0.0f);
        const auto modelInput = lecfActive ? filters.processHighPass (x) : x;
        // (yL, yR) at each channel's model input; each channel's own curve is yL for the left, yR for the right.
        const auto atLeft = shaperLut.interpolateBoth (modelInput.left(), input);
        const auto atRight = right != nullptr ? shaperLut.interpolateBoth (modelInput.right(), input) : atLeft;
        // mid averages both curves at each channel's own input. With expansion 0 a channel gets
        // that average, and with 1 its own curve. For example, curves 0.2 and 0.4 at the left
        // input with expansion 0.5 give 0.3 + (0.2 − 0.3) × 0.5 = 0.25.
        const auto mid = (DoublePair::leftsOf (atLeft, atRight) + DoublePair::rightsOf (atLeft, atRight)) * half;
        const auto own = DoublePair::leftAndRight (atLeft, atRight);
        const auto y = mid + (own - mid) * DoublePair::broadcast (expansion[i]);
        float outLeft, outRight;
        (y * DoublePair::broadcast (drive[i]) + x).toFloats (outLeft, outRight);
        left[i] = outLeft;
        if (right != nullptr)
            right[i] = outRight;
    }
    // The lanes work on copies of the filter states. These are written back only when the filters
    // ran, and the right state only when there is a second channel.
    if (lecfActive)
        filters.store (lecfFilters[0], right != nullptr ? &lecfFilters[1] : nullptr);
}

void LumenfoldProcessor::processHybridPath (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels,
                                            bool inputIsMic, const double* drive, const double* expansion,
                                            bool expansionActive, bool lecfActive) noexcept
{
    const auto input = inputIsMic ? 0 : 1;
    auto* leftModel = waveNetEngines[input][0].get();
    auto* rightModel = waveNetEngines[input][1].get();
    // At most two channels go through the models.
    const auto channels = std::min ({ numChannels, 2, (int) block.getNumChannels() });
    // Without a left model the block passes unchanged.
    if (channels <= 0 || leftModel == nullptr)
        return;

    if (channels == 1)
    {
        // What the model hears: the channel itself, or its low end cut when LECF is on.
        auto* x = block.getChannelPointer (0);
        const float* u = x;
        if (lecfActive)
        {
            auto* filtered = waveNetInput[0].data();
            for (int i = 0; i < numSamples; ++i)
                filtered[i] = (float) lecfFilters[0].processHighPass ((double) x[i]);
            u = filtered;
        }
        const auto* w = waveNetOutput[0].data();
        // w points at the buffer processMono fills, so it reads this block's model output.
        leftModel->processMono (u, waveNetOutput[0].data(), numSamples);
        for (int i = 0; i < numSamples; ++i)
            x[i] = (float) (((double) w[i] - (double) u[i]) * drive[i] + (double) x[i]);
        return;
    }

    // Two channels: the filters, the residuals and the blend run both channels side by side, each
    // lane the arithmetic of the single-channel case.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const float* uL = left;
    const float* uR = right;
    if (lecfActive)
    {
        auto* filteredLeft = waveNetInput[0].data();
        auto* filteredRight = waveNetInput[1].data();
        SvfFilter::Lanes filters (lecfFilters[0], lecfFilters[1]);
        for (int i = 0; i < numSamples; ++i)
            filters.processHighPass (DoublePair::fromFloats (left[i], right[i]))
                .toFloats (filteredLeft[i], filteredRight[i]);
        // Storing the lane states lets the next block continue the filters.
        filters.store (lecfFilters[0], &lecfFilters[1]);
        uL = filteredLeft;
        uR = filteredRight;
    }

    // Both channels through the left model.
    const auto* wLL = waveNetOutput[0].data();
    const auto* wRL = waveNetOutput[1].data();
    // Outputs 0 and 1 hold the left model's output for the left and right channels, read through
    // wLL and wRL.
    leftModel->processStereo (uL, uR, waveNetOutput[0].data(), waveNetOutput[1].data(), numSamples);

    const auto addResiduals = [&] (const float* wRR)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto w = DoublePair::fromFloats (wLL[i], wRL[i]);
            if (wRR != nullptr)
            {
                // The right channel moves from the left model towards its own by the expansion.
                const auto own = DoublePair::fromFloats (wLL[i], wRR[i]);
                // The left lane keeps the left model's output. The right becomes wRL + (wRR − wRL)
                // × expansion: with 0 the left model alone, with 1 the right model alone.
                w = DoublePair::leftAndRight (w, w + (own - w) * DoublePair::broadcast (expansion[i]));
            }
            const auto x = DoublePair::fromFloats (left[i], right[i]);
            ((w - DoublePair::fromFloats (uL[i], uR[i])) * DoublePair::broadcast (drive[i]) + x)
                .toFloats (left[i], right[i]);
        }
    };

    // Clearing the flag here makes the right model reset the next time it is needed.
    if (rightModel == nullptr || ! expansionActive)
    {
        rightModelRunning = false;
        addResiduals (nullptr);
        return;
    }

    // The right model only runs while its blend is audible: when it comes back it starts from
    // silence instead of playing the history it stopped with.
    if (! rightModelRunning)
        rightModel->reset();
    rightModelRunning = true;

    // The right model hears only the right channel's input, and its output goes to buffer 2.
    rightModel->processMono (uR, waveNetOutput[2].data(), numSamples);
    addResiduals (waveNetOutput[2].data());
}

void LumenfoldProcessor::processClipper (juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept
{
    const auto channels = std::min (numChannels, (int) block.getNumChannels());
    if (channels <= 0 || numSamples <= 0)
        return;

    const auto driveGain = clipperDriveGain.load (std::memory_order_relaxed);
    clipperDriveRamp.setTargetValue (driveGain);
    // The drive loop is skipped only when both the target and the current gain are exactly 1. Each
    // sample advances the ramp once and applies the same gain to both channels; channels past the
    // second are not driven.
    if (driveGain != 1.0f || clipperDriveRamp.getCurrentValue() != 1.0f)
    {
        auto* first = block.getChannelPointer (0);
        auto* second = channels > 1 ? block.getChannelPointer (1) : nullptr;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = clipperDriveRamp.getNextValue();
            first[i] *= g;
            if (second != nullptr)
                second[i] *= g;
        }
    }

    // Bypass returns after the drive gain, so drive still applies while the clipper is bypassed.
    if (clipperModel.bypassed)
        return;

    const auto shape = ClipperCurve::fromModel (clipperModel);
    float peak[2] = { 0.0f, 0.0f };
    for (int c = 0; c < channels; ++c)
    {
        // Channels past the second add their peak to the second slot.
        auto& channelPeak = peak[c == 0 ? 0 : 1];
        channelPeak = std::max (channelPeak,
                                ClipperCurve::process (block.getChannelPointer ((size_t) c), numSamples, shape));
    }

    // The stored value is raised, never lowered, by this function.
    for (int j = 0; j < 2; ++j)
        if (peak[j] > clipperGainReduction[(size_t) j].load (std::memory_order_relaxed))
            clipperGainReduction[(size_t) j].store (peak[j], std::memory_order_relaxed);
}

void LumenfoldProcessor::processDcBlocker (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept
{
    // First-order DC blocker y = x − previous x + r × previous y. After a step from 0 to a
    // constant 1, the output runs 1, r, r², … toward zero.
    const auto r = dcBlockerCoefficient;
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        // While the EQ's high-pass runs on this channel the stage is skipped. Its history is
        // zeroed so it restarts from rest when it is needed again.
        if (eqEngine.isHighPassRunning (c))
        {
            dcPrevInput[c] = dcPrevOutput[c] = 0.0;
            continue;
        }

        auto* data = buffer.getWritePointer (c);
        auto previousInput = dcPrevInput[c], previousOutput = dcPrevOutput[c];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) data[i];
            const auto y = (x - previousInput) + r * previousOutput;
            previousInput = x;
            previousOutput = y;
            data[i] = (float) y;
        }
        dcPrevInput[c] = previousInput;
        dcPrevOutput[c] = previousOutput;
    }
}

void LumenfoldProcessor::applyResetFade (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept
{
    if (resetFadeState == ResetFadeState::Idle)
        return;

    const auto fadingOut = resetFadeState == ResetFadeState::FadingOut;
    const auto step = resetFadeStep;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        // Every channel starts from the same stored gain and so gets the same ramp.
        auto g = resetFadeGain;
        for (int i = 0; i < numSamples; ++i)
        {
            data[i] = (float) (data[i] * g);
            // The gain stays within 0 to 1. A fade-out holds at silence instead of ending.
            g = fadingOut ? std::max (g - step, 0.0) : std::min (g + step, 1.0);
        }
    }

    if (fadingOut)
    {
        // This function never leaves FadingOut; the gain simply rests at zero.
        resetFadeGain = std::max (resetFadeGain - numSamples * step, 0.0);
    }
    else
    {
        // The stored gain moves by the whole block at once. For example, 0.9 with step 0.01 over
        // 20 samples reaches 1.1, which ends the fade at exactly 1.0.
        resetFadeGain += numSamples * step;
        if (resetFadeGain >= 1.0)
        {
            resetFadeState = ResetFadeState::Idle;
            resetFadeGain = 1.0;
        }
    }
}

} // namespace tarrow
