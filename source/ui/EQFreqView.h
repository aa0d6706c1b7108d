#pragma once

#include "JuceCompat.h"
#include "processor/LumenfoldProcessor.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/SpectrumAnalyser.h"
#include "ui/widgets/ValueEditorDismisser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tarrow
{

/** The graphical equaliser: the EQ section's response over a logarithmic 20 Hz .. 20 kHz axis,
    with six nodes (HPF, LF, LMF, HMF, HF, LPF) that are dragged, scrolled, right-clicked and
    double-clicked to edit the EQ parameters directly, a box with the values of the node under the
    pointer, and an FFT analyser behind the curve.

    Curves are recomputed from the processor's EQEngine on the message thread only, after any of
    the EQ parameters changed, never in paint. A change on the message thread triggers the async
    update; one from another thread (host automation) only raises its watcher's flag, and the
    update follows when the editor's timer delivers it.

    Node numbers: 1 HPF, 2 LF, 3 LMF, 4 HMF, 5 HF, 6 LPF; 0 means no node. While unlinked and
    editing channel 1 every band ID is replaced by its "B" twin. */
class EQFreqView : public juce::Component,
                   public juce::AsyncUpdater,
                   public juce::Timer
{
public:
    static constexpr int numCurvePoints = 512;
    static constexpr int numNodes = 6;

    /** Geometry shared by hit testing, dragging and drawing, in pixels of the view. */
    struct PlotArea
    {
        float left = 0, top = 0, width = 0, height = 0, maxDb = 18, spanDb = 36;

        float xForFrequency (float hz) const noexcept;
        float frequencyForX (float x) const noexcept;
        float yForDb (float db) const noexcept;
    };

    explicit EQFreqView (LumenfoldProcessor& processorToUse);
    ~EQFreqView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    void handleAsyncUpdate() override;
    void timerCallback() override;

    //==============================================================================
    /** Called after a right-click mute toggle of a node; the editor refreshes the panels' look. */
    std::function<void()> onParametersChanged;

    /** Which channel the nodes edit while unlinked (clamped to 0..1). Recomputes and repaints
        when either value changes. */
    void setEditChannel (int channel, bool linked);

    /** The dB range setting, 3, 6 or 12: the curve's vertical span is 1.5 times it. */
    void setDbRange (int dB);

    //==============================================================================
    // The analyser behind the curve: the editor forwards the bottom bar's controls and the
    // remembered settings, reports the stereo state on every tick and pulls new data while the
    // view is shown and the analyser is on.
    void setAnalyserEnabled (bool on);
    void setFftOrder (int order);
    void setSlope (float dBPerOctave);
    void setStereoState (bool monoInput, bool msStereoMode, bool linked, int editedChannel);
    void pullAnalyserData();

    const SpectrumAnalyser& getAnalyser() const noexcept { return analyser; }
    const juce::String& getChannelLabel() const noexcept { return channelLabel; }
    juce::Rectangle<float> getSourceLabelBounds() const noexcept { return sourceLabelBounds; }
    bool isSourceLabelHovered() const noexcept { return sourceLabelHovered; }

    //==============================================================================
    /** The ID unchanged while linked or editing channel 0; otherwise a band ID's "B" twin. */
    const char* channelParameterId (const char* id) const noexcept;

    /** The channel-mapped frequency ID of a node, null for numbers outside 1..6. */
    const char* nodeFrequencyParameterId (int node) const noexcept;

    /** The channel-mapped gain ID of nodes 2..5, null for the others. */
    const char* nodeGainParameterId (int node) const noexcept;

    /** The channel-mapped Q ID of nodes 2..5, null for the others. */
    const char* nodeQParameterId (int node) const noexcept;

    /** A parameter's real value (its range applied to the normalised value); 0 when missing. */
    static float getParameterValue (juce::AudioProcessorValueTreeState& state, const char* id);

    /** Hz; the drag override for the node being dragged. NaN when the node is not shown: the HPF
        below 5 Hz (off), the LPF outside 3900..20000 Hz (off), numbers outside 1..6. */
    float nodeFrequency (int node) const;

    /** dB; 0 for the HPF and LPF nodes and for a missing parameter. */
    float nodeGain (int node) const;

    static juce::Colour nodeColour (int node) noexcept;

    PlotArea computePlotArea() const noexcept;

    /** The first node (in number order) whose centre lies within 14.4 pixels, else 0. */
    int hitTestNode (juce::Point<float> position) const;

    /** Fills the curves from the engine (takes its lock briefly). */
    void recomputeCurves();

    /** Clamps and (with "Step Freq" on) snaps hz for the node, then writes the channel-mapped
        frequency parameter without a gesture of its own: callers hold one. */
    void setNodeFrequency (int node, float hz);

    /** The straight-line path through the points of a 512-point dB curve that lie within the plot
        horizontally; points without a finite position are left out. */
    juce::Path buildCurvePath (const float* curveDb, const PlotArea& plot) const;

    /** The row texts of the info box. */
    static juce::String formatFrequencyText (float hz);
    static juce::String formatGainText (float db);
    static juce::String formatDbLabel (float db);
    static juce::String formatFrequencyLabel (float hz);

    const std::array<float, numCurvePoints>& getCurveFrequencies() const noexcept { return curveFrequencies; }
    const std::array<float, numCurvePoints>& getEditCurveDb() const noexcept { return editCurveDb; }
    const std::array<float, numCurvePoints>& getOtherCurveDb() const noexcept { return otherCurveDb; }
    const std::array<float, numCurvePoints>& getFilterCurveDb() const noexcept { return filterCurveDb; }
    int getEditChannel() const noexcept { return editChannel; }
    bool isStereoLinked() const noexcept { return stereoLinked; }
    int getActiveNode() const noexcept { return activeNode; }
    int getHoverNode() const noexcept { return hoverNode; }
    int getInfoNode() const noexcept { return infoNode; }
    juce::Rectangle<float> getInfoBounds() const noexcept { return infoBounds; }
    int getDbRange() const noexcept { return dbRange; }

private:
    friend struct EQFreqViewTestAccess;

    /** Index 0 for the linked / first channel, else the edited channel. */
    int muteChannel() const noexcept { return stereoLinked ? 0 : editChannel; }
    std::atomic<bool>* nodeMuteFlag (int node) const noexcept;
    bool isNodeMuted (int node) const noexcept;
    bool editWhileBypassedEnabled() const noexcept;

    void startInfoFadeOut();
    void writeParameter (const char* id, float realValue);
    void beginGesture (const char* id);
    void endGesture (const char* id);
    void resetNodeToDefaults (int node);
    void toggleNodeMute (int node);

    void drawNode (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, bool muted, bool highlighted) const;
    void drawInfoBox (juce::Graphics& g, const PlotArea& plot, float s);
    void drawEditChannelLabel (juce::Graphics& g, const PlotArea& plot, float s, float fontH) const;

    // The analyser's hooks into painting and the mouse handlers.
    void paintAnalyser (juce::Graphics& g, const PlotArea& plot, float s, float fontH);
    bool handleSourceLabelPress (const juce::MouseEvent& e);
    bool updateSourceLabelHover (const juce::MouseEvent& e);
    void clearSourceLabelHover();

    // The info box's hover and fade steps and its value editor.
    friend struct EQFreqViewInfoBoxTestAccess;
    void updateInfoBox();
    void updateInfoBox (juce::Point<int> mousePosition);
    void openNodeEditor (int field);
    void closeNodeEditor (bool commit);

    //==============================================================================
    LumenfoldProcessor& processor;

    std::array<float, numCurvePoints> curveFrequencies {};
    std::array<float, numCurvePoints> editCurveDb {};
    std::array<float, numCurvePoints> otherCurveDb {};
    std::array<float, numCurvePoints> filterCurveDb {};

    int editChannel = 0;
    bool stereoLinked = true;
    bool digitalQEnabled = false;
    std::unique_ptr<PolledParameterAttachment> digitalQAttachment;
    std::vector<std::unique_ptr<PolledParameterAttachment>> curveWatchers; // the parameters the curves show

    // Dragging
    int activeNode = 0;
    int hoverNode = 0;
    float dragStartFrequency = 0, dragStartGain = 0;
    juce::Point<float> dragStartPosition;
    bool dragMoved = false;
    bool lastPressDragged = false;

    // While dragging, the node is drawn at the values it was last written with.
    bool overrideActive = false;
    float overrideFrequency = 0, overrideGain = 0;

    // Info box; the bounds, IDs and count are recorded by paint each time the box is drawn.
    int infoNode = 0;
    float infoAlpha = 0, infoTargetAlpha = 0;
    double hoverSince = 0, lastFadeTick = 0; // ms
    bool pointerOverInfo = false;
    double keepInfoUntil = 0; // ms
    juce::Rectangle<float> infoBounds;
    std::array<juce::Rectangle<float>, 3> infoFieldBounds;
    std::array<const char*, 3> infoFieldParameterIds {};
    int infoFieldCount = 0;

    // In-place value editor of an info box row
    std::unique_ptr<juce::TextEditor> nodeEditor;
    std::unique_ptr<ValueEditorDismisser> nodeEditorDismisser;
    int editedField = -1;
    // Where the open editor writes, fixed when it opens: the box may move on to another node
    // (or channel) before the edit is committed.
    int editedNode = 0;
    const char* editedParameterId = nullptr;

    // Analyser settings that also scale the curve and label it
    int dbRange = 12;
    juce::String channelLabel { "L&R" };

    SpectrumAnalyser analyser { processor };
    juce::Rectangle<float> sourceLabelBounds; // recorded by paint
    bool sourceLabelHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQFreqView)
};

} // namespace tarrow
