// The editor's picture on the screen, through the VST3 host, compared pixel for pixel with a
// freshly opened editor in the same state: after the host changes the content scale while
// automation turns the knobs, and after a second instance's editor opened and closed over it.
// Parts repainted on their own may leave pixels here and there a few levels off from a whole
// paint, which no one can see; any pixel off by more than that (a stale knob frame, a wrong value
// or text, a part left unpainted, anything a pixel off) fails. The waits end on the pictures agreeing (a
// generous bound only guards against a hang), so the verdict does not depend on how long the
// machine took; the scale case runs with every core busy as well.

#include "BusyCores.h"
#include "HostedEditor.h"
#include "host/EditorOnScreen.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using tarrow::host::HostedEditor;
using tarrow::test::differenceWhenSettled;
using tarrow::test::differingPixelCount;
using tarrow::test::freshPicture;
using tarrow::test::haveDisplay;
using tarrow::test::HostedPluginTest;
using tarrow::test::movePointerAway;

/** Turns every knob's parameter as a host's automation does, each to its own place of the round. */
void turnKnobs (juce::AudioPluginInstance& plugin, int round)
{
    int i = 0;
    for (auto* parameter : plugin.getParameters())
    {
        if (parameter->getNumSteps() <= 3)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost ((float) ((i * 7 + round * 23) % 64) / 63.0f);
        parameter->endChangeGesture();
        ++i;
    }
}

class HostEditorPicture : public HostedPluginTest,
                          public ::testing::WithParamInterface<int> // the cores kept busy
{
};

TEST_P (HostEditorPicture, AfterAScaleChangeAndTurnedKnobsTheEditorLooksFreshlyOpened)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto plugin = load();
    auto twin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (twin, nullptr);
    movePointerAway();
    tarrow::host::BusyCores busy (GetParam());

    // What the editor is to show in the end: a fresh editor of an instance in the final state.
    turnKnobs (*twin, 3);
    const auto expected = freshPicture (*twin, 1.25f);
    ASSERT_TRUE (expected.isValid());

    // Turned a moment after opening, while the knobs' strips are still being decoded, then
    // rescaled by the host and turned again, and once more later.
    HostedEditor shown (*plugin, tarrow::test::editorPlace, 40);
    ASSERT_TRUE (shown.isOpen());
    turnKnobs (*plugin, 1);
    shown.setScale (1.25f);
    turnKnobs (*plugin, 2);
    HostedEditor::pump (800);
    turnKnobs (*plugin, 3);

    EXPECT_EQ (differenceWhenSettled (shown, expected), 0);
}

/** Host automation from a thread of the host's own, as its audio thread writes it: every knob's
    parameter of the instances sweeps its range until stopped, each at a place of its own, then
    stays where the last sweep left it. */
class KnobAutomation
{
public:
    explicit KnobAutomation (std::vector<juce::AudioPluginInstance*> pluginsToMove)
        : plugins (std::move (pluginsToMove)),
          thread ([this] { run(); })
    {
    }

    ~KnobAutomation() { stop(); }

    void stop()
    {
        moving = false;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        for (int step = 0; moving; ++step)
        {
            for (auto* plugin : plugins)
            {
                int i = 0;
                for (auto* parameter : plugin->getParameters())
                    if (parameter->getNumSteps() > 3)
                        parameter->setValue ((float) ((i++ * 7 + step) % 64) / 63.0f);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    std::vector<juce::AudioPluginInstance*> plugins;
    std::atomic<bool> moving { true };
    std::thread thread;
};

/** A fresh editor's picture of an instance holding the other's state, opened where it covers
    no other editor: closing over one, it would leave its own picture there for a missed repaint
    to hide behind. */
juce::Image freshPictureOfState (juce::AudioPluginInstance& from, juce::AudioPluginInstance& twin, juce::Point<int> at)
{
    juce::MemoryBlock state;
    from.getStateInformation (state);
    twin.setStateInformation (state.getData(), (int) state.getSize());
    HostedEditor::pump (200);
    return freshPicture (twin, 1.0f, at);
}

// Three instances' editors open in one host, the middle one over parts of the other two; it is
// closed while host automation turns the knobs of the first and the third, right after they
// opened (their knobs' strips still being decoded). Both must end up showing the last values,
// as an editor freshly opened elsewhere on the screen shows them.
TEST_P (HostEditorPicture, WithTheMiddleOfThreeEditorsClosedTheOthersShowTheAutomatedKnobs)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto first = load(), middle = load(), third = load(), twin = load();
    ASSERT_TRUE (first != nullptr && middle != nullptr && third != nullptr && twin != nullptr);
    movePointerAway();
    tarrow::host::BusyCores busy (GetParam());

    std::optional<HostedEditor> firstEditor, middleEditor, thirdEditor;
    firstEditor.emplace (*first, tarrow::test::editorPlace, 0);
    middleEditor.emplace (*middle, tarrow::test::editorPlace + juce::Point<int> (600, 300), 0);
    thirdEditor.emplace (*third, tarrow::test::editorPlace + juce::Point<int> (1200, 0), 0);
    ASSERT_TRUE (firstEditor->isOpen() && middleEditor->isOpen() && thirdEditor->isOpen());
    {
        KnobAutomation automation ({ first.get(), third.get() });
        HostedEditor::pump (300);
        middleEditor.reset();
        HostedEditor::pump (700);
    }

    const auto below = tarrow::test::editorPlace + juce::Point<int> (0, 800);
    const auto firstExpected = freshPictureOfState (*first, *twin, below);
    const auto thirdExpected = freshPictureOfState (*third, *twin, below);
    ASSERT_TRUE (firstExpected.isValid() && thirdExpected.isValid());
    EXPECT_EQ (differenceWhenSettled (*firstEditor, firstExpected), 0) << "the first editor";
    EXPECT_EQ (differenceWhenSettled (*thirdEditor, thirdExpected), 0) << "the third editor";
}

// A second instance's editor, unlike the first one, opened over it and closed: the first must
// draw again what the second covered (a reference editor closed over it would leave the expected
// picture there whether or not it did, so the reference is read before).
TEST_P (HostEditorPicture, AnEditorClosedOverAnotherLeavesTheOthersOwnPicture)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto first = load(), second = load(), twin = load();
    ASSERT_TRUE (first != nullptr && second != nullptr && twin != nullptr);
    movePointerAway();
    tarrow::host::BusyCores busy (GetParam());
    turnKnobs (*second, 5); // so that the second editor looks unlike the first
    const auto expected = freshPicture (*twin, 1.0f);
    ASSERT_TRUE (expected.isValid());

    HostedEditor shown (*first, tarrow::test::editorPlace);
    ASSERT_TRUE (shown.isOpen());
    {
        HostedEditor other (*second, tarrow::test::editorPlace + juce::Point<int> (200, 100));
        ASSERT_TRUE (other.isOpen());
    }
    EXPECT_EQ (differenceWhenSettled (shown, expected), 0);
}

INSTANTIATE_TEST_SUITE_P (QuietAndBusy, HostEditorPicture,
                          ::testing::Values (0, (int) std::thread::hardware_concurrency()),
                          [] (const auto& info) { return std::string (info.param == 0 ? "quiet" : "busy"); });

// Two instances in one host, both editors open on the host's message thread, the second one's
// window over part of the first: when the second closes, the first editor must keep running.
// Host automation then turns the first instance's knobs, and its editor must show that.
TEST_F (HostedPluginTest, ASecondInstancesEditorClosingLeavesTheFirstOneRunning)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    movePointerAway();

    HostedEditor shown (*first, tarrow::test::editorPlace);
    ASSERT_TRUE (shown.isOpen());
    {
        HostedEditor other (*second, tarrow::test::editorPlace + juce::Point<int> (200, 100));
        ASSERT_TRUE (other.isOpen());
    }
    const auto before = shown.readPicture();
    ASSERT_TRUE (before.isValid());

    turnKnobs (*first, 1);
    EXPECT_TRUE (tarrow::test::waitFor ([&] { return differingPixelCount (before, shown.readPicture()) > 0; }))
        << "the first editor no longer draws";
}

} // namespace
