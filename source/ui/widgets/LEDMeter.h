#pragma once

#include "ui/PixelAlignedPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tarrow
{

/** Stereo level meter: two rows of 36 round LEDs (left on top) from -36 to 0 dB in 1 dB steps,
    cyan, green, yellow and red from left to right, with a dB scale above and below.

    The panel and each lit state of each row are rendered once per size and scale into images,
    the rows at the device pixels they cover (a host's content scale included), so a repaint
    only copies three images. A row's lit state is rendered the first time it is
    shown, so a new meter draws only the rows it shows. Repaints are requested only when a level
    changed.
    Any level is safe: NaN lights nothing, +inf and huge levels light all 36. */
class LEDMeter : public juce::Component
{
public:
    static constexpr int numLeds = 36;
    static constexpr int numStrips = numLeds + 2;

    LEDMeter();
    ~LEDMeter() override;

    void setRmsLevels (float left, float right);
    void setPeakLevels (float left, float right);
    void repaintIfChanged();

    void paint (juce::Graphics& g) override;

    /** The cached row image for a level: strip n lights LEDs 0 .. n - 1 (0 .. 37). */
    static int stripIndexFor (float levelDb) noexcept;
    /** How many LEDs a level lights (0 .. 36). */
    static int litCountFor (float levelDb) noexcept;
    /** Opacity of the on-state picture drawn over an LED: 1 when lit, 0.42 for the first unlit
        LED above the lit ones, 0.16 for the second, else 0. */
    static float onOverlayOpacity (int ledIndex, int litCount) noexcept;
    /** Which colour band (0 cyan .. 3 red) an LED belongs to. */
    static int bandOf (int ledIndex) noexcept;

    /** The window scale the meter draws at: its window's width / 1100
        (CustomLookAndFeel::getWindowWidth) within 0.72 .. 1.45. */
    float getScale() const;

    /** Centre of an LED in local coordinates (row 0 left, 1 right), valid after a paint. */
    juce::Point<float> getLedCentre (int row, int ledIndex) const;

    bool peakMode = false;

private:
    /** One row's lit states, rendered at the device pixels the row covers, and its drawing. */
    struct Row
    {
        std::array<juce::Image, numStrips> strips;
        int pixelWidth = 0, pixelHeight = 0; // what the strips were rendered for
        PixelAlignedPicture picture;
    };

    void drawBar (float scale);
    void drawRow (juce::Graphics& g, Row& row, float levelDb, int originY, float fracY);
    void renderStrip (juce::Image& strip, int n, float fracY) const;
    void renderBackground();

    float rmsLeft = -36.0f, rmsRight = -36.0f, peakLeft = -36.0f, peakRight = -36.0f;
    float paintedRmsLeft = -36.0f, paintedRmsRight = -36.0f, paintedPeakLeft = -36.0f, paintedPeakRight = -36.0f;

    juce::Image background;
    PixelAlignedPicture backgroundPicture;
    Row leftRow, rightRow;
    int cacheWidth = 0, cacheHeight = 0;
    float cacheScale = 0.0f;
    int stripOriginX = 0, stripOriginYLeft = 0, stripOriginYRight = 0;
    float stripFracX = 0.0f, stripFracYLeft = 0.0f, stripFracYRight = 0.0f;
    int stripPad = 0, stripWidth = 0, stripHeight = 0;

    // Layout of the last rebuild, in pixels.
    float innerX = 0, innerY = 0, innerW = 0, labelH = 0, ledW = 0, pitch = 0, rowGap = 0, rowH = 0, led = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDMeter)
};

} // namespace tarrow
