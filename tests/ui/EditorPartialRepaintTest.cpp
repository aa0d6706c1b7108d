// A part of the editor repainted on its own must look as the same part of a whole paint: a knob
// turn, a meter tick or a window moved over the editor must never leave a stale frame, a wrong
// value or text, a part left out, or anything a pixel off. Painted here as the host's window
// paints it, once whole, then region by region as its peer paints regions: each component's own
// area, as its repaint asks, and tiles cutting across everything, as the X server's exposes after
// a window moved away; at the editor's own sizes and at a host's content scales, whole-numbered
// or not.
//
// What may differ is what no one can see: the framework's rasteriser cuts shapes crossing a
// region's edges a little differently from a whole paint, and a region painted with its corner as
// the origin moves gradients by a rounding. Measured over every case here, that leaves no pixel
// more than 24 levels off (the framework's resize grip, whose lines run past the window's corner;
// 13 elsewhere), within the tolerance of 32; a knob drawing its neighbouring frame differs by 135
// levels or more (the second test holds that it stays beyond the tolerance), as does a changed
// digit or anything moved by a pixel.

#include "EditorTestSupport.h"
#include "HostWindow.h"
#include "support/ImageMeasures.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/KnobFilmstrips.h"
#include "ui/LumenfoldEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using namespace tarrow;

/** Paints the window into the picture: whole, or inside the area only as the window's peer
    paints a region, into an image with the region's corner at its origin (the peer keeps one
    image, as large as the largest region so far, so the region's right and bottom edges fall
    inside it where a whole paint has the image's own edges), cleared there, then copied into
    place. */
void paintInto (juce::Image& picture, juce::Component& window, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
    {
        juce::Graphics g (picture);
        window.paintEntireComponent (g, false);
        return;
    }

    area = area.getIntersection (picture.getBounds());
    constexpr int beyond = 16; // of the peer's image past the region
    juce::Image scratch (juce::Image::ARGB, area.getWidth() + beyond, area.getHeight() + beyond, false,
                         juce::SoftwareImageType());
    scratch.clear (scratch.getBounds(), juce::Colour (0xFFFF00FF)); // what the peer's image held before
    scratch.clear (area.withZeroOrigin());
    {
        juce::LowLevelGraphicsSoftwareRenderer context (scratch, -area.getPosition(),
                                                        juce::RectangleList<int> (area.withZeroOrigin()));
        juce::Graphics g (context);
        window.paintEntireComponent (g, false);
    }

    const juce::Image::BitmapData from (scratch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (area.getWidth() * from.pixelStride));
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

struct Case
{
    int percent; // the editor's own size
    float scale; // the host's content scale
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.percent << " % at scale " << c.scale;
}

class EditorPartialRepaint : public ::testing::TestWithParam<Case>
{
protected:
    test::ForgetRememberedUiSettings forgotten; // before the processor, which takes them over
    LumenfoldProcessor processor;
};

TEST_P (EditorPartialRepaint, AnyAreaRepaintedAloneLooksAsInAWholePaint)
{
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        KnobFilmstrips::getWhole (KnobFilmstrips::stripAt (i)); // no stand-in frames
    processor.uiScalePercent = GetParam().percent;
    LumenfoldEditor editor (processor);
    test::HostWindow window (editor);
    if (GetParam().scale != 1.0f)
        window.setScale (GetParam().scale);
    window.setVisible (true);

    juce::Image whole (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    paintInto (whole, window);
    paintInto (whole, window); // every cache settled

    // Each component's own repaint.
    juce::StringArray differing;
    int largest = 0;
    auto picture = whole.createCopy();
    for (auto* c : visibleDescendants (editor))
    {
        const auto area = window.getLocalArea (c, c->getLocalBounds()).getIntersection (whole.getBounds());
        paintInto (picture, window, area); // nothing outside the area is touched
        const auto d = test::differingLevels (whole.getClippedImage (area), picture.getClippedImage (area),
                                              test::LevelDifference::invisible);
        largest = juce::jmax (largest, d.largest);
        if (d.visible > 0)
            differing.add ((c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name())) + ": "
                           + d.describe());
    }
    EXPECT_TRUE (differing.isEmpty()) << "repainted alone: " << differing.joinIntoString ("; ");

    // Tiles of odd sizes, cutting across every picture.
    auto tiled = whole.createCopy();
    tiled.clear (tiled.getBounds(), juce::Colour (0xFFFF00FF)); // what no tile painted would show
    for (int y = 0; y < tiled.getHeight(); y += 47)
        for (int x = 0; x < tiled.getWidth(); x += 83)
            paintInto (tiled, window, { x, y, 83, 47 });
    const auto d = test::differingLevels (whole, tiled, test::LevelDifference::invisible);
    EXPECT_EQ (d.visible, 0) << "painted in tiles: " << d.describe();
    largest = juce::jmax (largest, d.largest);
    RecordProperty ("largest_residue", largest);
}

TEST_P (EditorPartialRepaint, AKnobShowingItsNeighbouringFrameDiffersBeyondTheTolerance)
{
    processor.uiScalePercent = GetParam().percent;
    LumenfoldEditor editor (processor);
    test::HostWindow window (editor);
    if (GetParam().scale != 1.0f)
        window.setScale (GetParam().scale);

    // Each showing knob's face as the screen has it, at its frame and at the next one.
    int smallest = 256;
    juce::StringArray alike;
    for (auto* c : visibleDescendants (editor))
        if (auto* knob = dynamic_cast<KnobComponent*> (c))
        {
            const auto face = window.getLocalArea (knob, knob->getFaceBounds().toNearestInt());
            const auto& strip = KnobFilmstrips::getWhole (knob->getStrip());
            ASSERT_TRUE (strip.isValid());
            const auto frameSize = strip.getHeight();
            const auto frame = knob->getCurrentFrame();
            const auto next = frame + 1 < strip.getWidth() / frameSize ? frame + 1 : frame - 1;
            const auto shown = [&] (int index)
            {
                juce::Image image (juce::Image::ARGB, face.getWidth(), face.getHeight(), true,
                                   juce::SoftwareImageType());
                juce::Graphics g (image);
                g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
                g.drawImage (strip.getClippedImage ({ index * frameSize, 0, frameSize, frameSize }),
                             image.getBounds().toFloat());
                return image;
            };
            const auto d = test::differingLevels (shown (frame), shown (next), test::LevelDifference::invisible);
            smallest = juce::jmin (smallest, d.largest);
            if (d.visible == 0)
                alike.add (knob->getName() + " frames " + juce::String (frame) + " and " + juce::String (next) + ": "
                           + d.describe());
        }
    EXPECT_TRUE (alike.isEmpty()) << alike.joinIntoString ("; ");
    RecordProperty ("smallest_neighbouring_frame_difference", smallest);
}

/** Counts its paints. */
struct PaintProbe : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics&) override { ++paints; }
};

TEST (EditorRepaintAreas, PartsRepaintedTogetherPaintNothingBetweenThem)
{
    // A meter at the top and a readout at the bottom change in the same tick: the host's window
    // paints those two areas, and nothing of the editor between them is painted again (while
    // audio plays that is every tick, and the whole editor's paint would cost several times the
    // two parts').
    test::ForgetRememberedUiSettings forgotten;
    LumenfoldProcessor processor;
    LumenfoldEditor editor (processor);
    test::HostWindow window (editor);
    window.setVisible (true);
    PaintProbe probe; // in the middle of the editor, over everything
    probe.setInterceptsMouseClicks (false, false);
    editor.addAndMakeVisible (probe);
    probe.setBounds (editor.getLocalBounds().withSizeKeepingCentre (40, 40));

    juce::Image picture (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        window.paintEntireComponent (g, false);
    }
    ASSERT_EQ (probe.paints, 1);

    juce::RectangleList<int> parts;
    parts.add ({ 20, 20, 60, 30 });
    parts.add (window.getLocalBounds().reduced (20).removeFromBottom (30).removeFromRight (60));
    juce::LowLevelGraphicsSoftwareRenderer context (picture, {}, parts); // as the window's peer paints
    juce::Graphics g (context);
    window.paintEntireComponent (g, false);
    EXPECT_EQ (probe.paints, 1) << "the editor between the parts was painted again";
}

INSTANTIATE_TEST_SUITE_P (EditorSizes, EditorPartialRepaint,
                          ::testing::Values (Case { 75, 1.0f }, Case { 100, 1.0f }, Case { 150, 1.0f },
                                             Case { 100, 1.25f }, Case { 100, 1.5f }, Case { 100, 2.0f },
                                             Case { 90, 1.25f }),
                          [] (const ::testing::TestParamInfo<Case>& c)
                          {
    return std::to_string (c.param.percent) + "_percent_at_"
           + std::to_string (juce::roundToInt (c.param.scale * 100.0f));
});

} // namespace
