#pragma once

#include "JuceCompat.h"
#include "ui/HelpTexts.h"
#include "ui/widgets/CycleButton.h"
#include "ui/widgets/DragValue.h"
#include "ui/widgets/SlideToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tarrow
{

class LumenfoldProcessor;

/** The strip along the bottom of the editor: the home button, the credit line, the analyser
    controls (dB range, FFT on/off, FFT size, slope), the LECF control and the clipper
    gain-reduction and CPU readouts with their small level bars.

    It keeps no settings of its own: the analyser controls report through the four callbacks,
    and the editor pushes remembered settings, CPU load and gain reduction in. */
class BottomBar : public juce::Component
{
public:
    explicit BottomBar (LumenfoldProcessor& processor);
    ~BottomBar() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Shows remembered analyser settings without calling any callback. dbRange is rounded up
        to the next of 3, 6 and 12 dB. */
    void setAnalyserState (bool fftOn, int fftSizeIndex, int slopeIndex, int dbRange);
    /** Every editor tick: bar fraction 0..1 and the held reduction in dB. */
    void setGainReduction (float barFraction, float reductionDb);
    /** Every tenth editor tick, in percent. */
    void setCpuLoad (float percent);
    /** Enables or dims the LECF control from its mute flag and "Edit While Bypassed". */
    void refreshLecfState();
    /** Muted and not editable while bypassed: disabled. Muted but editable: enabled and drawn
        dimmed ("visuallyDisabled"). Not muted: enabled. */
    static void applyMutedLook (juce::Component& control, bool muted, bool editWhileBypassed);

    /** For each control with a help id that helpTexts holds: helpTargets[&control] = its text. */
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                              const std::unordered_map<juce::String, juce::String>& helpTexts);
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets) { registerHelpTargets (helpTargets, getHelpTexts()); }

    /** Cyan through yellow to red as fraction goes 0..1 (-36..0 dB on the meter scale). */
    static juce::Colour meterColourFor (float fraction);

    /** The level bars' rectangles for the current width. */
    juce::Rectangle<int> getCpuBarBounds() const;
    juce::Rectangle<int> getGrBarBounds() const;

    static const juce::String productPageUrl;
    static const juce::String creditText;

    /** Text colours of the cycle buttons, by their index. */
    static const std::array<juce::Colour, 3> accentColours;

    int getFftSizeIndex() const noexcept { return fftSizeIndex; }
    int getSlopeIndex() const noexcept { return slopeIndex; }

    std::function<void (bool on)> onFftToggle;
    std::function<void (int dB)> onDbRange;
    std::function<void (int order)> onFftOrder;
    std::function<void (float dBPerOctave)> onSlope;

private:
    void styleLabel (juce::Label& label, juce::Justification justification);
    void styleToggleButton (juce::TextButton& button, int index);
    void cycleFftSize (int step);
    void cycleSlope (int step);
    void showFftSize();
    void showSlope();
    int scaled (int designLength) const;
    juce::Rectangle<int> getLevelBarBounds (int designX) const;
    void drawLevelBar (juce::Graphics& g, int designX, float fraction) const;

    LumenfoldProcessor& processor;
    float cpuPercent = 0.0f;

public:
    // The controls are public for the editor's help overlay and for tests.
    juce::TextButton homeButton;
    juce::Label creditLabel;
    juce::TextButton fftButton { "FFT" };
    CycleButton fftSizeButton { "4096" };
    CycleButton slopeButton { "+3dB" };

private:
    int fftSizeIndex = 1, slopeIndex = 1;

public:
    std::unique_ptr<DragValue> lecfControl; // null when the processor has no "lecfFreq"
    juce::Label cpuCaption { {}, "CPU" }, cpuValueLabel { {}, "0.0%" }, grCaption { {}, "GR" },
        grValueLabel { {}, "0.0 dB" };

private:
    float grBarFraction = 0.0f;
    int lastCpuLevel = -1, lastGrLevel = -1; // last shown bar levels, 0..1000
    juce::String lastCpuText, lastGrText;
    juce::Point<float> lastGrReading; // the last call's bar fraction and reduction in dB

public:
    SlideToggle dbRangeToggle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

} // namespace tarrow
