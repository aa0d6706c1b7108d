// The help strip's cost per paint during a fade (cached text, one attributed string laid out and
// drawn) and when the hovered control or the language changes (split, fonts and measuring too).

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/HelpOverlay.h"
#include "ui/HelpTexts.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    // Sets up a plain component as the editor, with one button and the help overlay over its full
    // 1100×794 area. Help mode is switched on, the button is hovered and the overlay is stepped,
    // so the strip is showing before any timing.
    struct ShownStrip
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        juce::Component editor;
        juce::TextButton control;
        HelpOverlay overlay { processor, lookAndFeel };
        juce::Image image { juce::Image::ARGB, 1100, 794, true, juce::SoftwareImageType() };

        explicit ShownStrip (bool japanese)
        {
            editor.setBounds (0, 0, 1100, 794);
            control.setBounds (500, 300, 60, 30);
            editor.addAndMakeVisible (control);
            editor.addAndMakeVisible (overlay);
            overlay.setBounds (editor.getLocalBounds());
            // The button is given the help entry under "analogExpansion"; at() throws if that key
            // is missing.
            overlay.helpTargets[&control] = getHelpTexts().at ("analogExpansion");
            overlay.setHelpMode (true);
            overlay.setLanguageJa (japanese);
            // A synthetic mouse move with the button as both event and originating component, so
            // the overlay takes it as hovering that control.
            overlay.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0,
                                                 &control, &control, juce::Time(), {}, juce::Time(), 1, false));
            // A fixed point inside the overlay, converted to screen coordinates because helpStep
            // takes a global position.
            const auto inside = overlay.localPointToGlobal (juce::Point<int> (10, 10));
            // Thirty steps with the pointer held still run before timing, so the loop does not
            // time these first steps.
            for (int i = 0; i < 30; ++i)
                overlay.helpStep (inside);
        }
    };
}

static void BM_HelpStripPaintCached (benchmark::State& state)
{
    // Argument 0 shows the English text and 1 the Japanese text; the language stays fixed, so
    // every paint reuses the cached layout.
    ShownStrip strip (state.range (0) != 0);

    for (auto _ : state)
    {
        juce::Graphics g (strip.image);
        strip.overlay.paint (g);
    }
}
BENCHMARK (BM_HelpStripPaintCached)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

static void BM_HelpStripPaintRebuilt (benchmark::State& state)
{
    ShownStrip strip (false);
    // The strip starts in English, so the first iteration switches to Japanese and each later one
    // switches back and forth.
    bool japanese = false;

    for (auto _ : state)
    {
        japanese = ! japanese; // each language change rebuilds the cache
        strip.overlay.setLanguageJa (japanese);
        juce::Graphics g (strip.image);
        strip.overlay.paint (g);
    }
}
BENCHMARK (BM_HelpStripPaintRebuilt)->Unit (benchmark::kMicrosecond);
