// A picture drawn stretched, or through a host's content scale, must come out the same whether
// it is painted whole or in parts, and where the framework itself would put it.

#include "support/ImageMeasures.h"

#include "ui/PixelAlignedPicture.h"

#include <gtest/gtest.h>

namespace
{
using tarrow::PixelAlignedPicture;

/** A picture with detail in every pixel, so that any resampling difference shows. */
juce::Image pattern()
{
    juce::Image image (juce::Image::ARGB, 37, 23, true, juce::SoftwareImageType());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11),
                                            (juce::uint8) ((x * y) % 256), (juce::uint8) (128 + (x + y) % 128)));
    return image;
}

struct Case
{
    float scale;                        // the context's, as a host's content scale
    juce::Rectangle<float> destination; // in the context's coordinates
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << "scale " << c.scale << " into " << c.destination.toString();
}

class PixelAlignedPictureCases : public ::testing::TestWithParam<Case>
{
};

TEST_P (PixelAlignedPictureCases, PaintedInPartsAsWholeAndWhereTheFrameworkPutsIt)
{
    const auto scale = GetParam().scale;
    const auto destination = GetParam().destination;
    const auto source = pattern();
    PixelAlignedPicture picture;

    const auto paint = [&] (juce::Image& onto, juce::Rectangle<int> clip)
    {
        juce::Graphics g (onto);
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        g.addTransform (juce::AffineTransform::scale (scale));
        picture.draw (g, source, destination);
    };

    juce::Image whole (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());
    paint (whole, {});
    juce::Image parts (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());
    for (int x = 0; x < 120; x += 7)
        paint (parts, { x, 0, 7, 90 });
    EXPECT_EQ (tarrow::test::differingPixels (whole, parts).pixels, 0);

    // Within half a device pixel of the framework's own placement, on every side.
    juce::Image framework (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());
    {
        juce::Graphics g (framework);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImage (source, destination);
    }
    const auto covered = [] (const juce::Image& image)
    {
        juce::Rectangle<int> area;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 127)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    };
    const auto ours = covered (whole), theirs = covered (framework);
    EXPECT_LE (std::abs (ours.getX() - theirs.getX()), 1) << ours.toString() << " / " << theirs.toString();
    EXPECT_LE (std::abs (ours.getRight() - theirs.getRight()), 1) << ours.toString() << " / " << theirs.toString();
    EXPECT_LE (std::abs (ours.getY() - theirs.getY()), 1) << ours.toString() << " / " << theirs.toString();
    EXPECT_LE (std::abs (ours.getBottom() - theirs.getBottom()), 1) << ours.toString() << " / " << theirs.toString();
}

INSTANTIATE_TEST_SUITE_P (ScalesAndPlaces, PixelAlignedPictureCases,
                          ::testing::Values (Case { 1.0f, { 3.0f, 4.0f, 37.0f, 23.0f } },  // as it is
                                             Case { 1.0f, { 3.4f, 4.6f, 61.3f, 40.2f } },  // stretched
                                             Case { 1.25f, { 3.0f, 4.0f, 37.0f, 23.0f } }, // content scale
                                             Case { 1.5f, { 2.3f, 1.7f, 29.0f, 17.5f } }));

} // namespace
