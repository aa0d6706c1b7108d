#include "ui/WholeRepaintsWhenScaled.h"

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

bool WholeRepaintsWhenScaled::needsWholeRepaints (const juce::AffineTransform& t) noexcept
{
    // Whole-number scales and shifts map every pixel's span onto the screen's pixels exactly.
    return ! (t.mat01 == 0.0f && t.mat10 == 0.0f && isWhole (t.mat00) && isWhole (t.mat11) && isWhole (t.mat02)
              && isWhole (t.mat12));
}

void WholeRepaintsWhenScaled::paint (juce::Graphics& g)
{
    editor.paintEntireComponent (g, false);
}

bool WholeRepaintsWhenScaled::invalidate (const juce::Rectangle<int>&)
{
    if (! needsWholeRepaints (editor.getTransform()))
        return true;

    editor.repaint(); // reaches invalidateAll, which lets it through
    return false;
}

} // namespace tarrow
