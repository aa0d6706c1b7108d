#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tarrow
{

/** Draws a picture so that its pixels fall on whole device pixels: resampled once to the size it
    covers on the device, then placed with a whole-pixel shift, which the renderer copies as it is.

    A picture drawn through a scale (a stretched image, or any image under a host's content scale
    such as 1.25) is resampled by the framework along each painted span from where the span
    starts, so a part repainted on its own comes out a few levels off from the same part painted
    whole. Drawn this way every repaint gives the same pixels, and a repaint costs a copy instead
    of a resampling. Each drawing site keeps one of these, as it is a cache of one picture. */
class PixelAlignedPicture
{
public:
    /** Draws the source stretched to the destination (in the context's coordinates), as
        Graphics::drawImage does, with the context's opacity. Contexts that are not the software
        renderer, and rotated or sheared transforms, get the framework's own drawing. */
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> destination,
               juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality);

    /** Draws the source fitted into the area by the placement, as Graphics::drawImageWithin does. */
    void drawWithin (juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> area,
                     juce::RectanglePlacement placement,
                     juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality);

    /** Draws the source at its own size with its top-left corner at that point. */
    void drawAt (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                 juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality);

    /** Where the context's coordinates land on the device: when the renderer tells, and only for
        a scale and a shift (nothing rotated or sheared). */
    static std::optional<juce::AffineTransform> getDeviceTransform (juce::Graphics& g);

    /** The device pixels a rectangle of the context covers, rounded to whole pixels. */
    static juce::Rectangle<int> toDevicePixels (const juce::AffineTransform& device, juce::Rectangle<float> area);

    /** The device pixels a rectangle of this context covers: the size a picture made for it
        should have. Where the renderer does not tell its transform, the rectangle at the
        context's pixel scale. */
    static juce::Rectangle<int> coveredPixels (juce::Graphics& g, juce::Rectangle<float> area);

private:
    const juce::Image& resampled (const juce::Image& source, int width, int height,
                                  juce::Graphics::ResamplingQuality quality);

    juce::Image source, picture; // the source is held so that its pixels cannot be reused meanwhile
    juce::Graphics::ResamplingQuality pictureQuality = juce::Graphics::highResamplingQuality;
};

} // namespace tarrow
