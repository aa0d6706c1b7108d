#pragma once

#include "JuceCompat.h"
#include "processor/LumenfoldProcessor.h"
#include "ui/EQKnobDetents.h"
#include "ui/HelpTexts.h"
#include "ui/PixelAlignedPicture.h"
#include "ui/PolledButtonAttachment.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/PolledSliderAttachment.h"
#include "ui/PrerenderedImage.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/LedTextButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>

namespace tarrow
{

/** The equaliser's knob section: fourteen knobs (HPF, four bands with frequency, Q and gain,
    LPF), the "Eq In" and "Stereo Link" lamps, the step and digital-mode keys and the L/R (M/S)
    selector that picks which channel's parameters the knobs edit while the channels are unlinked.

    The knobs snap to the hardware detents while "Step Freq" is on, the panel writes their value
    texts itself, and a right-click on a gain knob or a pass-filter knob toggles that band's
    (filter's) mute for the edited channel. The full layout shows the knobs over six textured
    column plates that the panel paints (with the knob scales and readouts); the compact layout
    shows only the keys, in two rows. Message thread only. */
class EQPanel : public juce::Component
{
public:
    explicit EQPanel (LumenfoldProcessor& processorToUse);
    ~EQPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void setCompactLayout (bool shouldBeCompact);
    bool isCompactLayout() const noexcept { return compactLayout; }

    /** Fewer than two input channels: the link and the channel selector are greyed out (their
        settings stay as they are). */
    void setMonoInput (bool mono);

    /** "stereoLink" is on; true when the tree has no such parameter. */
    bool isStereoLinked() const;

    /** Enables or dims the gain and pass-filter knobs by the edited channel's mute flags. */
    void updateVisualState();

    /** Stores the help text of every control whose help ID the table holds. */
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                              const std::unordered_map<juce::String, juce::String>& helpTexts);
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets) { registerHelpTargets (helpTargets, getHelpTexts()); }

    /** Renders the textured column plates (the cached background) into a cleared picture of the
        panel's size. */
    void paintPanelArt (juce::Image& image);

    /** What the column plates depend on: the panel's size, its place in its window (the
        texture's anchor) and where its knobs' shadows fall. */
    struct ArtLayout
    {
        int width = 0, height = 0;
        juce::Point<int> origin;
        juce::Array<KnobShadowPlace> shadows;
    };

    ArtLayout getArtLayout() const;
    static void paintPanelArt (juce::Image& image, const ArtLayout& layout);

    /** Starts drawing the column plates on a worker thread for a paint that comes later (the
        editor calls this while its window is not shown yet). Nothing in the compact layout. */
    void prepareArtAhead();

    struct KnobInfo
    {
        const char* parameterId;
        KnobComponent::KnobType type;
        int scaleTicks;
        int muteBand;   // 0..3 for the gain knobs, else -1
        int muteFilter; // 0 (HPF) or 1 (LPF), else -1
    };

    static constexpr int numKnobs = 14;

    /** The fourteen knobs' parameters, types, scales and mute flags, in panel order; ranges and
        defaults are the parameters' own. */
    static const std::array<KnobInfo, numKnobs>& getKnobTable();

    /** The knob at that index of the knob table. */
    KnobComponent& getKnob (int index) noexcept { return *knobs[(size_t) juce::jlimit (0, numKnobs - 1, index)]; }

    /** Called with editChannel after every change of channel and every refresh of the selector. */
    std::function<void (int)> onEditChannelChanged;
    /** Called after a right-click toggled a mute. */
    std::function<void()> onParametersChanged;

    /** The painted column plates, with the panel size and the panel's origin in its top-level
        component when they were painted (the texture is anchored to the window). */
    struct ArtCache
    {
        juce::Image image;
        int width = 0, height = 0;
        int originX = -1, originY = -1;
    };

    // The controls and the selector state are public for the editor's wiring and help overlay.
    LumenfoldProcessor& processor;

    bool compactLayout = false;
    ArtCache artCache;
    PixelAlignedPicture artPicture;
    PrerenderedImage artAhead;

    KnobComponent hpfKnob { KnobComponent::KnobType::Yellow };
    KnobComponent lfFreqKnob { KnobComponent::KnobType::Yellow };
    KnobComponent lfQKnob { KnobComponent::KnobType::Grey };
    KnobComponent lfGainKnob { KnobComponent::KnobType::Yellow };
    KnobComponent lmfFreqKnob { KnobComponent::KnobType::Yellow };
    KnobComponent lmfQKnob { KnobComponent::KnobType::Grey };
    KnobComponent lmfGainKnob { KnobComponent::KnobType::Yellow };
    KnobComponent hmfFreqKnob { KnobComponent::KnobType::Yellow };
    KnobComponent hmfQKnob { KnobComponent::KnobType::Grey };
    KnobComponent hmfGainKnob { KnobComponent::KnobType::Yellow };
    KnobComponent hfFreqKnob { KnobComponent::KnobType::Yellow };
    KnobComponent hfQKnob { KnobComponent::KnobType::Grey };
    KnobComponent hfGainKnob { KnobComponent::KnobType::Yellow };
    KnobComponent lpfKnob { KnobComponent::KnobType::Yellow };

    std::array<juce::Label, 6> bandCaptions;

    LedTextButton eqInButton { "Eq In" };
    juce::TextButton stepModeButton { "Step Mode" }, stepFreqButton { "Step Freq" }, stepGainButton { "Step Gain" };
    juce::TextButton digitalModeButton { "Digital EQ Mode" }, digitalFreqButton { "Digital Freq" },
        digitalQButton { "Digital Q" }, digitalGainButton { "Digital Gain" };
    LedTextButton stereoLinkButton { "Stereo Link" };
    juce::Label eqModeLabel { {}, "EQ Mode" };
    juce::TextButton channelButtonA { "L" }, channelButtonB { "R" };

    int editChannel = 0;
    int rememberedChannel = 0;
    bool wasLinked = true;
    std::array<int, 2> channelPerStereoMode { 0, 1 };
    bool lastMsMode = false;
    bool monoInput = false; // the link and the channel selector stay greyed out while set
    /** "Digital Q" is on: the shelf Q knobs are usable and the mid Q knobs show their values. */
    bool digitalQActive = false;

private:
    // Declared after the controls so that they are released first.

    std::array<std::unique_ptr<PolledSliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<PolledButtonAttachment> eqInAttachment;
    std::array<std::unique_ptr<PolledButtonAttachment>, 5> stepAndDigitalAttachments;
    std::array<std::unique_ptr<PolledParameterAttachment>, 3> stepWatchers;
    std::unique_ptr<PolledParameterAttachment> digitalQWatcher;
    std::array<std::unique_ptr<PolledParameterAttachment>, 3> digitalModeWatchers;
    std::unique_ptr<PolledButtonAttachment> stereoLinkAttachment;
    std::array<std::unique_ptr<PolledParameterAttachment>, 2> linkAndMsWatchers;

    std::array<KnobComponent*, numKnobs> knobs {};

    void createKnobs();
    void createLinkAndModeButtons();
    void attachParameters();
    void installValueFormatters();
    void attachDigitalModes();
    void installMuteToggles();
    void installRepaintOnValueChange();

public:
    // The panel's actions, reachable for the editor's wiring and for the tests.
    void applyStepDetents (bool on);
    void applyGainInterval (bool on);
    void applyStepMode (bool on);
    void refreshStepModeButton();
    void refreshDigitalModeButton();
    void setDigitalQActive (bool on);
    void setEditChannel (int channel);
    void refreshChannelSelector();
    void setBoolParameters (std::initializer_list<const char*> parameterIds, bool on);
    void toggleMute (int knobIndex);

    /** The area a value change of that knob repaints: its bounds widened by 0.4 of its width at
        the sides and 0.6 of it above and below, where its scale and readout are drawn. */
    juce::Rectangle<int> getKnobRepaintArea (const KnobComponent& knob) const;

private:
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    /** The parameter's value above 0.5; fallback when the tree has no such parameter. */
    bool readSwitch (const juce::String& id, bool fallback) const;
    bool isMsMode() const { return readSwitch ("msStereoMode", false); }
    void setChannelLamps();
    /** Both channel buttons, never while the input is mono. */
    void setChannelButtonsEnabled (bool selectable);
    void styleKnob (KnobComponent& knob, const KnobInfo& info);
    void styleStepButton (juce::TextButton& button);
    void styleDigitalButton (juce::TextButton& button);
    void addHelpTarget (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                        const std::unordered_map<juce::String, juce::String>& helpTexts, juce::Component& control,
                        const juce::String& helpId);
    std::unique_ptr<PolledParameterAttachment> makeWatcher (const juce::String& id,
                                                            std::function<void (float)> callback);

    void layoutFull();
    void layoutCompact();
    void paintScalesAndReadouts (juce::Graphics& g);
    void setLampLabelHeight (LedTextButton& button, float height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQPanel)
};

} // namespace tarrow
