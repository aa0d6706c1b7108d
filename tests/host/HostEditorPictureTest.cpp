// The editor's picture on the screen, through the VST3 host, compared pixel for pixel with a
// freshly opened editor in the same state: after the host changes the content scale while
// automation turns the knobs, and after a second instance's editor opened and closed over it.
// The waits end on the pictures agreeing (a generous bound only guards against a hang), so the
// verdict does not depend on how long the machine took; the scale case runs with every core
// busy as well.

#include "BusyCores.h"
#include "HostedEditor.h"
#include "host/EditorOnScreen.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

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
