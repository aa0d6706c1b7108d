// The settings menu, the preset menu and the About window, driven through a real editor: the
// items and their ticks, what each item does, where the menus open, and the About text. The
// About window itself needs a display and is skipped without one.

#include "DesktopMouse.h"
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "ui/LumenfoldEditor.h"
#include "ui/SettingsMenuBuilder.h"

#include <gtest/gtest.h>


using namespace tarrow;
using Item = OptionsMenu::Item;
using Kind = OptionsMenu::ItemKind;

namespace
{
// The UTF-8 bytes of the label expected for the second entry of the Language submenu; building it
// with fromUTF8 keeps the source file ASCII.
const juce::String japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");

// Searches one level only, not sub-items, and returns the first exact match or nullptr. Callers
// dereference the result at once.
const Item* findItem (const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// Separators become "-", so a single vector comparison checks both the order of the items and
// where the separators sit.
std::vector<juce::String> texts (const std::vector<Item>& items)
{
    std::vector<juce::String> result;
    for (const auto& item : items)
        result.push_back (item.kind == Kind::Separator ? juce::String ("-") : item.text);
    return result;
}

// Each test gets a fresh processor, and the editor exists only after open(), so a test can set
// processor state such as the scale before the editor is built.
struct MenusFixture : ::testing::Test
{
    // Declared first, so it is built before the other members and destroyed after them, outliving
    // the processor and the editor.
    test::ForgetRememberedUiSettings forgotten; // the window-size items remember the size
    LumenfoldProcessor processor;
    std::unique_ptr<LumenfoldEditor> editor;
    std::vector<juce::String> launched;

    MenusFixture()
    {
        // A static hook, so every menu action that opens an address records the URL text here
        // instead of starting a browser.
        SettingsMenuBuilder::launchBrowser = [this] (const juce::URL& url) { launched.push_back (url.toString (true)); };
    }

    ~MenusFixture() override
    {
        // The editor is destroyed while the hook still records into this fixture; only then is a
        // hook restored that opens the default browser.
        editor.reset();
        SettingsMenuBuilder::launchBrowser = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    }

    LumenfoldEditor& open()
    {
        editor = std::make_unique<LumenfoldEditor> (processor);
        return *editor;
    }

    // Built fresh from the editor on each call, so ticks and the update item reflect the processor
    // at that moment; open() must have run first.
    std::vector<Item> items() { return SettingsMenuBuilder::makeSettingsItems (*editor); }
};
} // namespace

TEST (AboutText, VersionBuildProductAndMakerInOrder)
{
    // An exact comparison, so the two spaces before the build and the blank lines between the
    // groups are part of what is checked.
    EXPECT_EQ (SettingsMenuBuilder::makeAboutText(),
               "Version 1.0.2  (build 877)\n\n"
               "Analog EQ Modeling Plugin\n"
               "Powered by Original Hybrid Analog Modeling System\n\n"
               "Independently developed. Not affiliated with or endorsed by any hardware manufacturer.\n\n"
               "Quarnell");
}

TEST (UpdateUrl, OnlyHttpsAddressesWithAHostAreOpened)
{
    // Only an https scheme, in any letter case, followed by a host passes, with or without a port,
    // path or query. User info, other schemes, a bare path, an empty host, leading whitespace, and
    // a space or quote in the path are all refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com/download", true },
        { "HTTPS://example.com/", true },
        { "https://example.com/get?v=1.2.0", true },
        { "https://example.com:8443/x", true },
        { "https://user@evil.example/", false },
        { "", false },
        { "http://example.com/download", false },
        { "file:///usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        { "https://", false },
        { "https:///etc/passwd", false },
        { " https://example.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/\"; rm -rf ~", false },
        { "ftp://example.com", false },
    };
    // Streaming the address into the message names the case that failed.
    for (const auto& [url, ok] : cases)
        EXPECT_EQ (SettingsMenuBuilder::isOpenableUpdateUrl (url), ok) << url;
}

TEST_F (MenusFixture, ItemsInOrderWithAndWithoutAnUpdate)
{
    open();
    EXPECT_EQ (texts (items()), (std::vector<juce::String> { "About", "-", "Language", "-", "x3 Buttons: Range Only",
                                                              "Edit While Bypassed", "-", "Window Size" }));

    // The item is copied out of the temporary vector within the same full expression, before the
    // vector and the pointer into it are gone.
    const auto language = *findItem (items(), "Language");
    EXPECT_EQ (texts (language.subItems), (std::vector<juce::String> { "English", japanese }));
    const auto sizes = *findItem (items(), "Window Size");
    EXPECT_EQ (texts (sizes.subItems), (std::vector<juce::String> { "75%", "90%", "100% (Default)", "110%", "125%", "150%" }));
    for (const auto* sub : { &language, &sizes })
        for (const auto& item : sub->subItems)
            EXPECT_EQ (item.kind, Kind::Radio) << item.text;
    EXPECT_NE (language.subItems[0].id, sizes.subItems[0].id); // two radio groups

    // With a newer version, an address and the flag set, an update item and a separator go in
    // front, which moves About from index 0 to index 2.
    processor.latestVersion = "1.1.0";
    processor.updateUrl = "https://example.com/download";
    processor.updateAvailable = true;
    const auto withUpdate = items();
    ASSERT_GE (withUpdate.size(), 3u);
    EXPECT_EQ (withUpdate[0].text, "Update Available: v1.1.0");
    EXPECT_EQ (withUpdate[1].kind, Kind::Separator);
    EXPECT_EQ (withUpdate[2].text, "About");
}

TEST_F (MenusFixture, UpdateItemOpensOnlyASafeCapturedAddress)
{
    open();
    processor.latestVersion = "1.1.0";
    processor.updateAvailable = true;

    // Each address is paired with whether the update item's action may launch it: only the https
    // address with a host does.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com/download", true }, { "", false }, { "file:///usr/bin/xterm", false }, { "http://example.com", false }
    };
    for (const auto& [url, opens] : cases)
    {
        launched.clear();
        processor.updateUrl = url;
        const auto built = items();
        processor.updateUrl = "https://changed.example.com/"; // the item keeps the address it was built with
        // Index 0 is taken as the update item in every case, even when its address is refused.
        built[0].action();
        EXPECT_EQ (launched.size(), opens ? 1u : 0u) << url;
        // This holds trivially when nothing opened; when something did, it must be the address the
        // item was built with, never the one changed afterwards.
        EXPECT_TRUE (! opens || launched.empty() || launched[0] == url) << url;
    }
}

TEST_F (MenusFixture, WindowSizeTickFollowsTheRememberedScale)
{
    open();
    // 137 matches no listed size, so no entry may be ticked; nullptr stands for that case.
    const std::pair<int, const char*> cases[] = { { 100, "100% (Default)" }, { 110, "110%" }, { 75, "75%" }, { 137, nullptr } };
    for (const auto& [percent, ticked] : cases)
    {
        processor.uiScalePercent = percent;
        const auto built = items();
        for (const auto& item : findItem (built, "Window Size")->subItems)
            EXPECT_EQ (item.ticked, ticked != nullptr && item.text == ticked) << percent << " " << item.text;
    }
}

TEST_F (MenusFixture, WindowSizeItemResizesAndReopensTheMenuWithTheNewTick)
{
    open();
    editor->showSettingsMenu();
    const auto sizes = findItem (editor->settingsMenu.getItems(), "Window Size")->subItems;
    // The sizes run 75, 90, 100, 110, 125 and 150, so index 4 is 125%, and the width becomes 1100
    // × 1.25 = 1375.
    sizes[4].action(); // 125 %
    EXPECT_EQ (editor->getWidth(), 1375);
    EXPECT_EQ (processor.uiScalePercent.load(), 125);
    EXPECT_FALSE (editor->settingsMenu.isVisible()); // the resize dismissed it

    // The menu comes back through a posted call, so messages must be pumped. It returns at scale
    // 1.25 with the tick moved from index 2 (100%) to index 4 (125%).
    test::pumpMessages (30);
    ASSERT_TRUE (editor->settingsMenu.isVisible());
    EXPECT_FLOAT_EQ (editor->settingsMenu.scale, 1.25f);
    const auto reopened = findItem (editor->settingsMenu.getItems(), "Window Size")->subItems;
    EXPECT_TRUE (reopened[4].ticked);
    EXPECT_FALSE (reopened[2].ticked);

    // Closing the editor before the posted call arrives is harmless.
    findItem (editor->settingsMenu.getItems(), "Window Size")->subItems[0].action();
    // Index 0 (75%) posts another reopen, and the editor is gone before the pump runs that call.
    editor.reset();
    test::pumpMessages (30);
}

TEST_F (MenusFixture, ChoosingJapaneseSwitchesAtOnceAndKeepsTheMenuOpen)
{
    open();
    editor->showSettingsMenu();
    auto& menu = editor->settingsMenu;
    const auto s = menu.scale;
    // The offsets follow the item order: 4, then 26 for About and 9 for the separator, then 13
    // into the Language row, giving 52 in menu units, scaled by s.
    menu.mouseMove (test::mouseAt (menu, { 40.0f, (4.0f + 26.0f + 9.0f + 13.0f) * s }, {})); // "Language"
    auto* sub = menu.getSubMenu();
    ASSERT_NE (sub, nullptr);
    ASSERT_TRUE (sub->isVisible());
    // In the submenu, 4 + 26 + 13 = 43 units lands in the second row; a mouse down on it is enough
    // to choose it.
    sub->mouseDown (test::mouseAt (*sub, { 40.0f, (4.0f + 26.0f + 13.0f) * s })); // the Japanese entry

    EXPECT_TRUE (editor->languageJa);
    EXPECT_TRUE (processor.uiLanguageJa.load());
    // After the choice, the settings menu stays open and the submenu's tick has already moved.
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (sub->getItems()[1].ticked);
    EXPECT_FALSE (sub->getItems()[0].ticked);

    // Switches back by running the action of a freshly built item, with no menu involved.
    findItem (items(), "Language")->subItems[0].action();
    EXPECT_FALSE (editor->languageJa);
    EXPECT_FALSE (processor.uiLanguageJa.load());
    EXPECT_TRUE (findItem (items(), "Language")->subItems[0].ticked);
}

TEST_F (MenusFixture, X3RangeOnlyTogglesTheParameterInOneGesture)
{
    open();
    // A boolean parameter, read here as its normalised value on either side of 0.5.
    auto* parameter = processor.apvts.getParameter ("x3RangeOnly");
    ASSERT_NE (parameter, nullptr);
    EXPECT_FALSE (findItem (items(), "x3 Buttons: Range Only")->ticked);

    // The built items are kept so that the same, now stale, action can run a second time.
    const auto built = items();
    findItem (built, "x3 Buttons: Range Only")->action();
    EXPECT_GT (parameter->getValue(), 0.5f);
    EXPECT_TRUE (findItem (items(), "x3 Buttons: Range Only")->ticked);

    // The action reads the parameter again: a stale menu still flips the present value.
    findItem (built, "x3 Buttons: Range Only")->action();
    EXPECT_LT (parameter->getValue(), 0.5f);
}

TEST_F (MenusFixture, EditWhileBypassedInvertsTheFlag)
{
    open();
    EXPECT_FALSE (findItem (items(), "Edit While Bypassed")->ticked);
    findItem (items(), "Edit While Bypassed")->action();
    EXPECT_TRUE (processor.editWhileBypassed.load());
    EXPECT_TRUE (findItem (items(), "Edit While Bypassed")->ticked);
    findItem (items(), "Edit While Bypassed")->action();
    EXPECT_FALSE (processor.editWhileBypassed.load());
}

TEST_F (MenusFixture, SettingsMenuHangsRightAlignedTwoUnitsUnderTheGear)
{
    for (const int percent : { 100, 150 })
    {
        processor.uiScalePercent = percent;
        open();
        editor->topBar->onSettingsClicked(); // the gear's own callback
        auto& menu = editor->settingsMenu;
        ASSERT_TRUE (menu.isVisible()) << percent;
        const auto& gear = editor->topBar->settingsButton;
        const auto g = editor->getLocalArea (&gear, gear.getLocalBounds());
        EXPECT_EQ (menu.getRight(), g.getRight()) << percent;
        // The gap is two units times the scale: 2 at 100%, and 3 at 150%. The menu's scale is the
        // editor width over 1100.
        EXPECT_EQ (menu.getY(), g.getBottom() + (percent == 100 ? 2 : 3)) << percent;
        EXPECT_FLOAT_EQ (menu.scale, (float) editor->getWidth() / 1100.0f);
        // A menu opened from the gear is top-level, so it has no root menu.
        EXPECT_EQ (menu.rootMenu, nullptr);
        editor.reset();
    }
}

TEST_F (MenusFixture, PresetMenuIsAsWideAsTheBoxAndTicksTheLoadedPreset)
{
    for (const int percent : { 100, 125 })
    {
        processor.uiScalePercent = percent;
        // With preset id 1 loaded, Factory Default is expected to be the only ticked item.
        processor.currentPresetId = 1;
        open();
        editor->topBar->onPresetMenuRequested();
        auto& menu = editor->presetMenu;
        ASSERT_TRUE (menu.isVisible());
        const auto& combo = editor->topBar->presetCombo;
        const auto c = editor->getLocalArea (&combo, combo.getLocalBounds());
        EXPECT_EQ (menu.getWidth(), c.getWidth()) << percent;
        EXPECT_EQ (menu.getX(), c.getX()) << percent;
        EXPECT_EQ (menu.getY(), c.getBottom() + 2) << percent; // at 125 %: rnd (2.5) = 2

        const auto* factory = findItem (menu.getItems(), "Factory Default");
        ASSERT_NE (factory, nullptr);
        EXPECT_TRUE (factory->ticked);
        for (const auto& item : menu.getItems())
        {
            // Comparing addresses allows exactly the one item found to be ticked, even if two
            // items share a text.
            EXPECT_EQ (item.ticked, &item == factory) << item.text;
        }
        // The top bar's own list is a template: ticking works on a copy.
        for (const auto& item : editor->topBar->presetMenuItems)
        {
            EXPECT_TRUE (! item.ticked || item.text == "Factory Default") << item.text;
        }
        editor.reset();
    }
}

TEST_F (MenusFixture, AboutWindowOutlivesTheEditorAndDeletesItselfWhenDismissed)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    test::ignoreXErrors();

    open();
    editor->setVisible (true);
    editor->addToDesktop (0);
    editor->showAboutBox();

    // showAboutBox leaves its window as the current modal component; if that component is anything
    // else, the cast yields null and the assertion ends the test.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    // A SafePointer becomes null once its component is deleted, which is how the end of the test
    // sees the window delete itself.
    const juce::Component::SafePointer<juce::Component> safe (window);
    EXPECT_EQ (window->getName(), "Tarrow Lumenfold");
    EXPECT_EQ (window->getNumButtons(), 1);
    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId), UiColours::deepBlue.withAlpha (0.95f));
    EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId), UiColours::textLight);
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_EQ (button->getButtonText(), "OK");
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), UiColours::highlightYellow);
        }

    editor.reset(); // the window keeps its look and feel
    test::pumpMessages (50);
    // The window is still there after the editor is destroyed and messages are pumped.
    ASSERT_NE (safe.getComponent(), nullptr);
    const auto picture = test::render (*window);
    // The picture is written only when deleteFile reports success, which it also reports when no
    // file was there.
    if (auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("about_window.png"); file.deleteFile())
    {
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // Dismissing with result 0 and then pumping messages lets the window delete itself.
    window->exitModalState (0);
    test::pumpMessages (50);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

namespace
{
// An ASSERT inside a void helper returns only from the helper, so a failure here marks the calling
// test failed but lets it go on.
void savePng (const juce::Image& image, const char* name)
{
    const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile (name);
    // The file is deleted first because FileOutputStream writes after any existing contents
    // instead of replacing them.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

TEST_F (MenusFixture, DrawsBothMenusAndSavesPictures)
{
    for (const int percent : { 100, 150 })
    {
        processor.uiScalePercent = percent;
        processor.latestVersion = "1.1.0";
        processor.updateAvailable = true;
        open();
        editor->showSettingsMenu();
        auto& menu = editor->settingsMenu;
        const auto s = menu.scale;
        // This is the centre of the Window Size row with the update item present. In menu order it
        // adds 4 + 26 + 9 + 26 + 9 + 26 + 9 + 26 + 26 + 9 = 170, then 13 into the row, 183 in all,
        // times s.
        const auto windowSizeY = (4.0f + 26.0f + 9.0f + 26.0f + 9.0f + 26.0f + 9.0f + 26.0f + 26.0f + 9.0f + 13.0f) * s;
        menu.mouseMove (test::mouseAt (menu, { 40.0f, windowSizeY }, {}));
        ASSERT_NE (menu.getSubMenu(), nullptr);
        EXPECT_TRUE (menu.getSubMenu()->isVisible());

        auto settings = test::render (*editor);
        // The right-hand 560 × 420 units hold the settings menu and its open submenu; at 150% that
        // is 840 × 630 pixels.
        const auto right = settings.getClippedImage (
            { editor->getWidth() - juce::roundToInt (560 * s), 0, juce::roundToInt (560 * s), juce::roundToInt (420 * s) });

        // Dismissing the settings menu first means the second render shows only the preset menu.
        editor->settingsMenu.dismiss();
        editor->showPresetMenu();
        auto presets = test::render (*editor);
        // The preset menu hangs on the left, so the top-left area of the same size is taken.
        const auto left = presets.getClippedImage ({ 0, 0, juce::roundToInt (560 * s), juce::roundToInt (420 * s) });

        // The sheet starts cleared to transparent. The preset half goes on the left and the
        // settings half on the right, and both clips have the same height.
        juce::Image sheet (juce::Image::ARGB, left.getWidth() + right.getWidth(), left.getHeight(), true);
        {
            juce::Graphics g (sheet);
            g.drawImageAt (left, 0, 0);
            g.drawImageAt (right, left.getWidth(), 0);
        }
        savePng (sheet, percent == 100 ? "settings_menu_100.png" : "settings_menu_150.png");
        editor.reset();
    }
}
