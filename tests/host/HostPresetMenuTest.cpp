// A slot name as the plug-in makes it, saved with a project and reopened as a host does: a preset
// chosen from nested folders in the editor's preset menu. Run alone (see tests/CMakeLists.txt): the
// menu closes, as it should, when another window on the display takes the keyboard focus.

#include "HostedEditor.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

namespace
{
using tarrow::test::haveDisplay;
using tarrow::test::HostedPluginTest;
using tarrow::test::innerChunk;
using tarrow::test::innerXml;
using tarrow::test::textOf;

juce::String slotNameIn (juce::AudioPluginInstance& plugin)
{
    const auto xml = innerXml (plugin);
    return xml != nullptr ? xml->getStringAttribute ("abPresetNameA") : juce::String ("(no state)");
}

TEST_F (HostedPluginTest, APresetChosenFromNestedFoldersInThePresetMenuReopensWithItsProject)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    // A preset four folders deep, each folder named with 70 Japanese characters: the preset box
    // names it by its path, and the framework writes each of those characters as a reference.
    const auto folderName = [] (const char* character)
    { return juce::String::repeatedString (juce::String::fromUTF8 (character), 70); };
    const juce::String folders[] = { folderName ("\xe3\x81\x82"), folderName ("\xe3\x81\x84"),
                                     folderName ("\xe3\x81\x86"), folderName ("\xe3\x81\x88") };
    const auto presetName = juce::String::fromUTF8 ("\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88");
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Quarnell/Tarrow/Presets");
    for (const auto& name : folders)
        folder = folder.getChildFile (name);
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile (presetName + ".trwp");
    ASSERT_TRUE (preset.replaceWithText ("<Parameters><PARAM id=\"lfGain\" value=\"7\"/></Parameters>"));

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    {
        tarrow::host::HostedEditor window (*plugin, { 1300, 700 });
        ASSERT_TRUE (window.isOpen());
        ASSERT_EQ (window.getEditorBounds().getWidth(), 1100);

        // The preset box (x 170 to 366) opens the menu below it, 196 wide; every sub-menu is as
        // wide, opens to the right of its parent (to the left where the editor ends at 1100) and
        // lines its first row up with the row that opened it. The first folder is the fourth row
        // (after "User Default", "Factory Default" and a separator), at y 101 to 127.
        ASSERT_TRUE (window.click ({ 268, 20 }));
        for (const int x : { 268, 464, 660, 856 }) // each folder opens the next menu
            ASSERT_TRUE (window.click ({ x, 114 }));
        ASSERT_TRUE (window.click ({ 660, 114 })); // the preset, left of the last folder's menu
        window.pump (200);
    }

    const auto expectedName = juce::StringArray (folders, 4).joinIntoString ("/") + "/" + presetName;
    ASSERT_EQ (slotNameIn (*plugin), expectedName) << "the menu did not choose the preset";
    ASSERT_EQ (textOf (*plugin, "LF Gain"), "7.00 dB");

    // The project saved as the host stores it, opened in a fresh instance.
    juce::MemoryBlock project;
    plugin->getStateInformation (project);
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (textOf (*fresh, "LF Gain"), "7.00 dB");
    EXPECT_EQ (slotNameIn (*fresh), expectedName);
    EXPECT_EQ (innerChunk (*fresh), innerChunk (*plugin));
}

} // namespace
