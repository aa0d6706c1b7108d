// A part of the editor repainted on its own must come out exactly as the same part of a whole
// paint: otherwise every knob turn, meter tick or window moved over the editor leaves the picture
// a little off from what a freshly opened editor shows. Painted here as the host's window paints
// it, once whole, then area by area: each component's own area, as its repaint asks, and tiles
// cutting across everything, as the X server's exposes after a window moved away. (At scales
// between whole numbers every repaint is the whole editor's; another test holds that.)

#include "EditorTestSupport.h"
#include "HostWindow.h"
#include "support/ImageMeasures.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/KnobFilmstrips.h"
#include "ui/LumenfoldEditor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tarrow;

const juce::Colour unpainted (0xFFFF00FF);

/** Paints the window into the picture inside the area only (everything when it is empty). */
void paintInto (juce::Image& picture, juce::Component& window, juce::Rectangle<int> area = {})
{
    juce::Graphics g (picture);
    if (! area.isEmpty())
    {
        g.reduceClipRegion (area);
        g.setColour (unpainted); // what a part left out would show
        g.fillRect (area);
    }
    window.paintEntireComponent (g, false);
}

/** The pixels that differ between two pictures, if any. */
juce::String differences (const juce::Image& whole, const juce::Image& repainted)
{
    const auto d = test::differingPixels (whole, repainted);
    return d.pixels == 0 ? juce::String() : juce::String (d.pixels) + " pixels within " + d.area.toString();
}

std::vector<juce::Component*> visibleDescendants (juce::Component& root)
{
    std::vector<juce::Component*> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (child->isVisible() && ! child->getLocalBounds().isEmpty())
            {
                found.push_back (child);
                visit (*child);
            }
    };
    visit (root);
    return found;
}

class EditorPartialRepaint : public ::testing::TestWithParam<int> // the editor's size in percent
{
protected:
    test::ForgetRememberedUiSettings forgotten; // before the processor, which takes them over
    LumenfoldProcessor processor;
};

TEST_P (EditorPartialRepaint, AnyAreaRepaintedAloneLooksAsInAWholePaint)
{
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        KnobFilmstrips::getWhole (KnobFilmstrips::stripAt (i)); // no stand-in frames
    processor.uiScalePercent = GetParam();
    LumenfoldEditor editor (processor);
    test::HostWindow window (editor);
    window.setVisible (true);

    juce::Image whole (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    paintInto (whole, window);
    paintInto (whole, window); // every cache settled

    // Each component's own repaint.
    juce::StringArray differing;
    for (auto* c : visibleDescendants (editor))
    {
        auto picture = whole.createCopy();
        const auto area = window.getLocalArea (c, c->getLocalBounds());
        paintInto (picture, window, area);
        if (const auto d = differences (whole, picture); d.isNotEmpty())
            differing.add ((c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name())) + ": " + d);
    }
    EXPECT_TRUE (differing.isEmpty()) << "repainted alone: " << differing.joinIntoString ("; ");

    // Tiles of odd sizes, cutting across every picture.
    auto tiled = whole.createCopy();
    tiled.clear (tiled.getBounds(), unpainted);
    for (int y = 0; y < tiled.getHeight(); y += 47)
        for (int x = 0; x < tiled.getWidth(); x += 83)
            paintInto (tiled, window, { x, y, 83, 47 });
    EXPECT_EQ (differences (whole, tiled), juce::String()) << "painted in tiles";
}

INSTANTIATE_TEST_SUITE_P (EditorSizes, EditorPartialRepaint, ::testing::Values (75, 100, 150),
                          [] (const auto& info) { return std::to_string (info.param) + "_percent"; });

} // namespace
