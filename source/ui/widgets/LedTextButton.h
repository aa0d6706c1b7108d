#pragma once

#include "ui/PixelAlignedPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarrow
{

/** The lamp button: a round lamp picture (off or on) with a soft drop shadow, and a text label
    on its right. The owner decides whether a click toggles it and binds it to a parameter; the
    button only paints. Without pictures the lamp is a plain red (on) or dark blue (off) disc. */
class LedTextButton : public juce::Button
{
public:
    explicit LedTextButton (const juce::String& name);

    void setLedImages (juce::Image off, juce::Image on);
    void setLabelText (const juce::String& text);

    /** Where the lamp is drawn, in local coordinates (pressed: moved down by a pixel or more). */
    juce::Rectangle<float> getLampBounds (bool down) const;
    /** Where the label text starts and how wide it may be. */
    juce::Rectangle<float> getLabelBounds() const;

    juce::Image offImage;
    PixelAlignedPicture lampPicture;
    juce::Image onImage;
    juce::String labelText;
    /** Lamp diameter as a fraction of the height; 0.999 or more picks the large shadow. */
    float lampScale = 1.0f;
    /** Label height in pixels; 0 or less follows the button height. */
    float labelFontHeight = 0.0f;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    void paintShadow (juce::Graphics& g, juce::Rectangle<float> lamp, bool down) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedTextButton)
};

} // namespace tarrow
