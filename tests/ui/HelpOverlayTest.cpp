// The help texts and the help strip: the table's shape and coverage by the embedded faces, the
// warning markers, registration by the panels, the hover delay and fades, the strip's place and
// height, both languages (Japanese through the Japanese face, wrapped inside the strip), and a
// picture of the strip at 100 % and 150 %.

#include "processor/LumenfoldProcessor.h"
#include "ui/BottomBar.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQPanel.h"
#include "ui/FontCoverage.h"
#include "ui/HelpOverlay.h"
#include "ui/HelpSegment.h"
#include "ui/HelpTexts.h"
#include "ui/MicLinePanel.h"
#include "ui/TopBar.h"
#include "ui/TrimMeterRow.h"
#include "ui/DesktopMouse.h"
#include "ui/EditorTestSupport.h"
#include "ui/WidgetTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <set>

using namespace tarrow;

namespace
{
    // The ids whose texts carry one warning marker pair. The tests below expect these texts to get
    // the taller strip (90 rather than 60) and orange-red text.
    const std::set<juce::String> warningIds { "input", "drive", "analogExpansion", "lecf" };

    // Any code point at or above 0x3000 counts. This catches kana and kanji but not the symbols
    // the English texts use, such as ▲ at 0x25B2.
    bool hasCjk (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() >= 0x3000)
                return true;
        return false;
    }

    // The next search starts one past the last match, so overlapping matches count: "\n\n\n" holds
    // "\n\n" twice. Because of this, the check for one blank line also rejects three newlines in a
    // row.
    int countOf (const juce::String& text, const juce::String& what)
    {
        int n = 0;
        for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++n;
        return n;
    }

    struct HelpFixture : ::testing::Test
    {
        // Declared first, so it is in place before the processor is built and is destroyed after
        // everything else.
        test::ForgetRememberedUiSettings forgotten; // help mode is published and remembered
        LumenfoldProcessor processor;
        CustomLookAndFeel lf;
        juce::Component editor;
        // The pointer over the box is over its text label, a child of the registered box.
        juce::ComboBox middle { "middle" };
        juce::TextButton low { "low" }, unregistered { "none" };
        // Built in SetUp only after the display check, so a skipped test never creates a window or
        // mouse.
        std::unique_ptr<HelpOverlay> overlay;
        std::unique_ptr<test::DesktopMouse> mouse;

        void SetUp() override
        {
            if (! test::haveDisplay())
                GTEST_SKIP() << "needs an X display (run under xvfb-run)";

            // Both settings start from a known state whatever was remembered before. Help mode is
            // turned on through the overlay further down.
            processor.uiHelpMode = false;
            processor.uiLanguageJa = false;
            editor.setBounds (0, 0, 1100, 794);
            middle.setBounds (500, 400, 60, 30);
            // Sitting at y 770 of a 794-high editor, this control makes the strip move to the top
            // edge, as the placement test expects.
            low.setBounds (20, 770, 60, 20); // in the bottom bar's row
            unregistered.setBounds (700, 400, 60, 30);

            for (auto* b : std::initializer_list<juce::Component*> { &middle, &low, &unregistered })
                editor.addAndMakeVisible (b);

            overlay = std::make_unique<HelpOverlay> (processor, lf);
            editor.addAndMakeVisible (*overlay);
            overlay->setBounds (editor.getLocalBounds());
            overlay->watchMouseOf (editor);
            overlay->setHelpMode (true);
            // The mouse is built last and released first in TearDown, so it never outlives the
            // editor it moves over.
            mouse = std::make_unique<test::DesktopMouse> (editor);
        }

        void TearDown() override
        {
            mouse.reset();
            overlay.reset();
        }

        // Stores the table's text itself, not the id, which is what the panels register too.
        void registerAs (juce::Component& c, const char* id) { overlay->helpTargets[&c] = getHelpTexts().at (id); }

        /** Moves the mouse onto the middle of c; the window delivers it to whatever lies there. */
        void hover (juce::Component& c) { mouse->moveTo (mouse->centreOf (c)); }

        // The point (550, 410) lies inside middle, which spans 500 to 560 and 400 to 430. Both
        // points are converted to global coordinates, because that is the form helpStep is given
        // here.
        juce::Point<int> inside() const { return overlay->localPointToGlobal (juce::Point<int> (550, 410)); }
        // Lies 50 pixels left of the window, so the pointer is over no control.
        juce::Point<int> outside() const { return overlay->localPointToGlobal (juce::Point<int> (-50, 410)); }

        // Each helpStep call is one tick of the hover timing. Calling it by hand lets the test
        // count the delay and the fade steps exactly, whatever real time passes.
        void ticks (int n, juce::Point<int> position)
        {
            for (int i = 0; i < n; ++i)
                overlay->helpStep (position);
        }

        /** Hovers until the strip is fully shown, then paints once so it lays out. */
        juce::Image showStrip (juce::Component& c)
        {
            hover (c);
            // Seven ticks beyond the delay cover the fade in. At 0.15 a tick, the alpha stands at
            // 0.90 after six ticks and reaches 1.0 on the seventh, as the fade test traces.
            ticks (HelpOverlay::hoverDelayTicks + 7, inside());
            return test::render (editor);
        }

        /** The same where no picture is looked at: the overlay's paint lays out its text and
            records the strip's place as a full paint does, and draws next to nothing. */
        void layOutStrip (juce::Component& c)
        {
            hover (c);
            ticks (HelpOverlay::hoverDelayTicks + 7, inside());
            test::paintWithoutPicture (*overlay);
        }
    };
}

//==============================================================================
TEST (HelpTexts, HoldEveryControlsTextInEnglishThenJapanese)
{
    // The table must hold exactly these ids: the size check below rules out extra entries and the
    // per-id count rules out missing ones.
    const char* ids[] = { "bypass", "polarity", "mode", "oversample", "helpToggle", "msStereoMode", "copyLR",
                          "presetAB", "preset", "presetSave", "presetLoad", "copyAB", "meterMode", "undo", "redo",
                          "settings", "inputTrim", "outputTrim", "unityGain", "unityToClip", "hpfStep", "lpfStep",
                          "lfStep", "lfGain", "lfQ", "lmfFreq", "lmfGain", "lmfQ", "hmfFreq", "hmfGain", "hmfQ",
                          "hfStep", "hfGain", "hfQ", "eqOn", "stereoLink", "eqChannel", "stepMode", "stepFreq",
                          "stepGain", "digitalF", "digitalQ", "digitalG", "input", "drive", "clipperDrive", "clipper",
                          "coreHyst", "analogExpansion", "autoInput", "autoOutput", "home", "lecf", "fftToggle",
                          "fftSize", "octCorr", "cpuMeter", "grMeter", "fftScale" };

    const auto& texts = getHelpTexts();
    EXPECT_EQ (texts.size(), std::size (ids));
    // The same address on each call shows that callers share one table rather than rebuilding it.
    EXPECT_EQ (&texts, &getHelpTexts()); // one table per process

    for (auto* id : ids)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (texts.count (id), 1u);
        const auto& text = texts.at (id);
        // Exactly one blank line separates the English text from the Japanese text.
        ASSERT_EQ (countOf (text, "\n\n"), 1);

        const auto english = HelpSegment::chooseLanguage (text, false);
        const auto japanese = HelpSegment::chooseLanguage (text, true);
        EXPECT_GT (english.length(), 20);
        EXPECT_FALSE (hasCjk (english));
        EXPECT_TRUE (hasCjk (japanese));

        // A warned text has exactly one {warn}…{/warn} pair in each language, and that pair ends
        // the text. All other texts have none.
        const int marks = warningIds.count (id) > 0 ? 1 : 0;
        for (const auto& part : { english, japanese })
        {
            EXPECT_EQ (countOf (part, "{warn}"), marks);
            EXPECT_EQ (countOf (part, "{/warn}"), marks);
            EXPECT_TRUE (part.endsWith ("{/warn}") || marks == 0);
        }
    }
}

// Only the split segments are checked, so the marker text itself is skipped. English characters
// may come from either face, but Japanese text is drawn in the Japanese face alone, so every
// Japanese character must be in it.
TEST (HelpTexts, EveryCharacterIsInAnEmbeddedFace)
{
    const FontCoverage play (BinaryData::PlayRegular_ttf, (size_t) BinaryData::PlayRegular_ttfSize);
    const FontCoverage plex (BinaryData::IBMPlexSansJPRegular_ttf, (size_t) BinaryData::IBMPlexSansJPRegular_ttfSize);
    ASSERT_FALSE (play.isEmpty());
    ASSERT_FALSE (plex.isEmpty());

    for (const auto& [id, text] : getHelpTexts())
        for (const bool japanese : { false, true })
            for (const auto& segment : HelpSegment::split (HelpSegment::chooseLanguage (text, japanese)))
                for (auto p = segment.text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    EXPECT_TRUE (play.contains (c) || plex.contains (c)) << id << " U+" << juce::String::toHexString ((int) c);
                    if (japanese)
                    {
                        EXPECT_TRUE (plex.contains (c)) << id << " U+" << juce::String::toHexString ((int) c);
                    }
                }
}

TEST (HelpSegment, SplitsAtTheWarningMarkers)
{
    struct Case
    {
        const char* text;
        std::vector<HelpSegment> expected;
    };

    // An unterminated {warn} runs to the end of the text, and a {/warn} without an opener stays as
    // plain text. An empty warned segment is dropped, while adjacent warned segments stay
    // separate.
    const Case cases[] = {
        { "", {} },
        { "plain", { { "plain", false } } },
        { "a {warn}b{/warn} c", { { "a ", false }, { "b", true }, { " c", false } } },
        { "{warn}all{/warn}", { { "all", true } } },
        { "a{warn}b{/warn}{warn}c{/warn}d", { { "a", false }, { "b", true }, { "c", true }, { "d", false } } },
        { "a {warn}unterminated", { { "a ", false }, { "unterminated", true } } },
        { "a{/warn}b", { { "a{/warn}b", false } } },
        { "{warn}{/warn}x", { { "x", false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto got = HelpSegment::split (c.text);
        ASSERT_EQ (got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (got[i].text, c.expected[i].text);
            EXPECT_EQ (got[i].warn, c.expected[i].warn);
        }
    }

    // The split happens at the first blank line only. Japanese gets everything after it, later
    // blank lines included, and a text without a blank line serves both languages.
    EXPECT_EQ (HelpSegment::chooseLanguage ("en\n\nja\n\nmore", false), "en");
    EXPECT_EQ (HelpSegment::chooseLanguage ("en\n\nja\n\nmore", true), "ja\n\nmore");
    EXPECT_EQ (HelpSegment::chooseLanguage ("only one", true), "only one");
    EXPECT_EQ (HelpSegment::chooseLanguage ("only one", false), "only one");
}

TEST (HelpTargets, PanelsRegisterTheirControlsFromTheTable)
{
    LumenfoldProcessor processor;
    EQPanel eq (processor);
    TrimMeterRow trim (processor);
    BottomBar bottom (processor);

    // The map is keyed by component, so each size check counts the new controls a panel adds: 4
    // for the trim row, 14 plus 11 for the EQ, 10 or 9 for the bottom bar and 16 for the top bar.
    std::unordered_map<juce::Component*, juce::String> targets;
    trim.registerHelpTargets (targets);
    EXPECT_EQ (targets.size(), 4u);
    eq.registerHelpTargets (targets);
    EXPECT_EQ (targets.size(), 4u + 14u + 11u);
    bottom.registerHelpTargets (targets);
    EXPECT_EQ (targets.size(), 4u + 14u + 11u + (bottom.lecfControl != nullptr ? 10u : 9u));
    TopBar top (processor);
    top.registerHelpTargets (targets, getHelpTexts());
    EXPECT_EQ (targets.size(), 4u + 14u + 11u + (bottom.lecfControl != nullptr ? 10u : 9u) + 16u);

    MicLinePanel micLine (processor);
    // Its count is not checked. Its controls only count toward the coverage check below.
    micLine.registerHelpTargets (targets, getHelpTexts());

    // Every text of the table reaches at least one control, and nothing else is registered.
    std::set<juce::String> registered;
    // Texts are compared rather than ids, and each table text must occur in the set. The second
    // loop also rejects any registered text that is not in the table.
    for (const auto& [control, text] : targets)
        registered.insert (text);
    std::set<juce::String> known;
    for (const auto& [id, text] : getHelpTexts())
    {
        known.insert (text);
        EXPECT_EQ (registered.count (text), 1u) << id;
    }
    for (const auto& text : registered)
        EXPECT_EQ (known.count (text), 1u);

    EXPECT_EQ (targets[&bottom.homeButton], getHelpTexts().at ("home"));
}

//==============================================================================
TEST_F (HelpFixture, FadesInAfterHalfASecondOfHovering)
{
    registerAs (middle, "lfGain");
    hover (middle);
    // The pointer at the box's centre lands on a component inside the box, not on the box itself.
    // The hovered control is still the registered box, so the overlay looks up past the child.
    ASSERT_TRUE (middle.isParentOf (editor.getComponentAt (mouse->centreOf (middle).roundToInt())));
    EXPECT_EQ (overlay->getHoveredControl(), &middle); // the box whose label is under the pointer

    // Fifteen ticks stay inside the delay: the alpha is zero and the strip's future area at the
    // bottom (y 734 to 794) is not yet dark.
    ticks (15, inside());
    EXPECT_EQ (overlay->getHelpAlpha(), 0.0f);
    EXPECT_FALSE (test::render (editor).getPixelAt (10, 780).getBrightness() < 0.2f);

    // The first tick after the delay starts the fade at one step of 0.15. Five more ticks stay
    // below 1.0, and the seventh reaches it.
    ticks (1, inside());
    EXPECT_NEAR (overlay->getHelpAlpha(), 0.15f, 1e-6f);
    ticks (5, inside());
    EXPECT_LT (overlay->getHelpAlpha(), 1.0f);
    ticks (1, inside());
    EXPECT_EQ (overlay->getHelpAlpha(), 1.0f);
    EXPECT_TRUE (overlay->isStripShown());

    // Moving onto a control without help fades the strip out, one step per tick.
    hover (unregistered);
    EXPECT_EQ (overlay->getHoveredControl(), nullptr);
    // Fading out takes one step per tick, so 1.0 drops to 0.85. Six more ticks reach zero, with
    // the last step capped there.
    ticks (1, inside());
    EXPECT_NEAR (overlay->getHelpAlpha(), 0.85f, 1e-6f);
    ticks (6, inside());
    EXPECT_EQ (overlay->getHelpAlpha(), 0.0f);
}

TEST_F (HelpFixture, LeavingTheWindowFadesOutAndHelpOffRemovesAtOnce)
{
    registerAs (middle, "bypass");
    showStrip (middle);
    ASSERT_EQ (overlay->getHelpAlpha(), 1.0f);

    // moveTo takes overlay-local coordinates, so the global point outside() is converted back
    // first.
    mouse->moveTo (overlay->getLocalPoint (nullptr, outside()).toFloat()); // out of the window
    ticks (1, outside());
    EXPECT_EQ (overlay->getHoveredControl(), nullptr);
    EXPECT_NEAR (overlay->getHelpAlpha(), 0.85f, 1e-6f);

    showStrip (middle);
    ASSERT_EQ (overlay->getHelpAlpha(), 1.0f);

    // Turning help off reports the change once, stores it in the processor and clears alpha, hover
    // and tick count at once, with no fade.
    std::vector<bool> reported;
    overlay->onHelpModeChanged = [&] (bool on) { reported.push_back (on); };
    overlay->setHelpMode (false);
    EXPECT_EQ (reported, std::vector<bool> { false });
    EXPECT_FALSE (processor.uiHelpMode.load());
    EXPECT_EQ (overlay->getHelpAlpha(), 0.0f);
    EXPECT_EQ (overlay->getHoveredControl(), nullptr);
    EXPECT_EQ (overlay->getHoverTicks(), 0);

    // With help off nothing reacts to the mouse.
    hover (middle);
    ticks (30, inside());
    EXPECT_EQ (overlay->getHelpAlpha(), 0.0f);

    // A host restore that turns help off while the strip shows takes it away too.
    overlay->setHelpMode (true);
    showStrip (middle);
    // This mirrors a host restore: the processor's flag changes behind the overlay, and
    // syncFromProcessor applies it, removing the strip.
    processor.uiHelpMode = false;
    overlay->syncFromProcessor();
    EXPECT_FALSE (overlay->isHelpMode());
    EXPECT_EQ (overlay->getHelpAlpha(), 0.0f);
}

TEST_F (HelpFixture, StripSitsAwayFromTheControlAndGrowsForWarnings)
{
    struct Case
    {
        juce::Component* control;
        const char* id;
        juce::Rectangle<int> strip;
    };

    // A control in the middle puts the strip on the bottom edge, and the control in the bottom row
    // puts it on the top edge. The strip is 90 high with a warning and 60 high without.
    const Case cases[] = {
        { &middle, "lfGain", { 0, 794 - 60, 1100, 60 } },
        { &middle, "drive", { 0, 794 - 90, 1100, 90 } },
        { &low, "fftSize", { 0, 0, 1100, 60 } },
        { &low, "lecf", { 0, 0, 1100, 90 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        overlay->helpTargets.clear();
        registerAs (*c.control, c.id);
        const auto image = showStrip (*c.control);
        EXPECT_EQ (overlay->getStripBounds(), c.strip);

        // The dividing line lies on the side facing the control.
        const int lineY = c.strip.getY() == 0 ? c.strip.getHeight() : c.strip.getY();
        EXPECT_EQ (image.getPixelAt (3, lineY), UiColours::outlineGrey.withAlpha (1.0f));

        // Warnings are drawn in orange-red, other text is not.
        int orange = 0;
        for (int y = c.strip.getY(); y < c.strip.getBottom(); ++y)
            for (int x = 0; x < 1100; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The colour test adds 1 for each orange-red pixel. Requiring more than 50 keeps a
                // few stray pixels from ordinary text from counting as a warning.
                orange += p.getRed() > 200 && p.getGreen() > 40 && p.getGreen() < 110 && p.getBlue() < 40;
            }
        EXPECT_EQ (orange > 50, warningIds.count (c.id) > 0);

        // Let it go again before the next case.
        hover (unregistered);
        ticks (10, inside());
    }
}

TEST_F (HelpFixture, EveryTextFitsItsStripAndLargerWindowsGetTallerStrips)
{
    // At the design width every text fits the strip's own height.
    for (const auto& [id, text] : getHelpTexts())
        for (const bool japanese : { false, true })
        {
            SCOPED_TRACE (id + (japanese ? " ja" : " en"));
            overlay->setLanguageJa (japanese);
            overlay->helpTargets.clear();
            // The raw text is registered directly, so every table entry can be tried without its
            // id.
            overlay->helpTargets[&middle] = text;
            layOutStrip (middle);
            EXPECT_EQ (overlay->getStripBounds().getHeight(), warningIds.count (id) > 0 ? 90 : 60);
        }

    // At 150 % the text is half as large again: the strip grows so no line is clipped.
    overlay->setLanguageJa (false);
    overlay->helpTargets.clear();
    registerAs (middle, "input");
    // This is 150 % of the 1100 by 794 design size.
    editor.setBounds (0, 0, 1650, 1191);
    overlay->setBounds (editor.getLocalBounds());
    layOutStrip (middle);
    juce::TextLayout layout;
    // The reference layout is 32 pixels narrower than the window. The strip must be at least that
    // layout's height plus 16, and it must stay on the window's bottom edge.
    layout.createLayout (overlay->createText (1.0f), 1650.0f - 32.0f);
    EXPECT_GE (overlay->getStripBounds().getHeight(), (int) std::ceil (layout.getHeight()) + 16);
    EXPECT_EQ (overlay->getStripBounds().getBottom(), 1191);
}

TEST_F (HelpFixture, JapaneseUsesTheJapaneseFaceAndWrapsInsideTheStrip)
{
    ASSERT_NE (lf.japaneseTypeface, nullptr);
    registerAs (middle, "analogExpansion");
    showStrip (middle);
    EXPECT_EQ (overlay->getOverlayFont().getTypefacePtr(), lf.playTypeface);

    overlay->setLanguageJa (true);
    // A paint runs after the language switch and before the overlay's font and runs are read
    // again.
    test::render (editor);
    EXPECT_EQ (overlay->getOverlayFont().getTypefacePtr(), lf.japaneseTypeface);

    bool anyWarning = false;
    // Every run uses the Japanese face, warned or not. At least one run must be warned, since
    // analogExpansion carries a warning marker.
    for (const auto& run : overlay->getTextRuns())
    {
        EXPECT_EQ (run.font.getTypefacePtr(), lf.japaneseTypeface) << run.text;
        anyWarning = anyWarning || run.warn;
    }
    EXPECT_TRUE (anyWarning);

    // JUCE 7 wraps only at spaces unless the runs allow more: every line must fit the width.
    const float width = 1100.0f - 32.0f;
    juce::TextLayout layout;
    layout.createLayout (overlay->createText (1.0f), width);
    // Each line may end at most half a pixel beyond the width, which allows for rounding.
    EXPECT_GE (layout.getNumLines(), 3);
    for (int i = 0; i < layout.getNumLines(); ++i)
        EXPECT_LE (layout.getLine (i).getLineBoundsX().getEnd(), width + 0.5f) << "line " << i;

    // No line starts with closing punctuation.
    const juce::String closing (juce::CharPointer_UTF8 ("\xe3\x80\x81\xe3\x80\x82\xef\xbc\x89"));
    for (int i = 1; i < layout.getNumLines(); ++i)
    {
        const auto& line = layout.getLine (i);
        ASSERT_GT (line.runs.size(), 0);
        const auto start = line.runs.getFirst()->stringRange.getStart();
        EXPECT_FALSE (closing.containsChar (overlay->createText (1.0f).getText()[start])) << "line " << i;
    }

    // Back to English: the Latin face again, with the em dash from the Japanese face when Play lacks it.
    overlay->setLanguageJa (false);
    overlay->helpTargets.clear();
    registerAs (middle, "drive");
    // The strip fades out first, so the English text appears after a fresh delay rather than
    // replacing the shown one at once.
    hover (unregistered);
    ticks (10, inside());
    showStrip (middle);
    EXPECT_EQ (overlay->getOverlayFont().getTypefacePtr(), lf.playTypeface);
    // Warned runs that are not in the Japanese face must use Play Bold.
    for (const auto& run : overlay->getTextRuns())
        if (run.warn && run.font.getTypefacePtr() != lf.japaneseTypeface)
        {
            EXPECT_EQ (run.font.getTypefacePtr(), lf.playBoldTypeface) << run.text;
        }
}

TEST_F (HelpFixture, SavesPicturesAt100And150Percent)
{
    registerAs (middle, "input");
    registerAs (low, "analogExpansion");

    for (const int percent : { 100, 150 })
    {
        const float s = (float) percent / 100.0f;
        editor.setBounds (0, 0, juce::roundToInt (1100 * s), juce::roundToInt (794 * s));
        overlay->setBounds (editor.getLocalBounds());
        middle.setBounds (juce::roundToInt (500 * s), juce::roundToInt (300 * s), 60, 30);
        // This control stays 24 pixels above the bottom edge at both sizes, so its strip goes to
        // the top. The middle control scales with the window, so its strip goes to the bottom.
        low.setBounds (20, editor.getHeight() - 24, 60, 20);

        // The sheet is twice the editor's height: English for the middle control on the upper
        // half, Japanese for the bottom control on the lower half.
        juce::Image sheet (juce::Image::ARGB, editor.getWidth(), editor.getHeight() * 2, true);
        {
            juce::Graphics g (sheet);
            overlay->setLanguageJa (false);
            hover (unregistered);
            ticks (10, inside());
            g.drawImageAt (showStrip (middle), 0, 0);

            overlay->setLanguageJa (true);
            hover (unregistered);
            ticks (10, inside());
            g.drawImageAt (showStrip (low), 0, editor.getHeight());
        }

        const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("help_overlay_" + juce::String (percent) + ".png");
        // juce::FileOutputStream appends to an existing file, so the old picture is deleted first.
        // Otherwise each run would add to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
}
