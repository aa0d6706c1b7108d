// Paint cost of the EQ panel: the textured plates painted once into the cache, a full paint
// over the cache (blit, fourteen scales, readouts, pictograms), and the area one knob turn
// repaints, as the editor's 30 Hz refresh sees it.

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    // The rig owns everything one panel paint needs. Because the panel is built from processor,
    // processor must stay declared above it.
    struct PanelRig
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        EQPanel panel { processor };
        // The target image matches the panel bounds set in the constructor, so a whole paint
        // covers all of it.
        juce::Image image { juce::Image::ARGB, 1100, 410, true, juce::SoftwareImageType() };

        PanelRig()
        {
            panel.setLookAndFeel (&lookAndFeel);
            panel.setBounds (0, 0, 1100, 410);
        }

        // The look-and-feel pointer is cleared before any member is destroyed, so the panel never
        // points at a destroyed object.
        ~PanelRig() { panel.setLookAndFeel (nullptr); }

        // Each call opens a new Graphics on the same image, so the clip set here applies to this
        // paint only.
        void paint (juce::Rectangle<int> area)
        {
            juce::Graphics g (image);
            // Only the panel and the children inside this rectangle draw, which is what a partial
            // repaint costs.
            g.reduceClipRegion (area);
            panel.paintEntireComponent (g, false);
        }
    };
} // namespace

static void BM_EQPanelPaintArt (benchmark::State& state)
{
    PanelRig rig;
    // The plates are painted into a separate image on every iteration; the rig's own image is
    // never used here.
    juce::Image art (juce::Image::ARGB, 1100, 410, true, juce::SoftwareImageType());

    for (auto _ : state)
        rig.panel.paintPanelArt (art);
}
BENCHMARK (BM_EQPanelPaintArt)->Unit (benchmark::kMillisecond);

static void BM_EQPanelPaintWholeCached (benchmark::State& state)
{
    PanelRig rig;
    // One untimed whole paint comes first, so the plate cache already exists and the loop times
    // the cached path.
    rig.paint (rig.panel.getLocalBounds());

    for (auto _ : state)
        rig.paint (rig.panel.getLocalBounds());
}
BENCHMARK (BM_EQPanelPaintWholeCached)->Unit (benchmark::kMillisecond);

static void BM_EQPanelPaintBandKnobTurn (benchmark::State& state)
{
    PanelRig rig;
    rig.paint (rig.panel.getLocalBounds());
    auto& knob = rig.panel.lmfGainKnob;
    // The union of the repaint areas of all three LMF knobs (frequency, Q and gain), so the whole
    // band strip is redrawn.
    const auto area = rig.panel.getKnobRepaintArea (rig.panel.lmfFreqKnob)
                          .getUnion (rig.panel.getKnobRepaintArea (rig.panel.lmfQKnob))
                          .getUnion (rig.panel.getKnobRepaintArea (knob));
    int step = 0;

    for (auto _ : state)
    {
        // The gain cycles through 129 values from -16 to +16 in steps of 0.25; step 128 gives -16
        // + 128 × 0.25 = 16. No notification is sent, so only the paint is timed.
        knob.setValue (-16.0 + (double) (step++ % 129) * 0.25, juce::dontSendNotification);
        rig.paint (area);
    }
}
BENCHMARK (BM_EQPanelPaintBandKnobTurn)->Unit (benchmark::kMillisecond);
