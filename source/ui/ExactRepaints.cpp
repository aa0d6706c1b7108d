#include "ui/ExactRepaints.h"

#include <cmath>

namespace tarrow
{

namespace
{
bool isWhole (float v) noexcept
{
    return std::abs (v - std::round (v)) < 1.0e-6f;
}
} // namespace

bool ExactRepaints::needsWholeRepaints (const juce::AffineTransform& t) noexcept
{
    // Whole-number scales and shifts map every pixel's span onto the screen's pixels exactly.
    return ! (t.mat01 == 0.0f && t.mat10 == 0.0f && isWhole (t.mat00) && isWhole (t.mat11) && isWhole (t.mat02)
              && isWhole (t.mat12));
}

void ExactRepaints::paint (juce::Graphics& g)
{
    const auto device = PixelAlignedPicture::getDeviceTransform (g);
    const auto part = g.getClipBounds().getIntersection (editor.getLocalBounds());

    if (! device || needsWholeRepaints (*device) || part == editor.getLocalBounds())
    {
        editor.paintEntireComponent (g, false);
        return;
    }

    // A part: drawn into a picture of the whole editor a few pixels wider on each side, then copied.
    // The framework pulls a shape that crosses the clip's left or right edge just inside it, so
    // the part's own edge columns come out as in a whole paint only when the clip lies beyond them.
    const auto size = PixelAlignedPicture::toDevicePixels (*device, editor.getLocalBounds().toFloat());
    if (! buffer.isValid() || buffer.getWidth() != size.getWidth() || buffer.getHeight() != size.getHeight())
        buffer = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());

    const auto toBuffer = device->translated ((float) -size.getX(), (float) -size.getY());
    {
        juce::Graphics bg (buffer);
        bg.reduceClipRegion (PixelAlignedPicture::toDevicePixels (toBuffer, part.expanded (2, 0).toFloat()));
        bg.addTransform (toBuffer);
        editor.paintEntireComponent (bg, false);
    }
    PixelAlignedPicture().draw (g, buffer, editor.getLocalBounds().toFloat()); // the same size: a copy
}

bool ExactRepaints::invalidate (const juce::Rectangle<int>&)
{
    if (! needsWholeRepaints (editor.getTransform()))
        return true;

    editor.repaint(); // reaches invalidateAll, which lets it through
    return false;
}

} // namespace tarrow
