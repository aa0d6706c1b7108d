#pragma once

#include "JuceCompat.h"
#include "ui/HelpSegment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace tarrow
{

class CustomLookAndFeel;
class LumenfoldProcessor;

/** The help strip: while help mode is on, resting the mouse on a registered control for half a
    second fades in a dark strip across the bottom of the window (or the top, when the control
    sits low) with the control's description in English or Japanese.

    The editor adds the overlay as its topmost child covering its whole area, lets the panels
    register their controls into helpTargets, calls watchMouseOf (itself) so the overlay sees
    mouse moves over every nested control, and calls timerTick from its 30 Hz timer. The overlay
    never takes mouse clicks. Message thread only. */
class HelpOverlay : public juce::Component
{
public:
    using HelpTargets = std::unordered_map<juce::Component*, juce::String>;

    static constexpr int hoverDelayTicks = 15; // half a second at 30 Hz
    static constexpr float fadeStep = 0.15f;
    static constexpr int fadeAreaHeight = 90;

    HelpOverlay (LumenfoldProcessor& processorToUse, CustomLookAndFeel& lookAndFeelToUse);
    ~HelpOverlay() override;

    /** Control to full help text (both languages); the panels fill it once through their
        registerHelpTargets. */
    HelpTargets helpTargets;

    /** Listens to the mouse moves of root and all its nested children. */
    void watchMouseOf (juce::Component& root);

    /** The "?" button: stores and publishes the setting and reports it through
        onHelpModeChanged; switching off removes the strip at once. */
    void setHelpMode (bool on);
    bool isHelpMode() const noexcept { return helpMode; }

    /** Takes over help mode and language from the processor's settings (a host restore may
        change them while the window is open). */
    void syncFromProcessor();

    /** The editor's interface language; a shown strip is redrawn in it at once. */
    void setLanguageJa (bool japanese);
    bool isLanguageJa() const noexcept { return languageJa; }

    /** The help step of the editor's 30 Hz timer tick. */
    void timerTick();
    /** The same with the mouse position given in screen coordinates. */
    void helpStep (juce::Point<int> mouseScreenPosition);

    /** Called with the new state by setHelpMode (the editor updates the top bar's button). */
    std::function<void (bool)> onHelpModeChanged;

    float getHelpAlpha() const noexcept { return helpAlpha; }
    int getHoverTicks() const noexcept { return hoverTicks; }
    juce::Component* getHoveredControl() const noexcept { return hoveredControl; }
    /** The strip's bounds as last laid out by paint. */
    juce::Rectangle<int> getStripBounds() const noexcept { return overlayStrip; }
    const juce::Font& getOverlayFont() const noexcept { return overlayFont; }

    /** One piece of the laid-out text: one font, and a unit the lines may break after. */
    struct TextRun
    {
        juce::String text;
        juce::Font font;
        bool warn = false;
    };
    const std::vector<TextRun>& getTextRuns() const noexcept { return overlayRuns; }

    /** The strip's text in its cached runs, plain in white and warnings in orange-red, at
        that opacity. */
    juce::AttributedString createText (float alpha) const;

    /** True when the strip would be drawn now. */
    bool isStripShown() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    /** c, or its nearest parent below the watched root that has help; null when none has. */
    juce::Component* findRegisteredControl (juce::Component* c) const;
    void repaintStripAreas();
    void rebuildCache();
    juce::Font makeBoldVersion (const juce::Font& font) const;
    void appendRuns (const HelpSegment& segment, const juce::Font& primary, const juce::Font& fallback,
                     bool japanese);

    LumenfoldProcessor& processor;
    CustomLookAndFeel& lookAndFeel;
    juce::Component::SafePointer<juce::Component> watchedRoot;

    bool helpMode = false;
    bool languageJa = false;
    float helpAlpha = 0.0f;
    int hoverTicks = 0;
    juce::Component* hoveredControl = nullptr;

    // Strip cache, rebuilt only when the control, the language or the width changes.
    std::vector<HelpSegment> overlaySegments;
    std::vector<TextRun> overlayRuns;
    float overlayTextHeight = 0.0f;
    float overlayLineSpacing = 0.0f;
    juce::Font overlayFont, overlayBoldFont;
    juce::Component* overlayCacheTarget = nullptr;
    bool overlayCacheLanguage = false;
    int overlayCacheWidth = -1;
    juce::String overlayCacheText;
    juce::Rectangle<int> overlayStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace tarrow
