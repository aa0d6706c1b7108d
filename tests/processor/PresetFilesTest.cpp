/*
 * Exercises preset files through the real preset folder: saving via fake dialogs with the name
 * trimming and overwrite rules, failed writes, what a plain load and a user-default load each
 * restore or protect, files that are not presets, the A/B slots, the user default at construction,
 * factory reset, and dialog answers that arrive after the processor is gone. Saves and loads run
 * through FakeDialogs installed on a processor. Questions the processor asks are kept as
 * callbacks, which a test answers by calling them with true or false, so every outcome before and
 * after the answer can be checked.
 */
#include "processor/StateTestSupport.h"

namespace
{
using namespace tarrow;
using namespace tarrow::test;

class PresetFilesTest : public StateTest
{
protected:
    static juce::File folder() { return PresetFiles::getPresetFolder(); }

    // Creates the folder first, because some tests delete it; an existing file of that name is
    // overwritten.
    static juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        folder().createDirectory();
        auto file = folder().getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    // Lists file names directly in the folder, sorted case-sensitively, so comparing against an
    // expected StringArray also checks order.
    static juce::StringArray presetNames()
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (PresetFilesTest, SaveDialogNamesTheFile)
{
    struct Case { const char* typed; const char* written; };
    // Trailing dots and spaces are trimmed, an extension in any case becomes ".trwp", an inner dot
    // is kept ("My.mix" gains ".trwp"), and a space before the extension is dropped.
    const Case cases[] = {
        { "Lead vocal", "Lead vocal.trwp" },
        { "Lead vocal. .", "Lead vocal.trwp" },
        { "Lead vocal.TRWP", "Lead vocal.trwp" },
        { "My.mix", "My.mix.trwp" },
        { "Drums .trwp", "Drums.trwp" },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor p;
        FakeDialogs dialogs;
        dialogs.install (p);
        setPlain (p, "lfGain", 4.0f);

        saveThroughDialog (p, dialogs, folder().getChildFile (c.typed));

        // Besides the user default, the folder holds exactly the one written file; the
        // order-sensitive comparison needs that name to sort before the user default's.
        EXPECT_EQ (presetNames(), juce::StringArray (c.written, PresetFiles::userDefaultFileName)) << c.typed;
        EXPECT_TRUE (p.presetListChanged.load()) << c.typed;
        EXPECT_TRUE (dialogs.warnings.isEmpty()) << c.typed;
        auto xml = juce::parseXML (folder().getChildFile (c.written));
        ASSERT_NE (xml, nullptr) << c.typed;
        EXPECT_DOUBLE_EQ (paramIn (*xml, "lfGain"), 4.0);
        // Removed so the next case again starts with only the user default.
        folder().getChildFile (c.written).deleteFile();
    }
}

TEST_F (PresetFilesTest, ANameThatTrimsToNothingWarnsAndWritesNothing)
{
    for (bool japanese : { false, true })
    {
        LumenfoldProcessor p;
        FakeDialogs dialogs;
        dialogs.install (p);
        p.uiLanguageJa = japanese;

        // "..." trims to nothing, which warns in the UI language and writes no file.
        saveThroughDialog (p, dialogs, folder().getChildFile ("..."));

        EXPECT_EQ (presetNames(), juce::StringArray (PresetFiles::userDefaultFileName));
        EXPECT_FALSE (p.presetListChanged.load());
        ASSERT_EQ (dialogs.warnings.size(), 1);
        // The warning text begins with the title, then "|", then the message.
        EXPECT_TRUE (dialogs.warnings[0].startsWith ("Tarrow Lumenfold|"));
        EXPECT_EQ (dialogs.warnings[0].contains ("That name cannot be used for a preset."), ! japanese);
        EXPECT_EQ (dialogs.warnings[0].contains (juce::CharPointer_UTF8 ("その名前ではプリセットを保存できません。")), japanese);
    }
}

TEST_F (PresetFilesTest, SavingNeverReplacesAnotherFileWithoutAsking)
{
    LumenfoldProcessor p;
    FakeDialogs dialogs;
    dialogs.install (p);
    const auto userDefault = PresetFiles::getUserDefaultFile();
    // Keeps the user default's text to prove that declining leaves it untouched.
    const auto before = userDefault.loadFileAsString();
    setPlain (p, "lfGain", 6.0f);

    // "User Default. " trims to the user default's name: the user confirmed another name, so ask.
    saveThroughDialog (p, dialogs, folder().getChildFile ("User Default. "));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_TRUE (dialogs.questionTexts[0].contains ("User Default"));
    // Declines: the file keeps its old text and the preset list is not marked changed.
    dialogs.questions[0] (false);
    EXPECT_EQ (userDefault.loadFileAsString(), before);
    EXPECT_FALSE (p.presetListChanged.load());

    // Confirmed: replaced.
    saveThroughDialog (p, dialogs, folder().getChildFile ("User Default. "));
    ASSERT_EQ (dialogs.questions.size(), 2u);
    dialogs.questions[1] (true);
    EXPECT_DOUBLE_EQ (paramIn (*juce::parseXML (userDefault), "lfGain"), 6.0);
    EXPECT_TRUE (p.presetListChanged.load());

    // The chooser itself asked about the very file it returns: no second question.
    const auto existing = writeFile ("Keys.trwp", "<Parameters/>");
    // The chooser returned this exact existing file, so it is written with no further question and
    // the count stays at two.
    saveThroughDialog (p, dialogs, existing);
    EXPECT_EQ (dialogs.questions.size(), 2u);
    EXPECT_DOUBLE_EQ (paramIn (*juce::parseXML (existing), "lfGain"), 6.0);
}

TEST_F (PresetFilesTest, AFailedWriteWarnsWithThePath)
{
    LumenfoldProcessor p;
    FakeDialogs dialogs;
    dialogs.install (p);
    // A regular file, so a path beneath it cannot be written.
    const auto blocker = writeFile ("not a folder", "x");

    saveThroughDialog (p, dialogs, blocker.getChildFile ("Song.trwp"));

    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_TRUE (dialogs.warnings[0].contains ("Could not save the preset."));
    EXPECT_TRUE (dialogs.warnings[0].contains (blocker.getChildFile ("Song.trwp").getFullPathName()));
    EXPECT_FALSE (p.presetListChanged.load());
}

TEST_F (PresetFilesTest, ProtectedParametersAndEditorSettingsByKindOfLoad)
{
    // The file sets editor settings and the protected parameters oversample, presetAB and bypass
    // alongside mode and lfGain.
    const auto file = writeFile ("All.trwp",
                                 R"(<Parameters uiScalePercent="150" uiLanguageJa="1" editWhileBypassed="1">)"
                                 R"(<PARAM id="oversample" value="2"/><PARAM id="presetAB" value="1"/>)"
                                 R"(<PARAM id="bypass" value="1"/><PARAM id="mode" value="1"/>)"
                                 R"(<PARAM id="lfGain" value="4"/></Parameters>)");

    struct Case { bool asUserDefault; float oversample; int scale; bool japanese; };
    // A plain load keeps oversample at 0 and the editor settings at their defaults. A user-default
    // load takes oversample 2, scale 150, Japanese and edit-while-bypassed. In both, mode and
    // lfGain follow the file, presetAB and bypass stay 0, slot A stays active, the state counter
    // rises by exactly one, and the tree gains no properties.
    for (auto c : { Case { false, 0.0f, 100, false }, Case { true, 2.0f, 150, true } })
    {
        LumenfoldProcessor p;
        const auto counter = p.stateChangeCounter.load();
        p.loadPresetFile (file, c.asUserDefault);

        EXPECT_EQ (p.stateChangeCounter.load(), counter + 1);
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), 4.0f);
        EXPECT_FLOAT_EQ (plain (p, "mode"), 1.0f);
        EXPECT_FLOAT_EQ (plain (p, "oversample"), c.oversample);
        EXPECT_FLOAT_EQ (plain (p, "presetAB"), 0.0f);
        EXPECT_FLOAT_EQ (plain (p, "bypass"), 0.0f);
        EXPECT_FALSE (p.activeSlotIsB.load());
        EXPECT_EQ (p.uiScalePercent.load(), c.scale);
        EXPECT_EQ (p.uiLanguageJa.load(), c.japanese);
        EXPECT_EQ (p.editWhileBypassed.load(), c.asUserDefault);
        EXPECT_EQ (p.apvts.copyState().getNumProperties(), 0);
    }
}

TEST_F (PresetFilesTest, DialogPresetsCarryNoEditorSettingsTheUserDefaultCarriesThemAll)
{
    LumenfoldProcessor p;
    FakeDialogs dialogs;
    dialogs.install (p);
    restore (p, chunkFromText (R"(<Parameters uiScalePercent="150" refCalInDb="3" muteFlags="5" editWhileBypassed="1"/>)"));

    saveThroughDialog (p, dialogs, folder().getChildFile ("Plain"));
    auto saved = juce::parseXML (folder().getChildFile ("Plain.trwp"));
    ASSERT_NE (saved, nullptr);
    // A dialog preset has no attributes and one PARAM element for each of the 60 parameters.
    EXPECT_EQ (saved->getNumAttributes(), 0);
    EXPECT_EQ (saved->getNumChildElements(), 60);

    p.saveUserDefaultPreset (false);
    auto userDefault = juce::parseXML (PresetFiles::getUserDefaultFile());
    ASSERT_NE (userDefault, nullptr);
    // The user default writes exactly these twelve editor settings in this order; refCalInDb and
    // muteFlags from the restored chunk are not among them.
    const char* order[] = { "uiScalePercent", "uiEqCurveExpanded", "uiEqKnobVisible", "uiHelpMode", "uiPeakMode",
                            "uiFftEnabled", "uiFftSize", "uiOctCorr", "uiDbScale", "uiFftViewCycle",
                            "editWhileBypassed", "uiLanguageJa" };
    ASSERT_EQ (userDefault->getNumAttributes(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (userDefault->getAttributeName (i), order[i]);
    EXPECT_EQ (userDefault->getIntAttribute ("uiScalePercent"), 150);
}

TEST_F (PresetFilesTest, AFileThatIsNotAPresetChangesNothing)
{
    // Empty text, non-XML, the wrong root, unclosed or mismatched elements, a processing
    // instruction mid-document and a comment inside the root are all refused.
    const juce::String texts[] = { "", "not xml at all", "<Foo><PARAM id=\"lfGain\" value=\"4\"/></Foo>",
                                   "<Parameters><PARAM id=\"lfGain\" value=\"4\"/>",
                                   "<Parameters><PARAM id=\"lfGain\" value=\"4\"/><Parameters>",
                                   "<Parameters><PARAM id=\"lfGain\" value=\"4\"/> <?xml a=\"1\"?> </Parameters>",
                                   "<Parameters><!-- note --><PARAM id=\"lfGain\" value=\"4\"/></Parameters>" };
    for (const auto& text : texts)
    {
        const auto file = writeFile ("Broken.trwp", text);
        LumenfoldProcessor p;
        // Marks the editor settings, so a user-default load that wrongly went ahead would show
        // here.
        p.uiScalePercent = 110;
        const auto values = allValues (p);
        const auto counter = p.stateChangeCounter.load();

        p.loadPresetFile (file, true);
        // A file that does not exist must change nothing as well.
        p.loadPresetFile (folder().getChildFile ("Missing.trwp"), false);

        EXPECT_EQ (allValues (p), values) << text;
        EXPECT_EQ (p.stateChangeCounter.load(), counter) << text;
        EXPECT_EQ (p.uiScalePercent.load(), 110) << text;
    }
}

TEST_F (PresetFilesTest, APresetSavedOnSlotBLoadsIntoSlotAWithoutDisturbingEitherSlot)
{
    LumenfoldProcessor p;
    FakeDialogs dialogs;
    dialogs.install (p);

    // A holds 3, B starts as a copy and is saved at -6, then left at -3. After the load, A holds
    // -6 and B still holds -3.
    setPlain (p, "lfGain", 3.0f);
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -6.0f);
    saveThroughDialog (p, dialogs, folder().getChildFile ("OnB"));
    setPlain (p, "lfGain", -3.0f);
    p.switchPresetSlot (false);
    ASSERT_FLOAT_EQ (plain (p, "lfGain"), 3.0f);

    loadThroughDialog (p, dialogs, folder().getChildFile ("OnB.trwp"));
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), -6.0f);
    EXPECT_FALSE (p.activeSlotIsB.load());
    EXPECT_FLOAT_EQ (plain (p, "presetAB"), 0.0f);

    p.switchPresetSlot (true);
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), -3.0f);
    p.switchPresetSlot (false);
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), -6.0f);
}

// The target starts with stepFreq on, and with it on 359 would snap to 330, so the value can
// survive only if the file's flag is applied first.
TEST_F (PresetFilesTest, StepFlagsOfAPresetApplyBeforeItsValues)
{
    LumenfoldProcessor source;
    FakeDialogs dialogs;
    dialogs.install (source);
    setPlain (source, "stepFreq", 0.0f);
    source.apvts.getParameter ("lmfFreq")->setValueNotifyingHost (0.5f + 1.0f / 28.0f);
    saveThroughDialog (source, dialogs, folder().getChildFile ("Free"));

    LumenfoldProcessor target;
    target.loadPresetFile (folder().getChildFile ("Free.trwp"), false);
    EXPECT_FLOAT_EQ (plain (target, "lmfFreq"), 359.0f);
    EXPECT_FALSE (target.stepFreqFlag.load());
}

TEST_F (PresetFilesTest, UserDefaultAtConstruction)
{
    {
        // Constructing writes the user default when it is missing, and both the current preset and
        // slot A take id 1000.
        LumenfoldProcessor first;
        EXPECT_TRUE (PresetFiles::getUserDefaultFile().existsAsFile());
        EXPECT_EQ (first.currentPresetId, 1000);
        EXPECT_EQ (first.slotPresetId[0], 1000);
    }

    // A user default given at construction applies even the protected oversample and its editor
    // settings.
    writeFile (PresetFiles::userDefaultFileName,
               R"(<Parameters uiScalePercent="90"><PARAM id="lfGain" value="2"/><PARAM id="oversample" value="1"/></Parameters>)");
    {
        LumenfoldProcessor p;
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), 2.0f);
        EXPECT_FLOAT_EQ (plain (p, "oversample"), 1.0f);
        EXPECT_EQ (p.uiScalePercent.load(), 90);
    }

    // An unreadable user default is the user's file all the same: it is neither used nor replaced.
    const auto broken = writeFile (PresetFiles::userDefaultFileName, "<Parameters><PARAM");
    {
        LumenfoldProcessor p;
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), 0.0f);
    }
    EXPECT_EQ (broken.loadFileAsString(), "<Parameters><PARAM");
}

TEST_F (PresetFilesTest, FactoryDefaultKeepsTheProtectedParameters)
{
    LumenfoldProcessor p;
    // Protected parameters and ones that revert to their defaults are both changed, then slot B is
    // made active.
    const std::pair<const char*, float> changes[] = { { "mode", 1 }, { "oversample", 2 }, { "input", 1 }, { "bypass", 1 },
                                                      { "clipper", 0 }, { "lfGain", 5 }, { "lpfStep", 8200 },
                                                      { "stepFreq", 0 }, { "driveMic", 30 }, { "msStereoMode", 0 } };
    for (auto [id, value] : changes)
        setPlain (p, id, value);
    p.switchPresetSlot (true);
    const auto counter = p.stateChangeCounter.load();

    // The overrides apply on top of the defaults: an unknown id is ignored, and 99 for outputTrim
    // comes back as 36.
    p.resetParametersToDefaults ({ { "hfGain", 2.5f }, { "noSuchParameter", 1.0f }, { "outputTrim", 99.0f } });

    EXPECT_EQ (p.stateChangeCounter.load(), counter + 1);
    // mode, oversample, input, bypass and presetAB keep their values; the rest return to defaults;
    // the counter rises once.
    for (auto [id, value] : { std::pair { "mode", 1.0f }, { "oversample", 2.0f }, { "input", 1.0f }, { "bypass", 1.0f },
                              { "presetAB", 1.0f }, { "clipper", 1.0f }, { "lfGain", 0.0f }, { "lpfStep", 24000.0f },
                              { "stepFreq", 1.0f }, { "driveMic", 0.0f }, { "msStereoMode", 1.0f }, { "hfGain", 2.5f },
                              { "outputTrim", 36.0f } })
        EXPECT_FLOAT_EQ (plain (p, id), value) << id;
    EXPECT_TRUE (p.activeSlotIsB.load());
}

TEST_F (PresetFilesTest, DialogsStartInThePresetFolderAndAnswersAfterTheProcessorAreIgnored)
{
    // The dialogs outlive the processor, so the answers below arrive after it is gone and must
    // change nothing.
    FakeDialogs dialogs;
    {
        LumenfoldProcessor p;
        dialogs.install (p);
        p.showLoadPresetDialog();
        ASSERT_EQ (dialogs.choices.size(), 1u);
        EXPECT_EQ (dialogs.choices[0].request.startLocation, folder());
        EXPECT_EQ (dialogs.choices[0].request.title, "Load Preset");
        EXPECT_EQ (dialogs.choices[0].request.pattern, "*.trwp");
        p.showSavePresetDialog();
        EXPECT_EQ (dialogs.choices[1].request.title, "Save Preset");
    }

    dialogs.choices[0].answer (folder().getChildFile ("User Default.trwp"));
    dialogs.choices[1].answer (folder().getChildFile ("Late"));
    EXPECT_FALSE (folder().getChildFile ("Late.trwp").exists());

    folder().deleteRecursively();
    FakeDialogs later;
    LumenfoldProcessor p; // writes the user default again, so remove the folder after construction
    later.install (p);
    // Deleted again after construction, so the load dialog falls back to the documents folder.
    folder().deleteRecursively();
    p.showLoadPresetDialog();
    EXPECT_EQ (later.choices[0].request.startLocation, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

} // namespace
