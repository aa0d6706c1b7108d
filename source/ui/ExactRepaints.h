#pragma once

#include "ui/PixelAlignedPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** Installed on the editor, so that any part of it repainted on its own comes out exactly as in
    a whole paint.

    While a host has the editor drawn at a scale that puts its pixels between the screen's (a
    content scale such as 1.25), every repaint inside the editor becomes a repaint of the whole
    editor: through such a scale the framework's drawing of shapes and text is not the same span
    by span (pictures are placed on whole device pixels, see PixelAlignedPicture, the rest is
    not), so a knob or a readout repainted on its own would come out a level or so off.

    At a scale of 1 (or any whole number) the repaints stay as small as they are, but each is
    painted into a picture of the editor with its clip a little wider, then copied: the framework
    pulls a shape that crosses the clip's left or right edge just inside it, so the edge columns
    of a part come out as in a whole paint only when the clip lies beyond them. */
class ExactRepaints final : public juce::CachedComponentImage
{
public:
    explicit ExactRepaints (juce::Component& editorToWatch)
        : editor (editorToWatch)
    {
    }

    /** Whether partial repaints under this transform differ from a whole one. */
    static bool needsWholeRepaints (const juce::AffineTransform& transform) noexcept;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { buffer = {}; }

private:
    juce::Component& editor;
    juce::Image buffer; // the editor at the device's pixels, painted part by part

    JUCE_DECLARE_NON_COPYABLE (ExactRepaints)
};

} // namespace tarrow
