// LumenfoldProcessor: presets: the preset files and their dialogs, the user default, and the name
// and ID of the preset the active slot holds.

#include "processor/LumenfoldProcessor.h"

#include "processor/PresetFiles.h"
#include "processor/StateDocument.h"
#include "processor/UiSettingsState.h"

namespace tarrow
{

namespace
{
const juce::StringArray& getUserDefaultKeptIds()
{
    static const juce::StringArray ids { "presetAB", "bypass" };
    return ids;
}
} // namespace

const juce::StringArray& LumenfoldProcessor::getPresetExcludedIds()
{
    static const juce::StringArray ids { "oversample", "presetAB", "bypass" };
    return ids;
}

juce::File LumenfoldProcessor::getPresetFolder() const
{
    return PresetFiles::getPresetFolder();
}

void LumenfoldProcessor::loadPresetFile (const juce::File& file, bool isUserDefault)
{
    // The file is read whole before anything changes, and nothing thrown on the way leaves: the
    // caller may be the constructor, which a host calls, or the editor.
    try
    {
        const auto xml = PresetFiles::read (file);
        const auto tree = xml != nullptr ? StateDocument::read (*xml, UiSettingsState::presetPropertyNames(), {})
                                         : juce::ValueTree();
        if (! tree.isValid())
            return;

        const juce::ScopedLock lock (slotLock);

        // Editor settings travel only with the user default; other presets' settings are dropped.
        if (isUserDefault)
            UiSettingsState::readPresetProperties (tree, *this);

        ++stateChangeCounter;
        replaceParameters (tree, isUserDefault ? getUserDefaultKeptIds() : getPresetExcludedIds());
        finishWholesaleReplacement();
    }
    catch (...)
    {
    }
}

void LumenfoldProcessor::loadUserDefaultPreset()
{
    setActivePreset (1000, {});

    // Anything at that path, even an unreadable file, is the user's: it is never written over here.
    const auto file = PresetFiles::getUserDefaultFile();
    if (file.exists())
        loadPresetFile (file, true);
    else
        saveUserDefaultPreset (false);
}

void LumenfoldProcessor::saveUserDefaultPreset (bool showAlertOnFailure)
{
    auto tree = apvts.copyState();
    UiSettingsState::writePresetProperties (tree, *this);

    if (auto xml = tree.createXml())
    {
        const auto file = PresetFiles::getUserDefaultFile();
        file.getParentDirectory().createDirectory();
        writePresetXml (*xml, file, uiLanguageJa, showAlertOnFailure);
    }
}

void LumenfoldProcessor::showLoadPresetDialog()
{
    const auto folder = getPresetFolder();
    const auto start = folder.isDirectory() ? folder
                                            : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    presetDialogs.chooseFile ({ "Load Preset", start, "*.trwp", false },
                              [this, alive = aliveFlag] (const juce::File& chosen)
                              {
        const AliveFlag::Hold hold (*alive);
        if (! hold || chosen == juce::File())
            return;
        loadPresetFile (chosen, false);
    });
}

void LumenfoldProcessor::showSavePresetDialog()
{
    // What is saved is the sound at the moment the dialog opens.
    std::shared_ptr<const juce::XmlElement> xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    const auto folder = getPresetFolder();
    folder.createDirectory();

    presetDialogs.chooseFile ({ "Save Preset", folder, "*.trwp", true },
                              [this, alive = aliveFlag, xml] (const juce::File& chosen)
                              {
        if (const AliveFlag::Hold hold { *alive })
            onSavePresetChosen (chosen, xml);
    });
}

void LumenfoldProcessor::onSavePresetChosen (const juce::File& chosen, std::shared_ptr<const juce::XmlElement> xml)
{
    if (chosen == juce::File() || xml == nullptr)
        return;

    const bool japanese = uiLanguageJa;
    const auto target = PresetFiles::saveTargetFor (chosen);
    if (target == juce::File())
    {
        presetDialogs.showWarning (PresetFiles::messageTitle(), PresetFiles::unusableNameMessage (japanese));
        return;
    }

    auto save = [this, xml, target, japanese]
    {
        if (writePresetXml (*xml, target, japanese, true))
            presetListChanged = true;
    };

    // The chooser asked about the name the user typed; trimming or adding the extension may point
    // at another file, which must not be replaced without asking again.
    if (target != chosen && target.exists())
    {
        presetDialogs.askToReplace (PresetFiles::messageTitle(), PresetFiles::replaceQuestion (target, japanese),
                                    [alive = aliveFlag, save] (bool replace)
                                    {
            if (! replace)
                return;
            if (const AliveFlag::Hold hold { *alive })
                save();
        });
        return;
    }

    save();
}

bool LumenfoldProcessor::writePresetXml (const juce::XmlElement& xml, const juce::File& file, bool japanese,
                                         bool showAlertOnFailure)
{
    if (PresetFiles::write (xml, file))
        return true;

    if (showAlertOnFailure)
        presetDialogs.showWarning (PresetFiles::messageTitle(), PresetFiles::saveFailedMessage (file, japanese));
    return false;
}

void LumenfoldProcessor::setActivePreset (int presetId, const juce::String& name)
{
    const juce::SpinLock::ScopedLockType names (presetNameLock);
    const size_t active = activeSlotIsB ? 1 : 0;
    currentPresetId = presetId;
    slotPresetId[active] = presetId;
    if (name.isNotEmpty())
        slotPresetName[active] = name;
}

juce::String LumenfoldProcessor::getActivePresetName()
{
    const juce::SpinLock::ScopedLockType names (presetNameLock);
    return slotPresetName[activeSlotIsB ? 1 : 0];
}

} // namespace tarrow
