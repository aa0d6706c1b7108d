#include "HostedEditor.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace
{
using tarrow::test::haveDisplay;
using tarrow::test::HostedPluginTest;

/** What the host hears from the plug-in's parameters: changes and the gestures around them. */
struct HostedParameterLog : juce::AudioProcessorParameter::Listener
{
    struct Event
    {
        int parameter;
        enum Kind { begin, set, end } kind;
        float value;
    };

    explicit HostedParameterLog (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostedParameterLog() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override { events.push_back ({ index, Event::set, value }); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ index, starting ? Event::begin : Event::end, 0.0f });
    }

    int count (Event::Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }

    juce::AudioPluginInstance& plugin;
    std::vector<Event> events;
};

// The editor in a real window, through the host tool, as a person would look at it.
TEST (HostEditor, ScreenshotShowsTheWholeEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const auto png = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("editor_screenshot.png");
    png.deleteFile();

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { LUMENFOLD_HOST_TOOL, "screenshot", "--plugin", LUMENFOLD_VST3_PATH,
                                                 "--out", png.getFullPathName() }));
    ASSERT_TRUE (tool.waitForProcessToFinish (60000));
    ASSERT_EQ (tool.getExitCode(), 0u) << tool.readAllProcessOutput();

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // A fresh instance opens at 100 % with the curve hidden: 1100 x 794 inside the window's
    // one-pixel frame.
    ASSERT_EQ (image.getWidth(), 1102);
    ASSERT_EQ (image.getHeight(), 796);

    // Sampled pixels of known controls, top to bottom, in the palette's colours (positions in
    // the editor's pixels).
    const auto at = [&image] (int x, int y) { return image.getPixelAt (x + 1, y + 1); };
    const auto yellow = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 170 && c.getBlue() < 90; };
    const juce::Colour barNavy (0xFF161C38), buttonBlue (0xFF5565CE);

    EXPECT_EQ (at (700, 2), barNavy);              // the top bar, above its controls
    const auto clipMode = at (900, 216);           // "Practical", the clip mode in use, lit red
    EXPECT_TRUE (clipMode.getRed() > 180 && clipMode.getGreen() < 90 && clipMode.getBlue() < 90) << clipMode.toString();
    for (const int x : { 99, 460, 640, 998 })      // the yellow HPF, LMF, HMF and LPF knobs
        EXPECT_TRUE (yellow (at (x, 380))) << x << " " << at (x, 380).toString();
    for (const int y : { 604, 636, 668 })          // the three lit step keys
        EXPECT_TRUE (yellow (at (975, y))) << y << " " << at (975, y).toString();
    EXPECT_EQ (at (550, 743), buttonBlue);         // the "EQ Curve" strip, across the full width
    EXPECT_EQ (at (300, 743), buttonBlue);
    EXPECT_EQ (at (1050, 790), barNavy);           // the bottom bar, below its readouts
}

// A/B clicks in the hosted editor: a host in touch or latch mode records a switch only from a
// gesture, so every click must reach it as exactly one begin, set, end on "Preset A/B".
TEST_F (HostedPluginTest, EveryAbClickIsOneGestureForTheHost)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* presetAB = tarrow::host::findParameter (*plugin, "Preset A/B");
    ASSERT_NE (presetAB, nullptr);
    const auto abIndex = presetAB->getParameterIndex();

    tarrow::host::HostedEditor window (*plugin, { 1300, 700 });
    ASSERT_TRUE (window.isOpen());
    ASSERT_EQ (window.getEditorBounds().getWidth(), 1100);

    // The A/B switch: the eleventh cell of the top bar's left group, 60 wide from x = 456.
    const juce::Point<int> abSwitch (486, 20);

    for (const float slot : { 1.0f, 0.0f, 1.0f })
    {
        SCOPED_TRACE (slot > 0.5f ? "to B" : "to A");
        HostedParameterLog log (*plugin);
        ASSERT_TRUE (window.click (abSwitch));
        window.pump (200);

        EXPECT_EQ (log.count (HostedParameterLog::Event::begin), 1);
        EXPECT_EQ (log.count (HostedParameterLog::Event::end), 1);

        // The gesture is the switch's, and inside it the switch takes the new slot.
        bool inGesture = false, setInside = false;
        for (const auto& e : log.events)
        {
            if (e.kind == HostedParameterLog::Event::begin)
            {
                EXPECT_EQ (e.parameter, abIndex);
                inGesture = true;
            }
            else if (e.kind == HostedParameterLog::Event::end)
            {
                EXPECT_EQ (e.parameter, abIndex);
                inGesture = false;
            }
            else if (inGesture && e.parameter == abIndex)
            {
                EXPECT_EQ (e.value, slot);
                setInside = true;
            }
        }
        EXPECT_TRUE (setInside);
        EXPECT_EQ (presetAB->getValue(), slot);
    }
}

// A host that makes the editors of two instances on its own thread before it attaches any view:
// the framework inside the plug-in runs its messages on a thread of its own meanwhile, so the
// first editor ticks there while the second is made and closed. Run under ThreadSanitizer too.
TEST_F (HostedPluginTest, ASecondEditorMadeAndClosedWhileTheFirstTicks)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> ticking (first->createEditor());
    ASSERT_NE (ticking, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> another (second->createEditor());
        ASSERT_NE (another, nullptr);
        juce::Thread::sleep (40); // the first editor ticks meanwhile
    }
    ticking.reset();
}

} // namespace
