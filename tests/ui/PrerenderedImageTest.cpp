/*
 * Checks a picture drawn ahead of a paint. start draws an image of the given size for a key
 * through a render callback, and take hands it back only for that key and only once; in every
 * other case take returns an invalid image. A later start replaces the earlier picture. A start
 * with no area, or a render that throws, leaves nothing to take, so the paint must draw for
 * itself.
 */
#include "ui/PrerenderedImage.h"

#include <gtest/gtest.h>

namespace
{
using tarrow::PrerenderedImage;

// Fills the whole image with one colour, so a single pixel read back shows that the render ran.
PrerenderedImage::Render fillWith (juce::Colour colour)
{
    return [colour] (juce::Image& image) { juce::Graphics (image).fillAll (colour); };
}

TEST (PrerenderedImage, HandsOutThePictureOnceAndOnlyForItsKey)
{
    PrerenderedImage ahead;
    EXPECT_FALSE (ahead.take ("a").isValid()); // nothing started

    ahead.start ("a", 8, 6, fillWith (juce::Colours::red));
    EXPECT_FALSE (ahead.take ("b").isValid()); // drawn for another key

    const auto image = ahead.take ("a");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (8, 6));
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getPixelAt (7, 5), juce::Colours::red);
    EXPECT_FALSE (ahead.take ("a").isValid()); // handed out already
}

TEST (PrerenderedImage, ALaterStartReplacesTheEarlierPicture)
{
    PrerenderedImage ahead;
    ahead.start ("a", 4, 4, fillWith (juce::Colours::red));
    ahead.start ("b", 4, 4, fillWith (juce::Colours::blue));
    EXPECT_FALSE (ahead.take ("a").isValid());
    EXPECT_EQ (ahead.take ("b").getPixelAt (0, 0), juce::Colours::blue);

    ahead.start ("c", 0, 4, fillWith (juce::Colours::red)); // no area: nothing to draw
    EXPECT_FALSE (ahead.take ("c").isValid());
}

TEST (PrerenderedImage, ADrawingThatFailsLeavesThePaintToDrawItself)
{
    PrerenderedImage ahead;
    ahead.start ("a", 4, 4, [] (juce::Image&) { throw std::runtime_error ("out of memory"); });
    EXPECT_FALSE (ahead.take ("a").isValid());
}

} // namespace
