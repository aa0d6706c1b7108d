// The editor's picture on the screen, through the VST3 host, compared pixel for pixel with a
// freshly opened editor in the same state: after the host changes the content scale while
// automation turns the knobs, and after a second instance's editor opened and closed over it.
// Parts repainted on their own may leave a few pixels along their edges some levels off from a
// whole paint, which no one can see; any pixel off by more than that (a stale knob frame, a
// wrong value or text, anything a pixel off) fails. The waits end on the pictures agreeing (a
// generous bound only guards against a hang), so the verdict does not depend on how long the
// machine took; the scale case runs with every core busy as well.

#include "BusyCores.h"
#include "HostedEditor.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"
#include "support/ImageMeasures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace
{
using tarrow::host::HostedEditor;
using tarrow::test::haveDisplay;
using tarrow::test::HostedPluginTest;

const juce::Point<int> place { 0, 0 };

/** Puts the pointer in the display's far corner, away from every editor: one resting over a
    button lights it, and an editor opened under it may or may not hear it enter. */
void movePointerAway()
{
    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    juce::Desktop::setMousePosition (area.getBottomRight() - juce::Point<int> (1, 1));
}

/** How many pixels of two pictures differ (every pixel when their sizes differ). */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() ? tarrow::test::differingPixels (a, b).pixels : juce::jmax (b.getWidth() * b.getHeight(), 1);
}

/** How many pixels of two pictures differ by more than the edges of repainted parts may. */
int visiblyDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() ? tarrow::test::differingLevels (a, b, tarrow::test::LevelDifference::invisible).visible
                       : juce::jmax (b.getWidth() * b.getHeight(), 1);
}

/** Reads the editor until its picture looks as the expected one; the pixels that still differ
    visibly when the bound ran out. With LUMENFOLD_PICTURE_DUMP naming a folder, a failure leaves
    both pictures there to look at. */
int differenceWhenSettled (HostedEditor& shown, const juce::Image& expected)
{
    int differing = 0;
    juce::Image last;
    tarrow::test::waitFor (
        [&]
        {
        last = shown.readPicture();
        differing = visiblyDifferingPixels (last, expected);
        return differing == 0;
    });
    if (last.isValid()) // what the edges of repainted parts left, for the record
        ::testing::Test::RecordProperty (
            "largest_level_difference",
            tarrow::test::differingLevels (last, expected, tarrow::test::LevelDifference::invisible).largest);
    if (differing != 0)
        if (auto dir = juce::SystemStats::getEnvironmentVariable ("LUMENFOLD_PICTURE_DUMP", {}); dir.isNotEmpty())
        {
            auto write = [&] (const juce::Image& image, const char* name)
            {
                juce::File file = juce::File (dir).getChildFile (name);
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            };
            write (shown.readPicture(), "shown.png");
            write (expected, "expected.png");
        }
    return differing;
}

/** The picture of a freshly opened editor of the instance, at that scale (then closed). */
juce::Image freshPicture (juce::AudioPluginInstance& plugin, float scale)
{
    HostedEditor fresh (plugin, place);
    if (scale != 1.0f)
        fresh.setScale (scale);
    return fresh.readPicture();
}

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
    HostedEditor shown (*plugin, place, 40);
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

    HostedEditor shown (*first, place);
    ASSERT_TRUE (shown.isOpen());
    {
        HostedEditor other (*second, place + juce::Point<int> (200, 100));
        ASSERT_TRUE (other.isOpen());
    }
    const auto before = shown.readPicture();
    ASSERT_TRUE (before.isValid());

    turnKnobs (*first, 1);
    EXPECT_TRUE (tarrow::test::waitFor ([&] { return differingPixels (before, shown.readPicture()) > 0; }))
        << "the first editor no longer draws";
}

} // namespace
