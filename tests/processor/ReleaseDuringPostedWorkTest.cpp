// Work that the processor hands to the message thread (a dialog's answer, a posted task) may run
// just when the host releases the instance on a thread of its own. The release waits for it: until
// the work has ended, the instance is there.

#include "processor/ReleaseRace.h"
#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

/** Stops a load in the middle, once the loaded "lfGain" is in the parameter tree (the tree taken
    over whole, or its entry set; the framework holds no lock of its own there, unlike in a
    parameter's change callbacks), until the release has ended or waits for the load. */
struct StopInLoad : juce::ValueTree::Listener
{
    StopInLoad (ReleaseRace& r, LumenfoldProcessor& p)
        : race (r),
          instance (p)
    {
        instance.apvts.state.addListener (this);
    }

    void valueTreeRedirected (juce::ValueTree&) override { stopHere(); }

    void valueTreePropertyChanged (juce::ValueTree& entry, const juce::Identifier&) override
    {
        if (entry.getProperty ("id") == juce::var ("lfGain"))
            stopHere();
    }

    void stopHere()
    {
        if (stopped)
            return;
        stopped = true;
        goneDuringLoad = race.atWork();
        // Still there, with the loaded tree:
        gainDuringLoad = (float) instance.apvts.state.getChildWithProperty ("id", "lfGain").getProperty ("value");
    }

    ReleaseRace& race;
    LumenfoldProcessor& instance;
    bool stopped = false;
    bool goneDuringLoad = true;
    float gainDuringLoad = 0.0f;
};

class ReleaseDuringPostedWork : public StateTest
{
};

TEST_F (ReleaseDuringPostedWork, TheLoadDialogsAnswerKeepsTheInstanceUntilItEnds)
{
    const auto preset = PresetFiles::getPresetFolder().getChildFile ("Low.trwp");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText (R"(<Parameters><PARAM id="lfGain" value="4"/></Parameters>)");

    ReleaseRace race;
    FakeDialogs dialogs;
    auto* instance = new LumenfoldProcessor();
    instance->prepareToPlay (48000.0, 512);
    runMessageLoopAsleep (100); // what creating it posted
    StopInLoad stop (race, *instance);
    dialogs.install (*instance);
    instance->showLoadPresetDialog();
    ASSERT_EQ (dialogs.choices.size(), 1u);
    // As the chooser answers: from the message loop, when the user has clicked.
    juce::MessageManager::callAsync ([answer = dialogs.choices[0].answer, preset] { answer (preset); });

    race.startHost ([instance] { delete instance; });
    runMessageLoopAsleep (5000, [&race] { return race.hasWorkEnded(); });
    race.finish();
    runMessageLoopAsleep (100);

    EXPECT_TRUE (stop.stopped);
    EXPECT_TRUE (race.wasReleased());
    EXPECT_FALSE (stop.goneDuringLoad);
    EXPECT_FLOAT_EQ (stop.gainDuringLoad, 4.0f);
}

} // namespace
