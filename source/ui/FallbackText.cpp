/*
 * Splits a single line of text into runs by the face that can draw each character, measures those
 * runs and draws them as one line. split picks each character's face from the two FontCoverage
 * tables. getWidth and draw both sum runWidth over the same runs, so a measured width matches the
 * drawn one before any squeezing. draw places glyph runs into one GlyphArrangement and gear
 * symbols into one Path along a shared pen position, then puts both through a single
 * squeeze-and-offset transform. A null or empty primary coverage keeps every character in the
 * primary face.
 */
#include "ui/FallbackText.h"

namespace tarrow
{

namespace
{
    constexpr juce::juce_wchar gearCharacter = 0x2699;

    // A symbol has no font to measure it, so each symbol character gets a square cell as wide as
    // the primary font's height; a 14 px font gives a 14 px gear cell.
    float runWidth (const FallbackText::Run& run, const FallbackText::Faces& faces)
    {
        switch (run.face)
        {
            case FallbackText::Face::primary: return faces.primary.getStringWidthFloat (run.text);
            case FallbackText::Face::fallback: return faces.fallback.getStringWidthFloat (run.text);
            case FallbackText::Face::symbol: break;
        }

        return faces.primary.getHeight() * (float) run.text.length();
    }
} // namespace

bool FallbackText::needsFallback (const juce::String& text, const FontCoverage* primaryCoverage)
{
    // Unknown coverage counts as covering everything, so nothing is reported as needing fallback.
    if (primaryCoverage == nullptr || primaryCoverage->isEmpty())
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Control characters below 0x20 are ignored, so a tab or newline alone never asks for
        // fallback.
        if (c >= 0x20 && ! primaryCoverage->contains (c))
            return true;
    }

    return false;
}

bool FallbackText::isDrawnSymbol (juce::juce_wchar c) noexcept
{
    return c == gearCharacter;
}

std::vector<FallbackText::Run> FallbackText::split (const juce::String& text, const Faces& faces)
{
    std::vector<Run> runs;
    // Without primary coverage no character can be found missing, and the whole text becomes one
    // primary run.
    const bool knowPrimary = faces.primaryCoverage != nullptr && ! faces.primaryCoverage->isEmpty();
    const bool knowFallback = faces.fallbackCoverage != nullptr && ! faces.fallbackCoverage->isEmpty();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto face = Face::primary;

        // Spaces and control characters stay with whatever run they are in.
        if (c > 0x20 && knowPrimary && ! faces.primaryCoverage->contains (c))
        {
            // A character the primary face lacks goes to the fallback face if that face has it,
            // else becomes a symbol if it can be drawn, else stays primary.
            if (knowFallback && faces.fallbackCoverage->contains (c))
                face = Face::fallback;
            else if (isDrawnSymbol (c))
                face = Face::symbol;
        }
        else if (c == 0x20 && ! runs.empty())
        {
            // A space continues the face of the run before it, except after a symbol, where it
            // starts a primary run; a leading space stays primary.
            face = runs.back().face == Face::symbol ? Face::primary : runs.back().face;
        }

        // Symbol runs are never extended, so each one holds exactly one character.
        if (runs.empty() || runs.back().face != face || face == Face::symbol)
            runs.push_back ({ {}, face });

        runs.back().text += juce::String::charToString (c);
    }

    return runs;
}

float FallbackText::getWidth (const juce::String& text, const Faces& faces)
{
    float width = 0.0f;

    // Uses the same split and runWidth as draw, so this is the unsqueezed width draw lays out.
    for (const auto& run : split (text, faces))
        width += runWidth (run, faces);

    return width;
}

void FallbackText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                         juce::Justification justification, const Faces& faces)
{
    if (text.isEmpty() || area.isEmpty())
        return;

    const auto runs = split (text, faces);
    float total = 0.0f;

    for (const auto& run : runs)
        total += runWidth (run, faces);

    // A zero total leaves nothing to place and would give a meaningless squeeze ratio.
    if (total <= 0.0f)
        return;

    // A total of 200 in a 150-wide area squeezes to 0.75; a total of 300 would give 0.5, which is
    // raised to 0.6, so 180 is drawn and the rest is clipped.
    const float squeeze = total > area.getWidth() ? juce::jmax (0.6f, area.getWidth() / total) : 1.0f;
    const float shown = total * squeeze;

    float x = area.getX();
    // Horizontal placement uses the squeezed width; with neither flag set, the text starts at the
    // area's left edge.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - shown * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - shown;

    const auto ascent = faces.primary.getAscent();
    const auto descent = faces.primary.getDescent();
    // Offsetting by half of (ascent − descent) centres the ascent-to-descent span on the area's
    // middle.
    float baseline = area.getCentreY() + (ascent - descent) * 0.5f;
    if (justification.testFlags (juce::Justification::top))
        baseline = area.getY() + ascent;
    else if (justification.testFlags (juce::Justification::bottom))
        baseline = area.getBottom() - descent;

    // The clip reduction below is undone when this state object goes out of scope.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());

    // Lay the runs out unsqueezed from 0 and squeeze the whole line once around its start.
    const auto transform = juce::AffineTransform::scale (squeeze, 1.0f).translated (x, 0.0f);
    juce::GlyphArrangement glyphs;
    juce::Path symbols;
    float pen = 0.0f;

    for (const auto& run : runs)
    {
        const auto width = runWidth (run, faces);

        if (run.face == Face::symbol)
        {
            // The gear is 0.86 of the font height, centred in its cell horizontally and placed
            // 0.36 of the ascent above the baseline.
            const auto size = faces.primary.getHeight() * 0.86f;
            const auto centreY = baseline - ascent * 0.36f;
            symbols.addPath (makeGearPath ({ pen + (width - size) * 0.5f, centreY - size * 0.5f, size, size }));
        }
        else
        {
            glyphs.addLineOfText (run.face == Face::fallback ? faces.fallback : faces.primary, run.text, pen, baseline);
        }

        // The pen advances by the same width getWidth counts, so the squeeze computed from total
        // applies exactly.
        pen += width;
    }

    // Glyphs and symbols share one transform, so each gear stays between its neighbouring glyphs.
    glyphs.draw (g, transform);

    if (! symbols.isEmpty())
        g.fillPath (symbols, transform);
}

// Eight teeth reach half the box's smaller side and have their roots at 0.74 of that; a 14 px box
// gives outer radius 7, root radius 5.18 and a centre hole 5.04 wide.
juce::Path FallbackText::makeGearPath (juce::Rectangle<float> box)
{
    juce::Path gear;
    const auto centre = box.getCentre();
    const auto outer = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f;
    const auto inner = outer * 0.74f;
    constexpr int teeth = 8;
    const auto step = juce::MathConstants<float>::twoPi / (float) teeth;

    for (int i = 0; i < teeth; ++i)
    {
        // each tooth: a flat top over 40 % of its pitch, flanks sloping down to the root circle
        const auto a0 = (float) i * step;
        // With a pitch of 45 degrees, the corners sit 13.5 and 8.1 degrees either side of the
        // tooth centre.
        const float corners[] = { a0 - 0.30f * step, a0 - 0.18f * step, a0 + 0.18f * step, a0 + 0.30f * step };
        const float radii[] = { inner, outer, outer, inner };

        for (int k = 0; k < 4; ++k)
        {
            const auto p = centre.getPointOnCircumference (radii[k], corners[k]);

            // All 32 corners form one closed outline, started by the very first point.
            if (i == 0 && k == 0)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);
        }
    }

    gear.closeSubPath();
    gear.addEllipse (juce::Rectangle<float> (outer * 0.72f, outer * 0.72f).withCentre (centre));
    // Even-odd filling turns the ellipse into a hole whatever direction its outline runs.
    gear.setUsingNonZeroWinding (false);
    return gear;
}

} // namespace tarrow
