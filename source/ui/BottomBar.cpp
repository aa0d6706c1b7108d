/*
 * Builds and runs the strip along the bottom of the editor. The constructor wires each control to
 * its callback, and later changes come in two ways: the editor pushes readings and remembered
 * settings in through the setters, and the user's clicks leave through the on... callbacks. The
 * cycle buttons step fftSizeIndex and slopeIndex through three parallel tables, so every table
 * read depends on those indices staying in 0..2. Layout, level bars and partial repaints all scale
 * design coordinates by width / 1100 through scaled(), so they stay aligned. The meter setters
 * cache what they last showed, so repeated readings cost nothing.
 */
#include "ui/BottomBar.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>

namespace tarrow
{

// Indexed by the cycle buttons' index: 0 is cyan, 1 yellow, 2 red.
const std::array<juce::Colour, 3> BottomBar::accentColours { UiColours::accentCyan, UiColours::accentYellow,
                                                             UiColours::accentRed };

const juce::String BottomBar::productPageUrl ("https://www.quarnell.com/tarrow-lumenfold");
const juce::String BottomBar::creditText ("by Quarnell");

namespace
{
    constexpr float designWidth = 1100.0f;
    constexpr float labelFontHeight = 14.0f;

    // fftSizeTexts and fftOrders are parallel: index i shows 2 to the power of its order, e.g.
    // index 1 shows "4096" and reports order 12.
    const char* const fftSizeTexts[] = { "2048", "4096", "8192" };
    constexpr int fftOrders[] = { 11, 12, 13 };
    // slopeTexts and slopeValues are parallel, indexed like the FFT tables.
    const char* const slopeTexts[] = { "Off", "+3dB", "+4.5dB" };
    constexpr float slopeValues[] = { 0.0f, 3.0f, 4.5f };
    // The dB range toggle's three positions; setAnalyserState rounds a value up to the first entry
    // not below it.
    constexpr int dbRanges[] = { 3, 6, 12 };

    const juce::Colour lecfAccent (0xFF4CAF50);
    const juce::Colour barBackground (0x20FFFFFF);
    const juce::Colour meterTop (0xFFFF4444);

    // Maps NaN and infinities to 0, so that no label or bar ever has to show one.
    float finiteOrZero (float v) noexcept
    {
        return std::isfinite (v) ? v : 0.0f;
    }
} // namespace

BottomBar::BottomBar (LumenfoldProcessor& processorToUse)
    : processor (processorToUse)
{
    addAndMakeVisible (homeButton);
    homeButton.setColour (juce::TextButton::buttonColourId, UiColours::buttonBlue);
    homeButton.setColour (juce::TextButton::textColourOffId, UiColours::textLight);
    homeButton.onClick = [] { juce::URL (productPageUrl).launchInDefaultBrowser(); };

    creditLabel.setText (creditText, juce::dontSendNotification);
    styleLabel (creditLabel, juce::Justification::centredLeft);

    styleLabel (cpuCaption, juce::Justification::centredRight);
    styleLabel (cpuValueLabel, juce::Justification::centredRight);
    styleLabel (grCaption, juce::Justification::centredRight);
    styleLabel (grValueLabel, juce::Justification::centredRight);

    // Shown as the idle readings from the start: an editor just opened then looks like one that
    // has watched an idle plug-in for a while, rather than changing colour at its first reading.
    setCpuLoad (0.0f);
    setGainReduction (0.0f, 0.0f);

    addAndMakeVisible (dbRangeToggle);
    dbRangeToggle.numPositions = 3;
    dbRangeToggle.labels = { "3dB", "6dB", "12dB", "" };
    dbRangeToggle.positionColours = { juce::Colour (0xFF4CAF50), UiColours::accentCyan, UiColours::accentYellow,
                                      UiColours::accentYellow };
    dbRangeToggle.inactiveLabelColour = UiColours::textLight;
    // Starts at position 2 (12 dB), with animatedPosition matching it so nothing slides when the
    // editor opens.
    dbRangeToggle.selectedIndex = 2;
    dbRangeToggle.animatedPosition = 2.0f;
    dbRangeToggle.onPositionChosen = [this] (int p)
    {
        // Clamps p to 0..numPositions-1. Only a real change of position restarts the toggle's 60
        // Hz timer; choosing the current position again still calls onDbRange.
        const auto index = p < 0 ? 0 : juce::jmin (p, dbRangeToggle.numPositions - 1);

        if (index != dbRangeToggle.selectedIndex)
        {
            dbRangeToggle.selectedIndex = index;
            dbRangeToggle.startTimerHz (60);
        }

        // The table index is clamped on its own to 0..2: p = 5 gives index 2, so 12 dB is
        // reported.
        if (onDbRange != nullptr)
            onDbRange (dbRanges[p < 0 ? 0 : juce::jmin (p, 2)]);
    };

    addAndMakeVisible (fftButton);
    fftButton.setClickingTogglesState (true);
    fftButton.getProperties().set ("fontHeightOverride", labelFontHeight);
    fftButton.getProperties().set ("slideToggleButton", true);
    fftButton.setColour (juce::TextButton::buttonColourId, UiColours::barNavy);
    fftButton.setColour (juce::TextButton::buttonOnColourId, UiColours::accentCyan);
    fftButton.setColour (juce::TextButton::textColourOffId, UiColours::textLight.withAlpha (0.5f));
    fftButton.setColour (juce::TextButton::textColourOnId, UiColours::accentCyan);
    fftButton.onClick = [this]
    {
        if (onFftToggle != nullptr)
            onFftToggle (fftButton.getToggleState());
    };
    // Set after onClick, without notification, so starting switched on does not call onFftToggle.
    fftButton.setToggleState (true, juce::dontSendNotification);

    // The starting index of 1 gives yellow text, which matches the "4096" and "+3dB" texts set in
    // the header.
    styleToggleButton (fftSizeButton, fftSizeIndex);
    styleToggleButton (slopeButton, slopeIndex);
    fftSizeButton.onCycle = [this] (int step) { cycleFftSize (step); };
    slopeButton.onCycle = [this] (int step) { cycleSlope (step); };

    if (auto* lecf = processor.apvts.getParameter ("lecfFreq"))
    {
        lecfControl = std::make_unique<DragValue> (lecf, "LECF", lecfAccent, 1);
        addAndMakeVisible (*lecfControl);
        lecfControl->onRightClick = [this]
        {
            // Flips the processor's mute flag, then redraws the control with its new look.
            processor.lecfMuted.exchange (! processor.lecfMuted.load());
            refreshLecfState();
        };
        refreshLecfState();
    }
}

BottomBar::~BottomBar() = default;

void BottomBar::styleLabel (juce::Label& label, juce::Justification justification)
{
    addAndMakeVisible (label);
    label.getProperties().set ("fontHeightOverride", labelFontHeight);
    label.setColour (juce::Label::textColourId, UiColours::textLight);
    label.setJustificationType (justification);
}

void BottomBar::styleToggleButton (juce::TextButton& button, int index)
{
    addAndMakeVisible (button);
    button.getProperties().set ("fontHeightOverride", labelFontHeight);
    button.getProperties().set ("slideToggleButton", true);
    button.setColour (juce::TextButton::buttonColourId, UiColours::barNavy);
    button.setColour (juce::TextButton::buttonOnColourId, UiColours::accentCyan);
    // Clamped so that a stray index cannot read outside accentColours.
    button.setColour (juce::TextButton::textColourOffId, accentColours[(size_t) juce::jlimit (0, 2, index)]);
    button.setColour (juce::TextButton::textColourOnId, UiColours::accentCyan);
}

//==============================================================================
void BottomBar::showFftSize()
{
    // No clamp here: cycleFftSize keeps the index in 0..2 by wrapping, and setAnalyserState by
    // jlimit.
    fftSizeButton.setButtonText (fftSizeTexts[fftSizeIndex]);
    fftSizeButton.setColour (juce::TextButton::textColourOffId, accentColours[(size_t) fftSizeIndex]);
}

void BottomBar::showSlope()
{
    slopeButton.setButtonText (slopeTexts[slopeIndex]);
    slopeButton.setColour (juce::TextButton::textColourOffId, accentColours[(size_t) slopeIndex]);
}

void BottomBar::cycleFftSize (int step)
{
    // Wraps in both directions: index 0 with step -1 gives (-1 % 3 + 3) % 3 = 2, and index 2 with
    // step +1 gives 0.
    fftSizeIndex = ((fftSizeIndex + step) % 3 + 3) % 3;
    showFftSize();

    // E.g. index 2 reports order 13, which is an 8192-point FFT.
    if (onFftOrder != nullptr)
        onFftOrder (fftOrders[fftSizeIndex]);
}

void BottomBar::cycleSlope (int step)
{
    slopeIndex = ((slopeIndex + step) % 3 + 3) % 3;
    showSlope();

    if (onSlope != nullptr)
        onSlope (slopeValues[slopeIndex]);
}

void BottomBar::setAnalyserState (bool fftOn, int newFftSizeIndex, int newSlopeIndex, int dbRange)
{
    fftButton.setToggleState (fftOn, juce::dontSendNotification);

    fftSizeIndex = juce::jlimit (0, 2, newFftSizeIndex);
    showFftSize();
    slopeIndex = juce::jlimit (0, 2, newSlopeIndex);
    showSlope();

    // Rounds up: a dbRange of 5 stops at i = 1 (6 dB), 0 or less gives position 0, and anything
    // above 12 keeps the default of 2.
    int position = 2;
    for (int i = 0; i < 3; ++i)
    {
        if (dbRange <= dbRanges[i])
        {
            position = i;
            break;
        }
    }
    position = juce::jmin (position, dbRangeToggle.numPositions - 1);

    // Jumps straight to the new position, without animation and without onPositionChosen, so
    // onDbRange is not called.
    if (position != dbRangeToggle.selectedIndex)
    {
        dbRangeToggle.selectedIndex = position;
        dbRangeToggle.animatedPosition = (float) position;
        dbRangeToggle.repaint();
    }
}

//==============================================================================
void BottomBar::refreshLecfState()
{
    if (lecfControl == nullptr)
        return;

    // Reads both flags fresh on each call; this runs at construction and after each right click.
    applyMutedLook (*lecfControl, processor.lecfMuted.load(), processor.editWhileBypassed.load());
}

void BottomBar::applyMutedLook (juce::Component& control, bool muted, bool editWhileBypassed)
{
    // Muted controls lock unless "Edit While Bypassed" keeps them usable (then only dimmed).
    if (muted && ! editWhileBypassed)
    {
        control.setEnabled (false);
        // visuallyDisabled is set only for a control that is muted but editable; a locked control
        // carries false.
        control.getProperties().set ("visuallyDisabled", false);
    }
    else
    {
        control.setEnabled (true);
        control.getProperties().set ("visuallyDisabled", muted && editWhileBypassed);
    }

    control.repaint();
}

//==============================================================================
juce::Colour BottomBar::meterColourFor (float fraction)
{
    // Maps the fraction to -36..0 dB as fraction * 36 - 36. E.g. 0.5 gives -18 dB, which falls in
    // the first band at (18 / 24)^2.5 ≈ 0.49 of the way from cyan to yellow. Fraction 1 gives 0
    // dB, which is exactly meterTop.
    const auto d = juce::jlimit (-36.0f, 0.0f, juce::jlimit (0.0f, 1.0f, finiteOrZero (fraction)) * 36.0f - 36.0f);

    if (d < -12.0f)
        return UiColours::accentCyan.interpolatedWith (UiColours::accentYellow, std::pow ((d + 36.0f) / 24.0f, 2.5f));
    if (d < -6.0f)
        return UiColours::accentYellow.interpolatedWith (UiColours::accentRed, std::pow ((d + 12.0f) / 6.0f, 2.5f));

    return UiColours::accentRed.interpolatedWith (meterTop, std::pow ((d + 6.0f) / 6.0f, 2.5f));
}

void BottomBar::setGainReduction (float barFraction, float reductionDb)
{
    // A broken reading shows as no reduction rather than "nan dB".
    barFraction = finiteOrZero (barFraction);
    reductionDb = finiteOrZero (reductionDb);

    // The editor calls this on every tick: the same reading again changes nothing, and is not
    // even formatted (that allocates).
    if (lastGrLevel >= 0 && barFraction == lastGrReading.x && reductionDb == lastGrReading.y)
        return;

    lastGrReading = { barFraction, reductionDb };
    // Reductions below 0.05 dB are shown as "0.0 dB" in dimmed text rather than in a meter colour.
    const bool active = reductionDb >= 0.05f;
    const auto text = active ? juce::String (reductionDb, 1) + " dB" : juce::String ("0.0 dB");
    // Quantises the bar to 1000 steps: 0.5001 and 0.5004 both give level 500. A reading that
    // changes neither the level nor the text updates lastGrReading but draws nothing.
    const auto level = juce::roundToInt (1000.0f * juce::jlimit (0.0f, 1.0f, barFraction));

    if (level == lastGrLevel && text == lastGrText)
        return;

    lastGrLevel = level;
    lastGrText = text;
    grBarFraction = barFraction;
    grValueLabel.setText (text, juce::dontSendNotification);
    grValueLabel.setColour (juce::Label::textColourId,
                            active ? meterColourFor (grBarFraction) : UiColours::textLight.withAlpha (0.5f));

    // Repaints only the bar, grown by one pixel on each side.
    repaint (getGrBarBounds().expanded (1));
}

void BottomBar::setCpuLoad (float percent)
{
    percent = finiteOrZero (percent);

    // cpuPercent is updated only when something is redrawn, so this compares against the last
    // value shown, not the last value passed in.
    if (lastCpuLevel >= 0 && percent == cpuPercent)
        return; // the same reading again: nothing to format or draw

    const auto text = juce::String (percent, 1) + "%";
    // E.g. 12.34% gives "12.3%" and level 123. Above 100% the bar stops at 1000 while the text
    // goes on rising.
    const auto level = juce::roundToInt (1000.0f * juce::jlimit (0.0f, 1.0f, percent / 100.0f));

    if (level == lastCpuLevel && text == lastCpuText)
        return;

    lastCpuLevel = level;
    lastCpuText = text;
    cpuPercent = percent;
    cpuValueLabel.setText (text, juce::dontSendNotification);
    cpuValueLabel.setColour (juce::Label::textColourId, meterColourFor (percent / 100.0f));

    repaint (getCpuBarBounds().expanded (1));
}

//==============================================================================
void BottomBar::registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                                     const std::unordered_map<juce::String, juce::String>& helpTexts)
{
    // A null control (no LECF) or a help id missing from helpTexts adds no entry; two components
    // may share one text.
    const auto add = [&] (juce::Component* control, const char* helpId)
    {
        if (control == nullptr)
            return;

        const auto text = helpTexts.find (helpId);
        if (text != helpTexts.end())
            helpTargets[control] = text->second;
    };

    add (&homeButton, "home");
    add (lecfControl.get(), "lecf");
    add (&fftButton, "fftToggle");
    add (&fftSizeButton, "fftSize");
    add (&slopeButton, "octCorr");
    add (&cpuCaption, "cpuMeter");
    add (&cpuValueLabel, "cpuMeter");
    add (&grCaption, "grMeter");
    add (&grValueLabel, "grMeter");
    add (&dbRangeToggle, "fftScale");
}

//==============================================================================
int BottomBar::scaled (int designLength) const
{
    // Scales by width / 1100: at a width of 1650, a design length of 28 becomes 42.
    return roundHalfEven ((double) designLength * (double) getWidth() / (double) designWidth);
}

juce::Rectangle<int> BottomBar::getLevelBarBounds (int designX) const
{
    // A bar 6 design units wide at designX, inset 2 from the top and the bottom of the 28-high
    // row. Each length is scaled on its own, as resized() scales them.
    return { scaled (designX), scaled (6) + scaled (2), scaled (6), scaled (28) - 2 * scaled (2) };
}

juce::Rectangle<int> BottomBar::getCpuBarBounds() const
{
    // 976 is the right edge of the CPU label group in resized(), so the bar sits just after its
    // 4-unit gap.
    return getLevelBarBounds (976);
}

juce::Rectangle<int> BottomBar::getGrBarBounds() const
{
    // 854 plays the same part for the GR group.
    return getLevelBarBounds (854);
}

void BottomBar::resized()
{
    const auto s = (float) getWidth() / designWidth;
    // The text follows the width but stays between 9 and 20 pixels high.
    const auto textHeight = juce::jlimit (9.0f, 20.0f, labelFontHeight * s);

    juce::Typeface::Ptr face;
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        face = lf->playTypeface;

    dbRangeToggle.fontHeight = textHeight;
    dbRangeToggle.setTypeface (face); // repaints

    if (lecfControl != nullptr)
    {
        lecfControl->typeface = face;
        lecfControl->fontHeight = textHeight;
        lecfControl->repaint();
    }

    const auto r = [this] (int k) { return scaled (k); };
    const auto y = r (6), h = r (28);
    // Laid out from right to left starting at the GR group: a is the left edge of the LECF control
    // (88 wide, 6 before the GR caption). b, c and d are the left edges of the slope, FFT size and
    // FFT buttons, each placed just left of the one before.
    const auto a = r (854) - r (6) - r (88) - r (4) - r (24) - r (50);
    const auto b = a - r (58) - r (4);
    const auto c = b - r (56);
    const auto d = c - r (44);
    const auto inset = r (2);

    // Each control is inset by r(2) on both sides of its slot.
    homeButton.setBounds (r (8) + inset, y, r (30) - 2 * inset, h);
    creditLabel.setBounds (r (8) + r (30), y, r (110), h);
    dbRangeToggle.setBounds (d + inset - r (130) - r (6), y, r (130) - 2 * inset, h);
    fftButton.setBounds (d + inset, y, r (44) - 2 * inset, h);
    fftSizeButton.setBounds (c + inset, y, r (56) - 2 * inset, h);
    slopeButton.setBounds (b + inset, y, r (58) - 2 * inset, h);

    if (lecfControl != nullptr)
        lecfControl->setBounds (a + inset, y, r (88) - 2 * inset, h);

    const auto grX = r (854) - r (50) - r (24) - r (4);
    grCaption.setBounds (grX, y, r (24), h);
    grValueLabel.setBounds (grX + r (24), y, r (50), h);

    const auto cpuX = r (976) - r (52) - r (36) - r (4);
    cpuCaption.setBounds (cpuX, y, r (36), h);
    cpuValueLabel.setBounds (cpuX + r (36), y, r (52), h);
}

//==============================================================================
void BottomBar::paint (juce::Graphics& g)
{
    g.fillAll (UiColours::barNavy);
    g.setColour (UiColours::accentCyan.withAlpha (0.25f));
    g.drawHorizontalLine (0, 0.0f, (float) getWidth());

    // The level bars are drawn in paint, and the labels, being child components, are drawn over
    // them afterwards.
    drawLevelBar (g, 976, cpuPercent / 100.0f);
    drawLevelBar (g, 854, grBarFraction);
}

void BottomBar::drawLevelBar (juce::Graphics& g, int designX, float fraction) const
{
    constexpr float corner = 2.0f;
    const auto bar = getLevelBarBounds (designX).toFloat();
    const auto f = juce::jlimit (0.0f, 1.0f, finiteOrZero (fraction));

    g.setColour (barBackground);
    g.fillRoundedRectangle (bar, corner);

    // The fill grows up from the bottom; fills under half a pixel high are not drawn.
    const auto fillHeight = f * bar.getHeight();
    if (fillHeight > 0.5f)
    {
        g.setColour (meterColourFor (f));
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - fillHeight), corner);
    }
}

// Drawn over the children so the house outline sits on top of the home button. It is 52% of the
// button's height, kept within 10..18, and is made of a roof triangle and a body rectangle.
void BottomBar::paintOverChildren (juce::Graphics& g)
{
    const auto button = homeButton.getBounds().toFloat();
    const auto size = juce::jlimit (10.0f, 18.0f, 0.52f * button.getHeight());
    const auto cx = button.getX() + button.getWidth() / 2.0f;
    const auto left = cx - size / 2.0f;
    const auto top = button.getY() + button.getHeight() / 2.0f - size / 2.0f;
    const auto right = left + size;

    juce::Path house;
    house.startNewSubPath (cx, top + 0.1f * size);
    house.lineTo (right - 0.2f * size, top + 0.45f * size);
    house.lineTo (left + 0.2f * size, top + 0.45f * size);
    house.closeSubPath();
    house.addRectangle (juce::Rectangle<float>::leftTopRightBottom (left + 0.28f * size, top + 0.45f * size,
                                                                    right - 0.28f * size, top + 0.9f * size));

    g.setColour (UiColours::textLight);
    g.strokePath (house, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace tarrow
