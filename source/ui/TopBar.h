#pragma once

#include "JuceCompat.h"
#include "ui/OptionsMenu.h"
#include "ui/PolledButtonAttachment.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/widgets/ClickComboBox.h"
#include "ui/widgets/CycleButton.h"
#include "ui/widgets/FlashButton.h"
#include "ui/widgets/SlideToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace tarrow
{

class LumenfoldProcessor;

/** The strip across the top of the editor: bypass, polarity, undo and redo, the preset box with
    save and load, the A/B slots, the meter mode, and from the right edge the settings, help,
    oversampling, channel copy, stereo mode and nonlinear mode.

    Most controls are bound to parameters; the preset and slot operations go to the processor.
    Requests that need the editor (settings menu, preset menu, meter mode, help mode) leave
    through the callbacks. Message thread only. */
class TopBar : public juce::Component
{
public:
    explicit TopBar (LumenfoldProcessor& processor);
    ~TopBar() override;

    /** The editor opens its settings menu under the settings button. */
    std::function<void()> onSettingsClicked;
    /** The editor stores the mode and passes it to the trim row. */
    std::function<void (bool peak)> onMeterModeChanged;
    /** The editor shows presetMenuItems under the preset box, ticking the current preset. */
    std::function<void()> onPresetMenuRequested;
    /** The editor switches its help overlay on or off. */
    std::function<void (bool on)> onHelpModeChanged;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** For each control with a help id that helpTexts holds: helpTargets[&control] = its text. */
    void registerHelpTargets (std::unordered_map<juce::Component*, juce::String>& helpTargets,
                              const std::unordered_map<juce::String, juce::String>& helpTexts);

    /** Rebuilds the preset box, presetFiles and presetMenuItems from the preset folder, keeping
        the selected preset by its text. */
    void refreshPresetList();
    /** Loads the preset with that box id: 1 factory default, 1000 user default, 1001 + i the
        i-th preset file. Other ids are stored but load nothing. */
    void onPresetChosen (int id);

    /** The equaliser channel being edited (0 or 1); relabels the channel copy button. */
    void setEditChannel (int channel);
    int getEditChannel() const noexcept { return editChannel; }
    /** A mono input has no stereo mode to choose. */
    void setMonoInput (bool mono);
    void setHelpButtonState (bool on);
    /** Shows the meter mode without animating and without calling onMeterModeChanged. */
    void setMeterMode (bool peak);

    void updateCopyAbLabel (bool slotB);
    void updateCopyLrLabel();
    void setOversampleButtonText (int index);

    /** The channel copy: the edited channel's equaliser parameters onto the other channel's, as
        one undo transaction. */
    void copyEditedChannel();

    /** The parameter pairs (first channel, second channel) that the channel copy writes. */
    static const std::vector<std::pair<juce::String, juce::String>>& getChannelPairs();

    static const juce::String undoIconPath;
    static const juce::String redoIconPath;

    /** The preset menu: "User Default", "Factory Default", then the folder's presets. */
    std::vector<OptionsMenu::Item> presetMenuItems;
    /** Preset files by id: entry i has id 1001 + i. */
    std::vector<juce::File> presetFiles;

private:
    /** Appends the presets under folder (sub-folders first, depth first) to the box and to
        presetFiles, and returns their menu items. ancestors holds the real paths of the folders
        above, so a link back up the tree is not followed for ever. */
    std::vector<OptionsMenu::Item> buildPresetMenuItems (const juce::File& folder, const juce::String& prefix,
                                                         int& nextId, std::set<std::string>& ancestors);
    OptionsMenu::Item makePresetItem (const juce::String& text, int id);
    /** Selects the first box item with that text, without notification; returns its id or 0. */
    int selectBoxItemByText (const juce::String& text);

    void addButton (juce::TextButton& button);
    void styleSwitch (SlideToggle& toggle, juce::Colour first, juce::Colour second);
    /** Moves a switch at once when the position differs; an animation already heading there runs on. */
    static void jumpTo (SlideToggle& toggle, int index);
    static void slideTo (SlideToggle& toggle, int index);

    void abClicked();
    void meterModeClicked();
    void stereoModeClicked();
    void modeChosen (int position);
    void cycleOversampling (int step);

    int scaled (int designLength) const;
    juce::Font getHelpFont() const;

    LumenfoldProcessor& processor;

public:
    // The controls are public for the editor's help overlay and for tests.
    juce::TextButton bypassButton { "BYP" };
    juce::TextButton polarityButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x98")) };
    juce::TextButton undoButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb6")) };
    juce::TextButton redoButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb7")) };
    ClickComboBox presetCombo;
    juce::TextButton saveButton { "S" };
    juce::TextButton loadButton { "L" };
    SlideToggle abToggle;
    FlashButton copyAbButton { "A>B" };
    SlideToggle meterModeToggle;
    SlideToggle stereoModeToggle;
    SlideToggle modeToggle;
    FlashButton copyLrButton { "L>R" };
    CycleButton oversampleButton { "1x" };
    juce::TextButton helpButton { "?" };
    juce::TextButton settingsButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\x99")) };

private:
    // Declared after the controls so that they go first; the destructor also releases them early.
    std::unique_ptr<PolledButtonAttachment> bypassAttachment, polarityAttachment;
    std::unique_ptr<PolledParameterAttachment> modeAttachment, stereoModeAttachment, stereoLinkAttachment,
        oversampleAttachment, presetAbAttachment;

    int editChannel = 0;
    int activeSlotCallbackKey = 0; // what the processor calls after a switch between the slots

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

} // namespace tarrow
