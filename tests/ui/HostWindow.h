#pragma once

#include "ui/LumenfoldEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow::test
{

/** The host's side of the window: the editor inside it, the window sized to hold the scaled
    editor, as the plug-in's VST3 wrapper does on a content-scale call. */
struct HostWindow : juce::Component
{
    explicit HostWindow (LumenfoldEditor& e)
        : editor (e)
    {
        addAndMakeVisible (editor);
        fitEditor();
    }

    void setScale (float scale)
    {
        const auto bounds = editor.getLocalArea (this, editor.getBounds());
        editor.setScaleFactor (scale);
        editor.setBounds (bounds.withPosition (0, 0));
        fitEditor();
    }

    void fitEditor()
    {
        const auto area = getLocalArea (&editor, editor.getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }

    LumenfoldEditor& editor;
};

} // namespace tarrow::test
