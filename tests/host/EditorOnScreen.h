#pragma once

#include "HostedEditor.h"
#include "host/HostSupport.h"
#include "support/ImageMeasures.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow::test
{

/** Where the host tests put the editors whose pictures they compare. */
inline const juce::Point<int> editorPlace { 0, 0 };

/** Puts the pointer in the display's far corner, away from every editor: one resting over a
    button lights it, and an editor opened under it may or may not hear it enter. */
inline void movePointerAway()
{
    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    juce::Desktop::setMousePosition (area.getBottomRight() - juce::Point<int> (1, 1));
}

/** How many pixels of two pictures differ by more than parts repainted alone may: where both lie,
    and every pixel that only one of them covers. */
inline int differingPixelCount (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight(), 1);
    const auto visible = [] (const juce::Image& x, const juce::Image& y)
    { return differingLevels (x, y, LevelDifference::invisible).visible; };
    if (a.getBounds() == b.getBounds())
        return visible (a, b);

    const auto common = a.getBounds().getIntersection (b.getBounds());
    const auto inCommon = visible (a.getClippedImage (common), b.getClippedImage (common));
    return inCommon + a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight()
           - 2 * common.getWidth() * common.getHeight();
}

/** Reads the editor until its picture looks as the expected one; the pixels that still differ
    visibly when the bound ran out. With LUMENFOLD_PICTURE_DUMP naming a folder, a failure leaves both
    pictures there to look at. */
inline int differenceWhenSettled (host::HostedEditor& shown, const juce::Image& expected)
{
    int differing = 0;
    juce::Image last;
    waitFor (
        [&]
        {
        last = shown.readPicture();
        differing = differingPixelCount (last, expected);
        return differing == 0;
    });
    if (last.isValid() && last.getBounds() == expected.getBounds()) // what parts repainted alone left
        ::testing::Test::RecordProperty ("largest_level_difference",
                                         differingLevels (last, expected, LevelDifference::invisible).largest);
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
inline juce::Image freshPicture (juce::AudioPluginInstance& plugin, float scale, juce::Point<int> at = editorPlace)
{
    host::HostedEditor fresh (plugin, at);
    if (scale != 1.0f)
        fresh.setScale (scale);
    return fresh.readPicture();
}

} // namespace tarrow::test
