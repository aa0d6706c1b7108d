// An editor resized while it is open must look exactly like one opened at that size: the window on
// the screen is resized the ways a user or a host does it (the "Window Size" menu's path, a drag
// of the resize corner, a host setting the size), left to settle, and its picture and the trim
// row's layout are compared with a fresh editor opened at the new size on the same processor. The
// editor sits in the window the way the plug-in client embeds it in a host: as the child of a
// component of the client's, which follows the editor's size only after the editor has laid
// itself out.

#include "DesktopMouse.h"
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"
#include "support/ImageMeasures.h"
#include "support/MessagePump.h"

#include "ui/LumenfoldEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tarrow::LumenfoldEditor;
using tarrow::LumenfoldProcessor;

/** Runs the message loop until the editor's timer has ticked the given number of times (its
    undo counter steps once a tick and wraps at 15) and no size fix is pending. */
bool settle (const LumenfoldEditor& editor, int ticks = 3)
{
    auto last = editor.undoTicks;
    int seen = 0;
    return tarrow::test::pumpMessagesUntil (
        [&]
        {
        seen += (editor.undoTicks - last + 15) % 15;
        last = editor.undoTicks;
        return seen >= ticks && editor.pendingFixWidth == 0 && editor.pendingFixHeight == 0;
    });
}

/** An editor on the desktop, shown, as a host's window holds it: inside a component that takes
    the editor's size when the editor changes it (the client asks the host to resize the view),
    and gives the editor its own size when the host resizes it. */
struct OpenWindow : juce::Component
{
    explicit OpenWindow (LumenfoldProcessor& processor)
        : editor (processor)
    {
        tarrow::test::ignoreXErrors();
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        // Right of the pointer, which would light up whatever control it lay over.
        setTopLeftPosition (juce::Desktop::getMousePosition().x + 1, 0);
        setVisible (true);
        addToDesktop (0);
    }

    ~OpenWindow() override { removeFromDesktop(); }

    void childBoundsChanged (juce::Component*) override
    {
        if (! resizingEditor)
            setSize (editor.getWidth(), editor.getHeight());
    }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> guard (resizingEditor, true);
        editor.setBounds (getLocalBounds());
    }

    LumenfoldEditor editor;
    bool resizingEditor = false;
};

std::vector<std::string> childBounds (juce::Component& parent)
{
    std::vector<std::string> bounds;
    for (auto* child : parent.getChildren())
        bounds.push_back (child->getBounds().toString().toStdString());
    return bounds;
}

struct Resize
{
    const char* path;
    bool curve;
    int fromPercent, toPercent;
};

void PrintTo (const Resize& r, std::ostream* out)
{
    *out << r.path << (r.curve ? ", curve shown, " : ", ") << r.fromPercent << " % to " << r.toPercent << " %";
}

// Every size the "Window Size" menu offers, reached from the default size, and back to the
// default from the largest and the smallest; a host's resize, a drag of the resize corner and the
// curve-shown layout at the largest size.
const Resize resizes[] = {
    { "menu", false, 100, 75 },  { "menu", false, 100, 90 },  { "menu", false, 100, 110 },
    { "menu", false, 100, 125 }, { "menu", false, 100, 150 }, { "menu", false, 150, 100 },
    { "menu", false, 75, 100 },  { "host", false, 100, 150 }, { "corner", false, 100, 150 },
    { "menu", true, 100, 150 },
};

class EditorLiveResize : public ::testing::TestWithParam<Resize>
{
protected:
    tarrow::test::ForgetRememberedUiSettings forgotten; // before the processor, which takes them over
    LumenfoldProcessor processor;
};

TEST_P (EditorLiveResize, LooksLikeAnEditorOpenedAtTheNewSize)
{
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const auto& r = GetParam();
    processor.uiEqCurveExpanded = r.curve;
    processor.uiScalePercent = r.fromPercent;

    juce::Image resizedPicture;
    std::vector<std::string> resizedRow;
    {
        OpenWindow window (processor);
        auto& editor = window.editor;
        ASSERT_TRUE (settle (editor));

        const juce::String path (r.path);
        if (path == "menu")
        {
            editor.applyWindowScale (r.toPercent);
        }
        else if (path == "corner")
        {
            // The user drags the resize corner to the new size and lets go.
            const auto p = (float) r.toPercent / 100.0f;
            const juce::Point<float> grip ((float) editor.getWidth() - 8.0f, (float) editor.getHeight() - 8.0f);
            const auto to = grip
                            + juce::Point<float> (1100.0f * p - (float) editor.getWidth(),
                                                  794.0f * p - (float) editor.getHeight());
            tarrow::test::DesktopMouse mouse (window);
            mouse.press (grip);
            mouse.dragTo (to);
            mouse.release (to);
        }
        else
        {
            // A host sizes its window, and the view in it with it.
            const auto p = (float) r.toPercent / 100.0f;
            window.setSize (juce::roundToInt (1100.0f * p), juce::roundToInt (794.0f * p));
        }
        ASSERT_TRUE (settle (editor));
        ASSERT_EQ (processor.uiScalePercent.load(), r.toPercent);
        resizedPicture = tarrow::test::render (editor);
        resizedRow = childBounds (*editor.trimMeterRow);
    }

    OpenWindow fresh (processor);
    ASSERT_TRUE (settle (fresh.editor));
    const auto freshPicture = tarrow::test::render (fresh.editor);

    EXPECT_EQ (resizedRow, childBounds (*fresh.editor.trimMeterRow));
    ASSERT_EQ (resizedPicture.getBounds(), freshPicture.getBounds());
    const auto difference = tarrow::test::differingPixels (resizedPicture, freshPicture);
    EXPECT_EQ (difference.pixels, 0) << "within " << difference.area.toString();
}

INSTANTIATE_TEST_SUITE_P (EditorWindow, EditorLiveResize, ::testing::ValuesIn (resizes),
                          [] (const ::testing::TestParamInfo<Resize>& param)
                          {
    const auto& r = param.param;
    return std::string (r.path) + (r.curve ? "_curve_" : "_") + std::to_string (r.fromPercent) + "_to_"
           + std::to_string (r.toPercent);
});

} // namespace
