#include "ui/HelpOverlay.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/FallbackText.h"
#include "ui/UiColours.h"

namespace tarrow
{

namespace
{

constexpr int stripHeightPlain = 60;
constexpr int stripHeightWarning = 90;
constexpr int textInsetX = 16;
constexpr int textInsetY = 8;

bool isCjk (juce::juce_wchar c) noexcept
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Characters a line may not start with, and ones it may not end with.
bool mayNotStartLine (juce::juce_wchar c) noexcept
{
    static const juce::String chars (juce::CharPointer_UTF8 (
        "\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xe3\x83\xbb\xef\xbc\x9a\xef\xbc\x9b\xef\xbc\x9f\xef\xbc\x81"
        "\xe3\x83\xbc\xef\xbc\x89\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x91\xe3\x80\x95\xe3\x80\x89\xe3\x80\x8b\xe3\x80\x85"
        "\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3\xe3\x82\x83\xe3\x82\x85\xe3\x82\x87"
        "\xe3\x82\xa1\xe3\x82\xa3\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83\xe3\x83\xa3\xe3\x83\xa5\xe3\x83\xa7"
        "\xe3\x80\x9c),.:;!?%"));
    return chars.containsChar (c);
}

bool mayNotEndLine (juce::juce_wchar c) noexcept
{
    static const juce::String chars (juce::CharPointer_UTF8 (
        "\xef\xbc\x88\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x90\xe3\x80\x94\xe3\x80\x88\xe3\x80\x8a([{"));
    return chars.containsChar (c);
}

/** Where JUCE 7's text layout can break a line: only between its tokens, and it makes tokens
    only at whitespace and at attribute boundaries. Japanese has no spaces, so the text is cut
    into units here (one per ideograph or kana, keeping the punctuation that must not start or
    end a line with its neighbour) and every unit becomes its own attribute. */
bool mayBreakBefore (juce::juce_wchar previous, juce::juce_wchar c) noexcept
{
    if (previous == 0 || juce::CharacterFunctions::isWhitespace (c) || juce::CharacterFunctions::isWhitespace (previous))
        return false;

    return (isCjk (c) || isCjk (previous)) && ! mayNotStartLine (c) && ! mayNotEndLine (previous);
}

} // namespace

HelpOverlay::HelpOverlay (LumenfoldProcessor& processorToUse, CustomLookAndFeel& lookAndFeelToUse)
    : processor (processorToUse),
      lookAndFeel (lookAndFeelToUse)
{
    setInterceptsMouseClicks (false, false);
    helpMode = processor.uiHelpMode.load();
    languageJa = processor.uiLanguageJa.load();
}

HelpOverlay::~HelpOverlay()
{
    if (watchedRoot != nullptr)
        watchedRoot->removeMouseListener (this);
}

void HelpOverlay::watchMouseOf (juce::Component& root)
{
    if (watchedRoot != nullptr)
        watchedRoot->removeMouseListener (this);

    watchedRoot = &root;
    root.addMouseListener (this, true);
}

//==============================================================================
void HelpOverlay::setHelpMode (bool on)
{
    helpMode = on;
    processor.uiHelpMode.exchange (on);
    processor.publishUiSettings();

    if (onHelpModeChanged)
        onHelpModeChanged (on);

    if (! on)
    {
        hoveredControl = nullptr;
        helpAlpha = 0.0f;
        hoverTicks = 0;
        repaint();
    }
}

void HelpOverlay::syncFromProcessor()
{
    const bool on = processor.uiHelpMode.load();

    if (on != helpMode)
    {
        helpMode = on;

        if (! on)
        {
            // Take a shown strip off the screen too: with help off nothing would repaint it.
            const bool wasShown = helpAlpha > 0.0f;
            hoverTicks = 0;
            hoveredControl = nullptr;
            helpAlpha = 0.0f;

            if (wasShown)
                repaint();
        }
    }

    setLanguageJa (processor.uiLanguageJa.load());
}

void HelpOverlay::setLanguageJa (bool japanese)
{
    if (japanese == languageJa)
        return;

    languageJa = japanese;

    if (helpAlpha > 0.0f)
        repaint();
}

//==============================================================================
void HelpOverlay::mouseMove (const juce::MouseEvent& e)
{
    if (! helpMode)
        return;

    auto* c = findRegisteredControl (e.eventComponent);

    if (c == hoveredControl)
        return;

    hoverTicks = 0;
    hoveredControl = c;

    if (hoveredControl == nullptr && helpAlpha > 0.0f)
        repaint();
}

juce::Component* HelpOverlay::findRegisteredControl (juce::Component* c) const
{
    // The pointer is often over a part of a control (the text of a combo box, a slider's
    // editor) rather than over the control that carries the help.
    for (; c != nullptr && c != watchedRoot.getComponent(); c = c->getParentComponent())
        if (helpTargets.count (c) > 0)
            return c;

    return nullptr;
}

void HelpOverlay::timerTick()
{
    if (helpMode)
        helpStep (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
}

void HelpOverlay::helpStep (juce::Point<int> mouseScreenPosition)
{
    if (! helpMode)
        return;

    if (hoveredControl != nullptr && ! getScreenBounds().contains (mouseScreenPosition))
    {
        hoveredControl = nullptr;
        hoverTicks = 0;
    }

    if (hoveredControl != nullptr && helpTargets.count (hoveredControl) > 0)
    {
        if (hoverTicks < hoverDelayTicks)
        {
            ++hoverTicks;
            return;
        }

        if (helpAlpha < 1.0f)
        {
            helpAlpha = juce::jmin (helpAlpha + fadeStep, 1.0f);
            repaintStripAreas();
        }
    }
    else if (helpAlpha > 0.0f)
    {
        helpAlpha = juce::jmax (helpAlpha - fadeStep, 0.0f);
        repaintStripAreas();
    }
    else
    {
        hoverTicks = 0;
    }
}

void HelpOverlay::repaintStripAreas()
{
    const int areaHeight = juce::jmax (fadeAreaHeight, overlayStrip.getHeight());
    repaint (0, 0, getWidth(), areaHeight);
    repaint (0, getHeight() - areaHeight, getWidth(), areaHeight);
}

bool HelpOverlay::isStripShown() const
{
    return helpMode && helpAlpha > 0.0f && hoveredControl != nullptr && helpTargets.count (hoveredControl) > 0;
}

//==============================================================================
juce::Font HelpOverlay::makeBoldVersion (const juce::Font& font) const
{
    // JUCE 7's Font::boldened() swaps an embedded typeface for the default one, which has no
    // Japanese and a different Latin design. Use the embedded bold face where there is one; the
    // Japanese face has no bold cut, so its warnings stand out by colour alone.
    const auto face = font.getTypefacePtr();

    if (face != nullptr && face == lookAndFeel.japaneseTypeface)
        return font;

    if (face != nullptr && face == lookAndFeel.playTypeface)
        return lookAndFeel.playBoldTypeface != nullptr
                   ? juce::Font (juce::FontOptions().withTypeface (lookAndFeel.playBoldTypeface).withHeight (font.getHeight()))
                   : font;

    return font.boldened();
}

void HelpOverlay::appendRuns (const HelpSegment& segment, const juce::Font& primary, const juce::Font& fallback,
                              bool japanese)
{
    // Characters the chosen face lacks (the Latin face has no Japanese and few symbols) come
    // from the other embedded face: JUCE 7 has no glyph fallback of its own.
    auto faces = lookAndFeel.getFallbackFaces (primary.getHeight());

    if (japanese)
        std::swap (faces.primaryCoverage, faces.fallbackCoverage);

    faces.primary = primary;
    faces.fallback = fallback;

    for (const auto& run : FallbackText::split (segment.text, faces))
    {
        const auto& font = run.face == FallbackText::Face::primary ? primary : fallback;
        const auto fontForRun = segment.warn ? makeBoldVersion (font) : font;

        juce::String unit;
        juce::juce_wchar previous = overlayRuns.empty() || overlayRuns.back().text.isEmpty()
                                        ? 0
                                        : overlayRuns.back().text.getLastCharacter();

        for (auto p = run.text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (unit.isNotEmpty() && mayBreakBefore (previous, c))
            {
                overlayRuns.push_back ({ unit, fontForRun, segment.warn });
                unit.clear();
            }

            unit += c;
            previous = c;
        }

        if (unit.isNotEmpty())
            overlayRuns.push_back ({ unit, fontForRun, segment.warn });
    }
}

void HelpOverlay::rebuildCache()
{
    const auto fullText = helpTargets.at (hoveredControl);
    const auto chosen = HelpSegment::chooseLanguage (fullText, languageJa);
    const float s = (float) getWidth() / 1100.0f;
    const float height = 14.0f * s;

    const bool japanese = languageJa && lookAndFeel.japaneseTypeface != nullptr;
    const auto typeface = japanese ? lookAndFeel.japaneseTypeface : lookAndFeel.playTypeface;
    const auto otherTypeface = japanese ? lookAndFeel.playTypeface : lookAndFeel.japaneseTypeface;

    const auto makeFont = [height] (juce::Typeface::Ptr face)
    {
        const auto options = face != nullptr ? juce::FontOptions().withTypeface (face).withHeight (height)
                                             : juce::FontOptions (height);
        return juce::Font (options.withFeature ("liga", 0));
    };

    overlayFont = makeFont (typeface);
    overlayBoldFont = makeBoldVersion (overlayFont);
    const auto fallbackFont = otherTypeface != nullptr ? makeFont (otherTypeface) : overlayFont;

    overlaySegments = HelpSegment::split (chosen);
    overlayRuns.clear();

    for (const auto& segment : overlaySegments)
        appendRuns (segment, overlayFont, fallbackFont, japanese);

    overlayLineSpacing = 6.0f * s;

    juce::TextLayout layout;
    layout.createLayout (createText (1.0f), (float) juce::jmax (getWidth() - 2 * textInsetX, 0));
    overlayTextHeight = layout.getHeight();

    overlayCacheTarget = hoveredControl;
    overlayCacheLanguage = languageJa;
    overlayCacheWidth = getWidth();
    overlayCacheText = fullText;
}

juce::AttributedString HelpOverlay::createText (float alpha) const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (overlayLineSpacing);

    const auto plain = juce::Colours::white.withAlpha (alpha);
    const auto warning = juce::Colours::orangered.withAlpha (alpha);

    for (size_t i = 0; i < overlayRuns.size(); ++i)
    {
        const auto& run = overlayRuns[i];
        auto colour = run.warn ? warning : plain;

        // Neighbouring runs differ in the lowest bit of blue, invisible, so that the string
        // keeps them as separate attributes (and the layout may break a line between them).
        if ((i & 1) != 0)
            colour = juce::Colour (colour.getARGB() ^ 1u);

        text.append (run.text, run.font, colour);
    }

    return text;
}

void HelpOverlay::paint (juce::Graphics& g)
{
    if (! isStripShown())
        return;

    // The text joins the key so that a control registered again with another text is not
    // shown with the old one.
    const auto& fullText = helpTargets.at (hoveredControl);

    if (hoveredControl != overlayCacheTarget || languageJa != overlayCacheLanguage || getWidth() != overlayCacheWidth
        || fullText != overlayCacheText)
        rebuildCache();

    // The position follows the control and the window height on every paint: the height can
    // change (curve view shown or hidden) while the width, and so the cached text, stays.
    const int W = getWidth(), H = getHeight();
    const auto chosen = HelpSegment::chooseLanguage (fullText, languageJa);
    // 60 or 90 pixels hold two or three lines at the design width; the text grows with the
    // window scale, so a larger window gets a taller strip rather than clipped lines.
    const int baseHeight = chosen.contains ("{warn}") ? stripHeightWarning : stripHeightPlain;
    const int stripHeight = juce::jlimit (0, juce::jmax (0, H),
                                          juce::jmax (baseHeight, (int) std::ceil (overlayTextHeight) + 2 * textInsetY));
    const auto control = getLocalArea (hoveredControl, hoveredControl->getLocalBounds());
    const bool atBottom = control.getBottom() <= H - stripHeight;
    overlayStrip = atBottom ? juce::Rectangle<int> (0, H - stripHeight, W, stripHeight)
                            : juce::Rectangle<int> (0, 0, W, stripHeight);

    g.setColour (juce::Colours::black.withAlpha (0.85f * helpAlpha));
    g.fillRect (overlayStrip);

    g.setColour (UiColours::outlineGrey.withAlpha (helpAlpha));
    g.fillRect (0, atBottom ? overlayStrip.getY() : stripHeight, W, 1);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (overlayStrip);

    const auto areaX = (float) (overlayStrip.getX() + textInsetX);
    const auto areaY = (float) (overlayStrip.getY() + textInsetY);
    const auto areaWidth = (float) juce::jmax (overlayStrip.getWidth() - 2 * textInsetX, 0);
    const auto areaHeight = (float) juce::jmax (overlayStrip.getHeight() - 2 * textInsetY, 0);

    juce::TextLayout layout;
    layout.createLayout (createText (helpAlpha), areaWidth);
    layout.draw (g, { areaX, areaY + (areaHeight - overlayTextHeight) / 2.0f, areaWidth,
                      juce::jmax (overlayTextHeight, 0.0f) });
}

} // namespace tarrow
