// The A/B slots against the host's own thread: a host saves and restores on a thread of its
// choosing while the user switches slots on the message thread. Run under ThreadSanitizer too.

#include "processor/SlowParameter.h"
#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"
#include "ui/PolledParameterAttachment.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

constexpr float slotAGain = 3.0f, slotBGain = -3.0f;

/** An instance with slot A at +3 dB and slot B at -3 dB, slot A active. */
std::unique_ptr<LumenfoldProcessor> twoSlotInstance()
{
    auto p = std::make_unique<LumenfoldProcessor>();
    setPlain (*p, "lfGain", slotAGain);
    p->switchPresetSlot (true);
    setPlain (*p, "lfGain", slotBGain);
    p->switchPresetSlot (false);
    return p;
}

/** Two projects with the same slots as twoSlotInstance(), one saved with A active and one with B. */
struct ProjectsOnBothSlots
{
    juce::MemoryBlock savedOnA, savedOnB;
};

ProjectsOnBothSlots projectsOnBothSlots()
{
    const auto source = twoSlotInstance();
    ProjectsOnBothSlots projects;
    projects.savedOnA = chunkOf (*source);
    source->switchPresetSlot (true);
    projects.savedOnB = chunkOf (*source);
    return projects;
}

/** What is wrong with a saved chunk of such an instance, or nothing: both slots must be intact,
    and the live values must be those of the slot that "presetAB" names. */
juce::String problemWith (const juce::MemoryBlock& chunk)
{
    const auto xml = StateChunk::read (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return "unreadable";

    const auto slotGain = [&] (const char* wrapper) -> double
    {
        auto* w = xml->getChildByName (wrapper);
        auto* tree = w != nullptr ? w->getFirstChildElement() : nullptr;
        auto* param = tree != nullptr ? tree->getChildByAttribute ("id", "lfGain") : nullptr;
        return param != nullptr ? param->getDoubleAttribute ("value") : 99.0;
    };
    const auto liveGain = xml->getChildByAttribute ("id", "lfGain")->getDoubleAttribute ("value");
    const bool slotB = xml->getChildByAttribute ("id", "presetAB")->getDoubleAttribute ("value") > 0.5;

    if (slotGain ("abSlotA") != slotAGain || slotGain ("abSlotB") != slotBGain)
        return "slots A/B saved as " + juce::String (slotGain ("abSlotA")) + "/" + juce::String (slotGain ("abSlotB"));
    if (liveGain != (slotB ? slotBGain : slotAGain))
        return "live " + juce::String (liveGain) + " dB saved as slot " + (slotB ? "B" : "A");
    return {};
}

/** Runs body on a second thread, as a host's state thread, until the message thread's work is done. */
class HostThread
{
public:
    explicit HostThread (std::function<void()> bodyToRun)
        : body (std::move (bodyToRun)), thread ([this]
                                               {
                                                   while (! stop.load())
                                                   {
                                                       body();
                                                       ++rounds;
                                                   }
                                               })
    {
    }

    int finish()
    {
        stop = true;
        thread.join();
        return rounds.load();
    }

private:
    std::function<void()> body;
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread thread;
};

class SlotConcurrencyTest : public StateTest
{
protected:
    void recordProblem (const juce::String& problem)
    {
        if (problem.isEmpty())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        problems.addIfNotAlreadyThere (problem);
    }

    std::mutex mutex;
    juce::StringArray problems;
};

TEST_F (SlotConcurrencyTest, ASaveDuringSwitchesHoldsAWholeStateBeforeOrAfter)
{
    auto p = twoSlotInstance();
    HostThread host ([&] { recordProblem (problemWith (chunkOf (*p))); });

    // Directly (the A/B control) and through the parameter (the host or the editor's attachment).
    auto* presetAB = p->apvts.getParameter ("presetAB");
    for (int i = 0; i < 200; ++i)
    {
        const bool toB = (i % 2) == 0;
        if ((i / 2) % 2 == 0)
        {
            p->switchPresetSlot (toB);
        }
        else
        {
            presetAB->setValueNotifyingHost (toB ? 1.0f : 0.0f);
            pumpMessages (1);
        }
    }

    EXPECT_GT (host.finish(), 0);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
    EXPECT_EQ (problemWith (chunkOf (*p)), "");
}

TEST_F (SlotConcurrencyTest, ASwitchDuringAHostRestoreIsNeverLost)
{
    const auto projects = projectsOnBothSlots();
    const auto &savedOnA = projects.savedOnA, &savedOnB = projects.savedOnB;

    auto p = twoSlotInstance();
    std::atomic<int> restores { 0 };
    HostThread host ([&]
                     {
                         restore (*p, (restores++ % 2) == 0 ? savedOnB : savedOnA);
                         recordProblem (problemWith (chunkOf (*p)));
                     });

    // The user clicks A/B meanwhile; the editor's control moves "presetAB".
    auto* presetAB = p->apvts.getParameter ("presetAB");
    for (int i = 0; i < 200; ++i)
    {
        presetAB->beginChangeGesture();
        presetAB->setValueNotifyingHost (presetAB->getValue() > 0.5f ? 0.0f : 1.0f);
        presetAB->endChangeGesture();
        if (i % 10 == 0)
            pumpMessages (1);
    }

    EXPECT_GT (host.finish(), 0);
    pumpMessages (50); // the restores' "presetAB" changes reach the message thread

    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
    const bool slotB = plain (*p, "presetAB") > 0.5f;
    EXPECT_EQ (p->activeSlotIsB.load(), slotB);
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), slotB ? slotBGain : slotAGain);
    EXPECT_EQ (problemWith (chunkOf (*p)), "");
}

/** A slot switch asked for while a host restores is decided once the restore is over, from
    "presetAB" as it stands then: the newest value wins, the restore's own included. The user's
    click counts although only the switch itself would move "presetAB". */
TEST_F (SlotConcurrencyTest, ASwitchAskedForDuringARestoreIsDecidedAfterIt)
{
    // A project saved on A whose restore changes one parameter before "presetAB" and one after.
    const auto source = twoSlotInstance();
    setPlain (*source, "hfGain", 1.0f);
    setPlain (*source, "unityGain", 1.0f);
    const auto savedOnA = chunkOf (*source);

    const auto hostSets = [] (LumenfoldProcessor& p, bool toB)
    {
        auto* presetAB = p.apvts.getParameter ("presetAB");
        presetAB->beginChangeGesture();
        presetAB->setValueNotifyingHost (toB ? 1.0f : 0.0f);
        presetAB->endChangeGesture();
    };
    const auto click = [] (LumenfoldProcessor& p) { p.switchPresetSlot (true); };
    const auto host = [&] (LumenfoldProcessor& p) { hostSets (p, true); };

    struct Case
    {
        const char* name;
        const char* pauseAt; // "hfGain": before the restore selects its slot; "unityGain": after
        std::function<void (LumenfoldProcessor&)> ask;
        bool slotB;
    };
    const Case cases[] = {
        { "the user's click", "unityGain", click, true },
        { "the host's change", "unityGain", host, true },
        { "the host's change, then a newer one back", "unityGain", [&] (LumenfoldProcessor& p)
          {
              host (p);
              hostSets (p, false);
          },
          false },
        { "the user's click, then the host's change back", "unityGain", [&] (LumenfoldProcessor& p)
          {
              click (p);
              hostSets (p, false);
          },
          false },
        // The restore selects slot A after the request, as if the request had come just before it.
        { "the user's click before the restore selects its slot", "hfGain", click, false },
        { "the host's change before the restore selects its slot", "hfGain", host, false },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.name) + " (" + c.pauseAt + ")";
        auto p = twoSlotInstance();
        SlowParameter slow (*p, c.pauseAt, 200);
        std::thread hostThread ([&] { restore (*p, savedOnA); });
        ASSERT_TRUE (slow.paused.wait (5000));

        c.ask (*p);
        pumpMessages (20);
        hostThread.join();
        pumpMessages (50);

        EXPECT_EQ (p->activeSlotIsB.load(), c.slotB) << what;
        EXPECT_FLOAT_EQ (plain (*p, "presetAB"), c.slotB ? 1.0f : 0.0f) << what;
        EXPECT_FLOAT_EQ (plain (*p, "lfGain"), c.slotB ? slotBGain : slotAGain) << what;
        EXPECT_EQ (problemWith (chunkOf (*p)), "") << what;
    }
}

/** A host restores a project saved on B and then at once one saved on A, on its own thread: the
    first restore's "presetAB" change reaches the message thread only while the second restore
    runs. It must not switch away from the slot the second restore selects. */
TEST_F (SlotConcurrencyTest, AChangeFromAnEarlierRestoreNeverSwitchesAwayFromALaterOne)
{
    const auto projects = projectsOnBothSlots();
    const auto &savedOnA = projects.savedOnA, &savedOnB = projects.savedOnB;

    auto p = twoSlotInstance();
    std::thread ([&] { restore (*p, savedOnB); }).join(); // the message thread has not run since

    SlowParameter slow (*p, "lfGain", 200); // restored before "presetAB"
    std::thread host ([&] { restore (*p, savedOnA); });
    ASSERT_TRUE (slow.paused.wait (5000));
    pumpMessages (50); // the message thread takes up the first restore's change meanwhile
    host.join();
    pumpMessages (50);

    EXPECT_FALSE (p->activeSlotIsB.load());
    EXPECT_FLOAT_EQ (plain (*p, "presetAB"), 0.0f);
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), slotAGain);
    EXPECT_EQ (problemWith (chunkOf (*p)), "");
}

/** Without a message loop (a host that has none, a command-line tool) nothing can run a switch
    later: one asked for while a restore holds the slots waits for the restore, and when the
    restore takes too long it is given up instead of being retried without end. Runs in a process
    of its own, which drops its message manager first. */
TEST_F (SlotConcurrencyTest, WithoutAMessageLoopASwitchWaitsForARestoreForABoundedTime)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            juce::MessageManager::deleteInstance();
            const auto source = twoSlotInstance();
            setPlain (*source, "hfGain", 1.0f);
            const auto savedOnA = chunkOf (*source);
            auto p = twoSlotInstance();
            juce::StringArray failures;
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                failures.add ("a message manager came back");

            {
                // A restore that holds the slots for a moment: the click waits for it, then switches.
                // The wait's bound only guards against a hang here, so a slow machine finishes the
                // restore within it.
                p->slotWaitWithoutMessageLoopMs = 120000.0;
                SlowParameter slow (*p, "hfGain", 300);
                std::thread host ([&] { restore (*p, savedOnA); });
                slow.paused.wait (120000);
                p->switchPresetSlot (true);
                host.join();
                if (! p->activeSlotIsB.load() || plain (*p, "lfGain") != slotBGain)
                    failures.add ("the click did not switch after the restore");
            }
            {
                // One that holds them until the host's change has returned: it waits its bound,
                // then gives up. Were it to wait for the restore, the restore would be over when it
                // returned (the pause ends after two minutes at the latest).
                p->slotWaitWithoutMessageLoopMs = 200.0;
                setPlain (*p, "hfGain", 0.0f);
                SlowParameter slow (*p, "hfGain", 120000);
                std::atomic<bool> restored { false };
                std::thread host ([&] { restore (*p, savedOnA); restored = true; });
                slow.paused.wait (120000);
                setPlain (*p, "presetAB", 1.0f);
                if (restored.load())
                    failures.add ("the host's change waited for the whole restore");
                slow.release.signal();
                host.join();
                if (p->activeSlotIsB.load() != (plain (*p, "presetAB") > 0.5f))
                    failures.add ("slot and \"presetAB\" disagree");
                if (problemWith (chunkOf (*p)).isNotEmpty())
                    failures.add (problemWith (chunkOf (*p)));
            }

            std::fputs (failures.joinIntoString ("; ").toRawUTF8(), stderr);
            std::fflush (stderr);
            std::_Exit (failures.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

/** The user turns "Step Gain" on and off in the editor, after typing gains between the steps,
    while the host saves and restores on its own thread. Neither thread may see the other's
    half-made change of the parameter tree or of the undo history (run under ThreadSanitizer),
    and the snap still works once they are done. */
TEST_F (SlotConcurrencyTest, SteppingOnAndOffDuringHostSavesAndRestores)
{
    auto p = std::make_unique<LumenfoldProcessor>();
    p->prepareToPlay (48000.0, 512);
    setPlain (*p, "stepGain", 0.0f);
    setPlain (*p, "hmfGain", -4.37f);
    const auto project = chunkOf (*p);

    std::atomic<int> rounds { 0 };
    HostThread host (
        [&]
        {
        const auto saved = chunkOf (*p);
        restore (*p, (rounds++ % 2) == 0 ? project : saved);
    });

    // The gain knob and the "Step Gain" key, through the attachments the editor binds them with.
    PolledParameterAttachment gainKnob (
        *p->apvts.getParameter ("lfGain"), [] (float) {}, [&p] { p->beginUndoTransaction(); });
    PolledParameterAttachment stepKey (
        *p->apvts.getParameter ("stepGain"), [] (float) {}, [&p] { p->beginUndoTransaction(); });
    const auto typeAndStep = [&] (int i)
    {
        stepKey.setValueAsCompleteGesture (0.0f);
        gainKnob.setValueAsCompleteGesture (2.13f + 0.01f * (float) (i % 10));
        stepKey.setValueAsCompleteGesture (1.0f);
    };
    for (int i = 0; i < 300; ++i)
    {
        typeAndStep (i);
        if (i % 10 == 0)
            pumpMessages (1);
    }

    EXPECT_GT (host.finish(), 0);
    pumpMessages (50);
    typeAndStep (1);
    EXPECT_FLOAT_EQ (plain (*p, "stepGain"), 1.0f);
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), 2.25f);
    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_FLOAT_EQ (plain (*p, "stepGain"), 0.0f);
    EXPECT_NEAR (plain (*p, "lfGain"), 2.14f, 1.0e-4f);
}

} // namespace

/** The user steps through the undo history with the top bar's buttons while the host saves and
    restores on its own thread: an undo rewrites the parameter tree that a restore replaces, so
    neither may see the other half done (run under ThreadSanitizer). */
TEST_F (SlotConcurrencyTest, UndoAndRedoDuringHostSavesAndRestores)
{
    auto p = std::make_unique<LumenfoldProcessor>();
    p->prepareToPlay (48000.0, 512);
    const auto project = chunkOf (*p);

    // A restore clears the history: the host pauses between them, so that there is something to
    // undo now and then.
    std::atomic<int> rounds { 0 };
    HostThread host (
        [&]
        {
        const auto saved = chunkOf (*p);
        restore (*p, (rounds++ % 2) == 0 ? project : saved);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    });

    PolledParameterAttachment gainKnob (
        *p->apvts.getParameter ("lfGain"), [] (float) {}, [&p] { p->beginUndoTransaction(); });
    int undone = 0;
    for (int i = 0; i < 60; ++i)
    {
        gainKnob.setValueAsCompleteGesture (1.0f + 0.25f * (float) (i % 8));
        pumpMessages (40); // the tree takes the change into the history on its timer
        undone += p->undo() ? 1 : 0;
        p->redo();
    }

    EXPECT_GT (host.finish(), 0);

    // Afterwards both still step through the history (the tree records a change when its timer
    // catches up with the parameter, at most half a second later).
    pumpMessages (50);
    gainKnob.setValueAsCompleteGesture (5.0f);
    ASSERT_TRUE (tarrow::test::waitForTheTree (*p));
    gainKnob.setValueAsCompleteGesture (6.0f);
    ASSERT_TRUE (tarrow::test::waitForTheTree (*p));
    ASSERT_TRUE (p->undo());
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), 5.0f);
    ASSERT_TRUE (p->redo());
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), 6.0f);
    EXPECT_GT (undone, 0);
}
