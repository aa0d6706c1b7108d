#pragma once

#include "JuceCompat.h"
#include "ui/KnobFilmstrips.h"
#include "ui/PixelAlignedPicture.h"
#include "ui/widgets/ValueEditorDismisser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarrow
{

/** The editor's rotary control: a slider drawn from a 64-frame filmstrip of a photographed knob.

    - Optional scale ticks of its own (off when the "externalScale" property is set; the panel
      then paints the scale with drawKnobScale).
    - Snaps mouse values to detents when a detent list is set.
    - A right-click or Ctrl-click only calls onRightClick (the panels toggle mutes with it).
    - While the user holds the knob, changes from elsewhere (automation through the attachment)
      are undone on the knob so it does not jump under the pointer; on release the knob shows
      the last such value again, so it never stays out of step with its parameter.
    - A double-click on the value text under the knob opens an in-place editor; elsewhere it
      resets to the double-click value, unless the press before it dragged.
    - Dims itself (only its own pixels) when disabled or "visuallyDisabled"; the darkening, like
      the frame, is resampled once per frame and size.

    The knob knows no parameter: the owner attaches it and installs its value texts. */
class KnobComponent : public juce::Slider
{
public:
    enum class KnobType
    {
        Yellow = 0,
        Grey = 1
    };

    explicit KnobComponent (KnobType type);
    ~KnobComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void valueChanged() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** Number of own ticks; 0 or 1 picks the default (13 yellow, 9 grey). */
    void setTickCount (int count);
    void setGainVariant (bool shouldUseGainArtwork);
    /** Snap positions in the slider's units; an empty list switches snapping off. */
    void setDetents (std::vector<double> positions);

    KnobType getType() const noexcept { return type; }

    /** The value as a proportion of the knob's travel, within 0..1. */
    float getValueProportion() const;

    /** Where the filmstrip frame is drawn: its axis (31/64 across, 27/64 down) on the knob's
        centre. */
    juce::Rectangle<float> getFaceBounds() const;

    /** The box under the knob that holds the value text and the in-place editor. */
    juce::Rectangle<float> getValueEditorBounds() const;

    void showValueEditor();
    void closeValueEditor (bool commit);
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    /** The filmstrip frame shown for a value proportion: frame 0 is the maximum. */
    static int frameIndexFor (float proportion, int frameCount) noexcept;

    /** The frame the knob currently shows (from its value and its filmstrip). */
    int getCurrentFrame() const;

    /** The frame the knob last drew: the current one, or while that was not at hand yet, the
        nearest one that was (-1 before the first paint). */
    int getDrawnFrame() const noexcept { return cachedFrame; }

    struct Tick
    {
        juce::Line<float> line;
        bool lit = false;
        float thickness = 1.0f;
        juce::Colour colour;
    };

    /** The knob's own scale ticks as painted; empty with "externalScale". */
    std::vector<Tick> getOwnTicks() const;

    /** One of the four filmstrips (decoded once per process). */
    static const juce::Image& getFilmstrip (KnobType type, bool gain);

    /** The filmstrip this knob is drawn from. */
    KnobFilmstrips::Strip getStrip() const noexcept { return { type == KnobType::Grey, gainVariant }; }

    /** The knob drawn as vectors, for when its filmstrip cannot be decoded. */
    static void drawVectorKnob (juce::Graphics& g, KnobType type, juce::Point<float> centre, float radius, float angle);

    /** Called for a right-click or Ctrl-click, which does nothing else. */
    std::function<void (const juce::MouseEvent&)> onRightClick;

private:
    struct Geometry
    {
        juce::Rectangle<float> content;
        float m = 0, cx = 0, cy0 = 0, r = 0, cy = 0;
    };

    Geometry getGeometry() const;
    static bool isSecondaryClick (const juce::MouseEvent& e) noexcept;
    static juce::Image makeDimOverlay (const juce::Image& frameImage, int width, int height);

    bool dragMoved = false;
    bool lastGestureWasDrag = false;
    std::unique_ptr<juce::TextEditor> valueEditor;
    std::unique_ptr<ValueEditorDismisser> valueEditorDismisser;
    bool mouseOwnsValue = false;
    bool internalChange = false;
    bool revertingChange = false;
    double mouseValue = 0.0;
    KnobType type;
    int tickCount = 0;
    bool gainVariant = false;

    /** While the knob shows a stand-in for a frame not at hand yet (see KnobFilmstrips::getFrame),
        looks for that frame and repaints the knob once it has come. */
    class StandInWatch final : private juce::Timer
    {
    public:
        explicit StandInWatch (KnobComponent& k)
            : knob (k)
        {
        }
        ~StandInWatch() override { stopTimer(); }
        void watch (bool showingStandIn);

    private:
        void timerCallback() override;
        KnobComponent& knob;
    };

    juce::Image frameCache;
    PixelAlignedPicture framePicture, dimPicture; // place the caches on the device's pixels
    juce::Image dimCache; // the darkening of frameCache's knob when dimmed, for the same key
    int cachedStrip = -1; // KnobFilmstrips::indexOf the strip it was cut from
    int cachedFrame = -1; // the frame drawn into frameCache: a stand-in while the wanted one is not at hand
    int cachedWidth = 0;
    int cachedHeight = 0;

    std::vector<double> detents;

    // A press with the right button or Ctrl belongs to onRightClick alone: its drag and release
    // must not reach the slider.
    bool secondaryPress = false;
    // The last foreign value undone while the user held the knob; shown again on release.
    std::optional<double> heldForeignValue;

    StandInWatch standInWatch { *this }; // last: it stops before anything it reads goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobComponent)
};

/** Paints the soft drop shadow under every visible knob that is a direct child of the panel.
    Call from the panel's paint, before the knobs paint. */
void drawKnobPanelShadow (juce::Graphics& g, const juce::Component& panel);

/** Where a knob's shadow falls: the knob's position in its panel and its face in its own
    coordinates. */
struct KnobShadowPlace
{
    juce::Point<int> position;
    juce::Rectangle<float> face;
};

/** The shadow places of the panel's visible knobs, in child order. */
juce::Array<KnobShadowPlace> getKnobShadowPlaces (const juce::Component& panel);

/** drawKnobPanelShadow for places taken earlier; safe on any thread (it reads no component). */
void drawKnobShadows (juce::Graphics& g, const juce::Array<KnobShadowPlace>& places);

/** The knob shadow stretched to that size; the last 16 sizes are kept. A null image when the
    shadow picture is missing or a size is below 1. Safe on any thread. */
juce::Image getKnobShadowImage (int width, int height);

} // namespace tarrow
