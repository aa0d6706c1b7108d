/*
 * Builds and drives the plug-in window: the editor creates its panels, wires their callbacks to
 * each other and to the processor, and keeps the window's size and layout in step with the
 * processor's stored UI settings. All layout values are in reference pixels of an 1100-wide
 * design, multiplied by the width over 1100 in resized. A timer tick reads settings, meters and
 * host changes from the processor and pushes them into the panels, so state changed on other
 * threads or by a restored session reaches the screen. The static background, with its texture,
 * shading and rails, is painted once per layout key into a cached image, prepared on workers ahead
 * of the first paint when the key still matches.
 */
#include "ui/LumenfoldEditor.h"

#include "ui/HelpTexts.h"
#include "ui/PixelFills.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>
#include <utility>

namespace tarrow
{
namespace
{
// The up and down variants label a button by whether its section is shown; the constructor and the
// toggles pick one by curveShown or knobVisible.
const juce::String curveUpText = juce::String::fromUTF8 ("\xe2\x96\xb2  EQ Curve");
const juce::String curveDownText = juce::String::fromUTF8 ("\xe2\x96\xbc  EQ Curve");
const juce::String knobUpText = juce::String::fromUTF8 ("\xe2\x96\xb2  EQ Knob");
const juce::String knobDownText = juce::String::fromUTF8 ("\xe2\x96\xbc  EQ Knob");

// Every size in this file is rounded through this one helper, so widths and heights computed in
// different places agree for the same input.
int rnd (double x) { return roundHalfEven (x); }

// Single-precision product widened to double before rounding.
int scaled (float s, int length) { return rnd ((double) (s * (float) length)); }

} // namespace

//==============================================================================
void LumenfoldEditor::ProportionalMinHeightConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                    const juce::Rectangle<int>& previous,
                                                                    const juce::Rectangle<int>& limits, bool top,
                                                                    bool left, bool bottom, bool right)
{
    // The base class applies the size limits first; the code below then corrects the shape of what
    // it allowed.
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

    // Locked aspect, used while the EQ curve is hidden: one side follows from the other. With a =
    // 1100/794, a width of 1100 gives a height of rnd(794) = 794.
    if (lockedAspect > 0.0)
    {
        const auto a = lockedAspect;
        auto widthDrives = left || right;
        // On a corner drag both edges move: height drives when its change, weighted by the aspect,
        // is larger than the width's change.
        if (widthDrives && (top || bottom)
            && std::abs (bounds.getWidth() - previous.getWidth()) < std::abs (bounds.getHeight() - previous.getHeight()) * a)
            widthDrives = false;

        if (widthDrives)
        {
            const auto h = rnd (bounds.getWidth() / a);
            // Dragging the top edge keeps the bottom edge in place by moving y up by the height
            // difference.
            if (top)
                bounds.setY (bounds.getY() + bounds.getHeight() - h);
            bounds.setHeight (std::max (0, h));
        }
        else
        {
            const auto w = rnd (bounds.getHeight() * a);
            // Dragging the left edge keeps the right edge in place.
            if (left)
                bounds.setX (bounds.getX() + bounds.getWidth() - w);
            bounds.setWidth (std::max (0, w));
        }
        return;
    }

    // With the curve shown there is no fixed aspect, only a lowest height proportional to the
    // width; zero reference sizes switch this off.
    if (refWidth <= 0 || refHeight <= 0)
        return;

    // For example width 1100 and refHeight 946 give 946; width 2200 gives 1892. Taller bounds pass
    // unchanged.
    const auto lowestHeight = rnd ((double) bounds.getWidth() * refHeight / refWidth);
    if (bounds.getHeight() >= lowestHeight)
        return;

    // Top drag: grow upward, keeping the bottom where it is.
    if (top)
    {
        bounds.setY (bounds.getBottom() - lowestHeight);
        bounds.setHeight (lowestHeight);
    }
    else if (bottom)
    {
        bounds.setHeight (lowestHeight);
    }
    else if (left || right)
    {
        // A pure side drag gives up width instead of adding height: a height of 592 with refHeight
        // 946 gives a width of rnd(592 * 1100 / 946) = 688.
        const auto w = rnd ((double) bounds.getHeight() * refWidth / refHeight);
        if (left)
            bounds.setX (bounds.getRight() - w);
        bounds.setWidth (w);
    }
    else
    {
        // No edge flagged, as when the size is set directly: the height is raised.
        bounds.setHeight (lowestHeight);
    }
}

void LumenfoldEditor::CaptureOnReleaseCorner::mouseUp (const juce::MouseEvent& e)
{
    // The base handles the drag end first, so the size is final when onRelease stores it.
    ResizableCornerComponent::mouseUp (e);
    if (onRelease)
        onRelease();
}

//==============================================================================
LumenfoldEditor::LumenfoldEditor (LumenfoldProcessor& p)
    : AudioProcessorEditor (p), processorRef (p), lookAndFeel (std::make_shared<CustomLookAndFeel>())
{
    // Set before the panels are built so they are created under this look and feel.
    setLookAndFeel (lookAndFeel.get());

    topBar = std::make_unique<TopBar> (p);
    trimMeterRow = std::make_unique<TrimMeterRow> (p);
    eqPanel = std::make_unique<EQPanel> (p);
    eqFreqView = std::make_unique<EQFreqView> (p);
    micLinePanel = std::make_unique<MicLinePanel> (p);
    bottomBar = std::make_unique<BottomBar> (p);
    addAndMakeVisible (*topBar);
    addAndMakeVisible (*trimMeterRow);
    addAndMakeVisible (*eqPanel);
    // Added hidden; resized decides its visibility from the layout.
    addChildComponent (*eqFreqView);
    addAndMakeVisible (*micLinePanel);
    addAndMakeVisible (*bottomBar);

    // The knobs show their values now: have their frames cut out of the filmstrips meanwhile.
    artworkPreloader.cutKnobFrames (getKnobFrames());

    // The processor outlives the editor, so its callback checks this pointer; the other lambdas
    // are held by child panels that die with the editor and capture this.
    const juce::Component::SafePointer<LumenfoldEditor> safe (this);
    eqPanel->onEditChannelChanged = [this] (int channel)
    {
        eqFreqView->setEditChannel (channel, eqPanel->isStereoLinked());
        topBar->setEditChannel (channel);
        micLinePanel->updateVisualState();
    };
    // Starts the frequency view and top bar on the panel's current channel, since the callback
    // above only fires on later changes.
    eqFreqView->setEditChannel (eqPanel->editChannel, eqPanel->isStereoLinked());
    topBar->setEditChannel (eqPanel->editChannel);
    eqPanel->onParametersChanged = [this]
    {
        eqFreqView->triggerAsyncUpdate();
        micLinePanel->updateVisualState();
    };
    eqFreqView->onParametersChanged = [this]
    {
        eqPanel->updateVisualState();
        micLinePanel->updateVisualState();
    };
    micLinePanel->onParametersChanged = [this]
    {
        eqFreqView->triggerAsyncUpdate();
        eqPanel->updateVisualState();
    };
    micLinePanel->getEditChannel = [this] { return eqPanel->editChannel; };
    micLinePanel->isStereoLinked = [this] { return eqPanel->isStereoLinked(); };
    micLinePanel->updateVisualState();
    // Called from the processor, which can run it after this editor has gone; the safe pointer
    // then turns it into nothing.
    processorRef.onPendingChangesApplied = [safe]
    {
        if (safe != nullptr)
            safe->eqFreqView->triggerAsyncUpdate();
    };
    bottomBar->onFftToggle = [this] (bool on)
    {
        // Each setting is stored in the processor, then published, then applied to the view, so
        // that a later sync finds it already matching.
        processorRef.uiFftEnabled.exchange (on);
        processorRef.publishUiSettings();
        eqFreqView->setAnalyserEnabled (on);
        // Analyser data is captured only while the curve is shown and the FFT is on.
        processorRef.analyserCaptureEnabled = curveShown && on;
    };
    bottomBar->onDbRange = [this] (int dB)
    {
        processorRef.uiDbScale.exchange (dB);
        processorRef.publishUiSettings();
        eqFreqView->setDbRange (dB);
    };
    bottomBar->onFftOrder = [this] (int order)
    {
        // Orders 11, 12 and 13 map to indexes 0, 1 and 2, matching fftOrders in
        // syncUiSettingsToChildren.
        processorRef.uiFftSize.exchange (juce::jlimit (0, 2, order - 11));
        processorRef.publishUiSettings();
        eqFreqView->setFftOrder (order);
    };
    bottomBar->onSlope = [this] (float dBPerOctave)
    {
        // Slopes 0, below 4 and from 4 dB per octave map to indexes 0, 1 and 2, matching the
        // slopes 0, 3 and 4.5 there.
        processorRef.uiOctCorr.exchange (dBPerOctave <= 0.0f ? 0 : (dBPerOctave < 4.0f ? 1 : 2));
        processorRef.publishUiSettings();
        eqFreqView->setSlope (dBPerOctave);
    };
    topBar->onMeterModeChanged = [this] (bool peak)
    {
        processorRef.uiPeakMode.exchange (peak);
        processorRef.publishUiSettings();
        trimMeterRow->setMeterMode (peak);
    };

    addChildComponent (settingsMenu);
    settingsMenu.setTypeface (lookAndFeel->playTypeface);
    addChildComponent (presetMenu);
    presetMenu.setTypeface (lookAndFeel->playTypeface);
    topBar->onSettingsClicked = [this] { showSettingsMenu(); };
    topBar->onPresetMenuRequested = [this] { showPresetMenu(); };

    // The shown sections come from the processor, so a reopened editor looks as it was left.
    curveShown = processorRef.uiEqCurveExpanded.load();
    knobVisible = processorRef.uiEqKnobVisible.load();
    languageJa = processorRef.uiLanguageJa.load();
    // Fewer than two input channels counts as mono; timerCallback rechecks this every tick.
    const auto mono = processorRef.getTotalNumInputChannels() < 2;
    topBar->setMonoInput (mono);
    eqPanel->setMonoInput (mono);
    micLinePanel->setMonoInput (mono);

    addAndMakeVisible (eqCurveButton);
    eqCurveButton.setButtonText (curveShown ? curveUpText : curveDownText);
    // These properties are read by the look and feel when drawing the strip buttons.
    eqCurveButton.getProperties().set ("noBorder", true);
    eqCurveButton.onClick = [this]
    {
        toggleEqCurve();
        processorRef.publishUiSettings();
    };
    addChildComponent (eqKnobButton);
    eqKnobButton.setButtonText (knobVisible ? knobUpText : knobDownText);
    eqKnobButton.getProperties().set ("noBorder", true);
    eqKnobButton.getProperties().set ("noTopDivider", true);
    eqKnobButton.onClick = [this]
    {
        toggleEqKnob();
        processorRef.publishUiSettings();
    };

    // Needs the look and feel, so it is built after that; each panel then registers the areas the
    // overlay explains.
    helpOverlay = std::make_unique<HelpOverlay> (p, *lookAndFeel);
    const auto& texts = getHelpTexts();
    auto& targets = helpOverlay->helpTargets;
    topBar->registerHelpTargets (targets, texts);
    trimMeterRow->registerHelpTargets (targets, texts);
    eqPanel->registerHelpTargets (targets, texts);
    micLinePanel->registerHelpTargets (targets, texts);
    bottomBar->registerHelpTargets (targets, texts);
    helpOverlay->watchMouseOf (*this);
    topBar->onHelpModeChanged = [this] (bool on)
    {
        helpOverlay->setHelpMode (on);
        // Remember what the children show now, so a later restore of the other value is seen.
        syncedSettings.helpMode = on;
    };
    helpOverlay->onHelpModeChanged = [this] (bool on) { topBar->setHelpButtonState (on); };

    // Must run before the corner is built, since the corner is given this constrainer.
    updateConstrainer();
    resizeCorner = std::make_unique<CaptureOnReleaseCorner> (this, &constrainer);
    // Storing the size only on release avoids publishing on every step of a drag.
    resizeCorner->onRelease = [this] { processorRef.publishUiSettings(); };
    addAndMakeVisible (*resizeCorner);
    addAndMakeVisible (*helpOverlay); // last, so it draws over everything; it takes no clicks
    // Hosts may resize the window; the corner is the editor's own, which remembers the size on
    // release. The framework's corner would sit on top of it and swallow the release.
    setResizable (true, false);

    // The stored percent gives the width; the height follows from the layout, e.g. 150 gives a
    // width of 1650.
    const auto size = scaledSizeFor ((float) processorRef.uiScalePercent.load() / 100.0f);
    setSize (size.getWidth(), size.getHeight());

    // Pushes the stored settings into the panels once the window has its size.
    syncUiSettingsToChildren();
    // 30 ticks a second, riding on the display's vertical blanks when the window is on the
    // screen; the trim row's tick comes with it.
    trimMeterRow->tickWithOwner();
    displayTick.start();

    // The window is not shown yet: draw the cached backgrounds on workers meanwhile.
    backgroundAhead.start (makeBackgroundCacheKey(), getWidth(), getHeight(),
                           [layout = getBackgroundLayout()] (juce::Image& image)
                           { paintStaticBackground (image, layout); });
    eqPanel->prepareArtAhead();
}

LumenfoldEditor::~LumenfoldEditor()
{
    // Detached first, since the processor can call it after the editor is gone.
    processorRef.onPendingChangesApplied = nullptr;
    displayTick.stop();
    stopTimer();
    // Cleared before the shared look and feel is released with the members.
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> LumenfoldEditor::scaledSizeFor (float p) const
{
    // The width is always 1100 times the scale; only the height depends on which sections are
    // shown.
    const auto layout = computeLayout (curveShown, knobVisible);
    return { rnd ((double) (1100.0f * p)), rnd ((double) ((float) layout.windowHeight * p)) };
}

void LumenfoldEditor::applyWindowScale (int percent)
{
    processorRef.uiScalePercent.exchange (percent);
    processorRef.publishUiSettings();
    const auto size = scaledSizeFor ((float) percent / 100.0f);
    setSize (size.getWidth(), size.getHeight());
}

void LumenfoldEditor::updateConstrainer()
{
    // The base class's own ratio is switched off; the lockedAspect checked in checkBounds does
    // that job.
    constrainer.setFixedAspectRatio (0.0);
    if (curveShown)
    {
        constrainer.lockedAspect = 0.0;
        constrainer.refWidth = 1100;
        // 946 and 592 are the reference heights with and without the knob row, matching the
        // minimum heights resized enforces.
        constrainer.refHeight = knobVisible ? 946 : 592;
        // The limits are 0.75 and 2 times the reference width; the lowest height is 0.75 times the
        // reference height.
        constrainer.setSizeLimits (825, rnd (0.75 * constrainer.refHeight), 2200, 2304);
    }
    else
    {
        constrainer.refWidth = constrainer.refHeight = 0;
        // Curve hidden: a fixed 1100 by 794 shape, with limits at 0.75 and 2 times it (596 and
        // 1588 in height).
        constrainer.lockedAspect = 1100.0 / 794.0;
        constrainer.setSizeLimits (825, 596, 2200, 1588);
    }
    setConstrainer (&constrainer);
}

void LumenfoldEditor::toggleEqCurve()
{
    curveShown = ! curveShown;
    processorRef.uiEqCurveExpanded.exchange (curveShown);
    if (! curveShown)
    {
        // Hiding the curve always brings the knob row back, so the window never shows neither.
        knobVisible = true;
        processorRef.uiEqKnobVisible.exchange (true);
        eqKnobButton.setButtonText (knobUpText);
    }
    processorRef.analyserCaptureEnabled = curveShown && eqFreqView->getAnalyser().isEnabled();
    eqCurveButton.setButtonText (curveShown ? curveUpText : curveDownText);
    updateConstrainer();
    const auto layout = computeLayout (curveShown, knobVisible);
    // The width is kept and the height rescaled to the new layout, e.g. width 1650 gives 1.5 times
    // windowHeight.
    setSize (getWidth(), rnd ((double) layout.windowHeight * getWidth() / 1100.0));
}

void LumenfoldEditor::toggleEqKnob()
{
    knobVisible = ! knobVisible;
    processorRef.uiEqKnobVisible.exchange (knobVisible);
    processorRef.analyserCaptureEnabled = curveShown && eqFreqView->getAnalyser().isEnabled();
    eqKnobButton.setButtonText (knobVisible ? knobUpText : knobDownText);
    updateConstrainer();
    const auto layout = computeLayout (curveShown, knobVisible);
    setSize (getWidth(), rnd ((double) layout.windowHeight * getWidth() / 1100.0));
    // setSize does nothing when the size is unchanged, yet the layout has changed, so the layout
    // and paint are forced here.
    resized();
    repaint();
}

void LumenfoldEditor::syncUiSettingsToChildren()
{
    SyncedSettings now;
    now.helpMode = processorRef.uiHelpMode.load();
    now.peakMode = processorRef.uiPeakMode.load();
    now.fftEnabled = processorRef.uiFftEnabled.load();
    // Indexes are clamped so the table lookups below stay in range whatever the processor holds.
    now.fftSizeIndex = juce::jlimit (0, 2, processorRef.uiFftSize.load());
    now.slopeIndex = juce::jlimit (0, 2, processorRef.uiOctCorr.load());
    now.dbRange = processorRef.uiDbScale.load();
    // Called every tick: when nothing has changed since the last push the panels are left alone.
    if (now == syncedSettings)
        return;

    static constexpr int fftOrders[] = { 11, 12, 13 };
    static constexpr float slopes[] = { 0.0f, 3.0f, 4.5f };
    bottomBar->setAnalyserState (now.fftEnabled, now.fftSizeIndex, now.slopeIndex, now.dbRange);
    topBar->setMeterMode (now.peakMode);
    trimMeterRow->setMeterMode (now.peakMode);
    eqFreqView->setAnalyserEnabled (now.fftEnabled);
    eqFreqView->setFftOrder (fftOrders[now.fftSizeIndex]);
    eqFreqView->setSlope (slopes[now.slopeIndex]);
    eqFreqView->setDbRange (now.dbRange);
    helpOverlay->syncFromProcessor();
    topBar->setHelpButtonState (now.helpMode);
    // Set from the stored FFT state, since the view may not have been updated yet on this path.
    processorRef.analyserCaptureEnabled = curveShown && now.fftEnabled;
    syncedSettings = now;
}

//==============================================================================
void LumenfoldEditor::setScaleFactor (float newScale)
{
    // The framework's VST3 wrapper follows this call at once with a resize to the editor's size as
    // its host window last held it, taken back through the old scale: rounded outwards both ways,
    // it comes out a pixel or two larger at scales between whole numbers, and would grow with every
    // change of scale and with every reopened editor (which the wrapper takes through the last
    // scale it knew). The editor keeps its size through that resize (resized), so its size follows
    // from the size setting and the scale alone.
    const auto oldScale = std::sqrt (std::abs (getTransform().getDeterminant())); // a host's scale is uniform
    // Slack of ceil(1 / old scale), at least 1: an old scale of 1.25 allows 1 pixel, 0.5 allows 2.
    sizeThroughScaleChange = SizeThroughScaleChange { getWidth(), getHeight(),
                                                      juce::jmax (1, (int) std::ceil (1.0f / oldScale)) };
    // The wrapper's resize arrives inside this call and is handled by resized against the kept
    // size.
    AudioProcessorEditor::setScaleFactor (newScale);

    // That resize comes within the same call: once it is over, a new size is the host's or the user's.
    const juce::Component::SafePointer<LumenfoldEditor> safe (this);
    // Cleared on a later message-loop turn, so only the resize made within the call is treated as
    // the round-trip error.
    juce::MessageManager::callAsync (
        [safe]
        {
        if (safe != nullptr)
            safe->sizeThroughScaleChange.reset();
    });
}

void LumenfoldEditor::resized()
{
    // Taken out at once, so this check applies to one resize only; the setSize below then lays out
    // normally.
    if (const auto kept = std::exchange (sizeThroughScaleChange, std::nullopt))
        if (std::abs (getWidth() - kept->width) <= kept->slack && std::abs (getHeight() - kept->height) <= kept->slack
            && (getWidth() != kept->width || getHeight() != kept->height))
        {
            // A size within the slack but different is treated as the rounding error of the scale
            // change.
            setSize (kept->width, kept->height); // lays the editor out again, at the kept size
            return;
        }

    const auto w = getWidth(), h = getHeight();
    const auto s = (float) w / 1100.0f;
    // The scale setting follows the width: 1650 pixels wide stores 150 percent.
    processorRef.uiScalePercent.exchange (rnd ((double) (100.0f * s)));
    // Drawing code scales within 0.75 to 1.5 even when the window goes beyond.
    lookAndFeel->uiScale = juce::jlimit (0.75f, 1.5f, s);

    // At width 1650 the scale is 1.5 and the top and bottom bars are 60 pixels high.
    const auto bar = scaled (s, 40);
    const auto layout = computeLayout (curveShown, knobVisible);

    topBar->setBounds (0, 0, w, bar);
    trimMeterRow->setBounds (0, scaled (s, layout.trimRowY), w, scaled (s, 80));
    micLinePanel->setBounds (0, scaled (s, layout.micLineY), w, scaled (s, layout.micLineHeight));

    eqKnobButton.setVisible (layout.eqKnobButtonY >= 0);
    if (layout.eqKnobButtonY >= 0)
        eqKnobButton.setBounds (0, scaled (s, layout.eqKnobButtonY), w, scaled (s, 24));

    eqPanel->setVisible (true);
    eqPanel->setCompactLayout (layout.eqCompact);
    eqPanel->setBounds (0, scaled (s, layout.eqPanelY), w, scaled (s, layout.eqPanelHeight));
    // When the EQ panel overlaps the mic line it is brought in front but lets clicks fall through
    // its own empty areas while its children still take them.
    if (layout.eqOverlapsMicLine)
    {
        eqPanel->toFront (false);
        eqPanel->setInterceptsMouseClicks (false, true);
    }
    else
    {
        eqPanel->setInterceptsMouseClicks (true, true);
    }

    eqCurveButton.setVisible (layout.eqCurveButtonY >= 0);
    if (layout.eqCurveButtonY >= 0)
        eqCurveButton.setBounds (0, scaled (s, layout.eqCurveButtonY), w, scaled (s, 24));

    eqFreqView->setVisible (layout.freqViewY >= 0);
    if (layout.freqViewY >= 0)
    {
        const auto y = scaled (s, layout.freqViewY);
        // The frequency view fills down to the bottom bar, never shorter than 120 reference
        // pixels.
        eqFreqView->setBounds (0, y, w, std::max (scaled (s, 120), h - bar - y));
    }

    bottomBar->setBounds (0, h - bar, w, bar);
    if (resizeCorner != nullptr)
        resizeCorner->setBounds (w - 16, h - 16, 16, 16);
    if (helpOverlay != nullptr)
        helpOverlay->setBounds (getLocalBounds());

    // An open menu sits at a place computed for the old size, so it is dismissed.
    for (auto* menu : { &settingsMenu, &presetMenu })
        if (menu->isVisible())
            menu->dismiss();

    // Some hosts ignore the constrainer: put the size right once the message loop comes round.
    if (! curveShown)
    {
        // Curve hidden: the height must be within 1 pixel of width * 794 / 1100, e.g. 794 at width
        // 1100.
        const auto target = rnd ((double) w * 794.0 / 1100.0);
        if (std::abs (h - target) <= 1)
            pendingFixWidth = pendingFixHeight = 0;
        else
            scheduleSizeFix (w, target);
    }
    else
    {
        // Curve shown: only too short a height, by more than a pixel, is corrected.
        const auto minH = rnd ((double) w * (knobVisible ? 946.0 : 592.0) / 1100.0);
        if (h < minH - 1)
            scheduleSizeFix (w, minH);
        else
            pendingFixWidth = pendingFixHeight = 0;
    }
}

void LumenfoldEditor::scheduleSizeFix (int width, int height)
{
    // The same fix already queued is not queued again.
    if (width == pendingFixWidth && height == pendingFixHeight)
        return;
    pendingFixWidth = width;
    // Remembered so that repeated resizes to the same wrong size queue a single fix.
    pendingFixHeight = height;

    const juce::Component::SafePointer<LumenfoldEditor> safe (this);
    // The fix applies only if the editor is still in the same mode and width when it runs.
    const auto wantsCurve = curveShown;
    juce::MessageManager::callAsync ([safe, width, height, wantsCurve]
    {
        if (safe == nullptr)
            return;
        // From here on the same wrong size is worth another fix.
        if (safe->pendingFixWidth == width && safe->pendingFixHeight == height)
            safe->pendingFixWidth = safe->pendingFixHeight = 0;
        if (safe->curveShown != wantsCurve || safe->getWidth() != width)
            return;
        // The same tolerances as resized: hidden needs the exact height within 1, shown only a
        // minimum.
        if (! wantsCurve ? std::abs (safe->getHeight() - height) >= 2 : safe->getHeight() < height - 1)
            safe->setSize (width, height);
    });
}

void LumenfoldEditor::parentHierarchyChanged()
{
    // Chosen once, at the first time the editor has a window peer.
    if (rendererChosen)
        return;
    if (auto* peer = getPeer())
    {
        // Selects the first engine in the peer's list.
        peer->setCurrentRenderingEngine (0);
        rendererChosen = true;
    }
}

//==============================================================================
void LumenfoldEditor::timerCallback()
{
    // Host changes that arrived on other threads (automation on the audio thread) reach the
    // controls here: the attachments only flag them there, as posting a message would allocate.
    PolledParameterAttachment::deliverPendingChanges();

    // Counts down from the value paint sets; on reaching 0 it stays there, so the background
    // decode starts once.
    if (filmstripTicksToWait > 0 && --filmstripTicksToWait == 0)
        artworkPreloader.decodeFilmstripsInBackground();

    // The list is not refreshed under an open menu; the flag stays set until the menu closes.
    if (! presetMenu.isVisible() && processorRef.presetListChanged.exchange (false))
        topBar->refreshPresetList();

    if (processorRef.uiLanguageJa.load() != languageJa)
    {
        languageJa = ! languageJa;
        helpOverlay->setLanguageJa (languageJa);
    }

    // Sections and language follow the processor, so a restored state or another editor's change
    // shows up here.
    if (processorRef.uiEqCurveExpanded.load() != curveShown)
        toggleEqCurve();
    if (processorRef.uiEqKnobVisible.load() != knobVisible)
        toggleEqKnob();

    const auto percent = processorRef.uiScalePercent.load();
    // Resizes only when the stored percent differs from the width's own percent; resized writes
    // the percent back from the width, so this settles.
    if (percent != rnd ((double) getWidth() * 100.0 / 1100.0))
    {
        const auto size = scaledSizeFor ((float) percent / 100.0f);
        setSize (size.getWidth(), size.getHeight());
    }

    syncUiSettingsToChildren();

    // At 30 ticks a second, an undo transaction opens every half second, the CPU label every third
    // of a second and the meter text every tenth.
    if (++undoTicks >= 15)
    {
        undoTicks = 0;
        processorRef.beginUndoTransaction();
    }

    cpuPercent = processorRef.cpuLoad.load() * 100.0f;
    if (++cpuTicks >= 10)
    {
        cpuTicks = 0;
        bottomBar->setCpuLoad (cpuPercent);
    }

    trimMeterRow->updateMeters();
    if (++meterTextTicks >= 3)
    {
        meterTextTicks = 0;
        trimMeterRow->updateMeterTexts();
    }

    micLinePanel->updateAutoGainStatus();

    const auto mono = processorRef.getTotalNumInputChannels() < 2;
    if (mono != monoInput)
    {
        monoInput = mono;
        topBar->setMonoInput (mono);
        eqPanel->setMonoInput (mono);
        micLinePanel->setMonoInput (mono);
    }

    const auto* ms = processorRef.apvts.getRawParameterValue ("msStereoMode");
    const auto msMode = ms != nullptr && ms->load() > 0.5f;
    const auto linked = eqPanel->isStereoLinked();
    // Packs the state into one int: bit 0 mono, bit 1 M/S, bit 2 linked, channel from bit 3.
    // Stereo, M/S, linked, channel 1 gives 2 + 4 + 8 = 14.
    const auto stereoState = (mono ? 1 : 0) | (msMode ? 2 : 0) | (linked ? 4 : 0) | (eqPanel->editChannel << 3);
    if (stereoState != shownStereoState) // the same state again would change nothing
    {
        shownStereoState = stereoState;
        eqFreqView->setStereoState (mono, msMode, linked, eqPanel->editChannel);
    }

    const auto capture = curveShown && eqFreqView->getAnalyser().isEnabled();
    processorRef.analyserCaptureEnabled = capture;
    if (capture)
        eqFreqView->pullAnalyserData();

    // Each channel's value is read and reset, so a tick sees the largest reduction since the last
    // tick.
    const auto reduction = std::max (processorRef.clipperGainReduction[0].exchange (0.0f),
                                     processorRef.clipperGainReduction[1].exchange (0.0f));
    // A linear reduction of 0.5 gives -20 log10(0.5), about 6.02 dB; values below 1e-5 count as
    // none.
    const auto gr = reduction > 1e-5f ? -20.0f * std::log10 (std::max (1.0f - reduction, 1e-6f)) : 0.0f;
    if (gr > heldGainReductionDb)
    {
        heldGainReductionDb = gr;
        // A new peak is held for 12 ticks, then falls by 1.3333334 dB per tick.
        gainReductionHoldTicks = 12;
    }
    else if (gainReductionHoldTicks > 0)
    {
        --gainReductionHoldTicks;
    }
    else
    {
        heldGainReductionDb = std::max (0.0f, heldGainReductionDb - 1.3333334f);
    }
    // The bar reads full at 6 dB; the number shows the held value unclamped.
    bottomBar->setGainReduction (juce::jlimit (0.0f, 1.0f, heldGainReductionDb / 6.0f), heldGainReductionDb);

    helpOverlay->timerTick();
}

//==============================================================================
juce::String LumenfoldEditor::makeBackgroundCacheKey() const
{
    // Holds every input the cached background depends on: size, knob state, button places, panel
    // edges and the origin in the window that aligns the texture.
    const auto edges = [] (const juce::Component* c)
    {
        return c == nullptr ? juce::String ("-1") : juce::String (c->getY()) + ":" + juce::String (c->getBottom());
    };
    return juce::String (getWidth()) + "x" + juce::String (getHeight()) + "|" + juce::String ((int) knobVisible) + "|"
           + juce::String ((int) eqKnobButton.isVisible()) + eqKnobButton.getBounds().toString() + "|"
           + juce::String ((int) eqCurveButton.isVisible()) + eqCurveButton.getBounds().toString() + "|"
           + (topBar != nullptr ? juce::String (topBar->getBottom()) : juce::String ("-1")) + "|"
           + edges (micLinePanel.get()) + "|" + edges (eqPanel.get()) + ":"
           + juce::String ((int) (eqPanel != nullptr && eqPanel->isVisible())) + "|"
           + getOriginInWindow().toString();
}

juce::Point<int> LumenfoldEditor::getOriginInWindow() const
{
    // Relative to the top-level component, so the tiled texture lines up with the window rather
    // than the editor.
    return getTopLevelComponent() != nullptr ? getTopLevelComponent()->getLocalPoint (this, juce::Point<int>())
                                             : juce::Point<int>();
}

LumenfoldEditor::BackgroundLayout LumenfoldEditor::getBackgroundLayout() const
{
    BackgroundLayout layout;
    layout.width = getWidth();
    layout.height = getHeight();
    layout.origin = getOriginInWindow();

    // Knob button first, then curve button: paintStaticBackground walks these gaps from top to
    // bottom.
    for (auto* button : { &eqKnobButton, &eqCurveButton })
        if (button->isVisible() && ! button->getBounds().isEmpty())
            layout.gaps.add (button->getBounds());

    addRails (layout);
    return layout;
}

void LumenfoldEditor::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const auto key = makeBackgroundCacheKey();
    // Repainted only when the layout key changes; otherwise the cached image is drawn as is.
    if (! backgroundCache.isValid() || key != backgroundCacheKey)
    {
        // Uses the worker's picture when it was drawn for this key; else paints synchronously.
        auto background = backgroundAhead.take (key);
        if (! background.isValid())
        {
            background = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
            paintStaticBackground (background, getBackgroundLayout());
        }
        backgroundCache = background;
        backgroundCacheKey = key;
    }
    // The rails are part of the cached picture: they are stretched once, not on every paint.
    backgroundPicture.drawAt (g, backgroundCache, {});

    // The first picture is on its way: the whole filmstrips can come later, in the background,
    // before anyone turns a knob. Counted in the editor's own ticks, so nothing is left pending
    // when the editor, or the whole plug-in, goes away sooner.
    if (filmstripTicksToWait < 0)
        filmstripTicksToWait = 15; // half a second
}

std::vector<ResourceImages::Preloader::KnobFrame> LumenfoldEditor::getKnobFrames()
{
    std::vector<ResourceImages::Preloader::KnobFrame> frames;
    // Walks every descendant depth first, so knobs nested inside panels are found too.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* knob = dynamic_cast<KnobComponent*> (child))
                frames.push_back ({ knob->getStrip(), knob->getCurrentFrame() });

            visit (*child);
        }
    };
    visit (*this);
    return frames;
}

void LumenfoldEditor::paintStaticBackground (juce::Image& image, const BackgroundLayout& layout)
{
    const auto w = layout.width, h = layout.height;
    const auto bounds = juce::Rectangle<int> (w, h).toFloat();
    juce::ColourGradient gradient (juce::Colour (UiColours::windowBlue).brighter (0.05f), bounds.getTopLeft(),
                                   juce::Colour (UiColours::deepBlue).brighter (0.02f), bounds.getBottomRight(), false);
    const auto middleColour = juce::Colour (UiColours::buttonBlue);
    gradient.addColour (0.48, middleColour.withBrightness (middleColour.getBrightness() * 0.78f));

    // Bar height in this picture, computed from the layout's width.
    const auto b = rnd ((double) ((float) w / 1100.0f * 40.0f));
    const juce::Rectangle<int> middle (0, b, w, h - 2 * b);

    // The texture runs in bands between the strip buttons that are showing.
    juce::Array<juce::Rectangle<int>> textured;
    auto top = b;
    for (const auto& button : layout.gaps)
    {
        // Each band runs from the previous button's bottom to the next button's top, clipped to
        // the middle.
        textured.add (juce::Rectangle<int> (0, top, w, button.getY() - top).getIntersection (middle));
        // std::max keeps bands from running backwards when buttons overlap.
        top = std::max (top, button.getBottom());
    }
    textured.add (juce::Rectangle<int> (0, top, w, middle.getBottom() - top).getIntersection (middle));

    const auto middleF = middle.toFloat();
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.08f), middleF.getX(), middleF.getCentreY(),
                                juce::Colours::black.withAlpha (0.08f), middleF.getRight(), middleF.getCentreY(), false);
    shade.addColour (0.32, juce::Colours::transparentBlack);
    shade.addColour (0.68, juce::Colours::transparentBlack);

    juce::ColourGradient sheen (juce::Colours::transparentWhite, middleF.getX(), middleF.getCentreY(),
                                juce::Colours::transparentWhite, middleF.getRight(), middleF.getCentreY(), false);
    sheen.addColour (0.5, juce::Colours::white.withAlpha (0.08f));

    // What filling the whole picture with the gradient, then each band with the texture (at
    // 0.32), then the middle with the shade and with the sheen would draw, pixel for pixel, in
    // one pass (PixelFills).
    PixelFills::LinearGradient base (gradient), shadeFill (shade), sheenFill (sheen);
    PixelFills::TiledImage texture (ResourceImages::windowTexture(), -layout.origin.x, -layout.origin.y, 0.32f);
    const auto textureAlpha = texture.getExtraAlpha();
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        // Clamped to the bitmap, so a layout larger than the image writes no pixels outside it.
        const auto width = juce::jmin (w, pixels.width);
        std::vector<juce::PixelARGB> colours ((size_t) juce::jmax (0, width)), shadeRow (colours), sheenRow (colours);

        for (int y = 0; y < juce::jmin (h, pixels.height); ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            const auto inMiddle = y >= middle.getY() && y < middle.getBottom();
            // A missing texture image leaves every row untextured.
            const auto inBand = texture.isValid()
                                && std::any_of (textured.begin(), textured.end(),
                                                [y] (const juce::Rectangle<int>& band)
                                                { return y >= band.getY() && y < band.getBottom(); });

            base.setRow (y);
            base.colours (0, width, colours.data());
            PixelFills::blendRow (line, colours.data(), width);

            if (inBand)
            {
                texture.setRow (y);
                texture.colours (0, width, colours.data());
                PixelFills::blendRow (line, colours.data(), width, textureAlpha);
            }

            if (inMiddle)
            {
                for (auto [fill, row] : { std::pair (&shadeFill, &shadeRow), std::pair (&sheenFill, &sheenRow) })
                {
                    // A horizontal fill has the same colours on every row, so its row is computed
                    // at the first middle row and reused.
                    if (y == middle.getY() || ! fill->isHorizontal())
                    {
                        fill->setRow (y);
                        fill->colours (0, width, row->data());
                    }

                    PixelFills::blendRow (line, row->data(), width);
                }
            }
        }
    }

    // Created after the bitmap data goes out of scope, so the pixel writes are in place before the
    // rails are drawn over them.
    juce::Graphics g (image);
    paintRails (g, layout);
}

void LumenfoldEditor::addRails (BackgroundLayout& layout) const
{
    // Where the rails go follows from the panels' places, which the background's key holds.
    const auto w = getWidth();
    // Rail thickness: 8 reference pixels, e.g. 12 at width 1650.
    const auto r = rnd ((double) ((float) w / 1100.0f * 8.0f));
    using Rack = ResourceImages::Rack;
    const auto band = [&] (Rack rail, int from, int to) { layout.rails.push_back ({ rail, from, to }); };

    const auto trimTop = trimMeterRow->getY(), trimBottom = trimMeterRow->getBottom();
    const auto micTop = micLinePanel->getY(), micBottom = micLinePanel->getBottom();
    // Wood fills from the top bar down to the rail above the trim row; each rail sits just outside
    // its panel's edges.
    band (Rack::topWood, topBar->getBottom(), trimTop - r);
    band (Rack::top1, trimTop - r, trimTop);
    band (Rack::bottom1, trimBottom, trimBottom + r);
    band (Rack::top2, micTop - r, micTop);
    band (Rack::bottom2, micBottom, micBottom + r);

    const auto eqTop = eqPanel->getY(), eqBottom = eqPanel->getBottom();
    // With the knob row hidden, wood fills from below the mic line's rail down to the knob button.
    if (! knobVisible)
    {
        if (eqKnobButton.isVisible())
            band (Rack::bottomWood, micBottom + r, eqKnobButton.getY());
    }
    else
    {
        band (Rack::top3, eqTop - r, eqTop);
        band (Rack::bottom3, eqBottom, eqBottom + r);
        const auto woodEnd = eqCurveButton.isVisible() ? eqCurveButton.getY()
                                                       : eqBottom + r + scaled ((float) w / 1100.0f, 24);
        band (Rack::bottomWood, eqBottom + r, woodEnd);
    }

    if (eqKnobButton.isVisible() && knobVisible)
    {
        // Black strips fill the space around the knob button, inset 8 reference pixels from the
        // mic line and the EQ panel.
        const auto gap = rnd ((double) w * 8.0 / 1100.0);
        layout.blackGaps.add ({ 0, micBottom + gap, w, eqKnobButton.getY() - (micBottom + gap) });
        layout.blackGaps.add ({ 0, eqKnobButton.getBottom(), w, eqTop - gap - eqKnobButton.getBottom() });
    }
}

void LumenfoldEditor::paintRails (juce::Graphics& g, const BackgroundLayout& layout)
{
    const auto w = layout.width;
    // Full opacity, so the rail images are drawn at their own alpha.
    g.setOpacity (1.0f);
    g.setColour (juce::Colours::white);

    for (const auto& rail : layout.rails)
    {
        const auto& picture = ResourceImages::rack (rail.picture);
        // Missing pictures and empty or inverted bands are skipped.
        if (! picture.isValid() || rail.to <= rail.from)
            continue;
        g.drawImage (picture,
                     juce::Rectangle<float> (0.0f, (float) rail.from, (float) w, (float) (rail.to - rail.from)),
                     juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (juce::Colours::black);
    for (const auto& gap : layout.blackGaps)
        g.fillRect (gap);
}

} // namespace tarrow
