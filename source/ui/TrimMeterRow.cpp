/*
 * Shows the input and output trim knobs, two LED level meters with dB readouts, and the unity and
 * unity-to-clip buttons. The knobs and the unity-to-clip button are bound to parameters through
 * polled attachments. The unity button shows a three-way mode (off, unity gain, reference
 * calibration) kept in two parameters and also polls the processor's calibration value at 30 Hz.
 * updateMeters reads the processor's input and output meters into the LED meters and smooths an
 * RMS level per side, and updateMeterTexts shows that smoothed level, or the raw peak after
 * setMeterMode (true), in the readouts.
 */
#include "ui/TrimMeterRow.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>

namespace tarrow
{

namespace
{
    // Layout lengths are given for a row 1100 wide and scaled by the real width over this.
    constexpr float designWidth = 1100.0f;
    // The readouts clamp to this range, and finiteLevel maps infinities onto its ends.
    constexpr float meterFloorDb = -80.0f;
    constexpr float meterCeilingDb = 24.0f;
    // Each updateMeters moves the smoothed level 91.7% of the way to the target: from -80 toward
    // -20 the step is 60 * 0.917 = 55.02, giving -24.98.
    constexpr float rmsSmoothing = 0.917f;
    constexpr int knobScaleTicks = 9;

    // These ids name both the parameters and the help texts.
    const juce::String inputTrimId { "inputTrim" }, outputTrimId { "outputTrim" }, unityGainId { "unityGain" },
        unityToClipId { "unityToClip" }, refCalId { "refCal" };

    /** The higher of two levels; a NaN channel does not hide the other one. */
    float louderOf (float a, float b) noexcept
    {
        // With one NaN the other level wins; with two NaNs the result is still NaN, which
        // finiteLevel then reads as -80.
        if (std::isnan (a))
            return b;
        if (std::isnan (b))
            return a;
        return juce::jmax (a, b);
    }

    /** A level the readout smoothing can follow: NaN reads as silence, infinities as the ends
        of the readout's range, so one bad reading cannot stick in the smoothed value. */
    float finiteLevel (float db) noexcept
    {
        if (std::isfinite (db))
            return db;
        return db > 0.0f ? meterCeilingDb : meterFloorDb;
    }

    // Rounded up so that a width built from several texts never comes out short.
    int ceilWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }
} // namespace

TrimMeterRow::TrimMeterRow (LumenfoldProcessor& processorToUse) : processor (processorToUse)
{
    auto& state = processor.apvts;

    // An id missing from the state leaves its attachment null and the knob unbound.
    if (auto* parameter = state.getParameter (inputTrimId))
        inputTrimAttachment = std::make_unique<PolledSliderAttachment> (*parameter, inputTrimKnob,
                                                                        processor.undoTransactionStarter());
    if (auto* parameter = state.getParameter (outputTrimId))
        outputTrimAttachment = std::make_unique<PolledSliderAttachment> (*parameter, outputTrimKnob,
                                                                         processor.undoTransactionStarter());

    setDoubleClickDefaultFromParameter (inputTrimKnob, state, inputTrimId);
    setDoubleClickDefaultFromParameter (outputTrimKnob, state, outputTrimId);

    styleLabel (inputCaption, UiColours::textLight);
    styleLabel (outputCaption, UiColours::textLight);
    styleLabel (inputReadout, UiColours::textLight.withAlpha (0.88f));
    styleLabel (outputReadout, UiColours::textLight.withAlpha (0.88f));

    // The "externalScale" property goes with the scale that paint draws around each knob, which is
    // why a value change repaints beyond the knob's bounds.
    for (auto* knob : { &inputTrimKnob, &outputTrimKnob })
    {
        addAndMakeVisible (*knob);
        knob->getProperties().set ("externalScale", true);
        knob->setColour (juce::Slider::textBoxTextColourId, UiColours::textLight);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob->textFromValueFunction = [] (double value) { return formatDb (value); };
        knob->setGainVariant (true);
        knob->onValueChange = [this, knob] { repaintAroundKnob (*knob); };
    }

    addAndMakeVisible (inputLedMeter);
    addAndMakeVisible (outputLedMeter);

    styleVintageButton (*this, unityButton);
    styleVintageButton (*this, unityToClipButton);
    addAndMakeVisible (unityButton);
    addAndMakeVisible (unityToClipButton);
    // The unity button's state is derived from two parameters; a click only asks for the next mode.
    unityButton.setClickingTogglesState (false);

    // Bound like the trims, so a click writes "unityToClip" itself; the unity button has no such
    // attachment.
    if (auto* parameter = findParameter (unityToClipId))
        unityToClipAttachment = std::make_unique<PolledButtonAttachment> (*parameter, unityToClipButton,
                                                                          processor.undoTransactionStarter());

    unityButton.onCycle = [this] (int step) { cycleUnityMode (step); };
    // Runs after the attachment has written "unityToClip" (listeners are told before onClick).
    unityToClipButton.onClick = [this] { onUnityToClipClicked(); };

    // Both attachments ignore the value they receive and rebuild the button from the two
    // parameters, so a change to either refreshes the same text.
    const juce::String unityModeIds[] = { unityGainId, refCalId };
    for (size_t i = 0; i < unityModeAttachments.size(); ++i)
        if (auto* parameter = findParameter (unityModeIds[i]))
            unityModeAttachments[i] = std::make_unique<PolledParameterAttachment> (
                *parameter, [this] (float) { updateUnityButtonText(); }, processor.undoTransactionStarter());

    // Sets the text before the first poll or parameter callback arrives.
    updateUnityButtonText();
    // Drives tick, which catches calibration changes that no parameter reports.
    startTimerHz (30);
}

TrimMeterRow::~TrimMeterRow()
{
    // Stopped first so that no tick runs while members are being destroyed.
    stopTimer();
}

//==============================================================================
void TrimMeterRow::setMeterMode (bool peak)
{
    // Kept for updateMeterTexts, which chooses peak or smoothed RMS by it.
    peakMode = peak;

    for (auto* meter : { &inputLedMeter, &outputLedMeter })
    {
        meter->peakMode = peak;
        meter->repaint();
    }

    // Refreshes the levels at once rather than waiting for the next caller.
    updateMeters();
}

void TrimMeterRow::updateMeters()
{
    const auto& in = processor.inputMeter;
    const auto& out = processor.outputMeter;

    inputLedMeter.setRmsLevels (in.getRmsDb (0), in.getRmsDb (1));
    outputLedMeter.setRmsLevels (out.getRmsDb (0), out.getRmsDb (1));
    inputLedMeter.setPeakLevels (in.getPeakDb (0), in.getPeakDb (1));
    outputLedMeter.setPeakLevels (out.getPeakDb (0), out.getPeakDb (1));

    // The target is the louder channel, made finite so the smoothed value cannot become NaN or
    // infinite.
    const auto inputTarget = finiteLevel (louderOf (in.getRmsDb (0), in.getRmsDb (1)));
    const auto outputTarget = finiteLevel (louderOf (out.getRmsDb (0), out.getRmsDb (1)));
    smoothedInputDb += (inputTarget - smoothedInputDb) * rmsSmoothing;
    smoothedOutputDb += (outputTarget - smoothedOutputDb) * rmsSmoothing;
}

void TrimMeterRow::updateMeterTexts()
{
    const auto& in = processor.inputMeter;
    const auto& out = processor.outputMeter;

    // Peak mode shows the raw louder peak, unsmoothed; RMS mode shows the smoothed value.
    const auto inputDb = peakMode ? louderOf (in.getPeakDb (0), in.getPeakDb (1)) : smoothedInputDb;
    const auto outputDb = peakMode ? louderOf (out.getPeakDb (0), out.getPeakDb (1)) : smoothedOutputDb;

    // Unchanged values (the usual case at silence) are not formatted again.
    if (inputDb == shownInputDb && outputDb == shownOutputDb)
        return;

    shownInputDb = inputDb;
    shownOutputDb = outputDb;
    inputReadout.setText (formatMeterDb (inputDb), juce::dontSendNotification);
    outputReadout.setText (formatMeterDb (outputDb), juce::dontSendNotification);
}

void TrimMeterRow::registerHelpTargets (HelpTargets& helpTargets, const HelpTexts& helpTexts)
{
    // A target whose id has no help text gets no entry in helpTargets.
    const std::pair<juce::Component*, juce::String> targets[] = {
        { &inputTrimKnob, inputTrimId },
        { &outputTrimKnob, outputTrimId },
        { &unityButton, unityGainId },
        { &unityToClipButton, unityToClipId },
    };

    for (const auto& [component, id] : targets)
    {
        const auto text = helpTexts.find (id);

        if (text != helpTexts.end())
            helpTargets[component] = text->second;
    }
}

//==============================================================================
int TrimMeterRow::getUnityModeIndex() const
{
    // 0 off, 1 unity gain, 2 reference calibration; with both parameters on, the calibration wins.
    if (isParameterOn (refCalId))
        return 2;

    return isParameterOn (unityGainId) ? 1 : 0;
}

void TrimMeterRow::cycleUnityMode (int step)
{
    // Wraps in both directions: index 0 with step -1 gives ((-1 % 3) + 3) % 3 = 2, and index 2
    // with step +1 gives 0.
    const auto next = ((getUnityModeIndex() + step) % 3 + 3) % 3;

    // Every branch leaves at most one mode parameter on; only going back to off also clears
    // "unityToClip".
    if (next == 0)
    {
        writeParameter (refCalId, 0.0f);
        writeParameter (unityGainId, 0.0f);
        writeParameter (unityToClipId, 0.0f);
    }
    else if (next == 1)
    {
        writeParameter (refCalId, 0.0f);
        writeParameter (unityGainId, 1.0f);
    }
    else
    {
        writeParameter (unityGainId, 0.0f);
        writeParameter (refCalId, 1.0f);
    }

    // Refreshes at once instead of waiting for the polled attachments to see the writes.
    updateUnityButtonText();
}

void TrimMeterRow::updateUnityButtonText()
{
    // For example a calibration of -12.34 shows "Ref Cal (-12.3)", 3.0 shows "Ref Cal (+3.0)", and
    // 0.03 shows just "Ref Cal".
    const auto refOn = isParameterOn (refCalId);
    const auto unityOn = isParameterOn (unityGainId);

    juce::String text ("Unity");

    if (refOn)
    {
        text = "Ref Cal";
        const auto calibration = processor.refCalInDb.load();

        // A calibration that is not a number (a damaged state) shows as the plain mode name.
        if (std::isfinite (calibration) && std::abs (calibration) >= 0.05f)
            text << " (" << (calibration >= 0.0f ? "+" : "") << juce::String (calibration, 1) << ")";
    }

    unityButton.setButtonText (text);
    // The button is lit in either mode, red for calibration and yellow for unity.
    unityButton.setToggleState (refOn || unityOn, juce::dontSendNotification);
    unityButton.setColour (juce::TextButton::buttonOnColourId, refOn ? UiColours::lampRed : UiColours::highlightYellow);
    unityButton.setColour (juce::TextButton::textColourOnId, refOn ? UiColours::textLight : UiColours::textDark);
    unityButton.repaint();
}

void TrimMeterRow::onUnityToClipClicked()
{
    // Only switching on is handled; switching off leaves unity gain as it is.
    if (! unityToClipButton.getToggleState())
        return;

    // Routing the compensation into the clipper only makes sense with unity gain on.
    if (auto* unity = findParameter (unityGainId))
        unity->setValueNotifyingHost (1.0f);
}

void TrimMeterRow::timerCallback()
{
    tick();
}

void TrimMeterRow::tick()
{
    // The calibration is a processor value, not a parameter, so it is polled; changes under 0.05
    // would not alter the one-decimal text and are skipped.
    const auto calibration = processor.refCalInDb.load();

    if (std::abs (calibration - lastShownRefCalDb) >= 0.05f)
    {
        lastShownRefCalDb = calibration;
        updateUnityButtonText();
    }
}

//==============================================================================
juce::String TrimMeterRow::formatMeterDb (float valueDb)
{
    // -79.95 and below would round to "-80.0" anyway, and any value that is not finite shows the
    // floor too.
    if (! std::isfinite (valueDb) || valueDb <= -79.95f)
        return "-80.0";

    // Values above the ceiling show as "+24.0"; for example -3.456 shows "-3.5".
    const auto c = juce::jlimit (meterFloorDb, meterCeilingDb, valueDb);

    if (c > 0.0f)
        return "+" + juce::String (c, 1);

    // Small negative values would otherwise print as "-0.0"; zero has no sign.
    if (c > -0.05f)
        return "0.0";

    return juce::String (c, 1);
}

juce::String TrimMeterRow::formatDb (double valueDb)
{
    // For example 0.03 gives "0.0 dB" and 6.04 gives "+6.0 dB".
    if (std::abs (valueDb) < 0.05)
        return "0.0 dB";

    return (valueDb > 0.0 ? "+" : "") + juce::String (valueDb, 1) + " dB";
}

//==============================================================================
void TrimMeterRow::paint (juce::Graphics& g)
{
    drawKnobPanelShadow (g, *this);

    // The scale follows the row's width over the 1100 design width, like the layout in resized.
    const auto scale = (float) getWidth() / designWidth;
    drawKnobScale (g, inputTrimKnob, knobScaleTicks, scale);
    drawKnobScale (g, outputTrimKnob, knobScaleTicks, scale);
}

void TrimMeterRow::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto s = (double) W / (double) designWidth;
    // Lengths are scaled and rounded half to even: at width 550, R (68) is 34 and R (5), 2.5,
    // rounds to 2.
    const auto R = [s] (double v) { return roundHalfEven (v * s); };

    // The shared look and feel sizes label text from "fontHeightOverride" (times the window
    // width / 1100) rather than from the label's font; the override carries the row's own
    // height so that both agree.
    const auto windowFactor = (float) CustomLookAndFeel::getWindowWidth (*this) / designWidth;
    // The property is set only for a positive window width, so a component not yet in a window
    // causes no division by zero.
    const auto setLabelFont = [windowFactor] (juce::Label& label, float height)
    {
        label.setFont (makeLookAndFeelFont (label, height));
        if (windowFactor > 0.0f)
            label.getProperties().set ("fontHeightOverride", height / windowFactor);
    };

    // At width 1100 captions are 12 high; at 2200 the scaled 24 is held to 18.
    const auto captionHeight = juce::jlimit (9.0f, 18.0f, 12.0f * (float) s);
    const auto readoutHeight = juce::jlimit (8.0f, 14.0f, 10.0f * (float) s);
    setLabelFont (inputCaption, captionHeight);
    setLabelFont (outputCaption, captionHeight);
    setLabelFont (inputReadout, readoutHeight);
    setLabelFont (outputReadout, readoutHeight);

    const auto knobSize = R (68);
    inputTrimKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    outputTrimKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    inputTrimKnob.setBounds (R (20), R (5), knobSize, knobSize);
    // The output knob mirrors the input knob from the right edge.
    outputTrimKnob.setBounds (W - R (20) - knobSize, R (5), knobSize, knobSize);

    const auto inX = R (20) + knobSize + R (8);
    // Mirrors inX, so the output caption ends R (8) before the output knob as the input caption
    // starts R (8) after the input knob.
    const auto outX = W - R (8) - R (36) - R (20) - knobSize;
    inputCaption.setBounds (inX, R (20), R (36), R (18));
    outputCaption.setBounds (outX, R (20), R (36), R (18));

    const auto readoutWidth = R (16) + R (36);
    // The readouts reach R (8) past each side of their captions, wide enough for texts like
    // "+24.0".
    inputReadout.setBounds (inX - R (8), R (40), readoutWidth, R (16));
    outputReadout.setBounds (outX - R (8), R (40), readoutWidth, R (16));

    const auto buttonHeight = R (28);
    const auto font = getLookAndFeel().getTextButtonFont (unityButton, buttonHeight);
    // pad is R (70) less the mean width of "Mic In" and "Line In"; the buttons then take the
    // widest of the sample texts plus this pad.
    const auto pad = R (70) - (ceilWidth (font, "Mic In") + ceilWidth (font, "Line In")) / 2;
    const auto bw = juce::jmax (ceilWidth (font, "Unity"), ceilWidth (font, "Unity > Clip"),
                                ceilWidth (font, "Ref Cal (-36.0)"))
                    + pad;
    const auto bx = (W - bw) / 2;
    // The two buttons stack with an R (6) gap and sit centred both ways.
    const auto by = (H - 2 * buttonHeight - R (6)) / 2;
    unityButton.setBounds (bx, by, bw, buttonHeight);
    unityToClipButton.setBounds (bx, by + buttonHeight + R (6), bw, buttonHeight);

    const auto meterY = R (8);
    // Held at zero or above so a very small row gives no negative sizes.
    const auto meterHeight = juce::jmax (0, H - R (16));
    const auto inputMeterX = inX + R (36) + R (4);
    const auto outputMeterX = bx + bw + R (18);
    // Each meter fills the gap between the captions and the buttons, keeping R (18) clear of the
    // buttons.
    inputLedMeter.setBounds (inputMeterX, meterY, juce::jmax (0, bx - R (18) - inputMeterX), meterHeight);
    outputLedMeter.setBounds (outputMeterX, meterY, juce::jmax (0, outX - R (4) - outputMeterX), meterHeight);
}

//==============================================================================
juce::RangedAudioParameter* TrimMeterRow::findParameter (const juce::String& id) const
{
    return processor.apvts.getParameter (id);
}

bool TrimMeterRow::isParameterOn (const juce::String& id) const
{
    const auto* parameter = findParameter (id);
    // A missing parameter reads as off; otherwise the normalised value must exceed 0.5.
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

void TrimMeterRow::writeParameter (const juce::String& id, float normalisedValue)
{
    auto* parameter = findParameter (id);

    if (parameter == nullptr)
        return;

    // Wrapped in a gesture so the host sees one complete change per write.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

void TrimMeterRow::repaintAroundKnob (const KnobComponent& knob)
{
    // The external scale and the value text reach beyond the knob's own bounds.
    const auto w = knob.getWidth();
    // For a knob 68 wide the repaint grows by 27 sideways and 41 up and down.
    const auto dx = juce::roundToInt (0.4 * w);
    const auto dy = juce::roundToInt (0.6 * w);
    repaint (knob.getBounds().expanded (dx, dy));
}

void TrimMeterRow::styleLabel (juce::Label& label, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
    // Each styled label is also added and shown as a child here.
    addAndMakeVisible (label);
}

} // namespace tarrow
