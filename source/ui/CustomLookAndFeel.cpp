/*
 * Builds the editor's look and feel. The constructor loads the embedded regular Play, bold Play
 * and Japanese typefaces, keeps glyph coverage for the two regular faces, and sets the palette;
 * the overrides then pick fonts and draw buttons, combo boxes and labels from these. Most text
 * heights come from fontHeightFor, which scales a base height by the editor width over 1100. Alert
 * and popup-menu fonts scale by uiScale instead. Button backgrounds pick one of four styles from
 * component properties, in a fixed order of precedence. Button text and labels use the framework's
 * drawing unless needsFallback answers true against the Play coverage; then they repeat its layout
 * and draw through FallbackText.
 */
#include "ui/CustomLookAndFeel.h"

#include "ui/EmbeddedTypeface.h"
#include "ui/ResourceLookup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace tarrow
{

namespace
{
    // The window width at which text is drawn at its base height; fontHeightFor divides by it, so
    // a 1650-pixel editor scales a 12-pixel font to 18.
    constexpr float referenceWidth = 1100.0f;

    // A typeface and the coverage read from the same resource bytes; both stay
    // default-constructed, with a null typeface, when the resource is absent.
    struct EmbeddedFace
    {
        juce::Typeface::Ptr typeface;
        FontCoverage coverage;
    };

    // Builds both the typeface and its coverage from the one embedded buffer. A missing resource
    // gives an empty face, so every caller must allow a null typeface.
    EmbeddedFace loadEmbeddedFace (const char* resourceName)
    {
        int size = 0;
        auto* data = findNamedResource (resourceName, size);

        // Rejecting a non-positive size also keeps the size_t casts below from turning a negative
        // length into a huge one.
        if (data == nullptr || size <= 0)
            return {};

        // Read in place: the embedded data lives as long as the module.
        return { EmbeddedTypeface::create (data, (size_t) size), FontCoverage (data, (size_t) size) };
    }

    // A property that is absent counts as false, so a component opts into a style only by setting
    // it.
    bool hasProperty (const juce::Component& component, const char* name)
    {
        return (bool) component.getProperties().getWithDefault (name, false);
    }

    /** The sheen across the top 40 % of a button: colour k at alpha fading to nothing. */
    void fillTopSheen (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour k, float alpha)
    {
        // The band is the upper 40 %: a 30-pixel button gets a 12-pixel band.
        const auto band = b.withHeight (0.4f * b.getHeight());
        // The gradient runs straight down the centre line, so the sheen is even across the width
        // and reaches transparency at the band's lower edge.
        g.setGradientFill (juce::ColourGradient (k.withAlpha (alpha), b.getCentreX(), b.getY(),
                                                 juce::Colours::transparentBlack, b.getCentreX(), band.getBottom(), false));
        g.fillRect (band);
    }
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    // The coverage is moved out with its typeface because getFallbackFaces hands out pointers to
    // these members; the bold face keeps no coverage since no fallback path reads one.
    auto play = loadEmbeddedFace ("PlayRegular_ttf");
    playTypeface = play.typeface;
    playCoverage = std::move (play.coverage);

    auto japanese = loadEmbeddedFace ("IBMPlexSansJPRegular_ttf");
    japaneseTypeface = japanese.typeface;
    japaneseCoverage = std::move (japanese.coverage);

    // Only the typeface of the bold resource is kept; makeBoldFont falls back to regular Play when
    // it is null.
    playBoldTypeface = loadEmbeddedFace ("PlayBold_ttf").typeface;

    // These ids override the V4 palette for components that don't set their own colours; the
    // button and combo drawing below reads several of them back with findColour.
    setColour (juce::ResizableWindow::backgroundColourId, UiColours::windowBlue);
    setColour (juce::Slider::thumbColourId, UiColours::highlightYellow);
    setColour (juce::Slider::rotarySliderFillColourId, UiColours::highlightYellow);
    setColour (juce::Slider::rotarySliderOutlineColourId, UiColours::dialGrey);
    setColour (juce::Label::textColourId, UiColours::textLight);
    setColour (juce::TextButton::buttonColourId, UiColours::buttonBlue);
    setColour (juce::TextButton::buttonOnColourId, UiColours::highlightYellow);
    setColour (juce::TextButton::textColourOffId, UiColours::textLight);
    setColour (juce::TextButton::textColourOnId, UiColours::textDark);
    setColour (juce::ComboBox::backgroundColourId, UiColours::buttonBlue);
    setColour (juce::ComboBox::textColourId, UiColours::textLight);
    setColour (juce::ComboBox::outlineColourId, UiColours::outlineGrey);
    setColour (juce::ComboBox::arrowColourId, UiColours::highlightYellow);
    setColour (juce::PopupMenu::backgroundColourId, UiColours::barNavy);
    setColour (juce::PopupMenu::textColourId, UiColours::textLight);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, UiColours::highlightYellow);
    setColour (juce::PopupMenu::highlightedTextColourId, UiColours::textDark);
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

//==============================================================================
float CustomLookAndFeel::fontHeightFor (const juce::Component* component, float defaultHeight)
{
    // With no component the factor stays 1, so the default height is only clamped.
    float factor = 1.0f;
    float h = defaultHeight;

    if (component != nullptr)
    {
        factor = (float) getWindowWidth (*component) / referenceWidth;

        // The override replaces the base height before scaling, not the result, so an overridden
        // height still follows the window width.
        if (auto* override = component->getProperties().getVarPointer ("fontHeightOverride"))
            h = (float) *override;
    }

    const auto scaled = factor * h;
    // Clamped to 9..20. A 12-pixel base at width 600 gives 6.5 and is raised to 9; at width 2200
    // it gives 24 and is cut to 20.
    return scaled < 9.0f ? 9.0f : juce::jmin (20.0f, scaled);
}

int CustomLookAndFeel::getWindowWidth (const juce::Component& component)
{
    // The component may be the editor itself, which findParentComponentOfClass would miss because
    // it searches only the parents.
    if (auto* editor = dynamic_cast<const juce::AudioProcessorEditor*> (&component))
        return editor->getWidth();
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor->getWidth();
    // getTopLevelComponent returns the component itself when it has no parent, so this pointer is
    // never null.
    return component.getTopLevelComponent()->getWidth();
}

juce::Font CustomLookAndFeel::makeFont (juce::Typeface::Ptr typeface, float height)
{
    if (typeface != nullptr)
        return juce::Font (juce::FontOptions().withTypeface (typeface).withHeight (height));

    return juce::Font (juce::FontOptions().withHeight (height));
}

juce::Font CustomLookAndFeel::makeBoldFont (float height) const
{
    // Bold Play first, then regular Play; if both are null, makeFont uses the default typeface.
    return makeFont (playBoldTypeface != nullptr ? playBoldTypeface : playTypeface, height);
}

// A coverage pointer is passed only when its typeface loaded; a missing face gives nullptr rather
// than an empty coverage.
FallbackText::Faces CustomLookAndFeel::getFallbackFaces (float height) const
{
    return { makeFont (playTypeface, height),
             makeFont (japaneseTypeface, height),
             playTypeface != nullptr ? &playCoverage : nullptr,
             japaneseTypeface != nullptr ? &japaneseCoverage : nullptr };
}

void CustomLookAndFeel::drawTextWithFallback (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                              juce::Justification justification, float height) const
{
    FallbackText::draw (g, text, area, justification, getFallbackFaces (height));
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The half-pixel inset puts 1-pixel outlines drawn on b onto pixel centres. jmax keeps a 0- or
    // 1-pixel button from getting a negative size.
    const auto b = juce::Rectangle<float> (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                           juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                           juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    // A toggled button takes the on colour whatever background is passed in. A press darkens it
    // and hover brightens it, and a press wins when both are set.
    auto c = button.getToggleState() ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;

    if (down)
        c = c.darker (0.2f);
    else if (highlighted)
        c = c.brighter (0.15f);

    // The disabled greying is applied after the press and hover changes, so it overrides them.
    if (! button.isEnabled())
        c = c.withSaturation (0.12f).darker (0.45f);

    // Properties are checked in this order, so a button with both slideToggleButton and noBorder
    // draws as a switch. Only the strip and hardware-key styles use c; the switch and default
    // styles pick their own colours from the button.
    if (hasProperty (button, "slideToggleButton"))
        drawSwitchStyle (g, button, b, highlighted);
    else if (hasProperty (button, "noBorder"))
        drawStripStyle (g, button, c);
    else if (hasProperty (button, "vintageButton"))
        drawHardwareKeyStyle (g, button, b, c);
    else
        drawDefaultStyle (g, button, b, highlighted, down);
}

void CustomLookAndFeel::drawSwitchStyle (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> b, bool highlighted)
{
    constexpr float radius = 4.0f;

    // A fixed dark base, then a faint tint of the off-text colour. The tint's alpha is multiplied
    // by that colour's own alpha, so a translucent text colour gives a fainter box.
    g.setColour (juce::Colour (0xFF1A1C24));
    g.fillRoundedRectangle (b, radius);

    const auto t = button.findColour (juce::TextButton::textColourOffId);
    const auto a = t.getFloatAlpha();
    g.setColour (t.withAlpha (0.1f * a));
    g.fillRoundedRectangle (b, radius);
    g.setColour (t.withAlpha (0.4f * a));
    g.drawRoundedRectangle (b.reduced (0.5f), radius, 1.0f);

    const bool on = button.getToggleState();

    // Off and not hovered keeps only the plain box; otherwise an accent layer goes on top.
    if (! on && ! highlighted)
        return;

    const auto k = button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::textColourOffId);
    const auto a2 = k.getFloatAlpha();
    // When on, the alphas are fixed; when only hovered, they scale with the text colour's alpha. A
    // text alpha of 0.5 gives fill 0.08 and outline 0.275.
    const auto fillAlpha = on ? 0.18f : 0.16f * a2;
    const auto outlineAlpha = on ? 0.7f : 0.55f * a2;
    const auto sheenAlpha = on ? 0.1f : 0.1f * a2;

    g.setColour (k.withAlpha (fillAlpha));
    g.fillRoundedRectangle (b, radius);
    g.setColour (k.withAlpha (outlineAlpha));
    g.drawRoundedRectangle (b.reduced (0.5f), radius, 1.0f);
    fillTopSheen (g, b, k, sheenAlpha);
}

void CustomLookAndFeel::drawDefaultStyle (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> b,
                                          bool highlighted, bool down)
{
    constexpr float radius = 4.0f;

    auto k = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                        : juce::TextButton::buttonColourId);
    // Resting alphas. A press raises them most, then hover; the disabled state is checked last and
    // replaces both with faint values and a desaturated colour.
    float fillAlpha = 0.18f, outlineAlpha = 0.7f;

    if (down)
    {
        fillAlpha = 0.3f;
        outlineAlpha = 0.85f;
    }
    else if (highlighted)
    {
        fillAlpha = 0.24f;
        outlineAlpha = 1.0f;
    }

    if (! button.isEnabled())
    {
        k = k.withSaturation (0.2f);
        fillAlpha = 0.07f;
        outlineAlpha = 0.3f;
    }

    g.setColour (k.withAlpha (fillAlpha));
    g.fillRoundedRectangle (b, radius);
    // The sheen goes before the outline so the outline stays on top.
    fillTopSheen (g, b, k, 0.1f);
    g.setColour (k.withAlpha (outlineAlpha));
    g.drawRoundedRectangle (b.reduced (0.5f), radius, 1.0f);
}

void CustomLookAndFeel::drawStripStyle (juce::Graphics& g, juce::Button& button, juce::Colour c)
{
    // Fills the whole local bounds rather than the half-pixel inset, so adjacent strips meet
    // without a gap.
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (c);
    g.fillRect (bounds);

    if (! hasProperty (button, "noTopDivider"))
    {
        g.setColour (UiColours::outlineGrey);
        // Drawn at y + 0.5 so the 1-pixel line falls exactly on the top pixel row.
        g.drawLine (bounds.getX(), bounds.getY() + 0.5f, bounds.getRight(), bounds.getY() + 0.5f, 1.0f);
    }
}

void CustomLookAndFeel::drawHardwareKeyStyle (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> b, juce::Colour c)
{
    constexpr float radius = 3.0f;
    const bool on = button.getToggleState();

    // Off keys are darker; on keys also get a deeper shadow, a brighter top edge and a glow ring.
    if (! on)
        c = c.darker (0.32f);

    const auto shadowOffset = on ? 1.7f : 1.4f;
    g.setColour (juce::Colours::black.withAlpha (0.26f));
    // The drop shadow sits 1 pixel right and 1.4 pixels down when off, 1.7 when on.
    g.fillRoundedRectangle (b.translated (1.0f, shadowOffset), radius);

    // A diagonal gradient from the top-left to the bottom-right corner.
    g.setGradientFill (juce::ColourGradient (c.brighter (on ? 0.2f : 0.14f), b.getTopLeft(),
                                             c.darker (on ? 0.25f : 0.34f), b.getBottomRight(), false));
    g.fillRoundedRectangle (b, radius);

    g.setColour (on ? c.brighter (0.35f).withAlpha (0.72f) : c.brighter (0.3f).withAlpha (0.48f));
    // A 1-pixel highlight one pixel below the top edge, inset 2 pixels from each side.
    g.drawLine (b.getX() + 2.0f, b.getY() + 1.0f, b.getRight() - 2.0f, b.getY() + 1.0f, 1.0f);

    if (on)
    {
        g.setColour (juce::Colour (0xFFFFE068).withAlpha (0.2f));
        // The glow ring lies 0.8 pixels outside the key's own rectangle.
        g.drawRoundedRectangle (b.expanded (0.8f), radius, 1.0f);
    }

    // The border goes last, over the gradient, highlight and glow.
    g.setColour (UiColours::outlineGrey.darker (0.35f));
    g.drawRoundedRectangle (b, radius, 1.0f);
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // Buttons inside an alert window size by uiScale, like the alert fonts, clamped to 9..18
    // rather than following the window width; uiScale 1.5 gives 18.
    if (button.findParentComponentOfClass<juce::AlertWindow>() != nullptr)
        return makeFont (playTypeface, juce::jlimit (9.0f, 18.0f, 12.0f * uiScale));

    return makeFont (playTypeface, fontHeightFor (&button, 12.0f));
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto text = button.getButtonText();

    // needsFallback receives the Play coverage, or nullptr when Play did not load. When it answers
    // false, the framework draws the text unchanged.
    if (! FallbackText::needsFallback (text, playTypeface != nullptr ? &playCoverage : nullptr))
    {
        LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    // The framework's layout, with the missing glyphs taken from the Japanese face.
    const auto font = getTextButtonFont (button, button.getHeight());
    // Disabled buttons draw their text at half alpha.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // These indents repeat the V4 text layout so fallback text sits where the framework's would. A
    // 100x24 button with a 12-pixel font gives yIndent 4, cornerSize 12 and fontHeight 7. Side
    // indents are 7, or 5 on a connected side, which leaves 86 pixels for the text.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button narrower than its two indents draws no text.
    if (textWidth > 0)
        drawTextWithFallback (g, text,
                              juce::Rectangle<int> (leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2).toFloat(),
                              juce::Justification::centred, font.getHeight());
}

//==============================================================================
juce::Font CustomLookAndFeel::getAlertWindowTitleFont()
{
    // Alert fonts follow uiScale, clamped to 9..18; uiScale 0.75 gives 9.
    return makeFont (playTypeface, juce::jlimit (9.0f, 18.0f, 12.0f * uiScale));
}

juce::Font CustomLookAndFeel::getAlertWindowMessageFont()
{
    // Message and body text share the title's font and size.
    return getAlertWindowTitleFont();
}

juce::Font CustomLookAndFeel::getAlertWindowFont()
{
    return getAlertWindowTitleFont();
}

//==============================================================================
juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // Menus use a 14-pixel base scaled by uiScale and clamped to 9..20; uiScale 1.5 gives 20
    // instead of 21.
    return makeFont (playTypeface, juce::jlimit (9.0f, 20.0f, 14.0f * uiScale));
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // Items are made at least 1.4 times the menu font height, rounded up, so a 14-pixel font gives
    // 20. Separators keep the framework's height.
    if (! isSeparator)
        idealHeight = juce::jmax (idealHeight, (int) std::ceil (1.4f * getPopupMenuFont().getHeight()));
}

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    constexpr float radius = 4.0f;
    // The same half-pixel inset as buttons, built from the passed width and height.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    // Drawn like a default-style button at rest, in the fixed button blue. It ignores the box's
    // own background and outline colours and the pressed flag.
    g.setColour (UiColours::buttonBlue.withAlpha (0.18f));
    g.fillRoundedRectangle (r, radius);
    fillTopSheen (g, r, UiColours::buttonBlue, 0.1f);
    g.setColour (UiColours::buttonBlue.withAlpha (0.7f));
    g.drawRoundedRectangle (r, radius, 1.0f);

    const auto cx = (float) buttonX + (float) buttonW * 0.5f;
    const auto cy = (float) buttonY + (float) buttonH * 0.5f;
    juce::Path arrow;
    // A downward triangle 8 pixels wide, centred on the arrow area; the arrow colour is the only
    // colour read from the box.
    arrow.addTriangle (cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.2f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont (playTypeface, fontHeightFor (&box, 12.0f));
}

juce::PopupMenu::Options CustomLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);

    // Open inside the editor's window, not as a separate desktop window.
    if (box.getParentComponent() != nullptr)
        options = options.withParentComponent (box.getTopLevelComponent());

    return options;
}

//==============================================================================
juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    // A combo box's label takes its height from the combo box, so a fontHeightOverride set on the
    // box reaches its text.
    const juce::Component* target = &label;

    if (auto* combo = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        target = combo;

    return makeFont (playTypeface, fontHeightFor (target, 12.0f));
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, its editor shows the text, so the fallback drawing is
    // skipped.
    if (label.isBeingEdited()
        || ! FallbackText::needsFallback (label.getText(), playTypeface != nullptr ? &playCoverage : nullptr))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // The framework's drawing, with the missing glyphs taken from the Japanese face.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    // The text goes inside the label's border size, as in the framework's drawing.
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    drawTextWithFallback (g, label.getText(), textArea.toFloat(), label.getJustificationType(),
                          getLabelFont (label).getHeight());

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    // The outline is drawn over the whole bounds after the text, with the same disabled alpha.
    g.drawRect (label.getLocalBounds());
}

} // namespace tarrow
