// Turning stepping on from the panel after values were set between the steps: the knobs, the
// stored values and the equaliser agree, and one undo takes back the switch and the snap.

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ParameterValues.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using tarrow::test::setPlain;
using tarrow::test::plain;
using tarrow::LumenfoldProcessor;

/** A processor prepared to play and its equaliser panel, laid out as in the editor. */
struct PreparedPanel
{
    PreparedPanel()
    {
        processor.prepareToPlay (48000.0, 512);
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (0, 0, 1100, 410);
    }
    ~PreparedPanel() { panel.setLookAndFeel (nullptr); }

    LumenfoldProcessor processor;
    tarrow::CustomLookAndFeel lookAndFeel;
    tarrow::EQPanel panel { processor };
};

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
        PreparedPanel prepared;
        auto& processor = prepared.processor;
        auto& panel = prepared.panel;

        auto& button = juce::String (c.flag) == "stepGain" ? panel.stepGainButton : panel.stepFreqButton;
        auto& knob = juce::String (c.flag) == "stepGain" ? panel.lmfGainKnob : panel.lmfFreqKnob;
        setPlain (processor, "lmfGain", 6.0f);
        leftClick (button); // stepping off
        ASSERT_FLOAT_EQ (plain (processor, c.flag), 0.0f);
        setPlain (processor, c.id, c.between);
        ASSERT_TRUE (tarrow::test::waitForTheTree (processor)); // the tree takes the values on its timer
        const auto stored = plain (processor, c.id);
        const auto between = designedGainAt (processor, 330.0f);

        leftClick (button); // stepping on
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 1.0f);
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.snapped) << c.id;
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.knobText) << c.id;
        const auto snapped = designedGainAt (processor, 330.0f);
        EXPECT_GT (std::abs (snapped - between), 0.01f) << c.id;
        ASSERT_TRUE (tarrow::test::waitForTheTree (processor));

        processor.undoManager.undo();
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 0.0f) << c.id;
        EXPECT_FLOAT_EQ (plain (processor, c.id), stored) << c.id;
        EXPECT_FLOAT_EQ (designedGainAt (processor, 330.0f), between) << c.id;

        processor.undoManager.redo();
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.snapped) << c.id;
        EXPECT_FLOAT_EQ (designedGainAt (processor, 330.0f), snapped) << c.id;
    }
}

// As a user works: a value is typed into a knob and "Step" is clicked at once, before the tree
// behind the parameters has caught up on its own timer. The processor plays the step the knob
// shows, and one undo brings back the typed value and stepping off; a second undo what was
// there before the typing.
TEST (EQPanelStepUndo, SteppingOnRightAfterTypingPlaysTheShownStepAndUndoesToTheTypedValue)
{
    struct Case
    {
        const char* name;
        const char* flag;
        const char* id;
        std::optional<float> earlier; // set and left to settle before the typing; none: the default
        const char* typed;
        float typedValue, snapped;
        const char* knobText;
        float beforeTyping;
        bool pause = true; // between turning stepping off and typing
    };
    const Case cases[] = {
        { "the tree holds the step already", "stepGain", "lfGain", 2.25f, "2.13", 2.13f, 2.25f, "+2.25 dB", 2.25f },
        { "the tree holds the default", "stepGain", "lfGain", std::nullopt, "2.13", 2.13f, 2.25f, "+2.25 dB", 0.0f },
        { "a frequency at its default detent", "stepFreq", "lmfFreq", std::nullopt, "359", 359.0f, 330.0f, "330 Hz",
          330.0f },
        { "stepping off, typing and on again at once", "stepGain", "lfGain", std::nullopt, "2.13", 2.13f, 2.25f,
          "+2.25 dB", 0.0f, false },
    };

    for (const auto& c : cases)
    {
        PreparedPanel prepared;
        auto& processor = prepared.processor;
        auto& panel = prepared.panel;

        const bool gain = juce::String (c.flag) == "stepGain";
        auto& button = gain ? panel.stepGainButton : panel.stepFreqButton;
        auto& knob = juce::String (c.id) == "lfGain" ? panel.lfGainKnob : panel.lmfFreqKnob;

        leftClick (button); // stepping off
        if (c.earlier)
            setPlain (processor, c.id, *c.earlier);
        if (c.pause)
        {
            // The user pauses; the tree catches up meanwhile.
            ASSERT_TRUE (tarrow::test::waitForTheTree (processor)) << c.name;
        }
        ASSERT_FLOAT_EQ (plain (processor, c.id), c.beforeTyping) << c.name;

        knob.showValueEditor();
        ASSERT_NE (knob.getValueEditor(), nullptr);
        knob.getValueEditor()->setText (c.typed, false);
        knob.closeValueEditor (true);
        ASSERT_NEAR (plain (processor, c.id), c.typedValue, 1.0e-4f) << c.name;

        leftClick (button); // stepping on, at once
        ASSERT_TRUE (tarrow::test::waitForTheTree (processor)) << c.name;
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 1.0f) << c.name;
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.snapped) << c.name << ": plays";
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.knobText) << c.name << ": shows";

        processor.undoManager.undo();
        tarrow::test::pumpMessages (50);
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 0.0f) << c.name << ": after one undo";
        EXPECT_NEAR (plain (processor, c.id), c.typedValue, 1.0e-4f) << c.name << ": after one undo";

        if (! c.pause)
            continue; // what came before the typing depends on whether the tree caught up
        processor.undoManager.undo();
        tarrow::test::pumpMessages (50);
        EXPECT_FLOAT_EQ (plain (processor, c.flag), 0.0f) << c.name << ": after two undos";
        EXPECT_NEAR (plain (processor, c.id), c.beforeTyping, 1.0e-4f) << c.name << ": after two undos";
    }
}

// Each "Step" key, clicked on with values to snap, tells the host of a gesture on its own switch
// and on the values it moves, and of none on the other switch: a host that records on touch
// would write a point for it. Run under ThreadSanitizer too: the snap of one switch, made inside
// that switch's change callback, must take no lock of the other switch, whose snap takes them
// the other way round.
TEST (EQPanelStepUndo, AStepKeyTouchesOnlyItsOwnSwitchAndTheValuesItSnaps)
{
    PreparedPanel prepared;
    auto& processor = prepared.processor;
    auto& panel = prepared.panel;

    struct GestureLog : juce::AudioProcessorParameter::Listener
    {
        explicit GestureLog (LumenfoldProcessor& p)
            : processor (p)
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }
        ~GestureLog() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override
        {
            if (starting)
                touched.addIfNotAlreadyThere (
                    dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID);
        }
        LumenfoldProcessor& processor;
        juce::StringArray touched;
    };

    leftClick (panel.stepGainButton);
    leftClick (panel.stepFreqButton);
    setPlain (processor, "lfGain", 2.13f);
    setPlain (processor, "lmfFreq", 359.0f);

    struct Case
    {
        juce::TextButton& key;
        const char* snapped;
        float value;
        const char* expectedTouches;
    };
    for (const auto& c : { Case { panel.stepGainButton, "lfGain", 2.25f, "lfGain stepGain" },
                           Case { panel.stepFreqButton, "lmfFreq", 330.0f, "lmfFreq stepFreq" } })
    {
        GestureLog log (processor);
        leftClick (c.key);
        EXPECT_FLOAT_EQ (plain (processor, c.snapped), c.value);
        log.touched.sort (false);
        EXPECT_EQ (log.touched.joinIntoString (" "), juce::String (c.expectedTouches));
    }
}

// A user works quickly, within one idle period of the tree behind the parameters: values typed
// between the steps and the "Step" keys clicked on and off in turn, the tree catching up only
// where the user pauses. Every undo lands on a point of that sequence, and every redo on the point
// the undo at the same depth landed on, playing and showing what the sequence did there.
TEST (EQPanelStepUndo, EveryUndoAndRedoLandsOnAPointOfTheSequence)
{
    // Clicks on the "Step" keys, values typed into knobs ("knob=text") and pauses, in order.
    const std::pair<const char*, const char*> cases[] = {
        { "gain typed, on, off, typed, on",
          "Step Gain; pause; LF Gain=2.13; Step Gain; Step Gain; LF Gain=3.13; Step Gain" },
        { "frequency typed, on, off, typed, on",
          "Step Freq; pause; LMF Freq=359; Step Freq; Step Freq; LMF Freq=900; Step Freq" },
        { "both, interleaved", "Step Gain; Step Freq; pause; LF Gain=2.13; LMF Freq=359; Step Gain; Step Freq; "
                               "Step Gain; Step Freq; LF Gain=3.13; LMF Freq=900; Step Freq; Step Gain" },
        { "with a pause after the first step",
          "Step Gain; pause; LF Gain=2.13; Step Gain; pause; Step Gain; LF Gain=3.13; Step Gain" },
        { "with a pause after stepping off",
          "Step Gain; pause; LF Gain=2.13; Step Gain; Step Gain; pause; LF Gain=3.13; Step Gain" },
    };

    for (const auto& [name, sequenceText] : cases)
    {
        SCOPED_TRACE (name);
        const auto actions = juce::StringArray::fromTokens (sequenceText, ";", {});
        PreparedPanel prepared;
        auto& processor = prepared.processor;
        auto& panel = prepared.panel;

        // What the instance plays (the values and the equaliser) and what the controls show.
        const auto point = [&]
        {
            juce::String text;
            for (const auto* id : { "stepGain", "stepFreq", "lfGain", "lmfFreq" })
                text << id << " " << juce::String (plain (processor, id), 4) << ", ";
            return text << panel.lfGainKnob.getTextFromValue (panel.lfGainKnob.getValue()) << ", "
                        << panel.lmfFreqKnob.getTextFromValue (panel.lmfFreqKnob.getValue()) << ", eq "
                        << juce::String (designedGainAt (processor, 40.0f), 3) << " / "
                        << juce::String (designedGainAt (processor, 400.0f), 3);
        };

        std::vector<juce::String> sequence { point() };
        for (auto action : actions)
        {
            action = action.trim();
            if (action == "pause")
            {
                ASSERT_TRUE (tarrow::test::waitForTheTree (processor)); // the tree catches up meanwhile
                continue;
            }
            if (action.contains ("="))
            {
                auto& knob = action.startsWith ("LF Gain") ? panel.lfGainKnob : panel.lmfFreqKnob;
                knob.showValueEditor();
                ASSERT_NE (knob.getValueEditor(), nullptr);
                knob.getValueEditor()->setText (action.fromFirstOccurrenceOf ("=", false, false), false);
                knob.closeValueEditor (true);
            }
            else
            {
                auto& key = action == "Step Gain" ? panel.stepGainButton : panel.stepFreqButton;
                tarrow::test::click (key, key.getLocalBounds().getCentre().toFloat());
            }
            sequence.push_back (point());
        }
        ASSERT_TRUE (tarrow::test::waitForTheTree (processor)); // the user pauses before stepping back

        // The user steps back and forth with pauses, as with the top bar's buttons.
        std::vector<juce::String> reached { point() };
        while (reached.size() <= (size_t) actions.size() + 1 && processor.undo())
        {
            tarrow::test::pumpMessages (100);
            reached.push_back (point());
        }
        const auto depth = reached.size() - 1;
        EXPECT_GE (depth, 2u);

        auto earliest = sequence.size();
        for (size_t k = 0; k < reached.size(); ++k)
        {
            // Each point reached is one the sequence passed, earlier than the one before it.
            auto found = earliest;
            while (found > 0 && sequence[found - 1] != reached[k])
                --found;
            EXPECT_GT (found, 0u) << "after " << k << " undos: " << reached[k];
            if (found > 0)
                earliest = found - 1;
        }

        for (size_t k = depth; k-- > 0;)
        {
            if (! processor.redo())
            {
                ADD_FAILURE() << "redo " << depth - k << " of " << depth << " is gone";
                break;
            }
            tarrow::test::pumpMessages (100);
            EXPECT_EQ (point(), reached[k]) << "after " << depth - k << " redos";
        }
        EXPECT_FALSE (processor.redo());
    }
}

} // namespace
