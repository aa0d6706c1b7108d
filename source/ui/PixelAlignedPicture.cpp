#include "ui/PixelAlignedPicture.h"

#include <cmath>

namespace tarrow
{

namespace
{
/** The software renderer keeps its transform in its saved state, which it does not hand out;
    a class derived from it may name that member, and the pointer reads it from any renderer. */
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::AffineTransform transformOf (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return (renderer.*(&RendererState::stack))->transform.getTransform();
    }
};

bool isScaleAndShift (const juce::AffineTransform& t) noexcept
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f;
}
} // namespace

std::optional<juce::AffineTransform> PixelAlignedPicture::getDeviceTransform (juce::Graphics& g)
{
    if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
        if (const auto t = RendererState::transformOf (*renderer); isScaleAndShift (t))
            return t;
    return std::nullopt;
}

juce::Rectangle<int> PixelAlignedPicture::toDevicePixels (const juce::AffineTransform& device,
                                                          juce::Rectangle<float> area)
{
    // Computed in double precision, where the products and sums are exact, and halves rounded up,
    // never to even: a window's peer paints a region into an image whose origin is the region's
    // corner, and the same rectangle must cover the same pixels whatever whole-pixel shift that
    // puts in the transform, or a picture repainted with a region would land a pixel off from the
    // whole paint, or be resampled to a size a pixel off.
    const auto x = [&] (float v) { return (int) std::floor ((double) device.mat00 * v + (double) device.mat02 + 0.5); };
    const auto y = [&] (float v) { return (int) std::floor ((double) device.mat11 * v + (double) device.mat12 + 0.5); };
    const auto left = x (area.getX()), top = y (area.getY());
    return { left, top, x (area.getRight()) - left, y (area.getBottom()) - top };
}

juce::Rectangle<int> PixelAlignedPicture::coveredPixels (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto device = getDeviceTransform (g);
    return toDevicePixels (
        device ? *device : juce::AffineTransform::scale (g.getInternalContext().getPhysicalPixelScaleFactor()), area);
}

const juce::Image& PixelAlignedPicture::resampled (const juce::Image& newSource, int width, int height,
                                                   juce::Graphics::ResamplingQuality quality)
{
    if (newSource.getWidth() == width && newSource.getHeight() == height)
        return newSource;

    if (picture.isValid() && source.getPixelData() == newSource.getPixelData() && picture.getWidth() == width
        && picture.getHeight() == height && pictureQuality == quality)
        return picture;

    source = newSource;
    pictureQuality = quality;
    picture = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics pg (picture);
    pg.setImageResamplingQuality (quality);
    pg.drawImage (newSource, juce::Rectangle<float> ((float) width, (float) height));
    return picture;
}

void PixelAlignedPicture::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> destination,
                                juce::Graphics::ResamplingQuality quality)
{
    if (! image.isValid() || destination.isEmpty())
        return;

    const auto device = getDeviceTransform (g);
    if (! device)
    {
        g.setImageResamplingQuality (quality);
        g.drawImage (image, destination);
        return;
    }

    const auto pixels = toDevicePixels (*device, destination);
    if (pixels.isEmpty())
        return;

    const auto& shown = resampled (image, pixels.getWidth(), pixels.getHeight(), quality);

    // Back through the context's transform, so that the renderer's own transform times this one
    // is a shift by whole pixels (a little past them: it truncates to 1/256 of a pixel before it
    // decides that the shift is whole).
    constexpr float margin = 1.0f / 1024.0f;
    const auto placement = juce::AffineTransform::translation ((float) pixels.getX() + margin,
                                                               (float) pixels.getY() + margin)
                               .followedBy (device->inverted());
    g.drawImageTransformed (shown, placement);
}

void PixelAlignedPicture::drawWithin (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                                      juce::RectanglePlacement placement, juce::Graphics::ResamplingQuality quality)
{
    draw (g, image, placement.appliedTo (image.getBounds().toFloat(), area), quality);
}

void PixelAlignedPicture::drawAt (juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft,
                                  juce::Graphics::ResamplingQuality quality)
{
    draw (g, image, image.getBounds().toFloat() + topLeft.toFloat(), quality);
}

} // namespace tarrow
