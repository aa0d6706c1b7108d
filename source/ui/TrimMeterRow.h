#pragma once

#include "JuceCompat.h"
#include "ui/HelpTexts.h"
#include "ui/PolledButtonAttachment.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/PolledSliderAttachment.h"
#include "ui/widgets/CycleButton.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/LEDMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <limits>
#include <memory>
#include <unordered_map>

namespace tarrow
{

class LumenfoldProcessor;

/** The band under the top bar: the input and output trim knobs at the ends with their captions
    and level readouts, a stereo LED meter for the input and one for the output, and between
    them the unity-gain mode button (off, "Unity", "Ref Cal") above the "Unity > Clip" switch.

    The editor drives the meters: updateMeters on every tick of its 30 Hz timer and
    updateMeterTexts on every third. The row's own 30 Hz timer only keeps the "Ref Cal" text in
    step with a calibration that the automatic input measurement changes from the audio side.
    Message thread only. */
class TrimMeterRow : public juce::Component,
                     private juce::Timer
{
public:
    using HelpTexts = std::unordered_map<juce::String, juce::String>;
    using HelpTargets = std::unordered_map<juce::Component*, juce::String>;

    explicit TrimMeterRow (LumenfoldProcessor& processorToUse);
    ~TrimMeterRow() override;

    /** Peak (true) or RMS (false) for both meters and both readouts. */
    void setMeterMode (bool peak);
    bool isPeakMode() const noexcept { return peakMode; }

    /** Feeds the meters from the processor and moves the smoothed RMS readout values. */
    void updateMeters();

    /** Refreshes the two level readouts (nothing when neither value changed). */
    void updateMeterTexts();

    /** The editor's tick takes over the row's own timer: it calls tick() and the row's timer
        stops, so the two never wake the process apart. */
    void tickWithOwner() { stopTimer(); }

    /** What the row's own timer does on each tick: the "Ref Cal" text follows the calibration. */
    void tick();

    /** Maps the trim knobs and the two buttons to their help text, each only when the table
        has its id. The meters, captions and readouts have no help. */
    void registerHelpTargets (HelpTargets& helpTargets, const HelpTexts& helpTexts);
    void registerHelpTargets (HelpTargets& helpTargets) { registerHelpTargets (helpTargets, getHelpTexts()); }

    /** Steps the unity mode (0 off, 1 "Unity", 2 "Ref Cal") by +1 or -1 with wrap-around and
        writes the parameters; leaving the unity modes also switches "Unity > Clip" off. */
    void cycleUnityMode (int step);

    /** The unity mode the parameters describe: 2 with "refCal" on, else 1 with "unityGain"
        on, else 0. */
    int getUnityModeIndex() const;

    /** Rebuilds the unity button's text, toggle state and colours from the parameters and the
        stored calibration. */
    void updateUnityButtonText();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A level for the readouts: "-80.0" for silence and anything that is not a number, else
        one decimal within -80..24, positive values with a plus sign. */
    static juce::String formatMeterDb (float valueDb);

    /** The trim knobs' value text: "0.0 dB" near zero, else a signed value with one decimal. */
    static juce::String formatDb (double valueDb);

    // The row's parts, reachable for the editor's wiring and for tests.
    KnobComponent& getInputTrimKnob() noexcept { return inputTrimKnob; }
    KnobComponent& getOutputTrimKnob() noexcept { return outputTrimKnob; }
    juce::Label& getInputCaption() noexcept { return inputCaption; }
    juce::Label& getOutputCaption() noexcept { return outputCaption; }
    juce::Label& getInputReadout() noexcept { return inputReadout; }
    juce::Label& getOutputReadout() noexcept { return outputReadout; }
    LEDMeter& getInputMeter() noexcept { return inputLedMeter; }
    LEDMeter& getOutputMeter() noexcept { return outputLedMeter; }
    CycleButton& getUnityButton() noexcept { return unityButton; }
    juce::TextButton& getUnityToClipButton() noexcept { return unityToClipButton; }
    float getSmoothedInputDb() const noexcept { return smoothedInputDb; }
    float getSmoothedOutputDb() const noexcept { return smoothedOutputDb; }

private:
    void timerCallback() override;

    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    bool isParameterOn (const juce::String& id) const;
    /** One host gesture writing a normalised value; skipped when the parameter is missing. */
    void writeParameter (const juce::String& id, float normalisedValue);
    void onUnityToClipClicked();
    void repaintAroundKnob (const KnobComponent& knob);
    void styleLabel (juce::Label& label, juce::Colour colour);

    LumenfoldProcessor& processor;

    KnobComponent inputTrimKnob { KnobComponent::KnobType::Grey };
    KnobComponent outputTrimKnob { KnobComponent::KnobType::Grey };
    juce::Label inputCaption { {}, "IN" }, outputCaption { {}, "OUT" };
    juce::Label inputReadout { {}, "-80.0" }, outputReadout { {}, "-80.0" };
    bool peakMode = false;
    float smoothedInputDb = -80.0f, smoothedOutputDb = -80.0f;
    LEDMeter inputLedMeter, outputLedMeter;
    CycleButton unityButton { "Unity" };
    juce::TextButton unityToClipButton { "Unity > Clip" };

    std::unique_ptr<PolledSliderAttachment> inputTrimAttachment, outputTrimAttachment;
    std::unique_ptr<PolledButtonAttachment> unityToClipAttachment;
    std::array<std::unique_ptr<PolledParameterAttachment>, 2> unityModeAttachments; // "unityGain", "refCal"

    float lastShownRefCalDb = 0.0f;
    // The values behind the two readouts (NaN until first shown).
    float shownInputDb = std::numeric_limits<float>::quiet_NaN(), shownOutputDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimMeterRow)
};

} // namespace tarrow
