// The editor after a host changes its scale (a host's content-scale call reaches the editor's
// setScaleFactor): every showing knob must end up drawing the frame of its value, whether it was
// turned while its filmstrip was still being decoded (a stand-in frame showing meanwhile) or
// afterwards. Knobs are turned through their parameters, as a host's automation turns them, and
// the editor sits on the desktop inside a window of the host's, as the plug-in's wrapper puts it.
// Run quiet and with every core busy: the verdict waits on orders of events only.

#include "DesktopMouse.h"
#include "EditorTestSupport.h"
#include "HostWindow.h"
#include "support/MessagePump.h"

#include "tools/host/BusyCores.h"
#include "ui/KnobFilmstrips.h"
#include "ui/LumenfoldEditor.h"
#include "ui/widgets/LEDMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using namespace tarrow;
using test::HostWindow;

/** The knobs that are visible inside the root; only those on the screen when showing is set. */
std::vector<KnobComponent*> visibleKnobs (juce::Component& root, bool showing)
{
    std::vector<KnobComponent*> knobs;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* knob = dynamic_cast<KnobComponent*> (child);
                knob != nullptr && (showing ? knob->isShowing() : knob->isVisible()))
                knobs.push_back (knob);
            visit (*child);
        }
    };
    visit (root);
    return knobs;
}

std::vector<KnobComponent*> showingKnobs (juce::Component& root)
{
    return visibleKnobs (root, true);
}

/** The knobs that draw another frame than their value's, with what they draw. */
juce::String staleKnobs (juce::Component& root)
{
    juce::String stale;
    for (auto* knob : showingKnobs (root))
        if (knob->getDrawnFrame() != knob->getCurrentFrame())
            stale << knob->getName() << "@" << knob->getBounds().toString() << " drew " << knob->getDrawnFrame()
                  << " for " << knob->getCurrentFrame() << "; ";
    return stale;
}

bool allStripsDecoded()
{
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        if (! KnobFilmstrips::isDecodedWhole (KnobFilmstrips::stripAt (i)))
            return false;
    return true;
}

/** Turns every knob's parameter as a host's automation does, each to its own place of the round. */
void turnKnobs (LumenfoldProcessor& processor, int round)
{
    int i = 0;
    for (auto* parameter : processor.getParameters())
    {
        if (parameter->getNumSteps() <= 3)
            continue;
        const auto value = (float) ((i * 7 + round * 23) % 64) / 63.0f;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
        ++i;
    }
}

class EditorScale : public ::testing::TestWithParam<int> // the cores kept busy
{
protected:
    test::ForgetRememberedUiSettings forgotten; // before the processor, which takes them over
    LumenfoldProcessor processor;
};

TEST_P (EditorScale, EveryKnobDrawsItsValuesFrameAfterTheHostChangesTheScale)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    test::ignoreXErrors();
    ASSERT_FALSE (allStripsDecoded()) << "each case needs a process of its own";
    host::BusyCores busy (GetParam());

    LumenfoldEditor editor (processor);
    HostWindow window (editor);
    window.addToDesktop (0);
    window.setVisible (true);

    // The first picture: every knob has drawn (the whole strips are asked for only later).
    const auto knobs = showingKnobs (editor);
    ASSERT_GT (knobs.size(), 10u);
    ASSERT_TRUE (test::pumpMessagesUntil (
        [&] { return std::all_of (knobs.begin(), knobs.end(), [] (auto* k) { return k->getDrawnFrame() >= 0; }); }));
    ASSERT_FALSE (allStripsDecoded());

    // Turned while the strips are still being decoded, rescaled, turned again.
    turnKnobs (processor, 1);
    window.setScale (1.25f);
    turnKnobs (processor, 2);

    // Every strip decoded, every stand-in replaced: each knob shows its value's frame.
    test::pumpMessagesUntil ([&] { return allStripsDecoded() && staleKnobs (editor).isEmpty(); });
    ASSERT_TRUE (allStripsDecoded());
    EXPECT_EQ (staleKnobs (editor), juce::String()) << "after the strips came";

    // With every strip at hand (no stand-in involved), a host's change of every knob.
    turnKnobs (processor, 3);
    test::pumpMessagesUntil ([&] { return staleKnobs (editor).isEmpty(); });
    EXPECT_EQ (staleKnobs (editor), juce::String()) << "after a turn with the strips at hand";

    window.removeFromDesktop();
}

/** Sees the areas repainted inside the host's window, and lets them through. */
struct RepaintAreas : juce::CachedComponentImage
{
    juce::Component& window;
    juce::RectangleList<int> areas;

    explicit RepaintAreas (juce::Component& w)
        : window (w)
    {
    }
    void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (window.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};

TEST (EditorScaleRepaints, AtAnyScaleAKnobsOrAMetersRepaintIsItsOwnArea)
{
    // While audio plays the meters change every tick, and automation may turn the knobs as often:
    // at every content scale, whole-numbered or not, each repaints its own area of the host's
    // window and no more.
    test::ForgetRememberedUiSettings forgotten;
    LumenfoldProcessor processor;
    LumenfoldEditor editor (processor);
    HostWindow window (editor);
    window.setVisible (true);
    auto* repaints = new RepaintAreas (window);
    window.setCachedComponentImage (repaints);
    const auto knobs = visibleKnobs (editor, false);
    ASSERT_FALSE (knobs.empty());
    juce::Component* meter = nullptr;
    std::function<void (juce::Component&)> findMeter = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (meter == nullptr && dynamic_cast<LEDMeter*> (child) != nullptr)
                meter = child;
            findMeter (*child);
        }
    };
    findMeter (editor);
    ASSERT_NE (meter, nullptr);

    for (const auto scale : { 1.0f, 2.0f, 1.25f, 1.5f, 0.75f })
    {
        window.setScale (scale);
        for (auto* part : { (juce::Component*) knobs.front(), meter })
        {
            repaints->areas.clear();
            part->repaint();
            const auto area = window.getLocalArea (part, part->getLocalBounds());
            ASSERT_FALSE (repaints->areas.isEmpty()) << scale;
            EXPECT_TRUE (area.expanded (1).contains (repaints->areas.getBounds()))
                << "at scale " << scale << " " << repaints->areas.getBounds().toString() << " repainted for "
                << area.toString();
        }
    }

    window.setCachedComponentImage (nullptr);
}

INSTANTIATE_TEST_SUITE_P (QuietAndBusy, EditorScale, ::testing::Values (0, (int) std::thread::hardware_concurrency()),
                          [] (const auto& info) { return std::string (info.param == 0 ? "quiet" : "busy"); });

} // namespace
