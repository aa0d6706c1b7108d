#pragma once

#include "processor/LumenfoldProcessor.h"
#include "ui/BottomBar.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DisplayTick.h"
#include "ui/EQFreqView.h"
#include "ui/EQPanel.h"
#include "ui/EditorLayout.h"
#include "ui/HelpOverlay.h"
#include "ui/MicLinePanel.h"
#include "ui/OptionsMenu.h"
#include "ui/PixelAlignedPicture.h"
#include "ui/PrerenderedImage.h"
#include "ui/ResourceImages.h"
#include "ui/TopBar.h"
#include "ui/TrimMeterRow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarrow
{

/** The plug-in's window: six panels in one of three layouts scaled to the window width, the two
    strip buttons that show and hide the curve view and the EQ knobs, the menus, the rack-style
    background, and a 30 Hz timer that keeps panels and the processor's settings in step. */
class LumenfoldEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit LumenfoldEditor (LumenfoldProcessor&);
    ~LumenfoldEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** A host's content scale: the editor keeps its size through the change. */
    void setScaleFactor (float newScale) override;

    void toggleEqCurve();
    void toggleEqKnob();
    void applyWindowScale (int percent);
    void showSettingsMenu();
    void showPresetMenu();
    void showAboutBox();
    void updateConstrainer();
    void syncUiSettingsToChildren();

    /** Keeps the height at or above the width's share of the layout (curve shown), or the
        whole window at a fixed aspect (curve hidden), whichever edges are dragged. */
    class ProportionalMinHeightConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;

        int refWidth = 0, refHeight = 0;
        double lockedAspect = 0.0;
    };

    /** A resize corner that reports the end of a drag (the reached size is then remembered). */
    class CaptureOnReleaseCorner : public juce::ResizableCornerComponent
    {
    public:
        using juce::ResizableCornerComponent::ResizableCornerComponent;
        void mouseUp (const juce::MouseEvent& e) override;
        std::function<void()> onRelease;
    };

    //==============================================================================
    bool rendererChosen = false;
    LumenfoldProcessor& processorRef;
    ResourceImages::Preloader artworkPreloader; // first, so decoding overlaps the construction
    juce::Image backgroundCache;
    PixelAlignedPicture backgroundPicture;
    juce::String backgroundCacheKey;
    PrerenderedImage backgroundAhead; // the first background, drawn on a worker while the window opens
    // Ticks until the whole filmstrips are asked for: -1 until the first paint, 0 once asked.
    int filmstripTicksToWait = -1;
    std::shared_ptr<CustomLookAndFeel> lookAndFeel;

    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<TrimMeterRow> trimMeterRow;
    std::unique_ptr<EQPanel> eqPanel;
    std::unique_ptr<EQFreqView> eqFreqView;
    std::unique_ptr<MicLinePanel> micLinePanel;
    std::unique_ptr<BottomBar> bottomBar;

    juce::TextButton eqCurveButton;
    bool curveShown = false;
    juce::TextButton eqKnobButton;
    bool knobVisible = true;

    OptionsMenu settingsMenu, presetMenu;

    float cpuPercent = 0.0f;
    int cpuTicks = 0, undoTicks = 0, meterTextTicks = 0;
    float heldGainReductionDb = 0.0f;
    int gainReductionHoldTicks = 0;
    bool monoInput = false;
    int shownStereoState = -1; // what the curve view was last told by setStereoState, as bits

    ProportionalMinHeightConstrainer constrainer;
    int pendingFixWidth = 0, pendingFixHeight = 0;

    /** The size the editor had as the host changed its scale, with the most a rounding to host
        pixels and back can add to it; kept until the change has been carried out. */
    struct SizeThroughScaleChange
    {
        int width, height, slack;
    };
    std::optional<SizeThroughScaleChange> sizeThroughScaleChange;
    std::unique_ptr<CaptureOnReleaseCorner> resizeCorner;

    struct SyncedSettings
    {
        bool helpMode = false, peakMode = false, fftEnabled = true;
        int fftSizeIndex = -1, slopeIndex = -1, dbRange = -1;
        bool operator== (const SyncedSettings& o) const
        {
            return helpMode == o.helpMode && peakMode == o.peakMode && fftEnabled == o.fftEnabled
                   && fftSizeIndex == o.fftSizeIndex && slopeIndex == o.slopeIndex && dbRange == o.dbRange;
        }
    } syncedSettings;
    bool languageJa = false;
    std::unique_ptr<HelpOverlay> helpOverlay; // topmost; explains the hovered control in help mode

    /** Drives timerCallback (and the trim row's tick) 30 times a second, on the display's
        vertical blanks while the window is on the screen (no wake-up of its own), else from a
        timer. Declared last: it stops before anything it ticks goes. */
    DisplayTick displayTick { *this, 30,
                              [this]
                              {
        timerCallback();
        trimMeterRow->tick();
                             } };

private:
    /** What the background picture depends on besides the artwork: the gradient and texture, and
        the rack rails drawn over them between the panels. */
    struct BackgroundLayout
    {
        struct Rail
        {
            ResourceImages::Rack picture;
            int from, to; // rows, stretched over the full width
        };

        int width = 0, height = 0;
        juce::Point<int> origin;                     // the editor's place in its window: the texture's anchor
        juce::Array<juce::Rectangle<int>> gaps;      // the strip buttons the texture stops at, knob button first
        std::vector<Rail> rails;                     // in drawing order
        juce::Array<juce::Rectangle<int>> blackGaps; // around the knob button, over the rails
    };

    void timerCallback() override;
    std::vector<ResourceImages::Preloader::KnobFrame> getKnobFrames(); // of every knob, as it stands
    juce::String makeBackgroundCacheKey() const;
    juce::Point<int> getOriginInWindow() const; // the texture's anchor
    BackgroundLayout getBackgroundLayout() const;
    static void paintStaticBackground (juce::Image&, const BackgroundLayout&); // into a cleared picture
    static void paintRails (juce::Graphics&, const BackgroundLayout&);
    void addRails (BackgroundLayout&) const;
    void scheduleSizeFix (int width, int height);
    juce::Rectangle<int> scaledSizeFor (float percent) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenfoldEditor)
};

} // namespace tarrow
