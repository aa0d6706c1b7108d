/*
 * Builds the EQ panel's knobs and keys and binds them to the processor's parameters through polled
 * attachments, one edit channel at a time. Channel 1 uses the ids with a "B" suffix. The knob
 * table and the knobs array are indexed together for styling, binding, text, help and mute
 * toggles, so both must keep the same order. Watchers on stereoLink and msStereoMode rebuild the
 * channel selector and rebind. Watchers on the step and digital switches reapply detents, gain
 * steps, Q texts and lamp states. Every rebind reinstalls the panel's value texts, because the
 * attachments replace them.
 */
#include "ui/EQPanel.h"

#include "ui/EQValueText.h"
#include "ui/ResourceImages.h"
#include "ui/widgets/PanelHelpers.h"

#include <utility>

namespace tarrow
{

namespace
{
    using KnobType = KnobComponent::KnobType;

    const juce::Colour captionYellow { 0xFFF6D516 };
    const juce::Colour keyBlue { 0xFF5565CE };
    const juce::Colour keyText { 0xFFF0F0F0 };

    // The double range defers mapping and snapping to the float range's own functions, so a knob
    // travels exactly as its parameter does, skew or custom mapping included. Clearing the
    // interval keeps an extra step from being layered on top.
    juce::NormalisableRange<double> toDoubleRange (juce::NormalisableRange<float> range)
    {
        juce::NormalisableRange<double> result (
            (double) range.start, (double) range.end,
            [range] (double, double, double proportion)
            { return (double) range.convertFrom0to1 ((float) proportion); },
            [range] (double, double, double value)
            { return (double) range.convertTo0to1 ((float) value); },
            [range] (double, double, double value)
            { return (double) range.snapToLegalValue ((float) value); });
        result.interval = 0.0;
        return result;
    }

    bool isFrequencyKnob (int index) noexcept
    {
        // These are the table indices of hpfStep, lfStep, lmfFreq, hmfFreq, hfStep and lpfStep.
        return index == 0 || index == 1 || index == 4 || index == 7 || index == 10 || index == 13;
    }

    void negate (std::atomic<bool>& flag) noexcept
    {
        auto expected = flag.load();
        // On failure, compare_exchange_weak reloads the current value into expected and retries.
        // Two flips racing from different threads therefore both take effect instead of collapsing
        // into one.
        while (! flag.compare_exchange_weak (expected, ! expected))
        {
        }
    }
} // namespace

//==============================================================================
const std::array<EQPanel::KnobInfo, EQPanel::numKnobs>& EQPanel::getKnobTable()
{
    // The order is fixed: index 0 is HPF, each band's frequency, Q and gain follow at 1 + 3 ×
    // band, and index 13 is LPF. The two last columns are the mute indices: each gain knob and
    // both pass-filter knobs carry one, and every other knob has -1 there.
    static const std::array<KnobInfo, numKnobs> table { {
        { "hpfStep", KnobType::Yellow, 6, -1, 0 },
        { "lfStep", KnobType::Yellow, 5, -1, -1 },
        { "lfQ", KnobType::Grey, 7, -1, -1 },
        { "lfGain", KnobType::Yellow, 9, 0, -1 },
        { "lmfFreq", KnobType::Yellow, 15, -1, -1 },
        { "lmfQ", KnobType::Grey, 7, -1, -1 },
        { "lmfGain", KnobType::Yellow, 9, 1, -1 },
        { "hmfFreq", KnobType::Yellow, 19, -1, -1 },
        { "hmfQ", KnobType::Grey, 7, -1, -1 },
        { "hmfGain", KnobType::Yellow, 9, 2, -1 },
        { "hfStep", KnobType::Yellow, 5, -1, -1 },
        { "hfQ", KnobType::Grey, 7, -1, -1 },
        { "hfGain", KnobType::Yellow, 9, 3, -1 },
        { "lpfStep", KnobType::Yellow, 6, -1, 1 },
    } };
    return table;
}

//==============================================================================
EQPanel::EQPanel (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    // Must list the knobs in the same order as the knob table, since every loop below pairs them
    // by index.
    knobs = { &hpfKnob,    &lfFreqKnob,  &lfQKnob,   &lfGainKnob, &lmfFreqKnob, &lmfQKnob, &lmfGainKnob,
              &hmfFreqKnob, &hmfQKnob,   &hmfGainKnob, &hfFreqKnob, &hfQKnob,    &hfGainKnob, &lpfKnob };

    // Knobs are styled and given their ranges before any attachment binds them.
    createKnobs();

    addAndMakeVisible (eqInButton);
    eqInButton.setClickingTogglesState (true);
    eqInButton.setLabelText ("Eq In");
    eqInButton.setLedImages (ResourceImages::lamp (ResourceImages::Lamp::red, false),
                             ResourceImages::lamp (ResourceImages::Lamp::red, true));
    eqInButton.lampScale = 0.743f;

    for (auto* button : { &stepModeButton, &stepFreqButton, &stepGainButton })
        styleStepButton (*button);

    for (auto* button : { &digitalModeButton, &digitalFreqButton, &digitalQButton, &digitalGainButton })
        styleDigitalButton (*button);

    createLinkAndModeButtons();

    // These two keys act on three (two) parameters at once; their lamps follow the parameters.
    digitalModeButton.setClickingTogglesState (false);
    // With click-toggling off, these lamps change only through refreshDigitalModeButton and
    // refreshStepModeButton, which read the parameters.
    stepModeButton.setClickingTogglesState (false);

    digitalModeButton.onClick = [this]
    {
        // All three go off only when all three are on. A mixed state turns all three on.
        const bool allOn = readSwitch ("digitalF", false) && readSwitch ("digitalQ", false)
                           && readSwitch ("digitalG", false);
        setBoolParameters ({ "digitalF", "digitalQ", "digitalG" }, ! allOn);
        refreshDigitalModeButton();
        setDigitalQActive (! allOn);
    };

    stepModeButton.onClick = [this]
    {
        // Same rule for the two step switches: both on turns them off, anything else turns both
        // on.
        const bool bothOn = readSwitch ("stepFreq", false) && readSwitch ("stepGain", false);
        applyStepMode (! bothOn);
    };

    const std::pair<const char*, juce::Button*> keyBindings[] = { { "stepFreq", &stepFreqButton },
                                                                  { "stepGain", &stepGainButton },
                                                                  { "digitalF", &digitalFreqButton },
                                                                  { "digitalQ", &digitalQButton },
                                                                  { "digitalG", &digitalGainButton } };

    // Slot i of stepAndDigitalAttachments belongs to binding i. A missing parameter leaves its
    // slot empty. These ids carry no suffix, so both channels share them.
    for (size_t i = 0; i < std::size (keyBindings); ++i)
        if (auto* parameter = findParameter (keyBindings[i].first))
            stepAndDigitalAttachments[i] = std::make_unique<PolledButtonAttachment> (
                *parameter, *keyBindings[i].second, processor.undoTransactionStarter());

    attachParameters();
    installValueFormatters();

    for (auto* knob : { &hpfKnob, &lfFreqKnob, &hfFreqKnob, &lpfKnob })
        knob->setGainVariant (true);

    installRepaintOnValueChange();
    attachDigitalModes();
    installMuteToggles();
}

EQPanel::~EQPanel()
{
    // The attachments go first (they are declared after the controls); the callbacks last.
    linkAndMsWatchers = {};
    stereoLinkAttachment.reset();
    digitalModeWatchers = {};
    digitalQWatcher.reset();
    stepWatchers = {};
    stepAndDigitalAttachments = {};
    eqInAttachment.reset();
    knobAttachments = {};
}

//==============================================================================
juce::RangedAudioParameter* EQPanel::findParameter (const juce::String& id) const
{
    // Gives null for an unknown id or a parameter that is not ranged, and every caller treats null
    // as absent.
    return dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
}

bool EQPanel::readSwitch (const juce::String& id, bool fallback) const
{
    // From the parameter itself: inside a watcher's callback the tree's raw value may not have
    // caught up yet (a parameter tells its newest listeners first).
    if (auto* parameter = findParameter (id))
        return parameter->convertFrom0to1 (parameter->getValue()) > 0.5f;

    return fallback;
}

bool EQPanel::isStereoLinked() const
{
    static const juce::String stereoLinkId { "stereoLink" }; // asked on every editor tick: no new string each time
    // A missing stereoLink parameter counts as linked.
    return readSwitch (stereoLinkId, true);
}

std::unique_ptr<PolledParameterAttachment> EQPanel::makeWatcher (const juce::String& id,
                                                                 std::function<void (float)> callback)
{
    // An unknown id gives a null watcher. Callers check for it before sendInitialUpdate.
    if (auto* parameter = findParameter (id))
        return std::make_unique<PolledParameterAttachment> (*parameter, std::move (callback), nullptr);

    return nullptr;
}

//==============================================================================
void EQPanel::createKnobs()
{
    // Has six entries, so bandCaptions must not hold more than six labels.
    static const char* const captionTexts[] = { "HPF", "LF", "LMF", "HMF", "HF", "LPF" };

    for (size_t c = 0; c < bandCaptions.size(); ++c)
    {
        auto& caption = bandCaptions[c];
        addAndMakeVisible (caption);
        caption.setText (captionTexts[c], juce::dontSendNotification);
        caption.setColour (juce::Label::textColourId, captionYellow);
        caption.setJustificationType (juce::Justification::centred);
    }

    const auto& table = getKnobTable();

    for (int i = 0; i < numKnobs; ++i)
        styleKnob (*knobs[(size_t) i], table[(size_t) i]);

    // Until the attachments bind them, the frequency knobs already travel like the parameters:
    // detents evenly spread, geometric in between.
    for (int i = 0; i < numKnobs; ++i)
        if (auto* parameter = isFrequencyKnob (i) ? findParameter (table[(size_t) i].parameterId) : nullptr)
            knobs[(size_t) i]->setNormalisableRange (toDoubleRange (parameter->getNormalisableRange()));
}

void EQPanel::styleKnob (KnobComponent& knob, const KnobInfo& info)
{
    addAndMakeVisible (knob);
    knob.getProperties().set ("externalScale", true);

    // Range and starting value are the parameter's, until its attachment binds the knob to it.
    if (auto* parameter = findParameter (info.parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        // At first the range is linear between the parameter's ends. The value is the parameter's
        // normalised default mapped back into that range.
        knob.setRange (range.start, range.end, 0.0);
        knob.setValue (range.convertFrom0to1 (parameter->getDefaultValue()), juce::dontSendNotification);
    }

    // The value box sits below the knob, read-only, 70 by 14 pixels.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 70, 14);
    knob.setColour (juce::Slider::textBoxTextColourId, keyText);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void EQPanel::styleStepButton (juce::TextButton& button)
{
    addAndMakeVisible (button);
    button.setClickingTogglesState (true);
    button.getProperties().set ("vintageButton", true);
    button.setColour (juce::TextButton::buttonColourId, keyBlue);
    button.setColour (juce::TextButton::textColourOffId, keyText);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFFF6D516));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF1F1F1F));
}

void EQPanel::styleDigitalButton (juce::TextButton& button)
{
    addAndMakeVisible (button);
    button.setClickingTogglesState (true);
    button.getProperties().set ("vintageButton", true);
    button.setColour (juce::TextButton::buttonColourId, keyBlue);
    button.setColour (juce::TextButton::textColourOffId, keyText);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFFDA2C35));
    button.setColour (juce::TextButton::textColourOnId, keyText);
}

void EQPanel::createLinkAndModeButtons()
{
    addAndMakeVisible (stereoLinkButton);
    stereoLinkButton.setClickingTogglesState (true);
    stereoLinkButton.setLabelText ("Stereo Link");
    stereoLinkButton.setLedImages (ResourceImages::lamp (ResourceImages::Lamp::green, false),
                                   ResourceImages::lamp (ResourceImages::Lamp::green, true));
    stereoLinkButton.lampScale = 0.761f;

    // Stereo link is bound once here, with no channel suffix, and attachParameters never rebinds
    // it.
    if (auto* parameter = findParameter ("stereoLink"))
        stereoLinkAttachment = std::make_unique<PolledButtonAttachment> (*parameter, stereoLinkButton,
                                                                         processor.undoTransactionStarter());

    // The click refreshes the selector at once. The stereoLink watcher below covers changes that
    // do not come from this button.
    stereoLinkButton.onClick = [this] { refreshChannelSelector(); };

    addAndMakeVisible (eqModeLabel);
    eqModeLabel.setColour (juce::Label::textColourId, captionYellow);
    eqModeLabel.setJustificationType (juce::Justification::centred);

    for (auto* button : { &channelButtonA, &channelButtonB })
    {
        addAndMakeVisible (*button);
        button->setClickingTogglesState (false);
        button->getProperties().set ("vintageButton", true);
        button->setColour (juce::TextButton::buttonColourId, keyBlue);
        button->setColour (juce::TextButton::buttonOnColourId, captionYellow);
        button->setColour (juce::TextButton::textColourOffId, keyText);
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF0F0F0F));
    }

    // Channel 0 carries S in M/S mode and channel 1 carries M, so "M" (button A) edits channel 1.
    channelButtonA.onClick = [this] { setEditChannel (isMsMode() ? 1 : 0); };
    channelButtonB.onClick = [this] { setEditChannel (isMsMode() ? 0 : 1); };

    linkAndMsWatchers[0] = makeWatcher ("stereoLink", [this] (float) { refreshChannelSelector(); });
    linkAndMsWatchers[1] = makeWatcher ("msStereoMode", [this] (float) { refreshChannelSelector(); });

    refreshChannelSelector();
}

//==============================================================================
void EQPanel::attachParameters()
{
    // Channel 0 uses the plain ids and channel 1 the suffixed ones, for example lfGain and
    // lfGainB.
    const juce::String suffix = editChannel == 1 ? "B" : "";

    // The old bindings go before the new ones are made, so no knob is bound to two parameters at
    // the same time.
    knobAttachments = {};
    eqInAttachment.reset();

    if (auto* parameter = findParameter ("eqOn" + suffix))
        eqInAttachment = std::make_unique<PolledButtonAttachment> (*parameter, eqInButton,
                                                                   processor.undoTransactionStarter());

    const auto& table = getKnobTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto id = juce::String (table[i].parameterId) + suffix;

        if (auto* parameter = findParameter (id))
            knobAttachments[i] = std::make_unique<PolledSliderAttachment> (*parameter, *knobs[i],
                                                                           processor.undoTransactionStarter());

        // Runs for every knob, including one whose parameter was not found.
        setDoubleClickDefaultFromParameter (*knobs[i], processor.apvts, id);
    }

    // The attachments installed the parameters' own texts; the panel's replace them.
    installValueFormatters();
    // The step switches carry no suffix, so their detents and gain step are reapplied to the
    // freshly bound knobs of either channel.
    applyGainInterval (readSwitch ("stepGain", false));
    applyStepDetents (readSwitch ("stepFreq", false));
    updateVisualState();
}

void EQPanel::installValueFormatters()
{
    const auto& table = getKnobTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& knob = *knobs[i];
        const juce::String id (table[i].parameterId);

        // Captures the unsuffixed id, so both channels format alike. stepFreq and digitalQActive
        // are read at every call, not fixed here.
        knob.textFromValueFunction = [this, id] (double value)
        { return EQValueText::format (id, value, readSwitch ("stepFreq", false), digitalQActive); };

        if (isFrequencyKnob ((int) i))
        {
            // The pass filters' off positions lie at the ends of their ranges: HPF at the bottom,
            // LPF at the top.
            const auto hasOff = id == "hpfStep" || id == "lpfStep";
            // The knob is captured by reference, and its limits are read at parse time, so the
            // parser follows later range changes.
            knob.valueFromTextFunction = [&knob, hasOff, offAtTop = id == "lpfStep"] (const juce::String& text)
            {
                // The off position handed to the parser is the knob's minimum for HPF and its
                // maximum for LPF. The band knobs pass none.
                const auto off = hasOff ? std::optional<double> (offAtTop ? knob.getMaximum() : knob.getMinimum())
                                        : std::nullopt;
                return EQValueText::parseFrequency (text, knob.getMinimum(), knob.getMaximum(), off);
            };
        }

        knob.updateText();
    }
}

//==============================================================================
void EQPanel::applyStepDetents (bool on)
{
    // An empty list clears the detents when step mode is off.
    hpfKnob.setDetents (on ? makeHpfDetents() : std::vector<double>());
    lfFreqKnob.setDetents (on ? makeLfDetents() : std::vector<double>());
    lmfFreqKnob.setDetents (on ? makeLmfDetents() : std::vector<double>());
    hmfFreqKnob.setDetents (on ? makeHmfDetents() : std::vector<double>());
    hfFreqKnob.setDetents (on ? makeHfDetents() : std::vector<double>());
    lpfKnob.setDetents (on ? makeLpfDetents() : std::vector<double>());

    // Their texts switch between the legend form and three decimals with "Step Freq".
    hfFreqKnob.updateText();
    lpfKnob.updateText();
    repaint();
}

void EQPanel::applyGainInterval (bool on)
{
    const auto& table = getKnobTable();

    for (size_t i = 0; i < table.size(); ++i)
        if (juce::String (table[i].parameterId).contains ("Gain"))
            knobs[i]->setRange (knobs[i]->getMinimum(), knobs[i]->getMaximum(), on ? 0.25 : 0.0);
}

void EQPanel::applyStepMode (bool on)
{
    // A VST3 host builds the editor on its own thread while the plug-in's messages may still run
    // on another (before the view is attached). Flags set there would reach the host only with
    // its next audio block and without their gestures: the host would go on reading them as they
    // were, and send them back so. They are set from the message thread instead, as "stepMode"
    // then stands; the controls follow them from there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The deferred call ignores on and reads stepMode when it runs. The SafePointer drops the
        // call if the panel has been deleted by then.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<EQPanel> (this)]
            {
            if (safe != nullptr)
                safe->applyStepMode (safe->readSwitch ("stepMode", true));
        });
        return;
    }

    // The parameters are set first, then the controls follow, and the lamp is read back from the
    // parameters last.
    setBoolParameters ({ "stepFreq", "stepGain" }, on);
    applyStepDetents (on);
    applyGainInterval (on);
    refreshStepModeButton();
}

void EQPanel::refreshStepModeButton()
{
    stepModeButton.setToggleState (readSwitch ("stepFreq", false) && readSwitch ("stepGain", false),
                                   juce::dontSendNotification);
}

void EQPanel::refreshDigitalModeButton()
{
    digitalModeButton.setToggleState (readSwitch ("digitalF", false) && readSwitch ("digitalQ", false)
                                          && readSwitch ("digitalG", false),
                                      juce::dontSendNotification);
}

void EQPanel::setDigitalQActive (bool on)
{
    // The formatters read digitalQActive, so the LMF and HMF Q texts are refreshed. The LF and HF
    // Q knobs are disabled while it is off.
    digitalQActive = on;
    lmfQKnob.updateText();
    hmfQKnob.updateText();
    lfQKnob.setEnabled (on);
    hfQKnob.setEnabled (on);

    for (auto* knob : { &lfQKnob, &lmfQKnob, &hmfQKnob, &hfQKnob })
        knob->repaint();

    repaint();
}

void EQPanel::attachDigitalModes()
{
    digitalQWatcher = makeWatcher ("digitalQ", [this] (float value) { setDigitalQActive (value > 0.5f); });
    // sendInitialUpdate applies the current digitalQ value right away instead of waiting for a
    // change.
    if (digitalQWatcher != nullptr)
        digitalQWatcher->sendInitialUpdate();

    const char* const digitalIds[] = { "digitalF", "digitalQ", "digitalG" };
    for (size_t i = 0; i < digitalModeWatchers.size(); ++i)
        digitalModeWatchers[i] = makeWatcher (digitalIds[i], [this] (float) { refreshDigitalModeButton(); });

    refreshDigitalModeButton();

    // Opening the panel (and every later change of "stepMode") sets both step switches to it.
    stepWatchers[0] = makeWatcher ("stepMode", [this] (float value) { applyStepMode (value > 0.5f); });
    stepWatchers[1] = makeWatcher ("stepFreq",
                                   [this] (float value)
                                   {
                                       applyStepDetents (value > 0.5f);
                                       refreshStepModeButton();
                                   });
    stepWatchers[2] = makeWatcher ("stepGain",
                                   [this] (float value)
                                   {
                                       applyGainInterval (value > 0.5f);
                                       refreshStepModeButton();
                                   });

    // The initial updates run in slot order. stepMode first writes both step switches to its own
    // value, and only then do the stepFreq and stepGain updates apply detents and the gain step.
    for (auto& watcher : stepWatchers)
        if (watcher != nullptr)
            watcher->sendInitialUpdate();

    refreshStepModeButton();
}

void EQPanel::setBoolParameters (std::initializer_list<const char*> parameterIds, bool on)
{
    // Each switch is written in its own gesture, as 1 or 0. Unknown ids are skipped.
    for (auto* id : parameterIds)
    {
        if (auto* parameter = findParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
    }
}

//==============================================================================
void EQPanel::installMuteToggles()
{
    const auto& table = getKnobTable();

    // Only the four gain knobs and the two pass-filter knobs get a right-click mute toggle.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].muteBand >= 0 || table[i].muteFilter >= 0)
            knobs[i]->onRightClick = [this, i] (const juce::MouseEvent&) { toggleMute ((int) i); };
}

void EQPanel::toggleMute (int knobIndex)
{
    if (knobIndex < 0 || knobIndex >= numKnobs)
        return;

    const auto& info = getKnobTable()[(size_t) knobIndex];
    // Mutes are kept per channel. The clamp keeps the index at 0 or 1.
    const auto c = (size_t) juce::jlimit (0, 1, editChannel);

    // When a knob has a muteBand index, it wins over muteFilter.
    if (info.muteBand >= 0)
        negate (processor.bandMuted[(size_t) info.muteBand][c]);
    else if (info.muteFilter >= 0)
        negate (processor.filterMuted[(size_t) info.muteFilter][c]);
    else
        return;

    updateVisualState();
    // The suffix selects the edited channel's parameter, so the processor reapplies the knob whose
    // mute changed.
    processor.reapplyParameter (juce::String (info.parameterId) + (c == 1 ? "B" : ""));

    if (onParametersChanged)
        onParametersChanged();
}

void EQPanel::updateVisualState()
{
    const bool editWhileBypassed = processor.editWhileBypassed.load();
    const auto c = (size_t) juce::jlimit (0, 1, editChannel);
    const auto& table = getKnobTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& info = table[i];
        bool muted = false;

        if (info.muteBand >= 0)
            muted = processor.bandMuted[(size_t) info.muteBand][c].load();
        else if (info.muteFilter >= 0)
            muted = processor.filterMuted[(size_t) info.muteFilter][c].load();
        else
            continue;

        auto& knob = *knobs[i];
        // A muted knob is disabled unless editWhileBypassed is set. In that case it stays usable
        // but is flagged visuallyDisabled. Knobs without a mute index are left untouched.
        knob.setEnabled (! muted || editWhileBypassed);
        knob.getProperties().set ("visuallyDisabled", muted && editWhileBypassed);
        knob.repaint();
    }
}

//==============================================================================
juce::Rectangle<int> EQPanel::getKnobRepaintArea (const KnobComponent& knob) const
{
    const auto b = knob.getBounds();
    // Both margins come from the width: a 50-pixel-wide knob gets dx 20 and dy 30, making the area
    // 90 wide and 60 taller than the knob. jmax keeps the sizes from going negative.
    const auto dx = roundHalfEven (0.4 * b.getWidth());
    const auto dy = roundHalfEven (0.6 * b.getWidth());
    return { b.getX() - dx, b.getY() - dy, juce::jmax (b.getWidth() + 2 * dx, 0), juce::jmax (b.getHeight() + 2 * dy, 0) };
}

void EQPanel::installRepaintOnValueChange()
{
    // Each pass-filter knob repaints only its own padded area.
    for (auto* knob : { &hpfKnob, &lpfKnob })
        knob->onValueChange = [this, knob] { repaint (getKnobRepaintArea (*knob)); };

    // A band's three knobs share one readout area; each change refreshes the other two texts.
    for (int band = 0; band < 4; ++band)
    {
        // Band b owns knobs 1 + 3b to 3 + 3b: band 0 is 1, 2 and 3 (LF), and band 3 is 10, 11 and
        // 12 (HF).
        std::array<KnobComponent*, 3> members { knobs[(size_t) (1 + 3 * band)], knobs[(size_t) (2 + 3 * band)],
                                                knobs[(size_t) (3 + 3 * band)] };

        for (auto* knob : members)
        {
            knob->onValueChange = [this, knob, members]
            {
                juce::Rectangle<int> area;

                for (auto* member : members)
                {
                    if (member != knob)
                        member->updateText();

                    const auto memberArea = getKnobRepaintArea (*member);
                    // Empty areas, such as those of knobs not laid out yet, are left out of the
                    // union, so one repaint covers all three.
                    if (! memberArea.isEmpty())
                        area = area.isEmpty() ? memberArea : area.getUnion (memberArea);
                }

                if (! area.isEmpty())
                    repaint (area);
            };
        }
    }
}

//==============================================================================
void EQPanel::setMonoInput (bool mono)
{
    monoInput = mono;
    stereoLinkButton.setEnabled (! mono);
    // The channel keys stay off while linked. Mono input disables them as well.
    setChannelButtonsEnabled (! isStereoLinked());
}

void EQPanel::setChannelButtonsEnabled (bool selectable)
{
    channelButtonA.setEnabled (selectable && ! monoInput);
    channelButtonB.setEnabled (selectable && ! monoInput);
}

void EQPanel::setChannelLamps()
{
    // In M/S mode channel 1 lights key A; in L/R mode channel 0 does.
    const int msChannel = isMsMode() ? 1 : 0;
    channelButtonA.setToggleState (editChannel == msChannel, juce::dontSendNotification);
    channelButtonB.setToggleState (editChannel != msChannel, juce::dontSendNotification);
}

void EQPanel::setEditChannel (int channel)
{
    channel = juce::jlimit (0, 1, channel);

    // Choosing the channel already edited returns early, without rebinding.
    if (channel == editChannel)
        return;

    editChannel = channel;

    // Only unlinked choices are remembered, one per stereo mode (slot 1 for M/S).
    if (! isStereoLinked())
    {
        rememberedChannel = channel;
        channelPerStereoMode[isMsMode() ? 1 : 0] = channel;
    }

    setChannelLamps();
    // Rebinds every control to the new channel's ids.
    attachParameters();

    if (onEditChannelChanged)
        onEditChannelChanged (editChannel);

    repaint();
}

void EQPanel::refreshChannelSelector()
{
    const bool linked = isStereoLinked();
    const bool ms = isMsMode();

    channelButtonA.setButtonText (ms ? "M" : "L");
    channelButtonB.setButtonText (ms ? "S" : "R");

    if (ms != lastMsMode)
    {
        lastMsMode = ms;
        // A mode switch restores the channel last picked in the new mode. When linked, editChannel
        // is set to 0 further down anyway.
        rememberedChannel = channelPerStereoMode[ms ? 1 : 0];

        if (! linked)
            editChannel = rememberedChannel;
    }

    const auto unlight = [this]
    {
        channelButtonA.setToggleState (false, juce::dontSendNotification);
        channelButtonB.setToggleState (false, juce::dontSendNotification);
    };

    // Unlinking restores the remembered channel. Linking remembers the current one and forces
    // channel 0. With no change, the keys and lamps just follow the current state.
    if (wasLinked && ! linked)
    {
        editChannel = rememberedChannel;
        setChannelButtonsEnabled (true);
        setChannelLamps();
    }
    else if (! wasLinked && linked)
    {
        rememberedChannel = editChannel;
        setChannelButtonsEnabled (false);
        unlight();
        editChannel = 0;
    }
    else
    {
        setChannelButtonsEnabled (! linked);

        if (linked)
        {
            editChannel = 0;
            unlight();
        }
        else
        {
            setChannelLamps();
        }
    }

    // Rebinds on every call, even when neither the channel nor the link state changed.
    attachParameters();

    if (onEditChannelChanged)
        onEditChannelChanged (editChannel);

    wasLinked = linked;
    resized();
    repaint();
}

//==============================================================================
void EQPanel::addHelpTarget (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                             const std::unordered_map<juce::String, juce::String>& helpTexts,
                             juce::Component& control, const juce::String& helpId)
{
    const auto found = helpTexts.find (helpId);

    // Ids without a help text add nothing. A control that is registered again has its text
    // overwritten.
    if (found != helpTexts.end())
        helpTargets[&control] = found->second;
}

void EQPanel::registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                                   const std::unordered_map<juce::String, juce::String>& helpTexts)
{
    const auto& table = getKnobTable();

    for (size_t i = 0; i < table.size(); ++i)
        addHelpTarget (helpTargets, helpTexts, *knobs[i], table[i].parameterId);

    // Both channel keys share one help text, and the digital mode key uses digitalF's text.
    const std::pair<juce::Component*, const char*> buttons[] = {
        { &eqInButton, "eqOn" },          { &stereoLinkButton, "stereoLink" }, { &channelButtonA, "eqChannel" },
        { &channelButtonB, "eqChannel" }, { &stepModeButton, "stepMode" },     { &stepFreqButton, "stepFreq" },
        { &stepGainButton, "stepGain" },  { &digitalModeButton, "digitalF" },  { &digitalFreqButton, "digitalF" },
        { &digitalQButton, "digitalQ" },  { &digitalGainButton, "digitalG" }
    };

    for (const auto& [control, id] : buttons)
        addHelpTarget (helpTargets, helpTexts, *control, id);
}

} // namespace tarrow
