/*
 * Binds the mic/line section's knobs and keys to processor parameters through polled attachments,
 * and renders and parses their value texts. Drive, core and expansion are proxy knobs: each always
 * runs 0..100 and stands for 0..maximum of its parameter, where the maximum is 100 with the
 * matching x3 parameter on and 100/3 with it off. A parameter callback rescales the value into the
 * knob, and the knob's change handler scales it back. The updatingKnobs flag keeps the first
 * direction from echoing into the second. Drive follows whichever of driveMic or driveLine the
 * input parameter selects, so each input change rebinds its attachment. The mute flags live as
 * atomics in the processor: right clicks flip them, and updateEnablement and updateVisualState
 * restyle the controls from them.
 */
#include "ui/MicLinePanel.h"

#include "ui/EQKnobDetents.h"
#include "ui/EQValueText.h"
#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>
#include <utility>

namespace tarrow
{

namespace
{
    // The maximum a full proxy knob stands for while its x3 key is off: knob 100 writes a
    // parameter value of about 33.3.
    constexpr double thirdMaximum = 100.0 / 3.0; // 33.333333333333336
    // Stands for whichever drive parameter the input selects. The drive x3 key is wired once,
    // while its parameter changes with the input, so onX3Clicked resolves this id at the moment of
    // the click.
    const juce::String driveActiveId { "driveActive" };
    // The resting captions of the auto-gain buttons, set on every editor tick: kept as strings
    // so that setting them again does not allocate.
    const juce::String autoInputText { "Auto Input" }, autoOutputText { "Auto Output" };

    // Flips the flag with a compare-exchange loop, so a write that lands between the load and the
    // store is not lost. A failed exchange reloads expected, and the weak form may also fail
    // spuriously, hence the loop.
    void negate (std::atomic<bool>& flag) noexcept
    {
        auto expected = flag.load();
        while (! flag.compare_exchange_weak (expected, ! expected))
        {
        }
    }

    // NaN and the infinities become 0, so the value texts and the proxy scaling never format or
    // divide by them.
    double finiteOrZero (double v) noexcept { return std::isfinite (v) ? v : 0.0; }

    /** Whole number nearest to v, halves away from zero (std::round). */
    juce::String wholeNumber (double v) { return juce::String ((juce::int64) std::round (v)); }
} // namespace

//==============================================================================
juce::String MicLinePanel::percentText (double v)
{
    v = finiteOrZero (v);

    // Anything under 0.005 reads "OFF". Everything else is clamped to 0..100 and rounded, e.g.
    // 0.004 gives "OFF", 0.4 gives "0", and 150 gives "100".
    if (v < 0.005)
        return "OFF";

    return wholeNumber (juce::jlimit (0.0, 100.0, v));
}

juce::String MicLinePanel::coreText (double v)
{
    v = finiteOrZero (v);

    if (v < 0.005)
        return "OFF";

    // The 0..100 knob reads as 0..10 with one decimal, e.g. 37 gives "3.7" and 250 clamps to
    // "10.0".
    return juce::String (juce::jlimit (0.0, 10.0, v * 0.1), 1);
}

juce::String MicLinePanel::clipGainText (double v)
{
    v = finiteOrZero (v);

    // Values that would print as 0.0 or -0.0 read as an unsigned "0.0 dB". Other values get a sign
    // and one decimal, e.g. 3.2 gives "+3.2 dB" and -1.5 gives "-1.5 dB".
    if (std::abs (v) < 0.05)
        return "0.0 dB";

    return (v > 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
}

juce::String MicLinePanel::lpfText (double v, bool stepFreqOn)
{
    return EQValueText::format ("lpfStep", v, stepFreqOn, false);
}

//==============================================================================
MicLinePanel::MicLinePanel (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    // 1. Captions and the input lamps.
    for (auto* label : { &inputLabel, &driveLabel, &clipGainLabel, &clipModeLabel, &autoGainLabel, &coreLabel,
                         &expansionLabel, &hpfLabel, &lpfLabel })
    {
        addAndMakeVisible (*label);
        label->setColour (juce::Label::textColourId, UiColours::highlightYellow);
        label->setJustificationType (juce::Justification::centred);
    }

    addAndMakeVisible (micInButton);
    micInButton.setLabelText ("Mic In");
    micInButton.setLedImages (ResourceImages::lamp (ResourceImages::Lamp::red, false),
                              ResourceImages::lamp (ResourceImages::Lamp::red, true));
    micInButton.lampScale = 0.743f;

    addAndMakeVisible (lineInButton);
    lineInButton.setLabelText ("Line In");
    lineInButton.setLedImages (ResourceImages::lamp (ResourceImages::Lamp::green, false),
                               ResourceImages::lamp (ResourceImages::Lamp::green, true));
    lineInButton.lampScale = 0.761f;

    // A click selects the other input; the lamps follow the parameter, not the click.
    micInButton.setClickingTogglesState (false);
    lineInButton.setClickingTogglesState (false);
    // The Mic lamp is lit only as a placeholder; the input attachment's first update further down
    // sets the real state.
    micInButton.setToggleState (true, juce::dontSendNotification);

    // 2. Clip mode and auto gain.
    styleClipModeButton (practicalButton);
    styleClipModeButton (accurateButton);
    practicalButton.setColour (juce::TextButton::buttonOnColourId, UiColours::lampRed);
    practicalButton.setColour (juce::TextButton::textColourOnId, UiColours::textLight);

    for (auto* button : { &autoInputButton, &autoOutputButton })
    {
        addAndMakeVisible (*button);
        styleVintageButton (*this, *button);
        button->setClickingTogglesState (false);
    }

    autoInputButton.onClick = [this]
    {
        // While a measurement runs or waits to be evaluated, the same key cancels it.
        // updateAutoGainStatus keeps only the running phase's key enabled.
        if (processor.autoGain.getState() == AutoGainMeasurement::Idle)
            processor.startAutoInputMeasurement();
        else
            processor.cancelAutoGainMeasurement();
    };

    autoOutputButton.onClick = [this]
    {
        if (processor.autoGain.getState() == AutoGainMeasurement::Idle)
            processor.startAutoOutputMeasurement();
        else
            processor.cancelAutoGainMeasurement();
    };

    // 3. Knob ranges and starting values.
    driveKnob.setRange (0.0, 100.0, 0.0);
    // These starting values are placeholders until the attachments' first updates. They are set
    // without notification, so nothing is written to the processor here.
    driveKnob.setValue (50.0, juce::dontSendNotification);
    // Clip gain spans -36..36 dB with unity-to-clip on and 0..36 otherwise; onUnityToClipChanged
    // keeps the range in step afterwards.
    setClipGainRange (getParameterValue ("unityToClip") > 0.5);
    clipGainKnob.setValue (0.0, juce::dontSendNotification);
    clipGainKnob.textFromValueFunction = [] (double v) { return clipGainText (v); };
    coreKnob.setRange (0.0, 100.0, 0.0);
    coreKnob.setValue (0.0, juce::dontSendNotification);
    expansionKnob.setRange (0.0, 100.0, 0.0);
    expansionKnob.setValue (0.0, juce::dontSendNotification);

    // 4. The x3 keys.
    createX3Button (driveX3Button, driveX3Label);
    createX3Button (coreX3Button, coreX3Label);
    createX3Button (expansionX3Button, expansionX3Label);

    // 5. All six knobs: scales painted by the panel.
    for (auto* knob : { &driveKnob, &clipGainKnob, &coreKnob, &expansionKnob, &hpfKnob, &lpfKnob })
    {
        addAndMakeVisible (*knob);
        knob->getProperties().set ("externalScale", true);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Drive, core, expansion and clip gain get handlers of their own further down, which
        // replace this plain repaint.
        knob->onValueChange = [this] { repaint(); };
    }

    driveKnob.setTickCount (9);
    clipGainKnob.setTickCount (9);
    hpfKnob.setTickCount (6);
    lpfKnob.setTickCount (6);

    for (auto* knob : { &driveKnob, &clipGainKnob, &hpfKnob, &lpfKnob })
        knob->setGainVariant (true);

    // 6. Parameter to proxy knob.
    juce::Component::SafePointer<MicLinePanel> safe (this);

    // The proxy knobs have no slider attachment. The parameter's value reaches the knob through
    // setProxyKnobValue, which scales it by the current x3 maximum. The SafePointer turns a
    // callback that arrives after the panel is gone into a no-op.
    expansionAttachment = makeAttachment ("analogExpansion", [safe] (float v)
    {
        if (safe != nullptr)
            safe->setProxyKnobValue (safe->expansionKnob, "analogExpansion", (double) v);
    });
    coreAttachment = makeAttachment ("coreHyst", [safe] (float v)
    {
        if (safe != nullptr)
            safe->setProxyKnobValue (safe->coreKnob, "coreHyst", (double) v);
    });
    // Binds drive to driveMic or driveLine as the input currently stands; rebindDriveAttachment
    // sends its own first update.
    rebindDriveAttachment();

    // Pushes the current parameter values into the knobs now, rather than at the first poll.
    for (auto* attachment : { expansionAttachment.get(), coreAttachment.get() })
        if (attachment != nullptr)
            attachment->sendInitialUpdate();

    // 7. Mutes, value texts and proxy knob to parameter.
    driveKnob.onRightClick = [safe] (const juce::MouseEvent&)
    {
        if (safe == nullptr)
            return;
        negate (safe->processor.driveMuted);
        safe->updateEnablement();
    };
    clipGainKnob.onRightClick = [safe] (const juce::MouseEvent&)
    {
        if (safe == nullptr)
            return;
        negate (safe->processor.clipperDriveMuted);
        // Clip gain and expansion also have the processor re-apply their parameter after the flip;
        // drive and core only change their look here.
        safe->processor.reapplyParameter ("clipperDrive");
        safe->updateEnablement();
    };
    coreKnob.onRightClick = [safe] (const juce::MouseEvent&)
    {
        if (safe == nullptr)
            return;
        negate (safe->processor.coreHystMuted);
        safe->updateEnablement();
    };
    expansionKnob.onRightClick = [safe] (const juce::MouseEvent&)
    {
        if (safe == nullptr)
            return;
        negate (safe->processor.analogExpansionMuted);
        safe->processor.reapplyParameter ("analogExpansion");
        safe->updateEnablement();
    };

    coreKnob.textFromValueFunction = [] (double v) { return coreText (v); };
    coreKnob.valueFromTextFunction = [] (const juce::String& text)
    {
        // The slider's own reading of the number, scaled back from the 0..10 text.
        auto t = text.trimStart();
        // Leading '+' signs and spaces are dropped, then the first run of digits, '.', ',' and '-'
        // is read and scaled back to the knob's 0..100, e.g. "+3.7" gives 37.
        while (t.startsWithChar ('+'))
            t = t.substring (1).trimStart();
        return t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue() * 10.0;
    };
    expansionKnob.textFromValueFunction = [] (double v) { return percentText (v); };
    driveKnob.textFromValueFunction = [] (double v) { return percentText (v); };

    driveKnob.onValueChange = [safe]
    {
        // updatingKnobs is set while setProxyKnobValue moves the knob from the parameter side, so
        // the move is not written back as a new host gesture.
        if (safe == nullptr || safe->updatingKnobs)
            return;
        // writeProxyValue scales the 0..100 position by the maximum of the drive parameter active
        // at this moment.
        safe->writeProxyValue (safe->activeDriveParameterId(), safe->driveKnob.getValue());
        safe->repaint();
    };
    coreKnob.onValueChange = [safe]
    {
        if (safe == nullptr || safe->updatingKnobs)
            return;
        safe->writeProxyValue ("coreHyst", safe->coreKnob.getValue());
        safe->repaint();
    };
    expansionKnob.onValueChange = [safe]
    {
        if (safe == nullptr || safe->updatingKnobs)
            return;
        safe->writeProxyValue ("analogExpansion", safe->expansionKnob.getValue());
        safe->repaint();
    };

    // 8. HPF and LPF, bound for the panel's whole life.
    if (auto* parameter = findParameter ("hpfStep"))
        hpfAttachment = std::make_unique<PolledSliderAttachment> (*parameter, hpfKnob,
                                                                  processor.undoTransactionStarter());
    setDoubleClickDefaultFromParameter (hpfKnob, processor.apvts, "hpfStep");
    hpfKnob.textFromValueFunction = [this] (double v)
    { return EQValueText::format ("hpfStep", v, getParameterValue ("stepFreq") > 0.5, false); };
    // Mutes the HPF (filter index 0) of the channel being edited; see toggleFilterMute.
    hpfKnob.onRightClick = [this] (const juce::MouseEvent&) { toggleFilterMute (0, "hpfStep"); };

    if (auto* parameter = findParameter ("lpfStep"))
        lpfAttachment = std::make_unique<PolledSliderAttachment> (*parameter, lpfKnob,
                                                                  processor.undoTransactionStarter());
    setDoubleClickDefaultFromParameter (lpfKnob, processor.apvts, "lpfStep");
    lpfKnob.textFromValueFunction = [stepFreq = findParameter ("stepFreq")] (double v)
    {
        // Reads the Step Freq parameter held from construction, denormalised, as on above 0.5, the
        // same test the HPF text makes through getParameterValue.
        const bool on = stepFreq != nullptr && stepFreq->convertFrom0to1 (stepFreq->getValue()) > 0.5f;
        return lpfText (v, on);
    };
    lpfKnob.valueFromTextFunction = [this] (const juce::String& text) // "off" is the top of the range
    { return EQValueText::parseFrequency (text, lpfKnob.getMinimum(), lpfKnob.getMaximum(), lpfKnob.getMaximum()); };
    lpfKnob.onRightClick = [this] (const juce::MouseEvent&) { toggleFilterMute (1, "lpfStep"); };

    // Builds the filter texts once here; the Step Freq callback below rebuilds them whenever the
    // step mode changes.
    hpfKnob.updateText();
    lpfKnob.updateText();
    updateVisualState();

    // 9. Step Freq and the x3 keys.
    stepFreqAttachment = makeAttachment ("stepFreq", [this] (float v)
    {
        // With Step Freq on, the filter knobs get detent lists; with it off, the lists are
        // cleared. The texts are rebuilt because the formatting depends on the mode.
        const bool on = v > 0.5f;
        hpfKnob.setDetents (on ? makeHpfDetents() : std::vector<double>());
        lpfKnob.setDetents (on ? makeLpfDetents() : std::vector<double>());
        hpfKnob.updateText();
        lpfKnob.updateText();
    });
    if (stepFreqAttachment != nullptr)
        stepFreqAttachment->sendInitialUpdate();

    // Each x3 key switches its proxy between a 100/3 maximum (off) and 100 (on).
    attachX3Button ("driveX3", driveX3Attachment, driveX3Button.get(), driveActiveId, thirdMaximum, 100.0);
    attachX3Button ("coreHystX3", coreX3Attachment, coreX3Button.get(), "coreHyst", thirdMaximum, 100.0);
    attachX3Button ("analogExpansionX3", expansionX3Attachment, expansionX3Button.get(), "analogExpansion",
                    thirdMaximum, 100.0);

    // 10. Clip gain.
    clipperDriveAttachment = makeAttachment ("clipperDrive", [safe] (float v)
    {
        if (safe == nullptr)
            return;
        // Clip gain is shown unscaled in dB. Because the value is set without notification, the
        // change handler below does not send it back.
        safe->clipGainKnob.setValue ((double) v, juce::dontSendNotification);
        safe->repaint();
    });
    if (clipperDriveAttachment != nullptr)
        clipperDriveAttachment->sendInitialUpdate();

    clipGainKnob.onValueChange = [safe]
    {
        if (safe == nullptr)
            return;
        // This handler has no updatingKnobs guard: parameter updates reach the knob without
        // notification, so only user moves get here.
        if (safe->clipperDriveAttachment != nullptr)
            safe->clipperDriveAttachment->setValueAsCompleteGesture ((float) safe->clipGainKnob.getValue());
        safe->repaint();
    };
    clipGainKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    // 11. Input.
    inputAttachment = makeAttachment ("input", [safe] (float v)
    {
        if (safe == nullptr)
            return;
        // The input is rounded: 0 lights Mic and 1 lights Line. The drive knob is then rebound,
        // because the input decides which drive parameter it shows.
        const auto r = std::lround (v);
        safe->micInButton.setToggleState (r == 0, juce::dontSendNotification);
        safe->lineInButton.setToggleState (r == 1, juce::dontSendNotification);
        safe->rebindDriveAttachment();
    });
    if (inputAttachment != nullptr)
        inputAttachment->sendInitialUpdate();

    micInButton.onClick = [safe]
    {
        if (safe != nullptr)
            safe->onInputClicked();
    };
    // Both lamps share one handler, so a click on either lamp flips the input.
    lineInButton.onClick = micInButton.onClick;

    // 12. Clip mode.
    clipperAttachment = makeAttachment ("clipper", [safe] (float v)
    {
        if (safe == nullptr)
            return;
        // 1 lights Practical and 2 lights Accurate. Any other value, such as 0 for no clipper,
        // leaves both keys unlit.
        const auto r = std::lround (v);
        safe->practicalButton.setToggleState (r == 1, juce::dontSendNotification);
        safe->accurateButton.setToggleState (r == 2, juce::dontSendNotification);
    });
    if (clipperAttachment != nullptr)
        clipperAttachment->sendInitialUpdate();

    // A click on an unlit key also turns the lit one off through the radio group, which reports
    // a click of its own; only the key that ends up lit acts, so the host sees one change.
    practicalButton.onClick = [safe]
    {
        if (safe != nullptr && safe->practicalButton.getToggleState())
            safe->onClipModeClicked (1);
    };
    accurateButton.onClick = [safe]
    {
        if (safe != nullptr && safe->accurateButton.getToggleState())
            safe->onClipModeClicked (2);
    };

    // 13. Unity to clip.
    unityToClipAttachment = makeAttachment ("unityToClip", [safe] (float v)
    {
        if (safe != nullptr)
            safe->onUnityToClipChanged (v);
    });
    if (unityToClipAttachment != nullptr)
        unityToClipAttachment->sendInitialUpdate();

    // Applies the processor's mute flags to the knobs' looks once every knob is set up.
    updateEnablement();
}

MicLinePanel::~MicLinePanel()
{
    // The attachments are released explicitly before any member component is destroyed, so no
    // polled callback can still reach a knob or key that is on its way out.
    expansionX3Attachment.reset();
    coreX3Attachment.reset();
    driveX3Attachment.reset();
    unityToClipAttachment.reset();
    clipperAttachment.reset();
    inputAttachment.reset();
    clipperDriveAttachment.reset();
    stepFreqAttachment.reset();
    lpfAttachment.reset();
    hpfAttachment.reset();
    expansionAttachment.reset();
    coreAttachment.reset();
    driveAttachment.reset();
}

//==============================================================================
juce::RangedAudioParameter* MicLinePanel::findParameter (const juce::String& id) const
{
    // Null when the id is unknown or is not a ranged parameter; every caller treats null as "no
    // such parameter".
    return dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
}

std::unique_ptr<PolledParameterAttachment> MicLinePanel::makeAttachment (const juce::String& id,
                                                                         std::function<void (float)> callback)
{
    if (auto* parameter = findParameter (id))
        return std::make_unique<PolledParameterAttachment> (*parameter, std::move (callback), nullptr);

    return nullptr;
}

double MicLinePanel::getParameterValue (const juce::String& id) const
{
    // From the parameter object: inside an attachment's callback the tree's raw value may lag.
    if (auto* parameter = findParameter (id))
        return (double) parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());

    // A missing parameter reads as 0. activeDriveParameterId takes that as Mic, and the x3 tests
    // take it as off.
    return 0.0;
}

juce::String MicLinePanel::activeDriveParameterId() const
{
    // An input value below 0.5 selects driveMic; anything else selects driveLine.
    return getParameterValue ("input") < 0.5 ? "driveMic" : "driveLine";
}

double MicLinePanel::getProxyMaximum (const juce::String& id) const
{
    juce::String x3Id;

    // Only drive, core and expansion are scaled. Their maximum is 100 with x3 on, and 100/3 with
    // x3 off or its parameter missing. Every other id keeps a maximum of 100, so its knob shows
    // the raw value.
    if (id == "driveMic" || id == "driveLine")
        x3Id = "driveX3";
    else if (id == "coreHyst")
        x3Id = "coreHystX3";
    else if (id == "analogExpansion")
        x3Id = "analogExpansionX3";
    else
        return 100.0;

    return findParameter (x3Id) != nullptr && getParameterValue (x3Id) > 0.5 ? 100.0 : thirdMaximum;
}

void MicLinePanel::setParameterValueAsGesture (const juce::String& id, double value)
{
    if (auto* parameter = findParameter (id))
    {
        // Non-finite values become 0 before normalising. The begin, set and end calls present the
        // write to the host as one gesture.
        const auto normalised = parameter->getNormalisableRange().convertTo0to1 ((float) finiteOrZero (value));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

void MicLinePanel::setProxyKnobValue (KnobComponent& knob, const juce::String& id, double value)
{
    // The flag is saved and restored rather than cleared, so a call nested inside an outer update
    // leaves the outer flag set.
    const auto previous = std::exchange (updatingKnobs, true);
    knob.setRange (0.0, 100.0, 0.0);

    const auto maximum = getProxyMaximum (id);
    // With x3 off (maximum 100/3), a value of 20 shows as 60, a value of 50 would be 150 and
    // clamps to 100, and negative values show as 0.
    const auto scaled = maximum > 0.0 ? finiteOrZero (value) * 100.0 / maximum : 0.0;
    const auto shown = scaled < 0.0 ? 0.0 : juce::jmin (scaled, 100.0);

    knob.setValue (shown, juce::dontSendNotification);
    knob.updateText();
    updatingKnobs = previous;
}

void MicLinePanel::refreshProxyKnob (KnobComponent& knob, const juce::String& id)
{
    setProxyKnobValue (knob, id, getParameterValue (id));
}

void MicLinePanel::writeProxyValue (const juce::String& id, double shown)
{
    // The inverse of setProxyKnobValue: knob 60 with x3 off writes 60 * (100/3) / 100 = 20. The
    // knob value is clamped to 0..100 first.
    setParameterValueAsGesture (id, juce::jlimit (0.0, 100.0, finiteOrZero (shown)) * getProxyMaximum (id) / 100.0);
}

void MicLinePanel::setProxyDoubleClickDefault (KnobComponent& knob, const juce::String& id)
{
    if (auto* parameter = findParameter (id))
    {
        // The parameter's default is converted to knob units under the current maximum, so an alt
        // double click writes the default back, e.g. a default of 10 with x3 off places the knob
        // at 30.
        const auto d = (double) parameter->getNormalisableRange().convertFrom0to1 (parameter->getDefaultValue());
        const auto maximum = getProxyMaximum (id);
        const auto shown = maximum > 0.0 ? juce::jlimit (0.0, 100.0, d * 100.0 / maximum) : 0.0;
        knob.setDoubleClickReturnValue (true, shown, juce::ModifierKeys::altModifier);
    }
}

bool MicLinePanel::isEditingSecondChannel() const
{
    // When the callbacks are unset, the panel counts as linked on channel 0, so per-channel edits
    // go to the first channel.
    const bool linked = isStereoLinked ? isStereoLinked() : true;
    const int channel = getEditChannel ? getEditChannel() : 0;
    return ! linked && channel != 0;
}

//==============================================================================
void MicLinePanel::rebindDriveAttachment()
{
    // The old attachment goes first, so the previously active drive parameter stops moving the
    // knob.
    driveAttachment.reset();

    const auto id = activeDriveParameterId();
    juce::Component::SafePointer<MicLinePanel> safe (this);

    // The id is captured by value, so each callback scales by the parameter it was bound to, not
    // by one resolved later.
    driveAttachment = makeAttachment (id, [safe, id] (float v)
    {
        if (safe != nullptr)
            safe->setProxyKnobValue (safe->driveKnob, id, (double) v);
    });

    if (driveAttachment != nullptr)
        driveAttachment->sendInitialUpdate();

    // The new drive parameter may hold another value and x3 state, so all proxies are re-read. The
    // drive x3 key is also re-enabled and raised above the knob.
    if (driveX3Button != nullptr)
    {
        driveX3Button->setEnabled (true);
        driveX3Button->toFront (false);
        driveX3Label.setEnabled (true);
        updateX3States();
    }
}

void MicLinePanel::updateX3States()
{
    {
        // Range resets run under updatingKnobs, so any value change they cause is not written back
        // to a parameter.
        const auto previous = std::exchange (updatingKnobs, true);
        for (auto* knob : { &driveKnob, &coreKnob, &expansionKnob })
            knob->setRange (0.0, 100.0, 0.0);
        updatingKnobs = previous;
    }

    const auto driveId = activeDriveParameterId();
    refreshProxyKnob (driveKnob, driveId);
    refreshProxyKnob (coreKnob, "coreHyst");
    refreshProxyKnob (expansionKnob, "analogExpansion");

    const std::pair<KnobComponent*, const char*> x3Of[] = { { &driveKnob, "driveX3" },
                                                            { &coreKnob, "coreHystX3" },
                                                            { &expansionKnob, "analogExpansionX3" } };
    // Records each x3 state on its knob's properties, next to the values just refreshed.
    for (const auto& [knob, x3Id] : x3Of)
        knob->getProperties().set ("x3ValueActive", findParameter (x3Id) != nullptr && getParameterValue (x3Id) > 0.5);

    // The double-click defaults depend on the current maximums, so they are recomputed after every
    // x3 or drive change.
    setProxyDoubleClickDefault (driveKnob, driveId);
    setProxyDoubleClickDefault (coreKnob, "coreHyst");
    setProxyDoubleClickDefault (expansionKnob, "analogExpansion");
    repaint();
}

void MicLinePanel::createX3Button (std::unique_ptr<YellowX3Button>& button, juce::Label& label)
{
    button = makeX3Button();
    addAndMakeVisible (*button);

    addAndMakeVisible (label);
    label.setColour (juce::Label::textColourId, UiColours::textLight);
    label.setJustificationType (juce::Justification::centredLeft);
    // The caption lets clicks pass through to whatever lies beneath it.
    label.setInterceptsMouseClicks (false, false);
}

void MicLinePanel::attachX3Button (const juce::String& x3Id, std::unique_ptr<PolledParameterAttachment>& attachment,
                                   YellowX3Button* button, const juce::String& id, double offMaximum, double onMaximum)
{
    // With the key or the x3 parameter absent, the attachment stays null and the key is left
    // unwired. That check makes the unguarded first update at the end safe.
    if (button == nullptr || findParameter (x3Id) == nullptr)
        return;

    juce::Component::SafePointer<MicLinePanel> safe (this);
    juce::Component::SafePointer<YellowX3Button> safeButton (button);

    attachment = makeAttachment (x3Id, [safe, safeButton] (float v)
    {
        if (safe == nullptr)
            return;
        // The key's lit state follows the parameter, not the click; the knobs' ranges, layout and
        // painting are then brought in line with it.
        if (safeButton != nullptr)
            safeButton->setToggleState (v > 0.5f, juce::dontSendNotification);
        safe->updateX3States();
        safe->resized();
        safe->repaint();
    });

    // The click handler holds the attachment by raw pointer, taken after it is built. The
    // SafePointers skip the call once the panel or the key is gone.
    auto* attachmentPointer = attachment.get();
    button->onClick = [safe, safeButton, attachmentPointer, id, offMaximum, onMaximum]
    {
        if (safe != nullptr && safeButton != nullptr)
            safe->onX3Clicked (*attachmentPointer, *safeButton, id, offMaximum, onMaximum);
    };

    attachment->sendInitialUpdate();
}

void MicLinePanel::onX3Clicked (PolledParameterAttachment& attachment, YellowX3Button& button,
                                const juce::String& capturedId, double offMaximum, double onMaximum)
{
    const auto id = capturedId == driveActiveId ? activeDriveParameterId() : capturedId;
    // The key's toggle state at the time of the click is taken as the new x3 state.
    const bool nowOn = button.getToggleState();

    const auto value = getParameterValue (id);
    const auto oldMaximum = getProxyMaximum (id);
    // The shown position is computed under the old maximum. By default it is kept, and the
    // parameter is rewritten under the new one: a value of 20 with x3 off shows 60, and turning x3
    // on writes 60. With x3RangeOnly on, the value stays 20 and the knob moves to 20 instead.
    const auto shown = oldMaximum > 0.0 ? juce::jlimit (0.0, 100.0, value * 100.0 / oldMaximum) : 0.0;
    const auto newMaximum = nowOn ? onMaximum : offMaximum;

    // "Range only": the parameter keeps its value and the knob moves to the new range instead.
    if (! (findParameter ("x3RangeOnly") != nullptr && getParameterValue ("x3RangeOnly") > 0.5))
        setParameterValueAsGesture (id, newMaximum * shown / 100.0);

    // The x3 parameter is written after the proxied value, so updateX3States then reads the new
    // maximum.
    attachment.setValueAsCompleteGesture (nowOn ? 1.0f : 0.0f);
    updateX3States();
}

//==============================================================================
void MicLinePanel::onInputClicked()
{
    // The next input is taken from the parameter rather than from the lamps: 0 goes to 1, and any
    // other value goes to 0. The lamps and the drive binding are updated at once instead of at the
    // next poll.
    const auto r = std::lround (getParameterValue ("input"));
    const auto next = r == 0 ? 1 : 0;

    if (inputAttachment != nullptr)
        inputAttachment->setValueAsCompleteGesture ((float) next);

    micInButton.setToggleState (next == 0, juce::dontSendNotification);
    lineInButton.setToggleState (next == 1, juce::dontSendNotification);
    rebindDriveAttachment();
}

void MicLinePanel::styleClipModeButton (juce::TextButton& button)
{
    addAndMakeVisible (button);
    button.setClickingTogglesState (true);
    // Both clip-mode keys share one radio group, so lighting one turns the other off.
    button.setRadioGroupId (201);
    button.getProperties().set ("vintageButton", true);
    button.setColour (juce::TextButton::buttonColourId, UiColours::buttonBlue);
    button.setColour (juce::TextButton::buttonOnColourId, UiColours::highlightYellow);
    button.setColour (juce::TextButton::textColourOffId, UiColours::textLight);
    button.setColour (juce::TextButton::textColourOnId, UiColours::textDark);
}

void MicLinePanel::onClipModeClicked (int mode)
{
    const auto current = std::lround (getParameterValue ("clipper"));

    // Clicking the mode already set turns the clipper off: with clipper at 1, Practical writes 0,
    // and Accurate writes 2.
    if (clipperAttachment != nullptr)
        clipperAttachment->setValueAsCompleteGesture (current != mode ? (float) mode : 0.0f);
}

void MicLinePanel::setClipGainRange (bool unityToClip)
{
    // Clip gain moves in 0.01 dB steps and always tops out at 36 dB.
    clipGainKnob.setRange (unityToClip ? -36.0 : 0.0, 36.0, 0.01);
}

void MicLinePanel::onUnityToClipChanged (float value)
{
    if (value > 0.5f)
    {
        // Turning unity-to-clip on remembers the knob's clip gain and the processor's state-change
        // count, before the range widens.
        savedClipGain = clipGainKnob.getValue();
        savedClipGainValid = true;
        savedStateChangeCounter = processor.stateChangeCounter.load();
        setClipGainRange (true);
        return;
    }

    setClipGainRange (false);

    if (! savedClipGainValid)
        return;

    // The saved gain can be restored at most once; the flag is cleared before the check.
    savedClipGainValid = false;

    // A preset load, state restore, reset or slot switch since then brought its own clip gain.
    if (clipperDriveAttachment != nullptr && processor.stateChangeCounter.load() == savedStateChangeCounter)
        clipperDriveAttachment->setValueAsCompleteGesture ((float) juce::jlimit (0.0, 36.0, savedClipGain));
}

//==============================================================================
void MicLinePanel::toggleFilterMute (int filter, const juce::String& id)
{
    // Mutes are kept per filter (0 HPF, 1 LPF) and per channel. Channel 1 is used only when the
    // channels are unlinked and the second one is being edited.
    const int channel = isEditingSecondChannel() ? 1 : 0;
    negate (processor.filterMuted[(size_t) filter][(size_t) channel]);
    updateVisualState();
    // The look is updated first, then the processor re-applies the filter parameter, and the owner
    // is told through onParametersChanged when it has set one.
    processor.reapplyParameter (id);

    if (onParametersChanged)
        onParametersChanged();
}

void MicLinePanel::setMutedLook (bool editWhileBypassed, juce::Component& control, bool muted)
{
    // A muted control is disabled, unless edit-while-bypassed is on. In that case it stays usable
    // and is only marked visuallyDisabled; an unmuted control is enabled and unmarked.
    control.setEnabled (! muted || editWhileBypassed);
    control.getProperties().set ("visuallyDisabled", muted && editWhileBypassed);
    control.repaint();
}

void MicLinePanel::updateEnablement()
{
    const bool e = processor.editWhileBypassed.load();
    setMutedLook (e, driveKnob, processor.driveMuted.load());
    setMutedLook (e, coreKnob, processor.coreHystMuted.load());
    setMutedLook (e, clipGainKnob, processor.clipperDriveMuted.load());

    const bool expansionMuted = processor.analogExpansionMuted.load();
    // Mono input disables expansion outright, whatever its mute flag or the edit mode; its caption
    // also dims whenever expansion is muted.
    expansionKnob.getProperties().set ("visuallyDisabled", ! monoInput && expansionMuted && e);
    expansionKnob.setEnabled (! monoInput && (! expansionMuted || e));
    expansionKnob.repaint();
    expansionLabel.setEnabled (! monoInput && ! expansionMuted);
    repaint();
}

void MicLinePanel::updateVisualState()
{
    const int c = isEditingSecondChannel() ? 1 : 0;
    const bool e = processor.editWhileBypassed.load();
    // The filter looks read the mute flags of the channel currently being edited.
    setMutedLook (e, hpfKnob, processor.filterMuted[0][(size_t) c].load());
    setMutedLook (e, lpfKnob, processor.filterMuted[1][(size_t) c].load());
}

void MicLinePanel::setMonoInput (bool mono)
{
    monoInput = mono;

    if (expansionX3Button != nullptr)
        expansionX3Button->setEnabled (! mono);

    expansionX3Label.setEnabled (! mono);
    updateEnablement();
}

//==============================================================================
void MicLinePanel::updateAutoGainStatus()
{
    auto& record = processor.autoGain;
    const auto state = record.state.load();
    const auto phase = record.phase.load();
    const auto measured = record.samplesMeasured.load();
    const auto target = record.targetSamples.load();
    // Each atomic is read once. Progress is measured/target clamped to 0..1, and 0 when the target
    // is below 1; the countdown scales it to 3 s, e.g. a third done shows "2.0s".
    const auto progress = target >= 1 ? juce::jlimit (0.0f, 1.0f, (float) measured / (float) target) : 0.0f;

    if (state == AutoGainMeasurement::Running)
    {
        const auto remaining = juce::String ((1.0f - progress) * 3.0f, 1) + "s";

        if (phase == AutoGainMeasurement::Input)
        {
            // During the input phase only the input key stays enabled, so it can cancel; the
            // output phase mirrors this.
            autoInputButton.setButtonText ("Cal... " + remaining);
            autoOutputButton.setButtonText (autoOutputText);
            autoInputButton.setEnabled (true);
            autoOutputButton.setEnabled (false);
        }
        else
        {
            autoInputButton.setButtonText (autoInputText);
            autoOutputButton.setButtonText ("Output... " + remaining);
            autoInputButton.setEnabled (false);
            autoOutputButton.setEnabled (true);
        }

        return;
    }

    if (state == AutoGainMeasurement::Finished)
        processor.evaluateAutoGainMeasurement();

    // The resting captions reuse the preallocated strings, so this per-tick call does not
    // allocate.
    autoInputButton.setButtonText (autoInputText);
    autoOutputButton.setButtonText (autoOutputText);
    autoInputButton.setEnabled (true);
    autoOutputButton.setEnabled (true);
}

//==============================================================================
void MicLinePanel::registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                                        const std::unordered_map<juce::String, juce::String>& helpTexts)
{
    // Several controls share a help id: both lamps use "input", and each knob shares its id with
    // its x3 key.
    const std::pair<juce::Component*, const char*> targets[] = {
        { &micInButton, "input" },          { &lineInButton, "input" },
        { &driveKnob, "drive" },            { driveX3Button.get(), "drive" },
        { &clipGainKnob, "clipperDrive" },  { &practicalButton, "clipper" },
        { &accurateButton, "clipper" },     { &coreKnob, "coreHyst" },
        { coreX3Button.get(), "coreHyst" }, { &expansionKnob, "analogExpansion" },
        { expansionX3Button.get(), "analogExpansion" }, { &autoInputButton, "autoInput" },
        { &autoOutputButton, "autoOutput" }
    };

    for (const auto& [component, id] : targets)
    {
        // A missing x3 key is skipped, and an id with no text leaves the map as it was.
        if (component == nullptr)
            continue;

        if (const auto found = helpTexts.find (id); found != helpTexts.end())
            helpTargets[component] = found->second;
    }
}

} // namespace tarrow
