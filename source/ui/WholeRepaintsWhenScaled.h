#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** Installed on the editor: while a host has the editor drawn at a scale that puts its pixels
    between the screen's (a content scale such as 1.25), every repaint inside the editor becomes a
    repaint of the whole editor.

    Through such a scale the framework's drawing of shapes and text is not the same span by span
    (pictures are placed on whole device pixels, see PixelAlignedPicture, but the rest is not), so
    a knob or a readout repainted on its own comes out a level or so off, at its edges and inside,
    from the same part painted with the rest: the editor would drift away from the picture a
    freshly opened one shows. Painted whole, it shows exactly that picture. At a scale of 1 (or any
    whole number) the repaints stay as small as they are. */
class WholeRepaintsWhenScaled final : public juce::CachedComponentImage
{
public:
    explicit WholeRepaintsWhenScaled (juce::Component& editorToWatch)
        : editor (editorToWatch)
    {
    }

    /** Whether partial repaints under this transform differ from a whole one. */
    static bool needsWholeRepaints (const juce::AffineTransform& transform) noexcept;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& editor;

    JUCE_DECLARE_NON_COPYABLE (WholeRepaintsWhenScaled)
};

} // namespace tarrow
