// Paint cost of the mic/line panel (plate, texture, scales, screws and all controls) at the
// short and tall heights, and the cost of one proxy-knob turn through its parameter.

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/MicLinePanel.h"

#include <benchmark/benchmark.h>

using namespace tarrow;

namespace
{
    struct MicLineRig
    {
        LumenfoldProcessor processor;
        CustomLookAndFeel lookAndFeel;
        MicLinePanel panel { processor };
        juce::Image image;

        explicit MicLineRig (int height)
            : image (juce::Image::ARGB, 1100, height, true, juce::SoftwareImageType())
        {
            panel.setLookAndFeel (&lookAndFeel);
            panel.setBounds (0, 0, 1100, height);
        }

        ~MicLineRig() { panel.setLookAndFeel (nullptr); }

        void paint()
        {
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
    };
} // namespace

static void BM_MicLinePanelPaint (benchmark::State& state)
{
    MicLineRig rig ((int) state.range (0));
    rig.paint();

    for (auto _ : state)
        rig.paint();
}
BENCHMARK (BM_MicLinePanelPaint)->Arg (104)->Arg (208)->Unit (benchmark::kMillisecond);

static void BM_MicLineProxyKnobTurn (benchmark::State& state)
{
    MicLineRig rig (104);
    double value = 0.0;

    for (auto _ : state)
    {
        value = value >= 99.0 ? 0.0 : value + 1.0;
        rig.panel.coreKnob.setValue (value, juce::sendNotificationSync);
    }
}
BENCHMARK (BM_MicLineProxyKnobTurn)->Unit (benchmark::kMicrosecond);
