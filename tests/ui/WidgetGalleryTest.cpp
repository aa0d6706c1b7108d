// Renders every shared widget in its states at 100 % and 150 % window scale into one PNG in
// the build folder (widget_gallery.png), for a person to look at.

#include "ui/CustomLookAndFeel.h"
#include "ui/ResourceImages.h"
#include "ui/UiColours.h"
#include "ui/widgets/ClickComboBox.h"
#include "ui/widgets/CycleButton.h"
#include "ui/widgets/FlashButton.h"
#include "ui/widgets/KnobComponent.h"
#include "ui/widgets/LEDMeter.h"
#include "ui/widgets/LedTextButton.h"
#include "ui/widgets/PanelHelpers.h"
#include "ui/widgets/SlideToggle.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <iostream>

using namespace tarrow;

namespace
{
    // Design size in units. The window is this times scale, so 1100×560 becomes 1650×840 at 1.5.
    // The test stacks both windows, which makes the sheet 1650 wide and 560 + 840 = 1400 tall.
    constexpr int designWidth = 1100, designHeight = 560;

    // Takes BinaryData's int sizes and converts them to the size_t that loadSoftwareImage takes.
    juce::Image decode (const char* data, int size) { return loadSoftwareImage (data, (size_t) size); }

    /** One window's worth of widgets, laid out in design units times the scale. */
    class Gallery : public juce::Component
    {
    public:
        // Widgets are created in a fixed order because resized() places knobs, toggles, lamps and
        // meters by their index in their vectors, so reordering them moves them on the sheet.
        // Children with no look and feel of their own draw with lf through this parent.
        explicit Gallery (float scaleToUse) : scale (scaleToUse)
        {
            setLookAndFeel (&lf);

            const double values[] = { 0.0, 0.5, 1.0 };
            // 2 knob types × 2 gain variants × 3 values gives 12 knobs, indices 0 to 11. That is
            // exactly row 0 of resized()'s 12-column grid.
            for (auto type : { KnobComponent::KnobType::Yellow, KnobComponent::KnobType::Grey })
            {
                for (bool gain : { false, true })
                {
                    for (auto v : values)
                    {
                        auto& k = addKnob (type);
                        k.setGainVariant (gain);
                        k.setValue (v, juce::dontSendNotification);
                    }
                }
            }

            // Knobs 12 to 14 start row 1. One is really disabled with setEnabled. One stays
            // enabled but carries the "visuallyDisabled" property. One has nine ticks instead of
            // the default count.
            auto& disabled = addKnob (KnobComponent::KnobType::Yellow);
            disabled.setValue (0.7, juce::dontSendNotification);
            disabled.setEnabled (false);
            auto& muted = addKnob (KnobComponent::KnobType::Grey);
            muted.setValue (0.3, juce::dontSendNotification);
            muted.getProperties().set ("visuallyDisabled", true);
            auto& nineTicks = addKnob (KnobComponent::KnobType::Yellow);
            nineTicks.setTickCount (9);
            nineTicks.setValue (0.25, juce::dontSendNotification);

            // Knobs 15 to 17 get "externalScale" and are collected in `external` so that paint()
            // draws a scale beside each. The grey middle one gets 5 marks and the others get 11.
            // Only the third (i == 2) has "x3ValueActive" set. Values are 0.2, 0.5 and 0.8.
            for (int i = 0; i < 3; ++i)
            {
                auto& k = addKnob (i == 1 ? KnobComponent::KnobType::Grey : KnobComponent::KnobType::Yellow);
                k.getProperties().set ("externalScale", true);
                k.setValue (0.2 + 0.3 * i, juce::dontSendNotification);
                k.getProperties().set ("x3ValueActive", i == 2);
                external.push_back (&k);
            }
            // Knob 18, the last one, so row 1 holds indices 12 to 18. Its value editor is opened
            // at the end of the constructor and closed in the destructor.
            editing = &addKnob (KnobComponent::KnobType::Grey);
            editing->setValue (0.6, juce::dontSendNotification);

            // For 2, 3 and 4 positions there is one toggle per position, which is 2 + 3 + 4 = 9
            // toggles (indices 0 to 8). Each shows the toggle at rest at that position.
            for (int positions = 2; positions <= 4; ++positions)
            {
                for (int p = 0; p < positions; ++p)
                {
                    auto& t = addToggle (positions, p);
                    juce::ignoreUnused (t);
                }
            }
            // Toggle 9 has its selection at 1 but its drawn slider at 0.55, which shows the look
            // partway between stops. Toggles 10 and 11 go to resized()'s second toggle row,
            // because that layout puts 10 toggles in each row.
            auto& between = addToggle (3, 0);
            between.selectedIndex = 1;
            between.animatedPosition = 0.55f;
            addToggle (2, 1).getProperties().set ("visuallyDisabled", true);
            addToggle (2, 0).setEnabled (false);

            cycle.setButtonText ("4x");
            flashOff.setButtonText ("A>B");
            flashOn.setButtonText ("B>A");
            // A flash level between 0 and 1, so the "on" flash button is drawn partway through its
            // flash.
            flashOn.flash = 0.8f;
            combo.addItem ("User Default", 1);
            combo.setSelectedId (1, juce::dontSendNotification);
            combo.onClick = [] {};
            for (auto* c : std::initializer_list<juce::Component*> { &cycle, &flashOff, &flashOn, &combo })
                addAndMakeVisible (c);
            cycle.getProperties().set ("fontHeightOverride", 14.0f);

            // Lamp art: indices 0 and 1 plus 6 and 7 get the red LED, 2 and 3 get the green one,
            // and 4 and 5 get none. For example, i = 4 fails both tests and keeps no images.
            const auto redOff = decode (BinaryData::red_button_led_off_png, BinaryData::red_button_led_off_pngSize);
            const auto redOn = decode (BinaryData::red_button_led_on_png, BinaryData::red_button_led_on_pngSize);
            const auto greenOff = decode (BinaryData::green_led_off_png, BinaryData::green_led_off_pngSize);
            const auto greenOn = decode (BinaryData::green_led_on_png, BinaryData::green_led_on_pngSize);
            const char* names[] = { "Eq In", "Stereo Link", "Mic", "Line", "Off (no art)", "On (no art)", "Disabled", "Big lamp" };
            for (int i = 0; i < 8; ++i)
            {
                auto b = std::make_unique<LedTextButton> (names[i]);
                if (i < 2 || i >= 6)
                    b->setLedImages (redOff, redOn);
                else if (i < 4)
                    b->setLedImages (greenOff, greenOn);
                // On for odd indices and for 6. So index 6 is both on and disabled (line below),
                // and index 4 is off with no art.
                b->setToggleState (i % 2 == 1 || i == 6, juce::dontSendNotification);
                // Every lamp is drawn at 0.743 of its size except index 7, which uses the full 1.0
                // scale for comparison.
                b->lampScale = i == 7 ? 1.0f : 0.743f;
                b->setEnabled (i != 6);
                addAndMakeVisible (*b);
                lamps.push_back (std::move (b));
            }

            // Each pair goes to setRmsLevels. The last pair is NaN and +infinity, so the sheet
            // shows how the meter draws non-finite input.
            const float levels[][2] = { { -40.0f, -36.1f }, { -18.0f, -24.0f }, { -3.0f, 0.0f },
                                        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() } };
            for (auto& l : levels)
            {
                auto m = std::make_unique<LEDMeter>();
                m->setRmsLevels (l[0], l[1]);
                addAndMakeVisible (*m);
                meters.push_back (std::move (m));
            }

            // The size comes from the design size times scale, and setting it runs resized().
            // After that the editing knob has its bounds when its value editor is shown on the
            // next line.
            setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
            editing->showValueEditor();
        }

        // Closes the value editor opened in the constructor first. It then detaches lf so this
        // component is no longer using it when the member lf is destroyed after this body.
        ~Gallery() override
        {
            editing->closeValueEditor (false);
            setLookAndFeel (nullptr);
        }

        void resized() override
        {
            // px maps a design coordinate to pixels through roundHalfEven of value × scale. At
            // 1.5, knob column 1 starts at (10 + 90) × 1.5 = 150, and row 1 sits at 94 × 1.5 =
            // 141.
            auto px = [this] (float v) { return roundHalfEven (v * scale); };

            // 12 knobs per row, each 88×68 units, in cells 90 wide and 84 tall. Row 1 ends at 94 +
            // 68 = 162, inside the 180-unit panel band that paint() fills.
            for (size_t i = 0; i < knobs.size(); ++i)
            {
                const auto col = (int) i % 12, row = (int) i / 12;
                knobs[i]->setBounds (px (10.0f + 90.0f * (float) col), px (10.0f + 84.0f * (float) row), px (88.0f), px (68.0f));
            }

            for (size_t i = 0; i < toggles.size(); ++i)
                toggles[i]->setBounds (px (10.0f + 100.0f * (float) (i % 10)), px (190.0f + 34.0f * (float) (i / 10)), px (90.0f), px (24.0f));

            cycle.setBounds (px (10), px (270), px (60), px (26));
            flashOff.setBounds (px (80), px (270), px (60), px (26));
            flashOn.setBounds (px (150), px (270), px (60), px (26));
            combo.setBounds (px (220), px (270), px (180), px (26));

            // Eight lamps 130 units apart. The last starts at 10 + 7 × 130 = 920 and ends at 1044,
            // within the 1100 design width.
            for (size_t i = 0; i < lamps.size(); ++i)
                lamps[i]->setBounds (px (10.0f + 130.0f * (float) i), px (310), px (124), px (38));

            // Four meters 270 units apart. Meter 3 spans 820 to 1080.
            for (size_t i = 0; i < meters.size(); ++i)
                meters[i]->setBounds (px (10.0f + 270.0f * (float) (i % 4)), px (370), px (260), px (64));
        }

        void paint (juce::Graphics& g) override
        {
            // Deep blue fills the whole window. The top 180 units are then painted grey and
            // overlaid with the panel texture at half opacity, forming the band behind both knob
            // rows.
            g.fillAll (UiColours::deepBlue);
            g.setColour (juce::Colour (0xFFB3B6C1));
            g.fillRect (0, 0, getWidth(), roundHalfEven (180.0 * scale));
            g.setTiledImageFill (ResourceImages::panelTexture(), 0, 0, 0.5f);
            g.fillRect (0, 0, getWidth(), roundHalfEven (180.0 * scale));

            drawKnobPanelShadow (g, *this);
            // Draws the scale for the three externalScale knobs. Index 1 is the grey knob, which
            // gets 5 marks; the yellow ones get 11.
            for (int i = 0; i < (int) external.size(); ++i)
                drawKnobScale (g, *external[(size_t) i], i == 1 ? 5 : 11, scale);

            g.setColour (UiColours::textLight);
            g.setFont (makeLookAndFeelFont (*this, 14.0f * scale));
            // The caption gives the scale as a percentage, for example "Widgets at 150 %" at 1.5.
            // It is drawn at design y = 450, below the meters.
            g.drawText ("Widgets at " + juce::String (juce::roundToInt (scale * 100.0f)) + " %",
                        juce::Rectangle<float> (10.0f * scale, 450.0f * scale, 400.0f * scale, 20.0f * scale),
                        juce::Justification::centredLeft);
        }

    private:
        // Every knob runs from 0 to 1 and shows its value as v × 20 − 10 dB with one decimal: 0 →
        // "-10.0 dB", 0.5 → "0.0 dB", 1 → "10.0 dB". The returned reference, and the pointers kept
        // in `external` and `editing`, point at the heap object. So they stay valid when the
        // vector reallocates.
        KnobComponent& addKnob (KnobComponent::KnobType type)
        {
            auto k = std::make_unique<KnobComponent> (type);
            k->setRange (0.0, 1.0);
            k->textFromValueFunction = [] (double v) { return juce::String (v * 20.0 - 10.0, 1) + " dB"; };
            addAndMakeVisible (*k);
            knobs.push_back (std::move (k));
            return *knobs.back();
        }

        // All four labels are always given, and numPositions sets the count of stops.
        // animatedPosition equals the selected index, so the toggle is drawn at rest. The font
        // height is scaled with the window: 12 units becomes 18 px at 1.5.
        SlideToggle& addToggle (int positions, int position)
        {
            auto t = std::make_unique<SlideToggle>();
            t->numPositions = positions;
            t->labels = { "L/R", "M/S", "Std", "Hyb" };
            t->selectedIndex = position;
            t->animatedPosition = (float) position;
            t->setTypeface (lf.playTypeface);
            t->fontHeight = 12.0f * scale;
            addAndMakeVisible (*t);
            toggles.push_back (std::move (t));
            return *toggles.back();
        }

        // Declared first, so it is destroyed after every widget member below it.
        CustomLookAndFeel lf;
        float scale;
        std::vector<std::unique_ptr<KnobComponent>> knobs;
        // Non-owning pointers into knobs. paint() uses them to draw the external scales.
        std::vector<KnobComponent*> external;
        KnobComponent* editing = nullptr;
        std::vector<std::unique_ptr<SlideToggle>> toggles;
        CycleButton cycle;
        FlashButton flashOff, flashOn;
        ClickComboBox combo;
        std::vector<std::unique_ptr<LedTextButton>> lamps;
        std::vector<std::unique_ptr<LEDMeter>> meters;
    };
} // namespace

TEST (WidgetGallery, RendersEveryWidgetAtTwoScales)
{
    // Both windows are built only to be painted into an image; neither is ever shown on screen.
    Gallery normal (1.0f), large (1.5f);
    // The sheet is as wide as the larger window and as tall as both together. The black fill on
    // the next line is left showing to the right of the narrower 1100-px window.
    juce::Image sheet (juce::Image::ARGB, large.getWidth(), normal.getHeight() + large.getHeight(), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        int y = 0;
        for (auto* gallery : { &normal, &large })
        {
            // Each window paints only its own area (fillAll would cover the whole sheet).
            juce::Graphics::ScopedSaveState state (g);
            // Clips to and moves the origin onto this window's strip, y = 0 for 100 % and y = 560
            // for 150 %, so each window paints at its own local (0, 0).
            g.reduceClipRegion (0, y, gallery->getWidth(), gallery->getHeight());
            g.setOrigin (0, y);
            gallery->paintEntireComponent (g, false);
            y += gallery->getHeight();
        }
    }

    // The file goes to the build folder given by the compile definition. It is deleted first so
    // that a file left by an earlier run cannot satisfy the existsAsFile check.
    const juce::File file (juce::String (LUMENFOLD_BINARY_DIR) + "/widget_gallery.png");
    file.deleteFile();
    {
        // The stream lives in its own scope, so it is closed and written out before the file is
        // checked below.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
    }
    EXPECT_TRUE (file.existsAsFile());
    // Prints the full path so a person can find and open the picture.
    std::cout << "widget gallery: " << file.getFullPathName() << std::endl;
}
