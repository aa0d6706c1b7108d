// The editor's steps of the undo history against a host restoring the project on its own thread:
// the editor starts a new step as each control's gesture begins and every half second on its
// tick, while the restore records into the same history and clears it. Run under
// ThreadSanitizer too: neither side may touch the history while the other does.

#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"
#include "processor/SlowParameter.h"
#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "ui/EQPanel.h"
#include "ui/LumenfoldEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using tarrow::test::plain;

/** A drag of the knob by the mouse, upwards by the given distance: one gesture. */
void drag (juce::Slider& knob, float distance)
{
    const auto from = knob.getLocalBounds().getCentre().toFloat();
    const auto to = from.translated (0.0f, -distance);
    knob.mouseDown (tarrow::test::mouseAt (knob, from));
    knob.mouseDrag (tarrow::test::mouseAt (knob, to, juce::ModifierKeys::leftButtonModifier, from));
    knob.mouseUp (tarrow::test::mouseAt (knob, to, {}, from));
}

// The user drags a knob while the host's restore is half way through the parameters (held up
// there for a moment), and the editor ticks through a half second meanwhile. The restore then
// takes the moved value into the history before it clears it.
TEST (EditorUndoTransactions, TheControlsAndTheTickStartStepsWhileAHostRestores)
{
    tarrow::test::ForgetRememberedUiSettings forgotten;
    juce::MemoryBlock project;
    {
        tarrow::LumenfoldProcessor source;
        tarrow::test::setPlain (source, "outputTrim", 1.0f); // restored after "lfGain"
        project = tarrow::test::chunkOf (source);
    }

    tarrow::LumenfoldProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    tarrow::LumenfoldEditor editor (processor);
    auto& knob = editor.eqPanel->lfGainKnob;

    tarrow::test::SlowParameter slow (processor, "outputTrim", 300);
    std::thread host ([&] { tarrow::test::restore (processor, project); });
    ASSERT_TRUE (slow.paused.wait (5000));
    drag (knob, 20.0f);
    editor.undoTicks = 14; // half a second has passed: the next tick starts a step
    ASSERT_TRUE (tarrow::test::pumpMessagesUntil ([&] { return editor.undoTicks == 0; }));
    host.join();
    EXPECT_FLOAT_EQ (plain (processor, "outputTrim"), 1.0f);

    // The history still takes the user's drags as steps of their own and steps back through them,
    // the tree catching up between them as the user pauses.
    ASSERT_TRUE (tarrow::test::waitForTheTree (processor));
    drag (knob, -30.0f);
    ASSERT_TRUE (tarrow::test::waitForTheTree (processor));
    const auto first = plain (processor, "lfGain");
    drag (knob, 15.0f);
    ASSERT_TRUE (tarrow::test::waitForTheTree (processor));
    const auto second = plain (processor, "lfGain");
    ASSERT_NE (first, second);
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (plain (processor, "lfGain"), first);
    ASSERT_TRUE (processor.redo());
    EXPECT_FLOAT_EQ (plain (processor, "lfGain"), second);
}

} // namespace
