/*
 * Builds the editor's settings menu and preset menu from the processor's current state each time
 * they open, places them under the gear button or the preset box, and opens the About window.
 * makeSettingsItems pairs each entry's text with a callback. Each callback that reaches the editor
 * holds a SafePointer to it and does nothing once the editor is gone. prepareMenu resets the
 * shared OptionsMenu before every fill, so it runs before setItems. The editor's own
 * showSettingsMenu, showPresetMenu and showAboutBox are defined here and forward to the static
 * builder methods.
 */
#include "ui/SettingsMenuBuilder.h"

#include "ui/EditorLayout.h"
#include "ui/LumenfoldEditor.h"
#include "ui/widgets/PanelHelpers.h"
#include "ui/UiColours.h"

#include <memory>

// The build number is stamped by release builds; local builds carry the last released one.
#ifndef LUMENFOLD_BUILD_NUMBER
 #define LUMENFOLD_BUILD_NUMBER "877"
#endif

namespace tarrow
{
namespace
{
#ifdef JucePlugin_VersionString
// Plugin builds take the version from the JUCE plugin macro. Builds without that macro show the
// fixed string below.
const char* const versionText = JucePlugin_VersionString;
#else
const char* const versionText = "1.0.2";
#endif

// Label of the entry that switches to Japanese. It is built from explicit UTF-8 bytes, so the
// source file's encoding cannot change it.
const juce::String japaneseText = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");

// Scale of the editor against its 1100-pixel design width, the same width TopBar scales by. A
// 1375-pixel-wide editor gives 1.25.
float editorScale (const LumenfoldEditor& editor) { return (float) editor.getWidth() / 1100.0f; }

// Writes the choice in three places: the editor's flag for its own drawing, then the processor's
// atomic copy, then publishUiSettings. The help overlay is told only when it exists.
void setLanguage (LumenfoldEditor& editor, bool japanese)
{
    editor.languageJa = japanese;
    editor.processorRef.uiLanguageJa.exchange (japanese);
    editor.processorRef.publishUiSettings();
    if (editor.helpOverlay != nullptr)
        editor.helpOverlay->setLanguageJa (japanese); // redraws a shown help strip in the new language
}

// Flips the boolean parameter inside one host gesture, so hosts recording automation capture the
// change. If the parameter is missing, the menu entry does nothing.
void toggleX3RangeOnly (LumenfoldEditor& editor)
{
    auto* parameter = editor.processorRef.apvts.getParameter ("x3RangeOnly");
    if (parameter == nullptr)
        return;

    // Read again: the host may have changed it while the menu was open.
    const auto wasOn = parameter->getValue() > 0.5f;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

// Flips the atomic flag with a compare-exchange loop, so a write that lands between the load and
// the store is not lost. On failure compare_exchange_weak reloads expected, and it may also fail
// spuriously, hence the loop. Afterwards the panels that depend on the flag redraw and re-evaluate
// which controls are enabled.
void toggleEditWhileBypassed (LumenfoldEditor& editor)
{
    auto& flag = editor.processorRef.editWhileBypassed;
    auto expected = flag.load();
    while (! flag.compare_exchange_weak (expected, ! expected))
    {
    }

    editor.eqPanel->updateVisualState();
    editor.micLinePanel->updateVisualState();
    editor.micLinePanel->updateEnablement();
    editor.bottomBar->refreshLecfState();
}
} // namespace

// The default opener is a static std::function so it can be replaced. The update entry checks that
// it is non-empty before calling it.
std::function<void (const juce::URL&)> SettingsMenuBuilder::launchBrowser = [] (const juce::URL& url)
{
    url.launchInDefaultBrowser();
};

bool SettingsMenuBuilder::isOpenableUpdateUrl (const juce::String& url)
{
    const juce::String scheme ("https://");
    if (! url.startsWithIgnoreCase (scheme) || url.containsAnyOf (" \t\r\n\"'`\\<>"))
        return false;

    const auto rest = url.substring (scheme.length());
    // indexOfAnyOf gives -1 when none of the three characters occurs, and then the whole remainder
    // is the host.
    const auto host = rest.substring (0, rest.indexOfAnyOf ("/?#") < 0 ? rest.length() : rest.indexOfAnyOf ("/?#"));
    return host.isNotEmpty()
           && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:");
}

std::vector<OptionsMenu::Item> SettingsMenuBuilder::makeSettingsItems (LumenfoldEditor& editor)
{
    using Item = OptionsMenu::Item;
    auto& processor = editor.processorRef;
    const juce::Component::SafePointer<LumenfoldEditor> safe (&editor);
    std::vector<Item> items;

    // The update entry appears only while the processor reports an update. The address is copied
    // into the lambda and checked again at click time, not when the menu is built.
    if (processor.updateAvailable.load())
    {
        const auto url = processor.updateUrl;
        items.emplace_back ("Update Available: v" + processor.latestVersion, [url]
        {
            if (isOpenableUpdateUrl (url) && launchBrowser)
                launchBrowser (juce::URL (url));
        });
        items.push_back (Item::separator());
    }

    // The About entry, like every editor-bound entry, re-checks the SafePointer because the menu
    // can be clicked after the editor is gone.
    items.emplace_back ("About", [safe]
    {
        if (safe != nullptr)
            safe->showAboutBox();
    });
    items.push_back (Item::separator());

    // Both language entries carry group 1. Which one is ticked follows editor.languageJa as it was
    // when the menu was built.
    items.push_back (Item::subMenu ("Language", {
        Item::radio ("English", 1, ! editor.languageJa, [safe] { if (safe != nullptr) setLanguage (*safe, false); }),
        Item::radio (japaneseText, 1, editor.languageJa, [safe] { if (safe != nullptr) setLanguage (*safe, true); }),
    }));
    items.push_back (Item::separator());

    // The tick shows the parameter as it was at build time, and a missing parameter shows as
    // unticked. toggleX3RangeOnly reads the value again on click.
    const auto* x3 = processor.apvts.getParameter ("x3RangeOnly");
    items.push_back (Item::toggle ("x3 Buttons: Range Only", x3 != nullptr && x3->getValue() > 0.5f,
                                   [safe] { if (safe != nullptr) toggleX3RangeOnly (*safe); }));
    items.push_back (Item::toggle ("Edit While Bypassed", processor.editWhileBypassed.load(),
                                   [safe] { if (safe != nullptr) toggleEditWhileBypassed (*safe); }));
    items.push_back (Item::separator());

    // One radio entry in group 2 for each entry of windowSizes. 100 gets the "(Default)" suffix,
    // so it reads "100% (Default)" while 125 reads "125%". The entry equal to the stored
    // uiScalePercent is ticked.
    std::vector<Item> sizes;
    const auto current = processor.uiScalePercent.load();
    for (const auto percent : windowSizes)
    {
        const auto text = juce::String (percent) + (percent == 100 ? "% (Default)" : "%");
        sizes.push_back (Item::radio (text, 2, percent == current, [safe, percent]
        {
            if (safe == nullptr)
                return;
            safe->applyWindowScale (percent);
            // The resize closed the menu: bring it back at the gear's new place, new size ticked.
            juce::MessageManager::callAsync ([safe]
            {
                // The editor may have closed between posting and running this call, so the pointer
                // is checked again.
                if (safe != nullptr)
                    safe->showSettingsMenu();
            });
        }));
    }
    items.push_back (Item::subMenu ("Window Size", std::move (sizes)));
    return items;
}

// Every fill starts from an empty menu scrolled to its top. The menu's scale follows the editor's
// current width, so its items size with the window.
void SettingsMenuBuilder::prepareMenu (OptionsMenu& menu, LumenfoldEditor& editor)
{
    menu.clear();
    menu.scrollOffset = 0.0f;
    menu.contentHeight = 0.0f;
    menu.scale = editorScale (editor);
    menu.setTypeface (editor.lookAndFeel->playTypeface);
    menu.rootMenu = nullptr;
}

// Right-aligns the menu with the gear: its left edge is the gear's right edge minus the menu's
// ideal width. It sits 2 design pixels below the gear, scaled and rounded half-even, so at scale
// 1.25 the gap of 2.5 becomes 2. The editor's size is passed as the area the menu must stay
// within.
void SettingsMenuBuilder::showSettingsMenu (LumenfoldEditor& editor)
{
    auto& menu = editor.settingsMenu;
    prepareMenu (menu, editor);
    menu.setItems (makeSettingsItems (editor));

    const auto& gear = editor.topBar->settingsButton;
    const auto g = editor.getLocalArea (&gear, gear.getLocalBounds());
    const auto w = menu.getIdealWidth();
    menu.showAt (g.getRight() - w, g.getBottom() + roundHalfEven (2.0 * editorScale (editor)), editor.getWidth(),
                 editor.getHeight());
}

// fixedWidth is the combo's width in design units, so once scaled the menu is exactly as wide as
// the combo. A 250-pixel combo at scale 1.25 gives 200. A zero scale leaves fixedWidth at 0.
void SettingsMenuBuilder::showPresetMenu (LumenfoldEditor& editor)
{
    auto& menu = editor.presetMenu;
    prepareMenu (menu, editor);

    const auto s = editorScale (editor);
    const auto& combo = editor.topBar->presetCombo;
    const auto c = editor.getLocalArea (&combo, combo.getLocalBounds());
    menu.fixedWidth = s > 0.0f ? (float) c.getWidth() / s : 0.0f;

    // A copy of the bar's item list, with the processor's current preset ticked in the copy only.
    auto items = editor.topBar->presetMenuItems;
    OptionsMenu::tickItemWithId (items, editor.processorRef.currentPresetId);
    menu.setItems (std::move (items));

    const auto w = menu.getIdealWidth();
    // Left-aligned with the combo unless that would run past the editor's right edge. In that case
    // it moves left until its right edge meets the editor's edge.
    const auto x = c.getX() + w > editor.getWidth() ? editor.getWidth() - w : c.getX();
    menu.showAt (x, c.getBottom() + roundHalfEven (2.0 * s), editor.getWidth(), editor.getHeight());
}

juce::String SettingsMenuBuilder::makeAboutText()
{
    juce::String text ("Version ");
    text << versionText;
    const juce::String build (LUMENFOLD_BUILD_NUMBER);
    // A build number of "0" is left out of the text.
    if (build != "0")
        text << "  (build " << build << ")";
    text << "\n\n"
         << "Analog EQ Modeling Plugin\n"
         << "Powered by Original Hybrid Analog Modeling System\n\n"
         << "Independently developed. Not affiliated with or endorsed by any hardware manufacturer.\n\n"
         << "Quarnell";
    return text;
}

void SettingsMenuBuilder::showAboutBox (LumenfoldEditor& editor)
{
    auto* window = new juce::AlertWindow ("Tarrow Lumenfold", makeAboutText(), juce::MessageBoxIconType::NoIcon);
    std::shared_ptr<CustomLookAndFeel> lookAndFeel = editor.lookAndFeel;
    window->setLookAndFeel (lookAndFeel.get());

    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (UiColours::deepBlue).withAlpha (0.95f));
    window->setColour (juce::AlertWindow::textColourId, juce::Colour (UiColours::textLight));
    window->setColour (juce::AlertWindow::outlineColourId, juce::Colour (UiColours::outlineGrey));

    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // addButton creates the OK button itself, so its colours can only be set by finding it among
    // the window's children.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (UiColours::buttonBlue));
            button->setColour (juce::TextButton::textColourOffId, juce::Colour (UiColours::highlightYellow));
        }

    window->centreAroundComponent (&editor, window->getWidth(), window->getHeight());

    const juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // Once the window has a native peer, rendering engine 0 is selected on the next message-loop
    // pass. The safe pointer skips this if the window was dismissed first.
    juce::MessageManager::callAsync ([safeWindow]
    {
        if (safeWindow != nullptr)
            if (auto* peer = safeWindow->getPeer())
                peer->setCurrentRenderingEngine (0);
    });

    // The window owns itself: the callback deletes it, and its share of the look and feel keeps
    // that alive should the editor close first.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, lookAndFeel] (int)
    {
        // The look and feel is detached before deletion, while the captured shared pointer still
        // keeps it alive.
        window->setLookAndFeel (nullptr);
        delete window;
    }), false);
}

// The editor's own menu operations: this builder is the part of the editor that serves them.
void LumenfoldEditor::showSettingsMenu() { SettingsMenuBuilder::showSettingsMenu (*this); }
void LumenfoldEditor::showPresetMenu() { SettingsMenuBuilder::showPresetMenu (*this); }
void LumenfoldEditor::showAboutBox() { SettingsMenuBuilder::showAboutBox (*this); }

} // namespace tarrow
