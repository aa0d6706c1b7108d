/*
 * Paints and drives the rotary knob and the drop shadows beneath knobs. Each paint draws the scale
 * ticks, then one filmstrip frame that has been resampled once into frameCache at the device
 * pixels it covers. If the strip cannot be decoded, a vector knob is drawn instead. A darkening
 * overlay is cached the same way for disabled knobs. The mouse handlers, valueChanged and the
 * value editor share the flags mouseOwnsValue, internalChange and revertingChange, so that only
 * the knob's own changes pass while the user holds it and foreign ones are undone and replayed on
 * release. The shadow functions take knob places from a panel and draw a shared, size-keyed cache
 * of shadow images.
 */
#include "ui/widgets/KnobComponent.h"

#include "ui/KnobFilmstrips.h"
#include "ui/PixelAlignedPicture.h"
#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace tarrow
{

namespace
{
    // Angles run clockwise from twelve o'clock: the travel starts at 1.25 pi (seven-thirty) and
    // sweeps 1.5 pi to 2.75 pi, the end passed to setRotaryParameters.
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float startAngle = 1.25f * pi;
    constexpr float sweep = 1.5f * pi;
    // A press must move at least this far before it counts as a drag that blocks the double-click
    // reset.
    constexpr int dragThresholdPixels = 4;

    /** A point at the given radius in the direction of a clockwise angle from twelve o'clock. */
    juce::Point<float> polar (float cx, float cy, float radius, float angle)
    {
        // Turns the clockwise-from-top angle into the trigonometric one; with y growing downwards,
        // angle 0 gives (cx, cy - radius), straight up.
        const auto a = angle - 0.5f * pi;
        return { cx + radius * std::cos (a), cy + radius * std::sin (a) };
    }

    // Equal within one epsilon relative to the operands, with the smallest normal double as the
    // absolute floor, so only rounding noise is ignored.
    bool sameValue (double a, double b)
    {
        // Non-finite values compare exactly (the tolerance form does that too).
        return juce::approximatelyEqual (a, b, juce::Tolerance<double>{}
                                                   .withAbsolute (std::numeric_limits<double>::min())
                                                   .withRelative (std::numeric_limits<double>::epsilon()));
    }

    bool isVisuallyDisabled (const juce::Component& c)
    {
        // A missing property reads as false.
        return (bool) c.getProperties().getWithDefault ("visuallyDisabled", false);
    }
} // namespace

KnobComponent::KnobComponent (KnobType knobType)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      type (knobType)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // stopAtEnd is true, so the knob does not wrap past either end of its travel.
    setRotaryParameters (startAngle, 2.75f * pi, true);
    // Tells JUCE to set no clip around this paint; it relies on everything drawn here staying
    // inside the bounds.
    setPaintingIsUnclipped (true);
}

KnobComponent::~KnobComponent() = default;

//==============================================================================
void KnobComponent::setTickCount (int count)
{
    tickCount = count;
    repaint();
}

void KnobComponent::setGainVariant (bool shouldUseGainArtwork)
{
    gainVariant = shouldUseGainArtwork;
    repaint();
}

void KnobComponent::setDetents (std::vector<double> positions)
{
    // The list is neither sorted nor deduplicated; snapValue scans every entry, so order only
    // decides ties.
    detents = std::move (positions);
}

float KnobComponent::getValueProportion() const
{
    // The slider's mapping is not const in JUCE, though it changes nothing.
    const auto p = (float) const_cast<KnobComponent*> (this)->valueToProportionOfLength (getValue());
    // A non-finite proportion, such as from an empty range, is shown as the start of travel.
    return std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : 0.0f;
}

KnobComponent::Geometry KnobComponent::getGeometry() const
{
    Geometry geo;
    geo.content = getKnobContentBounds (*this, getLocalBounds().toFloat());
    // m is the shorter side of the content. The knob's radius is 0.48 m, and its centre cy is
    // raised 0.097 m above the content centre cy0 to leave room for the value text; for 64 by 64,
    // r is 30.72 and cy is cy0 minus 6.208.
    geo.m = juce::jmin (geo.content.getWidth(), geo.content.getHeight());
    geo.cx = geo.content.getCentreX();
    geo.cy0 = geo.content.getCentreY();
    geo.r = 0.48f * geo.m;
    geo.cy = geo.cy0 - 0.097f * geo.m;
    return geo;
}

juce::Rectangle<float> KnobComponent::getFaceBounds() const
{
    const auto geo = getGeometry();
    // The face is a square of 1.8 r for grey and 1.74 r for yellow; for r = 30.72 on yellow, f is
    // about 53.45 and its left edge sits about 25.87 left of cx.
    const auto f = geo.r * (type == KnobType::Grey ? 1.8f : 1.74f);
    return { geo.cx - 0.484375f * f, geo.cy - 0.421875f * f, f, f };
}

juce::Rectangle<float> KnobComponent::getValueEditorBounds() const
{
    const auto geo = getGeometry();
    // k scales the box to a 64-pixel content height and never drops below 0.5. At height 64, k is
    // 1 and the box is 120 by 15, centred on cx, with its top 4 pixels above cy + 0.44 m. The
    // minimums of 90 by 12 keep it readable, and the result is clipped to the component.
    const auto k = juce::jmax (geo.content.getHeight() / 64.0f, 0.5f);
    const juce::Rectangle<float> box (geo.cx - juce::jmax (60.0f * k, 45.0f),
                                      geo.cy + 0.44f * geo.m - juce::jmax (4.0f * k, 2.0f),
                                      juce::jmax (120.0f * k, 90.0f), juce::jmax (15.0f * k, 12.0f));
    return box.getIntersection (getLocalBounds().toFloat());
}

int KnobComponent::frameIndexFor (float proportion, int frameCount) noexcept
{
    // With no frames there is nothing to pick, so frame 0 is returned.
    if (frameCount < 1)
        return 0;

    const auto p = std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;
    // The frame order is reversed, so proportion 1 gives frame 0 and 0 gives the last. With 64
    // frames, p = 0.5 gives 31.5, which rounds half-even to 32.
    return juce::jlimit (0, frameCount - 1, roundHalfEven ((1.0 - (double) p) * (frameCount - 1)));
}

int KnobComponent::getCurrentFrame() const
{
    const auto strip = KnobFilmstrips::getBounds (getStrip());
    // The frames lie side by side in squares as tall as the strip; an empty header is taken as 64
    // frames.
    const auto frames = strip.getHeight() > 0 ? strip.getWidth() / strip.getHeight() : 64;
    return frameIndexFor (getValueProportion(), frames);
}

std::vector<KnobComponent::Tick> KnobComponent::getOwnTicks() const
{
    std::vector<Tick> ticks;

    // The panel paints the scale itself, so the knob has no ticks of its own.
    if ((bool) getProperties().getWithDefault ("externalScale", false))
        return ticks;

    const auto geo = getGeometry();
    const bool custom = tickCount > 1;
    // tickCount values of 0 or 1 fall back to 13 ticks for yellow and 9 for every other type; a
    // custom count also starts its ticks further in and draws them brighter.
    const int n = custom ? tickCount : (type == KnobType::Yellow ? 13 : 9);
    const auto ri = (custom ? 0.84f : 0.88f) * geo.r;
    const auto ro = 0.99f * geo.r;
    const auto p = getValueProportion();

    ticks.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto t = (float) i / (float) (n - 1);
        const auto a = startAngle + t * sweep;
        Tick tick;
        tick.line = { polar (geo.cx, geo.cy, ri, a), polar (geo.cx, geo.cy, ro, a) };
        // A tick lights when the value is within half a step of it. With 9 ticks the step is
        // 0.125, so p = 0.3 lights the tick at 0.25 (0.05 away) but not the one at 0.375. At
        // exactly a half step, such as p = 0.3125, neither tick lights.
        tick.lit = std::abs (t - p) < 0.5f / (float) (n - 1);
        tick.thickness = tick.lit ? 2.2f : 1.4f;
        tick.colour = tick.lit ? UiColours::tickYellow : UiColours::textLight.withAlpha (custom ? 0.76f : 0.42f);
        ticks.push_back (tick);
    }

    return ticks;
}

const juce::Image& KnobComponent::getFilmstrip (KnobType knobType, bool gain)
{
    return ResourceImages::knobFilmstrip (knobType == KnobType::Grey, gain);
}

//==============================================================================
void KnobComponent::paint (juce::Graphics& g)
{
    // Ticks go first, so the face drawn afterwards covers them wherever they overlap.
    for (const auto& tick : getOwnTicks())
    {
        g.setColour (tick.colour);
        g.drawLine (tick.line, tick.thickness);
    }

    const auto p = getValueProportion();
    const auto strip = getStrip();
    // The strip's size from its header: the picture itself is decoded only for a frame not cached.
    const auto stripBounds = KnobFilmstrips::getBounds (strip);
    const auto drawVector = [&]
    {
        const auto geo = getGeometry();
        // The vector knob is centred on cy0, the content centre, not on the raised cy used by the
        // ticks and the face.
        drawVectorKnob (g, type, { geo.cx, geo.cy0 }, geo.r, startAngle + p * sweep);
    };

    // An empty header means no strip, so the vector knob stands in for it.
    if (stripBounds.getHeight() < 1)
    {
        drawVector();
        return;
    }

    const int fs = stripBounds.getHeight();
    // fs is both the frame's side and the strip's height; at least one frame is assumed so
    // frameIndexFor gets a usable count.
    const int frames = juce::jmax (1, stripBounds.getWidth() / fs);
    const int frame = frameIndexFor (p, frames);

    const auto face = getFaceBounds();
    // The face is snapped to whole logical pixels before its device pixels are measured, so the
    // cache key stays steady as the value changes.
    const int x = roundHalfEven (face.getX());
    const int y = roundHalfEven (face.getY());
    const int size = roundHalfEven (face.getWidth());

    // A face under one pixel draws nothing more; the ticks are already painted.
    if (size < 1)
        return;

    // The cache holds the face at the device pixels it covers, so placing it is a plain copy.
    const juce::Rectangle<float> faceArea ((float) x, (float) y, (float) size, (float) size);
    const auto devicePixels = PixelAlignedPicture::coveredPixels (g, faceArea);
    const int cw = juce::jmax (devicePixels.getWidth(), 1);
    // At least one pixel each way, so the cache image is never empty.
    const int ch = juce::jmax (devicePixels.getHeight(), 1);
    const auto dimmed = ! isEnabled() || isVisuallyDisabled (*this);
    juce::Image frameImage;

    // Whether frameCache holds that frame of this strip at this device size.
    const auto cacheHolds = [&] (int frameIndex)
    {
        // The cache key is the frame index, the device width and height, and the strip's index; a
        // change in any of them forces a new resample.
        return frameCache.isValid() && cachedFrame == frameIndex && cachedWidth == cw && cachedHeight == ch
               && cachedStrip == KnobFilmstrips::indexOf (strip);
    };

    // On a hit, frameImage stays null and frameCache is drawn directly; the dimming path fetches
    // the image later only if it needs one.
    if (! cacheHolds (frame))
    {
        // The frame, or while it is not at hand, the nearest one that is (never a wait).
        const auto found = KnobFilmstrips::getFrame (strip, frame);
        frameImage = found.image;

        if (! frameImage.isValid())
        {
            drawVector();
            return;
        }

        // The nearest frame found may already be the one in the cache, which saves a resample.
        if (! cacheHolds (found.index))
        {
            // Resample once per frame and device size; every later paint only places the result.
            frameCache = juce::Image (juce::Image::ARGB, cw, ch, true, juce::SoftwareImageType());
            juce::Graphics cg (frameCache);
            cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // The source rectangle is fs wide and as tall as the returned image, so it is scaled
            // into the cw by ch device pixels.
            cg.drawImage (frameImage, 0, 0, cw, ch, 0, 0, fs, frameImage.getHeight());
            cachedStrip = KnobFilmstrips::indexOf (strip);
            cachedFrame = found.index;
            cachedWidth = cw;
            cachedHeight = ch;
            // The overlay follows the frame's alpha, so any new frame in the cache makes the old
            // overlay stale.
            dimCache = {};
        }

        standInWatch.watch (found.index != frame);
    }

    // Images take the current colour's alpha as their opacity; the last tick may have left 0.42.
    g.setOpacity (1.0f);
    // The cache is already at device size, so placing it costs no further resampling.
    framePicture.draw (g, frameCache, faceArea, juce::Graphics::mediumResamplingQuality);

    if (dimmed)
    {
        // The overlay is built lazily, on the first dimmed paint after the cache changes.
        if (! dimCache.isValid())
        {
            if (! frameImage.isValid())
                frameImage = KnobFilmstrips::getFrame (strip, cachedFrame).image;

            if (frameImage.isValid())
                dimCache = makeDimOverlay (frameImage, cw, ch);
        }

        if (dimCache.isValid())
            dimPicture.draw (g, dimCache, faceArea, juce::Graphics::mediumResamplingQuality);
    }
}

void KnobComponent::StandInWatch::watch (bool showingStandIn)
{
    if (! showingStandIn)
        stopTimer();
    else if (! isTimerRunning())
        startTimerHz (60);
}

void KnobComponent::StandInWatch::timerCallback()
{
    // The check looks for the frame the current value needs, not the one missing at the last
    // paint, so a value that moved in the meantime is followed. The repaint then goes through
    // paint, which re-checks the cache.
    if (KnobFilmstrips::isAtHand (knob.getStrip(), knob.getCurrentFrame()))
    {
        stopTimer();
        knob.repaint();
    }
}

juce::Image KnobComponent::makeDimOverlay (const juce::Image& frameImage, int width, int height)
{
    // Black at 0.55 through the frame's own alpha, so the plate around the knob keeps its
    // colour. Made once per frame and device size, like the frame itself: resampling the alpha
    // as a clip on every paint cost as much as the rest of the knob.
    juce::Image overlay (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (overlay);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // The frame's alpha, scaled to the overlay's size, becomes the clip, so the black fill lands
    // only on the knob's own pixels.
    g.reduceClipRegion (frameImage, juce::AffineTransform::scale ((float) width / (float) frameImage.getWidth(),
                                                                  (float) height / (float) frameImage.getHeight()));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0, 0, width, height);
    return overlay;
}

void KnobComponent::drawVectorKnob (juce::Graphics& g, KnobType knobType, juce::Point<float> centre, float radius,
                                    float angle)
{
    const bool yellow = knobType != KnobType::Grey;
    const auto cx = centre.x, cy = centre.y;
    // b is the body's radius: 0.64 of the given radius for yellow and 0.6 for grey; a zero or
    // negative radius draws nothing.
    const auto b = (yellow ? 0.64f : 0.6f) * radius;

    if (b <= 0.0f)
        return;

    const auto grey = juce::Colour (0xFFC8C8C8);
    const auto darkGrey = juce::Colour (0xFFA0A0A0);

    // A radial gradient, light towards the upper left and dark towards the lower right, with a mid
    // colour stop at 0.52.
    juce::ColourGradient body (yellow ? juce::Colour (0xFFF8D92A).brighter (0.05f) : grey.brighter (0.22f),
                               cx - 0.55f * b, cy - 0.65f * b,
                               yellow ? juce::Colour (0xFFDBB419).darker (0.18f) : darkGrey.darker (0.1f),
                               cx + 0.55f * b, cy + 0.7f * b, true);
    body.addColour (0.52, yellow ? UiColours::highlightYellow : grey);
    g.setGradientFill (body);
    g.fillEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);

    const int grips = yellow ? 17 : 13;
    for (int i = 0; i < grips; ++i)
    {
        const auto a = 2.0f * pi * (float) i / (float) grips;
        // The grip lines' brightness goes from 0.05 to 0.18 with their angle, so the grips look
        // lit from one side.
        const auto light = 0.05f + 0.13f * (0.5f + 0.5f * std::cos (a - 5.4035397f));
        g.setColour (juce::Colours::white.withAlpha (light));
        g.drawLine ({ polar (cx, cy, 0.72f * b, a), polar (cx, cy, 0.98f * b, a) }, 1.0f);
    }

    if (! yellow)
    {
        // Only the grey knob has a raised centre cap, with a radius of 0.64 b, drawn over the
        // grips.
        const auto c = 0.64f * b;
        g.setGradientFill (juce::ColourGradient (grey.brighter (0.28f), cx - 0.45f * c, cy - 0.55f * c,
                                                 darkGrey.darker (0.12f), cx + 0.55f * c, cy + 0.6f * c, true));
        g.fillEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c);
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.drawEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c, 1.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b, 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    const auto inner = b - 0.5f;
    g.drawEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner, 1.0f);

    // The pointer runs from 0.1 b to 0.62 b along the value's angle.
    const juce::Line<float> pointer (polar (cx, cy, 0.1f * b, angle), polar (cx, cy, 0.62f * b, angle));
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // A faint highlight is drawn 0.7 pixels up and to the left, under the dark pointer, as its
    // bevel.
    g.drawLine (pointer.getStartX() - 0.7f, pointer.getStartY() - 0.7f, pointer.getEndX() - 0.7f,
                pointer.getEndY() - 0.7f, 3.2f);
    g.setColour (juce::Colour (0xFF1F1F1F));
    g.drawLine (pointer, yellow ? 3.2f : 2.6f);
}

//==============================================================================
bool KnobComponent::isSecondaryClick (const juce::MouseEvent& e) noexcept
{
    // Ctrl counts with either button, so a Ctrl-left press is treated as secondary too.
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

void KnobComponent::mouseDown (const juce::MouseEvent& e)
{
    dragMoved = false;
    secondaryPress = isSecondaryClick (e);

    // A secondary press never reaches the slider, which neither moves nor starts a gesture.
    if (secondaryPress)
    {
        if (onRightClick != nullptr)
            onRightClick (e);
        return;
    }

    // A fresh hold starts with nothing held. internalChange covers the slider's own press
    // handling; mouseOwnsValue is set only afterwards, so valueChanged ignores any change made
    // during that call.
    heldForeignValue.reset();
    internalChange = true;
    juce::Slider::mouseDown (e);
    mouseOwnsValue = true;
    internalChange = false;
    // mouseValue is the value the knob keeps while held, and what it restores when a foreign
    // change arrives.
    mouseValue = getValue();
}

void KnobComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (secondaryPress)
        return;

    // Once the press has passed the threshold, dragMoved stays set until the next press.
    if (e.getDistanceFromDragStart() >= dragThresholdPixels)
        dragMoved = true;

    internalChange = true;
    juce::Slider::mouseDrag (e);
    internalChange = false;
    mouseValue = getValue();
}

void KnobComponent::mouseUp (const juce::MouseEvent& e)
{
    // Recorded before the secondary check; after a secondary press dragMoved is still false,
    // because mouseDrag returned early.
    lastGestureWasDrag = dragMoved;

    if (secondaryPress)
    {
        secondaryPress = false;
        return;
    }

    internalChange = true;
    juce::Slider::mouseUp (e);
    // mouseOwnsValue is cleared while internalChange is still set, so any change the slider makes
    // on release passes through valueChanged unheld.
    mouseOwnsValue = false;
    internalChange = false;

    // Automation that arrived during the hold was kept off the knob; the parameter holds it, so
    // show it now.
    if (heldForeignValue.has_value())
    {
        const auto value = *heldForeignValue;
        heldForeignValue.reset();
        // The parameter already holds this value, so it is only shown and not sent back.
        setValue (value, juce::dontSendNotification);
    }

    mouseValue = getValue();
}

void KnobComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A right or Ctrl double-click is two mute toggles, not a reset.
    if (isSecondaryClick (e))
        return;

    // The editor box is checked first, so the value editor opens even when the press before
    // dragged.
    if (getValueEditorBounds().contains (e.position))
    {
        showValueEditor();
        return;
    }

    // A double-click whose press dragged is not taken as a reset.
    if (lastGestureWasDrag)
        return;

    internalChange = true;
    juce::Slider::mouseDoubleClick (e);
    internalChange = false;
    mouseValue = getValue();
}

void KnobComponent::valueChanged()
{
    // Outside a hold every change is shown as it comes; revertingChange stops the setValue below
    // from re-entering this check.
    if (! mouseOwnsValue || revertingChange)
        return;

    if (internalChange)
    {
        // Our own value has just gone to the listeners (the parameter), superseding anything held.
        heldForeignValue.reset();
        return;
    }

    const auto value = getValue();

    // A change that only echoes the knob's own value, for example back from the parameter, is no
    // foreign change.
    if (sameValue (value, mouseValue))
    {
        heldForeignValue.reset();
        return;
    }

    // The foreign value is remembered for mouseUp, and the knob silently returns to the pointer's
    // value.
    heldForeignValue = value;
    revertingChange = true;
    setValue (mouseValue, juce::dontSendNotification);
    revertingChange = false;
}

double KnobComponent::snapValue (double attemptedValue, DragMode)
{
    // With no detents or a NaN value, the value passes through unchanged.
    if (detents.empty() || std::isnan (attemptedValue))
        return attemptedValue;

    auto best = detents.front();
    auto bestDistance = std::abs (attemptedValue - best);

    // The nearest detent wins, and ties keep the earlier entry; with detents {0, 0.5, 1}, 0.3
    // snaps to 0.5 (0.2 away, against 0.3).
    for (auto detent : detents)
    {
        const auto distance = std::abs (attemptedValue - detent);
        if (distance < bestDistance)
        {
            best = detent;
            bestDistance = distance;
        }
    }

    return best;
}

//==============================================================================
void KnobComponent::showValueEditor()
{
    // Only one editor exists at a time; an open one is discarded without committing.
    closeValueEditor (false);

    const auto box = getValueEditorBounds();
    valueEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*valueEditor);
    valueEditor->setBounds (roundHalfEven (box.getX()), roundHalfEven (box.getY()), roundHalfEven (box.getWidth()),
                            roundHalfEven (box.getHeight()));
    valueEditor->setJustification (juce::Justification::centred);
    valueEditor->setIndents (2, 0);
    // The text is 80 per cent of the box height, held between 9 and 18.
    valueEditor->setFont (makeLookAndFeelFont (*this, juce::jlimit (9.0f, 18.0f, box.getHeight() * 0.8f)));
    valueEditor->setColour (juce::TextEditor::backgroundColourId, UiColours::deepBlue);
    valueEditor->setColour (juce::TextEditor::textColourId, UiColours::textLight);
    valueEditor->setColour (juce::TextEditor::outlineColourId, UiColours::highlightYellow);
    // Only digits, point and signs survive, so "-6.0 dB" becomes "-6.0" and a word such as "off"
    // becomes empty.
    valueEditor->setText (getTextFromValue (getValue()).retainCharacters ("0123456789.+-"), false);
    valueEditor->selectAll();
    valueEditor->grabKeyboardFocus();

    // The dismisser reports whether the editor should commit, and closeValueEditor does the rest.
    valueEditorDismisser = ValueEditorDismisser::attach (*valueEditor, [this] (bool commit) { closeValueEditor (commit); });
}

void KnobComponent::closeValueEditor (bool commit)
{
    // With no editor open this does nothing, so a second close is harmless.
    if (valueEditor == nullptr)
        return;

    // The text is read before the editor is destroyed.
    const auto text = valueEditor->getText().trim();
    // The dismisser goes before the editor it is attached to.
    valueEditorDismisser.reset();
    valueEditor.reset();

    // Text without a digit ("", "-", "abc") is no number; it counts only where the knob's own
    // rule gives it a value that the knob shows as that same word ("off" on a pass filter or a
    // level knob), and is otherwise ignored rather than read as 0.
    if (commit && text.isNotEmpty())
    {
        // For example, "off" counts only if getValueFromText gives a finite value whose clamped
        // text is "off" again; "abc" typically fails that test and is dropped, not read as 0.
        const auto value = getValueFromText (text);
        const auto meaningful = text.containsAnyOf ("0123456789")
                                || (std::isfinite (value)
                                    && getTextFromValue (juce::jlimit (getMinimum(), getMaximum(), value))
                                           .trim()
                                           .equalsIgnoreCase (text));

        if (meaningful && std::isfinite (value))
        {
            // internalChange keeps valueChanged from taking the edit as foreign, and the
            // synchronous notification hands it to the listeners before mouseValue is taken.
            internalChange = true;
            setValue (value, juce::sendNotificationSync);
            internalChange = false;
            mouseValue = getValue();
        }
    }

    repaint();
}

//==============================================================================
juce::Image getKnobShadowImage (int width, int height)
{
    struct Entry
    {
        int width, height;
        juce::Image image;
    };

    // The cache is shared by every knob for the whole process and is searched linearly by exact
    // size.
    static std::vector<Entry> cache;
    static std::mutex cacheLock; // panels may draw their shadows ahead on a worker thread
    const std::lock_guard<std::mutex> lock (cacheLock);

    for (const auto& entry : cache)
        if (entry.width == width && entry.height == height)
            return entry.image;

    const auto& source = ResourceImages::knobShadow();

    // A missing picture or an empty size returns a null image, which is not cached.
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (source, 0, 0, width, height, 0, 0, source.getWidth(), source.getHeight());
    }

    cache.push_back ({ width, height, image });

    // Past 16 sizes the oldest entry is dropped; hits do not move entries, so eviction follows
    // insertion order.
    if (cache.size() > 16)
        cache.erase (cache.begin());

    return image;
}

void drawKnobPanelShadow (juce::Graphics& g, const juce::Component& panel)
{
    drawKnobShadows (g, getKnobShadowPlaces (panel));
}

juce::Array<KnobShadowPlace> getKnobShadowPlaces (const juce::Component& panel)
{
    juce::Array<KnobShadowPlace> places;

    // Only direct children that are KnobComponents and visible get a shadow.
    for (auto* child : panel.getChildren())
        if (auto* knob = dynamic_cast<KnobComponent*> (child); knob != nullptr && knob->isVisible())
            places.add ({ knob->getPosition(), knob->getFaceBounds() });

    return places;
}

void drawKnobShadows (juce::Graphics& g, const juce::Array<KnobShadowPlace>& places)
{
    for (const auto& place : places)
    {
        // Each shadow draws in its own saved state, with the origin at the knob, so the face
        // bounds apply as they are.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (place.position);
        const auto face = place.face;
        g.setOpacity (0.82f);

        // The shadow scales with the face, using a 384-pixel face as the reference. A 53.45-pixel
        // face gives q of about 0.139, a square of 91 pixels, and a left edge about 19 pixels left
        // of the face.
        const auto q = face.getWidth() / 384.0f;
        const auto side = roundHalfEven (652.8 * q);
        const juce::Rectangle<float> area ((float) roundHalfEven (face.getX() - 135.3 * q),
                                           (float) roundHalfEven (face.getY() - 67.5 * q), (float) side, (float) side);

        // Made at the device pixels it covers, so that placing it is a plain copy.
        const auto pixels = PixelAlignedPicture::coveredPixels (g, area);
        // The image is requested at device size, so its cache key matches what the screen needs.
        const auto image = getKnobShadowImage (pixels.getWidth(), pixels.getHeight());

        if (image.isValid())
            PixelAlignedPicture().draw (g, image, area, juce::Graphics::mediumResamplingQuality);

        g.setOpacity (1.0f);
    }
}

} // namespace tarrow
