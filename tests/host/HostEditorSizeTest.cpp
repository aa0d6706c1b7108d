// The editor's size and picture through the VST3 host follow from its size setting and the host's
// content scale alone: an editor reopened at a scale, or brought to it from another scale (as when
// the host's window moves to a monitor of another scale), is the size of the first editor of a
// fresh instance opened at that scale and shows the same picture.

#include "HostedEditor.h"
#include "host/EditorOnScreen.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <ostream>

namespace
{
using tarrow::host::HostedEditor;
using tarrow::test::editorPlace;
using tarrow::test::HostedPluginTest;

struct ScaleCase
{
    const char* name;
    float from, scale; // the editor is brought from one scale to the other, then reopened
    int width, height; // what the host shows of a first editor at the scale
};

void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

const ScaleCase scaleCases[] = {
    { "At_0_75", 1.25f, 0.75f, 825, 596 },
    { "At_1_25", 1.75f, 1.25f, 1375, 993 },
    { "At_1_5", 1.25f, 1.5f, 1650, 1191 },
    { "At_1_75", 1.25f, 1.75f, 1925, 1390 },
};

/** Gives the editor each scale in turn, as a host does, and lets the message loop settle each. */
void applyScales (HostedEditor& editor, std::initializer_list<float> scales)
{
    for (const auto scale : scales)
    {
        editor.setScale (scale);
        HostedEditor::pump (200);
    }
}

/** The editor is the size of the first editor at the scale and shows its picture. */
void expectLikeTheFirst (HostedEditor& shown, const ScaleCase& c, const juce::Image& first)
{
    const auto bounds = shown.getEditorBounds();
    EXPECT_EQ (bounds.getWidth(), c.width);
    EXPECT_EQ (bounds.getHeight(), c.height);
    // The picture is worth waiting for only at the right size.
    const auto differing = bounds.getWidth() == c.width && bounds.getHeight() == c.height
                               ? tarrow::test::differenceWhenSettled (shown, first)
                               : tarrow::test::differingPixelCount (shown.readPicture(), first);
    EXPECT_EQ (differing, 0) << "pixels differ from the first editor's";
}

class HostEditorSize : public HostedPluginTest,
                       public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P (HostEditorSize, RescaledOrReopenedIsTheFirstEditorAtTheScale)
{
    if (! tarrow::test::haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const auto& c = GetParam();
    auto plugin = load();
    auto twin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (twin, nullptr);
    tarrow::test::movePointerAway();

    // The first editor a fresh instance opens at the scale: its size, and what it shows.
    juce::Image first;
    {
        HostedEditor editor (*twin, editorPlace);
        ASSERT_TRUE (editor.isOpen());
        applyScales (editor, { c.scale });
        EXPECT_EQ (editor.getEditorBounds().getWidth(), c.width);
        EXPECT_EQ (editor.getEditorBounds().getHeight(), c.height);
        first = editor.readPicture();
    }
    ASSERT_TRUE (first.isValid());

    {
        SCOPED_TRACE ("brought from another scale, as a window moved to another monitor");
        HostedEditor shown (*plugin, editorPlace);
        ASSERT_TRUE (shown.isOpen());
        applyScales (shown, { c.from, c.scale });
        expectLikeTheFirst (shown, c, first);
    }
    {
        SCOPED_TRACE ("reopened at the scale");
        HostedEditor shown (*plugin, editorPlace);
        ASSERT_TRUE (shown.isOpen());
        applyScales (shown, { c.scale });
        expectLikeTheFirst (shown, c, first);
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, HostEditorSize, ::testing::ValuesIn (scaleCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
