// Renders every embedded picture and a sample of each embedded font into one PNG in the build
// folder (contact_sheet.png), so a person can judge the artwork at a glance. It also prints the
// decoded size of all pictures together, which is what the editor keeps in memory.

#include "ui/CustomLookAndFeel.h"
#include "ui/ResourceImages.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <iostream>

using namespace tarrow;

TEST (ContactSheet, RendersEveryPictureAndFont)
{
    CustomLookAndFeel lf;
    // The grid cell is 150 pixels square with a 14-pixel label band below it, so 1400 / 150 gives
    // 9 columns.
    constexpr int sheetWidth = 1400, cell = 150, labelHeight = 14;

    struct Entry { juce::String name; juce::Image image; };
    std::vector<Entry> entries;
    juce::int64 decodedBytes = 0;

    // Only resources whose generated names end in _png are decoded; fonts and other data in the
    // same list are skipped, and each picture is kept so the grid below can draw it.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.endsWith ("_png"))
            continue;
        int size = 0;
        auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        auto image = loadSoftwareImage (data, (size_t) size);
        // ASSERT_TRUE leaves the test at the first picture that fails to decode, naming it in the
        // message.
        ASSERT_TRUE (image.isValid()) << name;
        // Counts four bytes per pixel, as an ARGB image holds. Widening to 64 bits before
        // multiplying keeps large pictures from overflowing int; for example, 1000 x 1000 adds
        // 4,000,000.
        decodedBytes += (juce::int64) image.getWidth() * image.getHeight() * 4;
        entries.push_back ({ name, image });
    }
    // This count matches the 34 quoted in the printed summary, so adding or removing a picture
    // means changing both.
    EXPECT_EQ (entries.size(), 34u);

    const int columns = sheetWidth / cell;
    // Ceiling division: with 34 entries and 9 columns this is (34 + 8) / 9 = 4 rows.
    const int gridRows = ((int) entries.size() + columns - 1) / columns;
    const int stripRows = 4 * 2; // four filmstrips, each shown in two rows of frames
    // Leaves room for the grid (4 x 164 = 656), eight filmstrip rows of 90 (720) and 330 for the
    // font lines and buttons, giving 1706 pixels with the current counts. The sections below fill
    // these bands in the same order.
    const int sheetHeight = gridRows * (cell + labelHeight) + stripRows * 90 + 330;

    juce::Image sheet (juce::Image::ARGB, sheetWidth, sheetHeight, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (UiColours::windowBlue);
    // The window texture is tiled over the plain blue at 0.32 opacity, so the pictures sit on the
    // same background the window uses.
    g.setTiledImageFill (ResourceImages::windowTexture(), 0, 0, 0.32f);
    g.fillAll();

    const auto labelFont = CustomLookAndFeel::makeFont (lf.playTypeface, 11.0f);
    int index = 0;
    for (const auto& e : entries)
    {
        // Cells fill row by row: index 10 lands in column 1, row 1, at x 150, y 164.
        const auto x = (index % columns) * cell, y = (index / columns) * (cell + labelHeight);
        const juce::Rectangle<int> box (x + 4, y + 4, cell - 8, cell - 8);
        g.setColour (juce::Colour (0xFFB3B6C1));
        g.fillRect (box);
        // onlyReduceInSize leaves a picture smaller than the 142-pixel box at its own size and
        // only shrinks larger ones.
        g.drawImageWithin (e.image, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setColour (UiColours::textLight);
        g.setFont (labelFont);
        // The label is one line, squeezed horizontally down to 60 % before the text is cut, so
        // long resource names still show their size.
        g.drawFittedText (e.name + " " + juce::String (e.image.getWidth()) + "x" + juce::String (e.image.getHeight()),
                          x, y + cell - 4, cell, labelHeight, juce::Justification::centred, 1, 0.6f);
        ++index;
    }

    // Every frame of each filmstrip at display size, on the plate colour.
    int y = gridRows * (cell + labelHeight);
    for (auto grey : { false, true })
    {
        for (auto gain : { false, true })
        {
            // The two nested flags give all four combinations of grey and gain filmstrips, one
            // 180-pixel band each.
            const auto& strip = ResourceImages::knobFilmstrip (grey, gain);
            // Frames are taken as squares of the strip's height placed side by side, so frame n
            // starts at n * fs; the loop expects at least 64 of them.
            const int fs = strip.getHeight();
            g.setColour (juce::Colour (0xFFB3B6C1));
            g.fillRect (0, y, sheetWidth, 180);
            for (int frame = 0; frame < 64; ++frame)
            {
                // Frames 0 to 31 go on the first row and frames 32 to 63 on a second row 90 pixels
                // lower.
                const int px = (frame % 32) * 42 + 4, py = y + (frame / 32) * 90;
                g.drawImage (strip, px, py, 84, 84, frame * fs, 0, fs, fs);
            }
            y += 180;
        }
    }

    // Font samples.
    const auto sample = juce::String (juce::CharPointer_UTF8 ("Tarrow Lumenfold  Drive 0-100  Ø  +3.0 dB"));
    const auto arrows = juce::String (juce::CharPointer_UTF8 ("▲  EQ Curve   ▼  EQ Knob   ▶ More   ⚙ Settings   ↶ ↷"));
    const auto japanese = juce::String (juce::CharPointer_UTF8 ("入力パスを選択します。日本語のヘルプ"));
    g.setColour (UiColours::textLight);
    g.setFont (CustomLookAndFeel::makeFont (lf.playTypeface, 28.0f));
    g.drawSingleLineText ("Play Regular: " + sample, 10, y + 40);
    g.setFont (lf.makeBoldFont (28.0f));
    g.drawSingleLineText ("Play Bold: " + sample, 10, y + 90);
    g.setFont (CustomLookAndFeel::makeFont (lf.japaneseTypeface, 28.0f));
    g.drawSingleLineText ("IBM Plex Sans JP: " + japanese, 10, y + 140);
    // drawTextWithFallback draws the characters the Play face lacks from another face, which plain
    // drawSingleLineText would not do.
    lf.drawTextWithFallback (g, "Fallback: " + arrows, { 10.0f, (float) y + 160.0f, 1380.0f, 50.0f },
                             juce::Justification::centredLeft, 28.0f);

    // A few buttons in each style.
    juce::Component window;
    // Gives each button a parent 1100 wide, the width at which the look and feel leaves text
    // heights unscaled, as the text-height test shows.
    window.setSize (1100, 100);
    // nullptr stands for the default style, drawn with no style property set.
    const char* styles[] = { nullptr, "slideToggleButton", "noBorder", "vintageButton" };
    int bx = 10;
    for (auto* style : styles)
    {
        for (bool on : { false, true })
        {
            juce::TextButton button (on ? "On" : "Off");
            button.setLookAndFeel (&lf);
            window.addAndMakeVisible (button);
            button.setBounds (0, 0, 150, 28);
            if (style != nullptr)
                button.getProperties().set (style, true);
            button.setToggleState (on, juce::dontSendNotification);
            // Restores the graphics state after each button, so the origin moved below does not
            // add up across iterations.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (bx, y + 240);
            button.paintEntireComponent (g, false);
            // Detaches the look and feel before the button is destroyed at the end of the
            // iteration.
            button.setLookAndFeel (nullptr);
            bx += 165;
        }
    }

    const juce::File file (juce::String (LUMENFOLD_BINARY_DIR) + "/contact_sheet.png");
    // FileOutputStream appends to an existing file, so the old sheet is removed first to get a
    // fresh PNG.
    file.deleteFile();
    {
        // The inner scope closes the stream, flushing the PNG, before the file is checked and
        // reported.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (sheet, stream));
    }
    EXPECT_TRUE (file.existsAsFile());

    std::cout << "contact sheet: " << file.getFullPathName() << "\n"
              << "decoded size of all 34 pictures: " << decodedBytes << " bytes ("
              << juce::String ((double) decodedBytes / (1024.0 * 1024.0), 1) << " MiB)" << std::endl;
    // Stores the byte count in the test's XML report, if one is written.
    RecordProperty ("decodedImageBytes", std::to_string (decodedBytes));
}
