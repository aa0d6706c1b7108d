#include "host/HostFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

// Opens the editor in a real window through the host tool and checks that something was drawn.
TEST (HostEditor, OpensInAWindowAndDraws)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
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
    EXPECT_GT (image.getWidth(), 100);
    EXPECT_GT (image.getHeight(), 100);

    // Not a blank window: more than a handful of distinct colours.
    juce::SortedSet<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.add (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 8);
}

} // namespace
