/*
 * Builds the editor's top bar and keeps its controls in step with the processor. Controls tied to
 * parameters use polled attachments: their callbacks move the control, and user actions write back
 * through the same attachment as one complete host gesture. The preset list is rebuilt from the
 * processor's preset folder into both the combo's items and the OptionsMenu items of the editor's
 * own preset menu, sharing ids so a menu choice, the combo and onPresetChosen agree. The A/B slot
 * is read from the processor and followed through a registered callback. Layout and the hand-drawn
 * glyphs scale every design length by the bar's width over 1100.
 */
#include "ui/TopBar.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tarrow
{

// SVG path data, parsed in paintOverChildren and scaled to fit its button.
const juce::String TopBar::undoIconPath (
    "M12.5 8c-2.65 0-5.05.99-6.9 2.6L2 7v9h9l-3.62-3.62c1.39-1.16 3.16-1.88 5.12-1.88 3.54 0 6.55 2.31 7.6 "
    "5.5l2.37-.78C21.08 11.03 17.15 8 12.5 8z");
const juce::String TopBar::redoIconPath (
    "M18.4 10.6C16.55 8.99 14.15 8 11.5 8c-4.65 0-8.58 3.03-9.96 7.22L3.9 16c1.05-3.19 4.05-5.5 7.6-5.5 1.95 0 "
    "3.73.72 5.12 1.88L13 16h9V7l-3.6 3.6z");

namespace
{
    constexpr float designWidth = 1100.0f;
    constexpr float smallTextHeight = 14.0f;
    // Preset ids: 1 is the factory default and 1000 the user default. Files are numbered upward
    // from 1001 in the order they are listed, so id minus 1001 indexes presetFiles.
    constexpr int factoryDefaultId = 1;
    constexpr int userDefaultId = 1000;
    constexpr int firstFileId = 1001;
    // This is both the combo text of the user default and the file name it loads. A preset file of
    // that name in the folder is kept out of the file list.
    const juce::String userDefaultName ("User Default");

    const juce::Colour iconColourOn (juce::Colours::white);

    // Resolves links to an absolute path so a folder reached again through a link can be
    // recognised. If resolving fails, the path as given is used.
    std::string realPathOf (const juce::File& folder)
    {
        std::error_code error;
        const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        return error ? folder.getFullPathName().toStdString() : path.string();
    }

    // Orders by full path ignoring case, so the list does not depend on the order the file system
    // returns entries in.
    void sortByPathIgnoringCase (juce::Array<juce::File>& files)
    {
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    }

    juce::PathStrokeType iconStroke()
    {
        return juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
} // namespace

//==============================================================================
TopBar::TopBar (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    auto& state = processor.apvts;

    // 1. The button-type controls. Glyph buttons lose their text: paintOverChildren draws them.
    for (auto* button : std::initializer_list<juce::TextButton*> { &bypassButton, &polarityButton, &undoButton,
                                                                    &redoButton, &saveButton, &loadButton,
                                                                    &copyAbButton, &copyLrButton, &oversampleButton,
                                                                    &helpButton, &settingsButton })
        addButton (*button);

    // Only these three keep a toggle state on click; the others act as momentary buttons.
    for (auto* button : { &bypassButton, &polarityButton, &helpButton })
        button->setClickingTogglesState (true);

    for (auto* button : { &bypassButton, &polarityButton, &undoButton, &redoButton, &saveButton, &loadButton,
                          &helpButton, &settingsButton })
        button->setButtonText ({});

    // 2.
    helpButton.onClick = [this]
    {
        // The click has already flipped the toggle, so the state passed on is the new one.
        if (onHelpModeChanged != nullptr)
            onHelpModeChanged (helpButton.getToggleState());
    };
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };

    // 3. The preset box opens the editor's own menu instead of a framework popup.
    addAndMakeVisible (presetCombo);
    presetCombo.getProperties().set ("fontHeightOverride", smallTextHeight);
    // At construction nothing is selected yet, so filling the list does not touch the processor's
    // active preset.
    refreshPresetList();
    presetCombo.onChange = [this] { onPresetChosen (presetCombo.getSelectedId()); };
    presetCombo.onClick = [this]
    {
        if (onPresetMenuRequested != nullptr)
            onPresetMenuRequested();
    };
    saveButton.onClick = [this] { processor.showSavePresetDialog(); };
    loadButton.onClick = [this] { processor.showLoadPresetDialog(); };

    // 4. The switches.
    addAndMakeVisible (abToggle);
    abToggle.labels = { "A", "B", "", "" };
    abToggle.numPositions = 2;
    // This places the switch without animation. updateCopyAbLabel below then moves it to the
    // processor's real slot.
    jumpTo (abToggle, 0);

    addAndMakeVisible (meterModeToggle);
    meterModeToggle.labels = { "Peak", "RMS", "", "" };
    styleSwitch (meterModeToggle, UiColours::accentCyan, UiColours::accentOrange);
    jumpTo (meterModeToggle, 1); // until the editor applies the remembered mode
    meterModeToggle.onClick = [this] { meterModeClicked(); };

    addAndMakeVisible (modeToggle);
    modeToggle.labels = { "Standard", "Hybrid", "", "" };
    styleSwitch (modeToggle, UiColours::accentCyan, UiColours::highlightYellow);

    // 5.
    settingsButton.onClick = [this]
    {
        if (onSettingsClicked != nullptr)
            onSettingsClicked();
    };

    addAndMakeVisible (stereoModeToggle);
    stereoModeToggle.labels = { "L/R", "M/S", "", "" };
    styleSwitch (stereoModeToggle, UiColours::accentCyan, UiColours::highlightYellow);

    if (auto* p = state.getParameter ("msStereoMode"))
    {
        stereoModeAttachment = std::make_unique<PolledParameterAttachment> (*p, [this] (float v)
        {
            jumpTo (stereoModeToggle, v > 0.5f ? 1 : 0);
            updateCopyLrLabel();
        });
        // Runs the callback once with the current value, so the switch and the copy label start in
        // step with the parameter. The click handler is only connected when the parameter exists.
        stereoModeAttachment->sendInitialUpdate();
        stereoModeToggle.onClick = [this] { stereoModeClicked(); };
    }

    // 6.
    if (auto* p = state.getParameter ("bypass"))
        bypassAttachment = std::make_unique<PolledButtonAttachment> (*p, bypassButton);
    if (auto* p = state.getParameter ("polarity"))
        polarityAttachment = std::make_unique<PolledButtonAttachment> (*p, polarityButton);

    if (auto* p = state.getParameter ("mode"))
    {
        modeAttachment = std::make_unique<PolledParameterAttachment> (*p, [this] (float v)
        {
            // Non-finite values fall back to position 0. Other values are rounded and clamped to
            // 0..1, so 0.6 shows position 1.
            jumpTo (modeToggle, juce::jlimit (0, 1, std::isfinite (v) ? juce::roundToInt (v) : 0));
        });
        modeAttachment->sendInitialUpdate();
        modeToggle.onPositionChosen = [this] (int position) { modeChosen (position); };
    }

    // 7. The link has no control of its own: while it is on both channels move together and
    // there is nothing to copy.
    if (auto* p = state.getParameter ("stereoLink"))
    {
        stereoLinkAttachment = std::make_unique<PolledParameterAttachment> (*p, [this] (float v)
        {
            // Copying between channels is possible only while the link value is below 0.5.
            copyLrButton.setEnabled (v < 0.5f);
        });
        stereoLinkAttachment->sendInitialUpdate();
    }
    // Set again here so the label is right even when no msStereoMode parameter exists.
    updateCopyLrLabel();
    copyLrButton.onClick = [this] { copyEditedChannel(); };

    // 8.
    abToggle.onClick = [this] { abClicked(); };
    updateCopyAbLabel (processor.activeSlotIsB.load());

    if (auto* p = state.getParameter ("presetAB"))
    {
        presetAbAttachment = std::make_unique<PolledParameterAttachment> (*p, [this] (float)
        {
            // The processor hears "presetAB" itself and switches from the message loop (never
            // inside this callback); the labels follow the slot that is active now, and follow it
            // again once the switch is done.
            updateCopyAbLabel (processor.activeSlotIsB.load());
        });
        presetAbAttachment->sendInitialUpdate();
    }
    // The returned key is kept so the destructor can remove exactly this callback.
    activeSlotCallbackKey = processor.addActiveSlotCallback ([this]
                                                             { updateCopyAbLabel (processor.activeSlotIsB.load()); });

    // 9.
    copyAbButton.onClick = [this]
    {
        // Copies from the active slot into the other one: while B is active, B is copied over A.
        if (processor.activeSlotIsB.load())
            processor.copySlotBToA();
        else
            processor.copySlotAToB();
    };
    copyAbButton.getProperties().set ("fontHeightOverride", smallTextHeight);

    // A click does not toggle. onCycle steps through the three oversampling settings instead, and
    // the text and colour show which is active.
    oversampleButton.setClickingTogglesState (false);
    oversampleButton.getProperties().set ("fontHeightOverride", smallTextHeight);
    setOversampleButtonText (0);

    if (auto* p = state.getParameter ("oversample"))
    {
        oversampleAttachment = std::make_unique<PolledParameterAttachment> (*p, [this] (float v)
        {
            setOversampleButtonText (juce::jlimit (0, 2, std::isfinite (v) ? juce::roundToInt (v) : 0));
        });
        oversampleButton.onCycle = [this] (int step) { cycleOversampling (step); };
        oversampleAttachment->sendInitialUpdate();
    }
}

TopBar::~TopBar()
{
    // The slot callback is removed first, so the processor can no longer call into a bar that is
    // being destroyed.
    processor.removeActiveSlotCallback (activeSlotCallbackKey);
    // The attachments talk to the controls until they are gone.
    bypassAttachment.reset();
    polarityAttachment.reset();
    modeAttachment.reset();
    stereoModeAttachment.reset();
    stereoLinkAttachment.reset();
    oversampleAttachment.reset();
    presetAbAttachment.reset();
}

// Every bar button shares the same off and on colours for body and text.
void TopBar::addButton (juce::TextButton& button)
{
    addAndMakeVisible (button);
    button.setColour (juce::TextButton::buttonColourId, UiColours::buttonBlue);
    button.setColour (juce::TextButton::buttonOnColourId, UiColours::highlightYellow);
    button.setColour (juce::TextButton::textColourOffId, UiColours::textLight);
    button.setColour (juce::TextButton::textColourOnId, UiColours::textDark);
}

void TopBar::styleSwitch (SlideToggle& toggle, juce::Colour first, juce::Colour second)
{
    // Positions 1 and 2 share the second colour.
    toggle.positionColours[0] = first;
    toggle.positionColours[1] = second;
    toggle.positionColours[2] = second;
    toggle.inactiveLabelColour = UiColours::textLight;
}

void TopBar::jumpTo (SlideToggle& toggle, int index)
{
    // An index that is already selected is ignored, so a slide already running towards it carries
    // on. Otherwise the timer stops and the drawn position jumps with the selection.
    if (index == toggle.selectedIndex)
        return;

    toggle.stopTimer();
    toggle.selectedIndex = index;
    toggle.animatedPosition = (float) index;
    toggle.repaint();
}

void TopBar::slideTo (SlideToggle& toggle, int index)
{
    if (index == toggle.selectedIndex)
        return;

    // Only the selection changes here. animatedPosition is left where it is, and the 60 Hz timer
    // starts.
    toggle.selectedIndex = index;
    toggle.startTimerHz (60);
}

//==============================================================================
void TopBar::abClicked()
{
    // The target comes from the processor's slot rather than the switch, so a click always goes to
    // the other slot even while the switch is mid-slide.
    const bool toB = ! processor.activeSlotIsB.load();
    processor.switchPresetSlot (toB);
    updateCopyAbLabel (toB);

    // The switch has already moved "presetAB", so an attachment would see no change and send
    // nothing. Hosts in touch or latch mode record only what arrives inside a gesture: send it
    // whole, the set included.
    if (auto* parameter = processor.apvts.getParameter ("presetAB"))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (toB ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

void TopBar::meterModeClicked()
{
    // The new selection is already in place when the callback is told. true means Peak, position
    // 0.
    slideTo (meterModeToggle, meterModeToggle.selectedIndex == 0 ? 1 : 0);

    if (onMeterModeChanged != nullptr)
        onMeterModeChanged (meterModeToggle.selectedIndex == 0);
}

void TopBar::stereoModeClicked()
{
    // Slides first, then writes the parameter. When the attachment's callback later calls jumpTo
    // with the same position, it returns early and the slide runs to its end.
    const int position = stereoModeToggle.selectedIndex == 0 ? 1 : 0;
    slideTo (stereoModeToggle, position);

    if (stereoModeAttachment != nullptr)
        stereoModeAttachment->setValueAsCompleteGesture (position == 1 ? 1.0f : 0.0f);

    updateCopyLrLabel();
}

void TopBar::modeChosen (int position)
{
    // Out-of-range positions are clamped, so only 0 and 1 ever reach the parameter.
    position = juce::jlimit (0, 1, position);
    slideTo (modeToggle, position);

    if (modeAttachment != nullptr)
        modeAttachment->setValueAsCompleteGesture ((float) position);
}

void TopBar::cycleOversampling (int step)
{
    auto* parameter = processor.apvts.getParameter ("oversample");
    if (parameter == nullptr || oversampleAttachment == nullptr)
        return;

    // The normalised value is converted back to the parameter's range and rounded to 0..2.
    // Non-finite reads count as 0.
    const auto value = parameter->convertFrom0to1 (parameter->getValue());
    const int current = juce::jlimit (0, 2, std::isfinite (value) ? juce::roundToInt (value) : 0);
    // Wraps both ways: from 2 a step of 1 gives 0. From 0 a step of -1 gives ((-1 % 3) + 3) % 3 =
    // 2.
    const int next = ((current + step) % 3 + 3) % 3;

    oversampleAttachment->setValueAsCompleteGesture ((float) next);
    // The text changes at once rather than waiting for the attachment's next poll.
    setOversampleButtonText (next);
}

void TopBar::setOversampleButtonText (int index)
{
    // Index 0..2 picks the text and body colour together; anything else is clamped first.
    static const char* const texts[] = { "1x", "2x", "4x" };
    const juce::Colour colours[] = { UiColours::buttonBlue, UiColours::highlightYellow, UiColours::lampRed };
    index = juce::jlimit (0, 2, index);

    oversampleButton.setButtonText (texts[index]);
    oversampleButton.setColour (juce::TextButton::buttonColourId, colours[index]);
    oversampleButton.setColour (juce::TextButton::textColourOffId, UiColours::textLight);
}

//==============================================================================
const std::vector<std::pair<juce::String, juce::String>>& TopBar::getChannelPairs()
{
    // Each first-channel parameter id is paired with its second-channel id. The table is a
    // function-local static, built on first use.
    static const std::vector<std::pair<juce::String, juce::String>> pairs {
        { "hpfStep", "hpfStepB" }, { "lpfStep", "lpfStepB" }, { "lfStep", "lfStepB" },   { "lfGain", "lfGainB" },
        { "lfQ", "lfQB" },         { "lmfFreq", "lmfFreqB" }, { "lmfQ", "lmfQB" },       { "lmfGain", "lmfGainB" },
        { "hmfFreq", "hmfFreqB" }, { "hmfQ", "hmfQB" },       { "hmfGain", "hmfGainB" }, { "hfStep", "hfStepB" },
        { "hfGain", "hfGainB" },   { "hfQ", "hfQB" },         { "eqOn", "eqOnB" }
    };
    return pairs;
}

void TopBar::copyEditedChannel()
{
    // The whole copy undoes as one step, apart from whatever was changed just before it.
    processor.beginUndoTransaction();

    // The edited channel is the source: while the second channel is edited, each second id's value
    // is written to its first id.
    for (const auto& [first, second] : getChannelPairs())
    {
        auto* source = processor.apvts.getParameter (editChannel == 1 ? second : first);
        auto* target = processor.apvts.getParameter (editChannel == 1 ? first : second);

        // A pair with either parameter missing is skipped; the rest are still copied.
        if (source != nullptr && target != nullptr)
            target->setValueNotifyingHost (source->getValue());
    }
}

void TopBar::setEditChannel (int channel)
{
    // Any value other than 0 or 1 is clamped before it picks the copy direction.
    editChannel = juce::jlimit (0, 1, channel);
    updateCopyLrLabel();
}

void TopBar::updateCopyLrLabel()
{
    // The parameter's own value: its listeners may be told before the tree's copy follows.
    auto* ms = processor.apvts.getParameter ("msStereoMode");

    // The label shows the copy direction, in M/S or L/R terms following the parameter's current
    // value.
    if (ms != nullptr && ms->getValue() > 0.5f)
        copyLrButton.setButtonText (editChannel == 1 ? "M>S" : "S>M");
    else
        copyLrButton.setButtonText (editChannel == 1 ? "R>L" : "L>R");
}

void TopBar::setMonoInput (bool mono)
{
    // With mono input the stereo mode switch is disabled.
    stereoModeToggle.setEnabled (! mono);
}

void TopBar::setHelpButtonState (bool on)
{
    // The state is set without notification, so onClick and onHelpModeChanged do not fire again.
    helpButton.setToggleState (on, juce::dontSendNotification);
}

void TopBar::setMeterMode (bool peak)
{
    // Peak is position 0 and RMS position 1, limited to the positions the switch has.
    jumpTo (meterModeToggle, juce::jmin (peak ? 0 : 1, meterModeToggle.numPositions - 1));
}

void TopBar::updateCopyAbLabel (bool slotB)
{
    // Slides the switch to the slot and then re-selects the combo by the active preset's name. A
    // name that matches no item selects id 0, which leaves the combo with no selection. An empty
    // name keeps the processor's current id instead.
    slideTo (abToggle, juce::jmin (abToggle.numPositions - 1, slotB ? 1 : 0));
    copyAbButton.setButtonText (slotB ? "B > A" : "A > B");

    const auto name = processor.getActivePresetName();
    auto id = processor.currentPresetId.load();

    if (name.isNotEmpty())
    {
        id = 0;
        for (int i = 0; i < presetCombo.getNumItems(); ++i)
        {
            if (presetCombo.getItemText (i) == name)
            {
                id = presetCombo.getItemId (i);
                break;
            }
        }
    }

    presetCombo.setSelectedId (id, juce::dontSendNotification);
}

//==============================================================================
OptionsMenu::Item TopBar::makePresetItem (const juce::String& text, int id)
{
    // The item stores its id so tickItemWithId can tick the current preset. Choosing it sets the
    // combo without notification and then calls onPresetChosen directly, so the preset loads once
    // rather than again through onChange.
    OptionsMenu::Item item (text, [safe = juce::Component::SafePointer<TopBar> (this), id]
    {
        // The menu may outlive the bar while the editor closes.
        if (safe == nullptr)
            return;
        safe->presetCombo.setSelectedId (id, juce::dontSendNotification);
        safe->onPresetChosen (id);
    });
    item.id = id;
    return item;
}

void TopBar::refreshPresetList()
{
    // The selection is remembered by id and by text before clearing, because file ids are handed
    // out again in listing order.
    const auto rememberedId = presetCombo.getSelectedId();
    const auto rememberedText = presetCombo.getText();

    presetCombo.clear (juce::dontSendNotification);
    presetFiles.clear();
    presetMenuItems.clear();

    // The user default is listed first but has id 1000; the factory default has id 1.
    presetCombo.addItem (userDefaultName, userDefaultId);
    presetCombo.addItem ("Factory Default", factoryDefaultId);
    presetMenuItems.push_back (makePresetItem (userDefaultName, userDefaultId));
    presetMenuItems.push_back (makePresetItem ("Factory Default", factoryDefaultId));

    const auto folder = processor.getPresetFolder();
    if (folder.isDirectory())
    {
        int nextId = firstFileId;
        std::set<std::string> ancestors;
        auto items = buildPresetMenuItems (folder, {}, nextId, ancestors);

        // The separator is added only when the folder produced at least one entry.
        if (! items.empty())
        {
            presetMenuItems.push_back (OptionsMenu::Item::separator());
            for (auto& item : items)
                presetMenuItems.push_back (std::move (item));
        }
    }

    // Only a real earlier selection is restored. If its name is gone, the combo stays without a
    // selection and the active preset is not changed.
    if (rememberedId > 0 && rememberedText.isNotEmpty())
    {
        const auto matchedId = selectBoxItemByText (rememberedText);

        // Files may have moved to other ids: the preset follows its name.
        if (matchedId != 0 && matchedId != rememberedId)
            processor.setActivePreset (matchedId, rememberedText);
    }
}

// Selects the first item whose full text matches, without notification, and returns its id. With
// no match it returns 0 and leaves the selection as it was.
int TopBar::selectBoxItemByText (const juce::String& text)
{
    for (int i = 0; i < presetCombo.getNumItems(); ++i)
    {
        if (presetCombo.getItemText (i) == text)
        {
            const auto id = presetCombo.getItemId (i);
            presetCombo.setSelectedId (id, juce::dontSendNotification);
            return id;
        }
    }

    return 0;
}

// Walks the folder depth-first: first the subfolders, each a submenu only if presets lie somewhere
// below it, then the .trwp files, each group sorted by path ignoring case. Ids follow visit order,
// and presetFiles is pushed in the same order. A subfolder "Mix" holding a.trwp, plus a top-level
// b.trwp, gives Mix/a id 1001 and b id 1002. The combo shows "Mix/a", the menu only "a".
std::vector<OptionsMenu::Item> TopBar::buildPresetMenuItems (const juce::File& folder, const juce::String& prefix,
                                                             int& nextId, std::set<std::string>& ancestors)
{
    std::vector<OptionsMenu::Item> items;

    const auto realPath = realPathOf (folder);
    // A folder already on the current path, reached again through a link, is skipped, which ends
    // the cycle. It is erased on the way out, so a folder reached by two separate routes is still
    // listed under both.
    if (! ancestors.insert (realPath).second)
        return items;

    auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    sortByPathIgnoringCase (folders);

    for (const auto& sub : folders)
    {
        auto subItems = buildPresetMenuItems (sub, prefix + sub.getFileName() + "/", nextId, ancestors);
        if (! subItems.empty())
            items.push_back (OptionsMenu::Item::subMenu (sub.getFileName(), std::move (subItems)));
    }

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.trwp");
    sortByPathIgnoringCase (files);

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        // The user default file and files with an empty name get no id and no entry.
        if (name == userDefaultName || name.isEmpty())
            continue;

        const auto id = nextId++;
        presetFiles.push_back (file);
        presetCombo.addItem (prefix + name, id);
        items.push_back (makePresetItem (name, id));
    }

    ancestors.erase (realPath);
    return items;
}

void TopBar::onPresetChosen (int id)
{
    // The choice is recorded with the combo's current text before anything loads. An id that is
    // neither default and outside the file range loads nothing.
    processor.setActivePreset (id, presetCombo.getText());

    if (id == factoryDefaultId)
        processor.resetParametersToDefaults();
    else if (id == userDefaultId)
        processor.loadPresetFile (processor.getPresetFolder().getChildFile (userDefaultName + ".trwp"), true);
    else if (id >= firstFileId && (size_t) (id - firstFileId) < presetFiles.size())
        processor.loadPresetFile (presetFiles[(size_t) (id - firstFileId)], false);
}

//==============================================================================
void TopBar::registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                                  const std::unordered_map<juce::String, juce::String>& helpTexts)
{
    // Controls whose help id has no text are left out of the map.
    const auto add = [&] (juce::Component& control, const char* helpId)
    {
        const auto text = helpTexts.find (helpId);
        if (text != helpTexts.end())
            helpTargets[&control] = text->second;
    };

    add (bypassButton, "bypass");
    add (polarityButton, "polarity");
    add (modeToggle, "mode");
    add (oversampleButton, "oversample");
    add (helpButton, "helpToggle");
    add (stereoModeToggle, "msStereoMode");
    add (copyLrButton, "copyLR");
    add (abToggle, "presetAB");
    add (presetCombo, "preset");
    add (saveButton, "presetSave");
    add (loadButton, "presetLoad");
    add (copyAbButton, "copyAB");
    add (meterModeToggle, "meterMode");
    add (undoButton, "undo");
    add (redoButton, "redo");
    add (settingsButton, "settings");
}

//==============================================================================
int TopBar::scaled (int designLength) const
{
    // Design length times width over 1100, rounded half-even. At width 1375, 28 becomes 35, 6
    // becomes 7.5 and rounds to 8, and 2 becomes 2.5 and rounds to 2.
    return roundHalfEven ((double) designLength * (double) getWidth() / (double) designWidth);
}

void TopBar::resized()
{
    const auto s = (float) getWidth() / designWidth;
    // The switch label height is 14 at design size, kept within 9..20. At 150% width, 21 is capped
    // to 20.
    const auto labelHeight = juce::jlimit (9.0f, 20.0f, smallTextHeight * s);

    juce::Typeface::Ptr face;
    // Without the custom look and feel the face stays null, and the switches get that null face.
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        face = lf->playTypeface;

    for (auto* toggle : { &abToggle, &meterModeToggle, &stereoModeToggle, &modeToggle })
    {
        toggle->fontHeight = labelHeight;
        toggle->setTypeface (face); // repaints
    }

    // Every control sits in a cell, inset by m on both sides, at top y with height h.
    const auto y = scaled (6), h = scaled (28), m = scaled (2);
    const auto place = [&] (juce::Component& control, int cellX, int cellWidth)
    { control.setBounds (cellX + m, y, cellWidth - 2 * m, h); };

    // The left group runs rightwards from 8 design pixels in.
    int x = scaled (8);
    const auto cell = [&] (juce::Component& control, int designWidthOfCell)
    {
        const auto w = scaled (designWidthOfCell);
        place (control, x, w);
        x += w;
    };
    const auto gap = [&] (int designGap) { x += scaled (designGap); };

    cell (bypassButton, 36);
    cell (polarityButton, 36);
    gap (8);
    cell (undoButton, 36);
    cell (redoButton, 36);
    gap (8);
    cell (presetCombo, 200);
    gap (8);
    cell (saveButton, 36);
    cell (loadButton, 36);
    gap (8);
    cell (abToggle, 60);
    cell (copyAbButton, 45);
    gap (18);
    cell (meterModeToggle, 80);

    // The right group is placed right to left from the right edge, so the settings button ends up
    // outermost.
    x = getWidth() - scaled (8);
    const auto cellFromRight = [&] (juce::Component& control, int designWidthOfCell)
    {
        const auto w = scaled (designWidthOfCell);
        x -= w;
        place (control, x, w);
    };
    const auto gapFromRight = [&] (int designGap) { x -= scaled (designGap); };

    cellFromRight (settingsButton, 30);
    cellFromRight (helpButton, 30);
    cellFromRight (oversampleButton, 35);
    gapFromRight (18);
    cellFromRight (copyLrButton, 48);
    gapFromRight (6);
    cellFromRight (stereoModeToggle, 64);
    gapFromRight (18);
    cellFromRight (modeToggle, 160);
}

//==============================================================================
void TopBar::paint (juce::Graphics& g)
{
    // The background is the bar colour, with a faint cyan line along the bottom pixel row.
    g.fillAll (UiColours::barNavy);
    g.setColour (UiColours::accentCyan.withAlpha (0.25f));
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}

juce::Font TopBar::getHelpFont() const
{
    juce::Typeface::Ptr face;
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        face = lf->playTypeface;

    // The same size rule as the switch labels: 14 at design size, within 9..20.
    return CustomLookAndFeel::makeFont (face, juce::jlimit (9.0f, 20.0f, 14.0f * (float) getWidth() / designWidth));
}

void TopBar::paintOverChildren (juce::Graphics& g)
{
    struct IconBox
    {
        float x, y, w, h, cx, cy;
    };

    // A square icon box centred on the button, sized at 52% of the button height and limited to
    // 10..18 pixels. A 35-pixel-high button gets 18.2, capped to 18.
    const auto iconBoxFor = [] (const juce::Button& button)
    {
        const auto b = button.getBounds().toFloat();
        const auto sz = juce::jlimit (10.0f, 18.0f, 0.52f * b.getHeight());
        const auto cx = b.getCentreX(), cy = b.getCentreY();
        return IconBox { cx - sz / 2.0f, cy - sz / 2.0f, sz, sz, cx, cy };
    };

    // A toggled-on button draws its glyph white; otherwise the glyph uses the light text colour.
    const auto colourFor = [] (const juce::Button& button)
    { return button.getToggleState() ? iconColourOn : UiColours::textLight; };

    const auto stroke = [&] (const juce::Button& button, const juce::Path& path)
    {
        g.setColour (colourFor (button));
        g.strokePath (path, iconStroke());
    };

    // Bypass: the power symbol, an arc open at the top with a bar through the gap.
    {
        const auto box = iconBoxFor (bypassButton);
        const auto r = 0.45f * box.w;
        juce::Path p;
        // JUCE measures arc angles clockwise from twelve o'clock, so the arc from 0.35π to 1.65π
        // leaves a 0.7π gap centred at the top. The bar runs from above the circle down to near
        // its centre.
        p.addCentredArc (box.cx, box.cy, r, r, 0.0f, 0.35f * juce::MathConstants<float>::pi,
                         1.65f * juce::MathConstants<float>::pi, true);
        p.startNewSubPath (box.cx, box.cy - 1.15f * r);
        p.lineTo (box.cx, box.cy - 0.2f * r);
        stroke (bypassButton, p);
    }

    // Polarity: a circle struck through.
    {
        const auto box = iconBoxFor (polarityButton);
        const auto r = 0.42f * box.w;
        // r / √2 puts the stroke's ends on the circle at 45 degrees.
        const auto d = 0.707f * r;
        juce::Path p;
        p.addEllipse (box.cx - r, box.cy - r, 2.0f * r, 2.0f * r);
        p.startNewSubPath (box.cx - d, box.cy + d);
        p.lineTo (box.cx + d, box.cy - d);
        stroke (polarityButton, p);
    }

    // Undo and redo: filled arrows.
    for (auto [button, svg] : { std::pair<const juce::Button*, const juce::String*> { &undoButton, &undoIconPath },
                                std::pair<const juce::Button*, const juce::String*> { &redoButton, &redoIconPath } })
    {
        auto p = juce::Drawable::parseSVGPath (*svg);
        // A path string that does not parse leaves that button without an icon.
        if (p.isEmpty())
            continue;

        const auto b = button->getBounds().toFloat();
        const auto side = juce::jlimit (12.0f, 22.0f, 0.62f * b.getHeight());
        const auto area = juce::Rectangle<float> (side, side).withCentre (b.getCentre());
        // Scales the arrow to fit the centred square while keeping its proportions.
        p.applyTransform (p.getTransformToScaleToFit (area, true));
        g.setColour (colourFor (*button));
        g.fillPath (p);
    }

    // Save and load: an arrow into or out of a tray.
    const auto addTray = [] (juce::Path& p, const IconBox& box)
    {
        p.startNewSubPath (box.x + 0.15f * box.w, box.y + 0.7f * box.h);
        p.lineTo (box.x + 0.15f * box.w, box.y + 0.95f * box.h);
        p.lineTo (box.x + 0.85f * box.w, box.y + 0.95f * box.h);
        p.lineTo (box.x + 0.85f * box.w, box.y + 0.7f * box.h);
    };

    {
        const auto box = iconBoxFor (saveButton);
        // Save draws an arrow pointing down into the tray. Load, below, reverses it with the tip
        // near the top.
        const auto tip = box.y + 0.6f * box.h;
        juce::Path p;
        p.startNewSubPath (box.cx, box.y + 0.1f * box.h);
        p.lineTo (box.cx, tip);
        p.startNewSubPath (box.cx - 0.3f * box.w, tip - 0.3f * box.w);
        p.lineTo (box.cx, tip);
        p.lineTo (box.cx + 0.3f * box.w, tip - 0.3f * box.w);
        addTray (p, box);
        stroke (saveButton, p);
    }

    {
        const auto box = iconBoxFor (loadButton);
        const auto tip = box.y + 0.1f * box.h;
        juce::Path p;
        p.startNewSubPath (box.cx, box.y + 0.6f * box.h);
        p.lineTo (box.cx, tip);
        p.startNewSubPath (box.cx - 0.3f * box.w, tip + 0.3f * box.w);
        p.lineTo (box.cx, tip);
        p.lineTo (box.cx + 0.3f * box.w, tip + 0.3f * box.w);
        addTray (p, box);
        stroke (loadButton, p);
    }

    // Settings: a six-toothed gear round a small circle.
    {
        const auto box = iconBoxFor (settingsButton);
        const auto outer = 0.48f * box.w;
        const auto inner = 0.65f * outer;
        const auto pi = juce::MathConstants<float>::pi;
        const auto at = [&] (float radius, float angle)
        { return juce::Point<float> (box.cx + radius * std::cos (angle), box.cy + radius * std::sin (angle)); };

        juce::Path p;
        for (int k = 0; k < 6; ++k)
        {
            // Each of the six teeth spans 60 degrees. It starts at the inner radius, rises to the
            // outer radius at +18 degrees, runs across to +30, drops to the inner radius at +42,
            // then runs along to +60 where the next tooth starts. Tooth 0 starts straight up, at
            // -90 degrees.
            const auto a = 2.0f * pi * (float) k / 6.0f - pi / 2.0f;
            const juce::Point<float> points[] = { at (inner, a), at (outer, a + pi / 10.0f), at (outer, a + pi / 6.0f),
                                                  at (inner, a + 7.0f * pi / 30.0f), at (inner, a + pi / 3.0f) };
            for (size_t i = 0; i < std::size (points); ++i)
            {
                if (k == 0 && i == 0)
                    p.startNewSubPath (points[i]);
                else
                    p.lineTo (points[i]);
            }
        }
        // Closes the outline back to the first point; the hub circle is added as a separate
        // sub-path.
        p.closeSubPath();

        const auto hub = 0.32f * outer;
        p.addEllipse (box.cx - hub, box.cy - hub, 2.0f * hub, 2.0f * hub);
        stroke (settingsButton, p);
    }

    // Help: a question mark in the bar's text face.
    g.setColour (UiColours::textLight);
    g.setFont (getHelpFont());
    // The question mark is drawn in the light text colour whatever the toggle state.
    g.drawText ("?", helpButton.getBounds().toFloat(), juce::Justification::centred, false);
}

} // namespace tarrow
