#pragma once

#include "JuceCompat.h"
#include "ui/FallbackText.h"
#include "ui/FontCoverage.h"
#include "ui/UiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** The editor's one look and feel: the palette, the embedded typefaces, text heights that follow
    the window width, four text-button styles picked by component properties, a flat combo box and
    the popup-menu sizes. Everything else is LookAndFeel_V4.

    Component properties it reads: "fontHeightOverride" (float base height instead of 12),
    "slideToggleButton" (flat switch), "noBorder" (full-width strip, with "noTopDivider" to drop
    its top line) and "vintageButton" (raised hardware key). */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    /** Pixel height of a component's text: the base height (its "fontHeightOverride" property or
        defaultHeight) scaled by its window's width / 1100 (getWindowWidth), kept within
        9..20. */
    static float fontHeightFor (const juce::Component* component, float defaultHeight);

    /** The width a component's text and layout in the editor are scaled by: the editor's own
        width. A host's window, or the plug-in client's component inside it, holds the editor
        and takes the editor's new size only after the editor has laid itself out, so the
        top-level component's width may still be the old one. Outside an editor, the top-level
        component's width. */
    static int getWindowWidth (const juce::Component& component);

    /** A font of that typeface and height; the default typeface when the pointer is null. */
    static juce::Font makeFont (juce::Typeface::Ptr typeface, float height);

    /** Play Bold at that height (Font::boldened() would lose an embedded typeface). Falls back
        to the regular face, then to the default typeface. */
    juce::Font makeBoldFont (float height) const;

    /** The faces for text that may hold characters the Latin face lacks (arrows, Japanese,
        the gear): Play first, the Japanese face second, drawn symbols last. */
    FallbackText::Faces getFallbackFaces (float height) const;

    /** Draws one line of text in Play, taking missing characters from the Japanese face. */
    void drawTextWithFallback (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                               juce::Justification justification, float height) const;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // juce::AlertWindow::LookAndFeelMethods
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::PopupMenu::LookAndFeelMethods
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // juce::Label::LookAndFeelMethods
    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The Latin UI typeface ("PlayRegular_ttf"); null when the resource is missing. */
    juce::Typeface::Ptr playTypeface;
    /** The Japanese typeface ("IBMPlexSansJPRegular_ttf"); null when missing. */
    juce::Typeface::Ptr japaneseTypeface;
    /** clamp(window width / 1100, 0.75, 1.5), written by the editor on every resize. */
    float uiScale = 1.0f;

    /** Play Bold ("PlayBold_ttf"); null when missing. */
    juce::Typeface::Ptr playBoldTypeface;

private:
    void drawSwitchStyle (juce::Graphics&, juce::Button&, juce::Rectangle<float> b, bool highlighted);
    void drawDefaultStyle (juce::Graphics&, juce::Button&, juce::Rectangle<float> b, bool highlighted, bool down);
    void drawStripStyle (juce::Graphics&, juce::Button&, juce::Colour c);
    void drawHardwareKeyStyle (juce::Graphics&, juce::Button&, juce::Rectangle<float> b, juce::Colour c);

    FontCoverage playCoverage;
    FontCoverage japaneseCoverage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

} // namespace tarrow
