#pragma once

#include "ui/OptionsMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tarrow
{

class LumenfoldEditor;

/** Fills, places and answers the editor's settings menu and preset menu, and opens the About
    window. The menus are rebuilt from the processor's current state every time they open.

    It is part of the editor: LumenfoldEditor::showSettingsMenu, showPresetMenu and showAboutBox
    are defined with it, so the editor's own files do not include this header. */
class SettingsMenuBuilder
{
public:
    /** The window sizes offered, in percent of the design size. */
    static constexpr int windowSizes[] = { 75, 90, 100, 110, 125, 150 };

    /** The settings menu's items for the editor's current state. */
    static std::vector<OptionsMenu::Item> makeSettingsItems (LumenfoldEditor& editor);

    static void showSettingsMenu (LumenfoldEditor& editor);
    static void showPresetMenu (LumenfoldEditor& editor);
    static void showAboutBox (LumenfoldEditor& editor);

    /** The About window's message: version, build, product line and maker. */
    static juce::String makeAboutText();

    /** Only a well-formed https address with a host is handed to the browser: the address comes
        from a download over the network and must never start a local program or file. */
    static bool isOpenableUpdateUrl (const juce::String& url);

    /** Opens an address in the browser; tests replace it. */
    static std::function<void (const juce::URL&)> launchBrowser;

private:
    static void prepareMenu (OptionsMenu& menu, LumenfoldEditor& editor);
};

} // namespace tarrow
