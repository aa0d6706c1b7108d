#pragma once

#include "JuceCompat.h"
#include "processor/LumenfoldProcessor.h"
#include "ui/PixelAlignedPicture.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/PolledSliderAttachment.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/LedTextButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tarrow
{

/** The input stage strip: the Mic/Line selector, drive, core hysteresis and analog expansion with
    their "x3" range keys, the clip gain and clip mode, the automatic level keys with their
    countdown and, when the strip is tall, the HPF and LPF knobs.

    Drive, core hysteresis and analog expansion are proxy knobs: they always travel 0..100 and the
    x3 parameter decides whether that covers the whole parameter range or its lower third. The
    drive knob edits the drive of whichever input is selected. A right-click on a knob toggles its
    mute. Message thread only. */
class MicLinePanel : public juce::Component
{
public:
    /** The round yellow "x3" key. */
    class YellowX3Button : public juce::Button
    {
    public:
        YellowX3Button();

        juce::Image offImage, onImage;
        PixelAlignedPicture keyPicture;

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YellowX3Button)
    };

    explicit MicLinePanel (LumenfoldProcessor& processorToUse);
    ~MicLinePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Fewer than two input channels: analog expansion has nothing to act on. */
    void setMonoInput (bool mono);
    /** The HPF / LPF mute look of the edited channel. */
    void updateVisualState();
    /** Enables or dims the knobs by their mute flags, "Edit While Bypassed" and the mono state. */
    void updateEnablement();
    /** The auto-gain countdown; evaluates a finished measurement. Called by the editor's timer. */
    void updateAutoGainStatus();

    /** Stores the help text of every control whose help ID the table holds. */
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                              const std::unordered_map<juce::String, juce::String>& helpTexts);

    /** The metal plate behind the controls, from the auto-gain keys to the clip-mode keys. */
    juce::Rectangle<int> getPlateBounds() const;

    static std::unique_ptr<YellowX3Button> makeX3Button();
    static const juce::Image& getScrewImages (int index);
    static void drawScrew (juce::Graphics& g, float cx, float cy, float r, const juce::Image& image);

    // Value texts of the knobs (also used by the tests).
    static juce::String percentText (double v);
    static juce::String coreText (double v);
    static juce::String clipGainText (double v);
    static juce::String lpfText (double v, bool stepFreqOn);

    // Assigned by the editor.
    std::function<void()> onParametersChanged;
    std::function<int()> getEditChannel;
    std::function<bool()> isStereoLinked;

    LumenfoldProcessor& processor;
    bool monoInput = false;

    juce::Label inputLabel { {}, "Input" };
    LedTextButton micInButton { "Mic In" };
    LedTextButton lineInButton { "Line In" };
    juce::Label driveLabel { {}, "Drive" };
    KnobComponent driveKnob { KnobComponent::KnobType::Yellow };
    std::unique_ptr<YellowX3Button> driveX3Button;
    juce::Label driveX3Label { {}, "x3" };
    juce::Label clipGainLabel { {}, "Clip Gain" };
    KnobComponent clipGainKnob { KnobComponent::KnobType::Yellow };
    juce::Label clipModeLabel { {}, "Clip Mode" };
    juce::TextButton practicalButton { "Practical (0dBFS)" };
    juce::TextButton accurateButton { "Accurate (+30dBu)" };
    juce::Label autoGainLabel { {}, "Auto Gain" };
    juce::TextButton autoInputButton { "Auto Input" };
    juce::TextButton autoOutputButton { "Auto Output" };
    juce::Label coreLabel { {}, "Core Hysteresis" };
    KnobComponent coreKnob { KnobComponent::KnobType::Grey };
    std::unique_ptr<YellowX3Button> coreX3Button;
    juce::Label coreX3Label { {}, "x3" };
    juce::Label expansionLabel { {}, "Analog Expansion" };
    KnobComponent expansionKnob { KnobComponent::KnobType::Grey };
    std::unique_ptr<YellowX3Button> expansionX3Button;
    juce::Label expansionX3Label { {}, "x3" };
    juce::Label hpfLabel { {}, "HPF" };
    KnobComponent hpfKnob { KnobComponent::KnobType::Yellow };
    juce::Label lpfLabel { {}, "LPF" };
    KnobComponent lpfKnob { KnobComponent::KnobType::Yellow };

private:
    // Declared after the controls so that they are released first.
    std::unique_ptr<PolledParameterAttachment> driveAttachment, coreAttachment, expansionAttachment;
    std::unique_ptr<PolledSliderAttachment> hpfAttachment, lpfAttachment;
    std::unique_ptr<PolledParameterAttachment> stepFreqAttachment, clipperDriveAttachment, inputAttachment,
        clipperAttachment, unityToClipAttachment, driveX3Attachment, coreX3Attachment, expansionX3Attachment;

public:
    // What the clip gain was when unity-to-clip took it over, restored when it lets go.
    double savedClipGain = 0.0;
    bool savedClipGainValid = false;
    int32_t savedStateChangeCounter = 0;

    /** Set while the panel itself moves the proxy knobs, so their handlers do not write back. */
    bool updatingKnobs = false;

    // The panel's operations, reachable for the editor's wiring and for the tests.
    double getParameterValue (const juce::String& id) const;
    juce::String activeDriveParameterId() const;
    double getProxyMaximum (const juce::String& id) const;
    void setParameterValueAsGesture (const juce::String& id, double value);
    void setProxyKnobValue (KnobComponent& knob, const juce::String& id, double value);
    void refreshProxyKnob (KnobComponent& knob, const juce::String& id);
    void writeProxyValue (const juce::String& id, double shown);
    void setProxyDoubleClickDefault (KnobComponent& knob, const juce::String& id);
    bool isEditingSecondChannel() const;
    void rebindDriveAttachment();
    void updateX3States();
    void onInputClicked();
    void onClipModeClicked (int mode);
    void onX3Clicked (PolledParameterAttachment& attachment, YellowX3Button& button, const juce::String& capturedId,
                      double offMaximum, double onMaximum);
    void toggleFilterMute (int filter, const juce::String& id);

private:
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    std::unique_ptr<PolledParameterAttachment> makeAttachment (const juce::String& id,
                                                               std::function<void (float)> callback);
    void createX3Button (std::unique_ptr<YellowX3Button>& button, juce::Label& label);
    void attachX3Button (const juce::String& x3Id, std::unique_ptr<PolledParameterAttachment>& attachment,
                         YellowX3Button* button, const juce::String& id, double offMaximum, double onMaximum);
    void styleClipModeButton (juce::TextButton& button);
    void onUnityToClipChanged (float value);
    void setMutedLook (bool editWhileBypassed, juce::Component& control, bool muted);
    void setClipGainRange (bool unityToClip);
    int measureText (const juce::String& text) const;

    struct SharedWidths
    {
        int pad = 0, autoW = 0, autoX = 0, clipW = 0;
    };

    SharedWidths getSharedWidths() const;

    /** The metal plate with its gradients, grain and frame, drawn into plateCache. */
    void paintPlate (juce::Graphics& g) const;

    /** What the plate was drawn for: the panel's place in its window and the device pixels. */
    struct PlateKey
    {
        juce::Rectangle<int> placeInWindow;
        int pixelWidth = 0, pixelHeight = 0;
        bool operator== (const PlateKey& o) const noexcept
        {
            return placeInWindow == o.placeInWindow && pixelWidth == o.pixelWidth && pixelHeight == o.pixelHeight;
        }
    };

    juce::Image plateCache;
    PlateKey plateCacheKey;
    PixelAlignedPicture platePicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicLinePanel)
};

} // namespace tarrow
