// Turning stepping on from the panel after values were set between the steps: the knobs, the
// stored values and the equaliser agree, and one undo takes back the switch and the snap.

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"

#include <gtest/gtest.h>

namespace
{
using tarrow::test::setPlain;
using tarrow::test::plain;
using tarrow::LumenfoldProcessor;

void leftClick (juce::Component& component)
{
    tarrow::test::click (component, component.getLocalBounds().getCentre().toFloat());
    tarrow::test::pumpMessages (20);
}

float designedGainAt (LumenfoldProcessor& p, float hz)
{
    float db = 0.0f;
    p.eqEngine.getMagnitudeDb (&db, &hz, 1, 0);
    return db;
}

TEST (EQPanelStepUndo, SteppingOnFromThePanelSnapsAndUndoesAsOneStep)
{
    struct Case
    {
        const char* flag;
        const char* id;
        float between, snapped;
        const char* knobText;
    };
    for (auto c : { Case { "stepGain", "lmfGain", 2.13f, 2.25f, "+2.25 dB" }, { "stepFreq", "lmfFreq", 359.0f, 330.0f, "330 Hz" } })
    {
        LumenfoldProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        tarrow::CustomLookAndFeel lookAndFeel;
        tarrow::EQPanel panel (processor);
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (0, 0, 1100, 410);

        auto& button = juce::String (c.flag) == "stepGain" ? panel.stepGainButton : panel.stepFreqButton;
        auto& knob = juce::String (c.flag) == "stepGain" ? panel.lmfGainKnob : panel.lmfFreqKnob;
        setPlain (processor, "lmfGain", 6.0f);
        leftClick (button); // stepping off
        ASSERT_FLOAT_EQ (plain (processor, c.flag), 0.0f);
        setPlain (processor, c.id, c.between);
        tarrow::test::pumpMessages (250); // the tree takes the values on its timer
        const auto stored = plain (processor, c.id);
        const auto between = designedGainAt (processor, 330.0f);

        leftClick (button); // stepping on
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 1.0f);
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.snapped) << c.id;
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.knobText) << c.id;
        const auto snapped = designedGainAt (processor, 330.0f);
        EXPECT_GT (std::abs (snapped - between), 0.01f) << c.id;
        tarrow::test::pumpMessages (250);

        processor.undoManager.undo();
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 0.0f) << c.id;
        EXPECT_FLOAT_EQ (plain (processor, c.id), stored) << c.id;
        EXPECT_FLOAT_EQ (designedGainAt (processor, 330.0f), between) << c.id;

        processor.undoManager.redo();
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.snapped) << c.id;
        EXPECT_FLOAT_EQ (designedGainAt (processor, 330.0f), snapped) << c.id;
        panel.setLookAndFeel (nullptr);
    }
}

} // namespace
