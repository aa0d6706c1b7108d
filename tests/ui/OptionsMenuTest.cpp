// The editor's own popup menu: sizes, placement, submenus, ticks, clicks, scrolling, keys and
// the ways it is dismissed. Most cases drive the menu with synthesised mouse events on an
// off-screen parent; the outside-click and focus cases need a real window and run under the
// suite's virtual display.

#include "DesktopMouse.h"
#include "WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/OptionsMenu.h"
#include "ui/UiColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tarrow;
using Item = OptionsMenu::Item;
using Kind = OptionsMenu::ItemKind;

namespace
{
    const juce::String japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");

    /** A settings-like menu: action, separator, radio submenu, toggle, disabled action, nested submenu. */
    std::vector<Item> makeSettingsItems (std::vector<juce::String>* log = nullptr)
    {
        auto note = [log] (juce::String s) { return [log, s] { if (log != nullptr) log->push_back (s); }; };

        std::vector<Item> items;
        items.emplace_back ("About", note ("about"));                                            // 0
        items.push_back (Item::separator());                                                    // 1
        items.push_back (Item::subMenu ("Language", { Item::radio ("English", 1, true, note ("en")),
                                                      Item::radio (japanese, 1, false, note ("ja")) })); // 2
        items.push_back (Item::toggle ("Edit While Bypassed", false, note ("edit")));           // 3
        Item disabled ("Unavailable", note ("disabled"));
        disabled.enabled = false;
        items.push_back (std::move (disabled));                                                 // 4
        items.push_back (Item::subMenu ("More", { Item::subMenu ("Deeper", { Item::toggle ("Deep", false, note ("deep")) }),
                                                  Item ("Leaf", note ("leaf")) }));             // 5
        return items;
    }

    /** The middle of item row `row` counted in design units (separators 9, items 26, margin 4). */
    float rowCentre (const OptionsMenu& menu, std::initializer_list<Kind> rowsAbove)
    {
        float y = 4.0f;
        for (auto kind : rowsAbove)
            y += kind == Kind::Separator ? 9.0f : 26.0f;
        return (y + 13.0f) * menu.scale;
    }

    float languageY (const OptionsMenu& m) { return rowCentre (m, { Kind::Action, Kind::Separator }); }
    float toggleY (const OptionsMenu& m) { return rowCentre (m, { Kind::Action, Kind::Separator, Kind::SubMenu }); }
    float disabledY (const OptionsMenu& m) { return rowCentre (m, { Kind::Action, Kind::Separator, Kind::SubMenu, Kind::Toggle }); }
    float moreY (const OptionsMenu& m) { return rowCentre (m, { Kind::Action, Kind::Separator, Kind::SubMenu, Kind::Toggle, Kind::Action }); }

    void moveTo (OptionsMenu& menu, float y) { menu.mouseMove (test::mouseAt (menu, { 40.0f, y }, {})); }
    void pressAt (OptionsMenu& menu, float y, float x = 40.0f) { menu.mouseDown (test::mouseAt (menu, { x, y })); }

    /** Text width in the menu font, measured the way a person would: the glyphs' extent. */
    float measure (const juce::String& text, juce::Typeface::Ptr face, float height)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (CustomLookAndFeel::makeFont (face, height), text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    struct MenuFixture : ::testing::Test
    {
        CustomLookAndFeel lf;
        juce::Component parent;
        OptionsMenu menu;
        std::vector<juce::String> log;

        MenuFixture()
        {
            parent.setLookAndFeel (&lf);
            parent.setBounds (0, 0, 1100, 800);
            parent.addChildComponent (menu);
            menu.setTypeface (lf.playTypeface);
            menu.setItems (makeSettingsItems (&log));
        }

        ~MenuFixture() override { parent.setLookAndFeel (nullptr); }
    };
} // namespace

//==============================================================================
TEST (OptionsMenuItems, MadeFromTextAndActionIsAPlainActionAndCopiesDeep)
{
    int runs = 0;
    Item item ("Load", [&] { ++runs; });
    EXPECT_EQ (item.kind, Kind::Action);
    EXPECT_FALSE (item.ticked);
    EXPECT_TRUE (item.enabled);
    EXPECT_EQ (item.id, 0);
    EXPECT_TRUE (item.subItems.empty());

    auto tree = Item::subMenu ("Folder", { item, Item::subMenu ("Inner", { item }) });
    auto copy = tree;
    tree.subItems[1].subItems[0].ticked = true;
    EXPECT_FALSE (copy.subItems[1].subItems[0].ticked);
    copy.subItems[1].subItems[0].action();
    EXPECT_EQ (runs, 1);
}

TEST (OptionsMenuItems, TickItemWithIdTicksActionItemsOnlyAndSearchesSubmenus)
{
    auto action = [] (int id, bool ticked = false)
    {
        Item i ("a");
        i.id = id;
        i.ticked = ticked;
        return i;
    };

    struct Case { int id; std::vector<bool> expected; };
    // Rows: action 1000, action 1, action 0 (ticked), toggle (ticked), radio group 1000, sub: action 1001, action 1002.
    for (const auto& c : { Case { 1002, { false, false, false, true, false, false, true } },
                           Case { 1000, { true, false, false, true, false, false, false } },
                           Case { 0, { false, false, false, true, false, false, false } },
                           Case { 7, { false, false, false, true, false, false, false } } })
    {
        std::vector<Item> items { action (1000), action (1, true), action (0, true), Item::toggle ("t", true),
                                  Item::radio ("r", 1000, false), Item::subMenu ("s", { action (1001, true), action (1002) }) };
        OptionsMenu::tickItemWithId (items, c.id);

        const std::vector<bool> got { items[0].ticked, items[1].ticked, items[2].ticked, items[3].ticked,
                                      items[4].ticked, items[5].subItems[0].ticked, items[5].subItems[1].ticked };
        EXPECT_EQ (got, c.expected) << "id " << c.id;
    }
}

//==============================================================================
TEST_F (MenuFixture, HeightCountsRowsAndRoundsTiesToEven)
{
    struct Case { float scale; int actions, separators, expected; };
    for (auto c : { Case { 1.0f, 0, 0, 8 }, Case { 1.0f, 3, 1, 95 }, Case { 1.5f, 3, 1, 142 } /* 142.5 */,
                    Case { 0.75f, 3, 1, 71 }, Case { 1.25f, 3, 1, 119 }, Case { 1.5f, 1, 0, 51 } })
    {
        menu.clear();
        menu.scale = c.scale;
        for (int i = 0; i < c.actions; ++i)
            menu.addItem (Item ("Item"));
        for (int i = 0; i < c.separators; ++i)
            menu.addSeparator();

        EXPECT_EQ (menu.getMenuHeight(), c.expected) << c.scale << " " << c.actions << " " << c.separators;
    }
}

TEST_F (MenuFixture, WidthIsTheWidestTextPlusMarginsAtLeast180Units)
{
    ASSERT_NE (lf.playTypeface, nullptr);
    const juce::String shortText ("Short"), longText ("A much longer entry that sets the width");

    menu.setItems ({ Item (shortText), Item::separator() });
    EXPECT_EQ (menu.getIdealWidth(), 180);
    menu.scale = 1.5f;
    EXPECT_EQ (menu.getIdealWidth(), 270);

    menu.scale = 1.0f;
    menu.addItem (Item::toggle (longText, true));
    const auto wide = measure (longText, lf.playTypeface, 14.0f);
    ASSERT_GT (wide, 120.0f);
    EXPECT_EQ (menu.getIdealWidth(), (int) std::ceil (wide) + 72);

    // A fixed width wins over the texts, scaled and rounded ties to even.
    struct Case { float scale, fixed; int expected; };
    for (auto c : { Case { 1.5f, 181.0f, 272 }, Case { 1.5f, 183.0f, 274 }, Case { 1.0f, 90.0f, 90 } })
    {
        menu.scale = c.scale;
        menu.fixedWidth = c.fixed;
        EXPECT_EQ (menu.getIdealWidth(), c.expected) << c.fixed;
    }
}

TEST_F (MenuFixture, TextsFitTheirColumnAtEveryWindowScale)
{
    // Regression: multiplying the already scaled text width by the scale once more cut long
    // entries short below 100 % and left the menu too wide above it.
    const juce::String toggleText ("x3 Buttons: Range Only"), subMenuText ("Window Size and a long tail");

    for (float s : { 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f })
    {
        menu.setItems ({ Item::toggle (toggleText, true), Item::subMenu (subMenuText, { Item ("x") }) });
        menu.scale = s;
        const auto width = (float) menu.getIdealWidth();

        EXPECT_LE (measure (toggleText, lf.playTypeface, 14.0f * s), width - 38.0f * s) << s;
        EXPECT_LE (measure (subMenuText, lf.playTypeface, 14.0f * s), width - 54.0f * s) << s;
        EXPECT_LE (width, std::ceil (measure (subMenuText, lf.playTypeface, 14.0f * s)) + 72.0f * s + 1.0f) << s;
    }
}

//==============================================================================
TEST_F (MenuFixture, ShowAtKeepsTheMenuInsideTheGivenArea)
{
    struct Case { int items, x, y, maxRight, maxBottom; juce::Rectangle<int> expected; };
    // Three items: 180 x 86. Forty items: 8 + 1040 = 1048 high.
    for (auto c : { Case { 3, 100, 100, 1100, 800, { 100, 100, 180, 86 } },
                    Case { 3, 1000, 100, 1100, 800, { 920, 100, 180, 86 } },   // moved left to end at the right edge
                    Case { 3, 100, 760, 1100, 800, { 100, 714, 180, 86 } },    // moved up to end at the bottom
                    Case { 3, 50, 50, 120, 800, { 0, 50, 180, 86 } },          // wider than the area: pinned at 0
                    Case { 40, 10, 300, 1100, 800, { 10, 0, 180, 800 } } })    // taller: cut to the area
    {
        std::vector<Item> items;
        for (int i = 0; i < c.items; ++i)
            items.emplace_back ("Entry");
        menu.setItems (std::move (items));
        menu.showAt (c.x, c.y, c.maxRight, c.maxBottom);

        EXPECT_TRUE (menu.isVisible());
        EXPECT_EQ (menu.getBounds(), c.expected) << c.items << " at " << c.x << "," << c.y;
        EXPECT_EQ (menu.contentHeight, (float) (8 + 26 * c.items));
        menu.dismiss();
        EXPECT_FALSE (menu.isVisible());
    }
}

TEST_F (MenuFixture, WheelScrollsThreeRowsAStepWithinTheContent)
{
    std::vector<Item> items;
    for (int i = 0; i < 40; ++i)
        items.emplace_back ("Entry " + juce::String (i));
    menu.setItems (std::move (items));
    menu.showAt (0, 0, 1100, 800); // 1048 of content in 800: 248 to scroll

    auto wheel = [&] (float deltaY)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        menu.mouseWheelMove (test::mouseAt (menu, { 20.0f, 20.0f }, {}), d);
        return menu.scrollOffset;
    };

    EXPECT_FLOAT_EQ (wheel (-1.0f), 78.0f);
    EXPECT_FLOAT_EQ (wheel (-1.0f), 156.0f);
    EXPECT_FLOAT_EQ (wheel (-5.0f), 248.0f);
    EXPECT_FLOAT_EQ (wheel (0.5f), 209.0f);
    EXPECT_FLOAT_EQ (wheel (10.0f), 0.0f);

    // Rows follow the scroll: the row at the top is now entry 3.
    wheel (-1.0f);
    pressAt (menu, 13.0f);
    EXPECT_FALSE (menu.isVisible()); // an action was chosen

    // A menu that fits does not scroll.
    menu.setItems ({ Item ("One") });
    menu.showAt (0, 0, 1100, 800);
    EXPECT_FLOAT_EQ (wheel (-1.0f), 0.0f);
}

//==============================================================================
TEST_F (MenuFixture, SubmenuOpensBesideItsItemAndClosesOnAnotherRow)
{
    menu.showAt (100, 100, 1100, 800);
    moveTo (menu, languageY (menu));

    auto* sub = menu.getSubMenu();
    ASSERT_NE (sub, nullptr);
    EXPECT_TRUE (sub->isVisible());
    EXPECT_EQ (sub->getParentComponent(), &parent);
    EXPECT_EQ (menu.getOpenSubMenuIndex(), 2);
    // Its first row lines up with the item: same top, 4 units of margin in both.
    EXPECT_EQ (sub->getBounds(), juce::Rectangle<int> (menu.getRight(), 100 + 35, 180, 60));
    EXPECT_EQ (sub->getItems().size(), 2u);

    // Moving within the same row keeps it; a plain row closes it.
    moveTo (menu, languageY (menu) + 5.0f);
    EXPECT_TRUE (sub->isVisible());
    moveTo (menu, toggleY (menu));
    EXPECT_FALSE (sub->isVisible());
    EXPECT_EQ (menu.getOpenSubMenuIndex(), -1);

    // A nested submenu hides with its parent.
    moveTo (menu, moreY (menu));
    moveTo (*sub, 17.0f);
    ASSERT_NE (sub->getSubMenu(), nullptr);
    EXPECT_TRUE (sub->getSubMenu()->isVisible());
    moveTo (menu, toggleY (menu));
    EXPECT_FALSE (sub->getSubMenu()->isVisible());
}

TEST_F (MenuFixture, SubmenuStaysInsideTheParent)
{
    // Near the right edge it opens to the left of its menu.
    menu.showAt (1100 - 180, 100, 1100, 800);
    moveTo (menu, languageY (menu));
    auto* sub = menu.getSubMenu();
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->getRight(), menu.getX());

    // Near the bottom it moves up to end at the parent's bottom edge.
    menu.dismiss();
    menu.showAt (100, 800 - menu.getMenuHeight(), 1100, 800);
    moveTo (menu, moreY (menu));
    EXPECT_EQ (sub->getBottom(), 800);
    EXPECT_EQ (sub->getX(), menu.getRight());
}

//==============================================================================
TEST_F (MenuFixture, ToggleAndRadioChangeTheirTickAndKeepTheMenuOpen)
{
    menu.showAt (100, 100, 1100, 800);

    pressAt (menu, toggleY (menu));
    EXPECT_TRUE (menu.getItems()[3].ticked);
    pressAt (menu, toggleY (menu));
    EXPECT_FALSE (menu.getItems()[3].ticked);
    EXPECT_TRUE (menu.isVisible());
    EXPECT_EQ (log, (std::vector<juce::String> { "edit", "edit" }));

    moveTo (menu, languageY (menu));
    auto* sub = menu.getSubMenu();
    pressAt (*sub, 17.0f + 26.0f); // the Japanese entry
    EXPECT_FALSE (sub->getItems()[0].ticked);
    EXPECT_TRUE (sub->getItems()[1].ticked);
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (sub->isVisible());
    EXPECT_EQ (log.back(), "ja");

    // Clicking the ticked radio again leaves it ticked.
    pressAt (*sub, 17.0f + 26.0f);
    EXPECT_TRUE (sub->getItems()[1].ticked);

    // Reopening the submenu shows the new tick: it went back into the parent's item.
    moveTo (menu, toggleY (menu));
    moveTo (menu, languageY (menu));
    EXPECT_FALSE (sub->getItems()[0].ticked);
    EXPECT_TRUE (sub->getItems()[1].ticked);
}

TEST_F (MenuFixture, TicksTwoLevelsDownReachTheTopMenu)
{
    menu.showAt (100, 100, 1100, 800);
    moveTo (menu, moreY (menu));
    auto* sub = menu.getSubMenu();
    moveTo (*sub, 17.0f);
    auto* deeper = sub->getSubMenu();
    ASSERT_NE (deeper, nullptr);

    pressAt (*deeper, 17.0f);
    EXPECT_TRUE (deeper->getItems()[0].ticked);
    EXPECT_TRUE (menu.getItems()[5].subItems[0].subItems[0].ticked);

    // Opening another submenu and coming back shows it ticked.
    moveTo (menu, languageY (menu));
    moveTo (menu, moreY (menu));
    moveTo (*sub, 17.0f);
    EXPECT_TRUE (deeper->getItems()[0].ticked);
}

TEST_F (MenuFixture, ActionClosesTheWholeChainBeforeItRuns)
{
    bool visibleDuringAction = true;
    menu.setItems ({ Item::subMenu ("Sub", { Item ("Go", [&] { visibleDuringAction = menu.isVisible(); }) }) });
    menu.showAt (100, 100, 1100, 800);
    moveTo (menu, 17.0f);
    auto* sub = menu.getSubMenu();

    pressAt (*sub, 17.0f);
    EXPECT_FALSE (visibleDuringAction);
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (sub->isVisible());
}

TEST_F (MenuFixture, AnActionMayRefillTheMenuWhileItRuns)
{
    // The action's captures must live until it returns, even when it replaces the items.
    struct Sentinel
    {
        bool* destroyed = nullptr;
        ~Sentinel() { if (destroyed != nullptr) *destroyed = true; }
    };

    for (auto kind : { Kind::Action, Kind::Toggle })
    {
        bool destroyed = false, destroyedDuringAction = true;
        auto sentinel = std::make_shared<Sentinel>();
        sentinel->destroyed = &destroyed;
        Item item ("Refill", [&, sentinel]
                   {
                       menu.setItems ({ Item ("New") });
                       destroyedDuringAction = destroyed;
                   });
        item.kind = kind;
        sentinel.reset();

        menu.setItems ({});
        menu.addItem (std::move (item));
        menu.showAt (0, 0, 1100, 800);
        pressAt (menu, 17.0f);

        EXPECT_FALSE (destroyedDuringAction);
        EXPECT_TRUE (destroyed);
        ASSERT_EQ (menu.getItems().size(), 1u);
        EXPECT_EQ (menu.getItems()[0].text, "New");
    }
}

TEST_F (MenuFixture, InertRowsAndEmptySpaceDoNothing)
{
    menu.showAt (100, 100, 1100, 800);
    const auto before = menu.getItems()[3].ticked;

    for (float y : { 2.0f /* top margin */, 4.0f + 26.0f + 4.0f /* separator */, languageY (menu) /* submenu */,
                     disabledY (menu), moreY (menu) })
    {
        pressAt (menu, y);
        EXPECT_TRUE (menu.isVisible()) << y;
    }

    EXPECT_TRUE (log.empty());
    EXPECT_EQ (menu.getItems()[3].ticked, before);

    // A disabled submenu row still opens its submenu.
    menu.setItems ({ Item::subMenu ("Off", { Item ("x") }) });
    auto items = menu.getItems();
    items[0].enabled = false;
    menu.setItems (std::move (items));
    moveTo (menu, 17.0f);
    ASSERT_NE (menu.getSubMenu(), nullptr);
    EXPECT_TRUE (menu.getSubMenu()->isVisible());

    // A press outside the menu's bounds closes it.
    pressAt (menu, -10.0f);
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (MenuFixture, EscapeClosesEverythingOtherKeysPassOn)
{
    menu.showAt (100, 100, 1100, 800);
    moveTo (menu, languageY (menu));
    auto* sub = menu.getSubMenu();

    EXPECT_FALSE (sub->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (menu.isVisible());

    EXPECT_TRUE (sub->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (sub->isVisible());
}

TEST_F (MenuFixture, HighlightFollowsTheMouseAndClearsOnExit)
{
    menu.showAt (100, 100, 1100, 800);
    moveTo (menu, toggleY (menu));
    EXPECT_EQ (menu.getHighlightedIndex(), 3);
    moveTo (menu, 4.0f + 26.0f + 4.0f); // separator
    EXPECT_EQ (menu.getHighlightedIndex(), -1);
    moveTo (menu, disabledY (menu));
    EXPECT_EQ (menu.getHighlightedIndex(), 4);
    menu.mouseExit (test::mouseAt (menu, { -5.0f, 0.0f }, {}));
    EXPECT_EQ (menu.getHighlightedIndex(), -1);
}

//==============================================================================
namespace
{
    /** A menu that reads a scripted mouse instead of the real one, and counts its polls. */
    class ScriptedPointerMenu : public OptionsMenu
    {
    public:
        PointerState pointer;
        mutable int polls = 0;

    protected:
        PointerState getPointerState() const override
        {
            ++polls;
            return pointer;
        }
    };
} // namespace

TEST (OptionsMenuPolling, APressOutsideTheWindowClosesTheMenuWithinAPoll)
{
    juce::Component window;
    window.setBounds (0, 0, 1100, 800);
    ScriptedPointerMenu menu;
    window.addChildComponent (menu);
    menu.setItems (makeSettingsItems());

    struct Case { bool down; juce::Point<int> at; bool closes; };
    for (auto c : { Case { true, { 1500, 300 }, true }, Case { false, { 1500, 300 }, false },
                    Case { true, { 500, 300 }, false }, Case { true, { -1, 10 }, true } })
    {
        menu.pointer = { c.down, c.at };
        menu.showAt (100, 100, 1100, 800);
        const auto polls = menu.polls;
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return menu.polls > polls; })) << "no poll";
        EXPECT_EQ (! menu.isVisible(), c.closes) << c.down << " " << c.at.toString();
        menu.dismiss();
    }
}

//==============================================================================
namespace
{
    using test::haveDisplay;
    using test::ignoreXErrors;

    /** Keeps the window tests of parallel test processes apart: each takes the display's
        keyboard focus, and a menu rightly closes when its window loses it. */
    struct DisplayLock
    {
        int fd = open ("/tmp/lumenfold-test-display.lock", O_CREAT | O_RDWR, 0666);
        DisplayLock() { if (fd >= 0) flock (fd, LOCK_EX); }
        ~DisplayLock() { if (fd >= 0) { flock (fd, LOCK_UN); close (fd); } }
    };

    /** A menu that stays open when its window loses the focus, for the cases about mouse presses. */
    struct FocusIndifferentMenu : OptionsMenu
    {
        void focusLost (FocusChangeType) override {}
    };

    /** A real window with a strip that opens the menu on a press, a focusable field, and the menu. */
    struct WindowFixture : ::testing::Test
    {
        struct Opener : juce::Component
        {
            std::function<void()> onPress;
            void mouseDown (const juce::MouseEvent&) override { if (onPress) onPress(); }
        };

        DisplayLock displayLock;
        CustomLookAndFeel lf;
        juce::Component window;
        Opener opener;
        juce::Component field;
        std::unique_ptr<OptionsMenu> menu;
        test::SimulatedClock& clock = test::SimulatedClock::forEvents();

        void SetUp() override
        {
            if (! haveDisplay())
                GTEST_SKIP() << "needs an X display (run under xvfb-run)";

            ignoreXErrors();
            window.setLookAndFeel (&lf);
            window.setBounds (50, 50, 800, 600);
            opener.setBounds (0, 0, 800, 30);
            field.setBounds (0, 560, 200, 40);
            field.setWantsKeyboardFocus (true);
            window.addAndMakeVisible (opener);
            window.addAndMakeVisible (field);
            useMenu (std::make_unique<OptionsMenu>());
            opener.onPress = [this] { menu->showAt (10, 40, 800, 600); };
            window.addToDesktop (0);
            window.setVisible (true);
            test::pumpMessages (50);
        }

        void TearDown() override
        {
            menu.reset();
            window.removeFromDesktop();
            window.setLookAndFeel (nullptr);
        }

        void useMenu (std::unique_ptr<OptionsMenu> newMenu)
        {
            menu = std::move (newMenu);
            window.addChildComponent (*menu);
            menu->setItems (makeSettingsItems());
        }

        /** A real press and release in window coordinates, through the window's peer. */
        void pressInWindow (juce::Point<float> at)
        {
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
            for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                               juce::ModifierKeys() })
            {
                clock.advance (20.0);
                peer->handleMouseEvent (mouse, at, mods, 0.0f, 0.0f, clock.eventTime().toMilliseconds());
            }
            test::pumpMessages (30);
        }
    };
} // namespace

TEST_F (WindowFixture, TheOpeningPressDoesNotCloseTheMenuALaterPressElsewhereDoes)
{
    useMenu (std::make_unique<FocusIndifferentMenu>());
    pressInWindow ({ 100.0f, 10.0f });
    ASSERT_TRUE (menu->isVisible());

    // A press inside the menu (on the toggle) keeps it open.
    pressInWindow ({ 50.0f, 40.0f + toggleY (*menu) });
    EXPECT_TRUE (menu->isVisible());
    EXPECT_TRUE (menu->getItems()[3].ticked);

    // So does a press inside its open submenu.
    menu->mouseMove (test::mouseAt (*menu, { 40.0f, languageY (*menu) }, {}));
    auto* sub = menu->getSubMenu();
    ASSERT_TRUE (sub != nullptr && sub->isVisible());
    pressInWindow (sub->getBounds().getCentre().toFloat());
    EXPECT_TRUE (menu->isVisible());

    // A press anywhere else in the window closes the whole chain.
    pressInWindow ({ 600.0f, 400.0f });
    EXPECT_FALSE (menu->isVisible());
    EXPECT_FALSE (sub->isVisible());
}

TEST_F (WindowFixture, LosingFocusOutsideTheChainClosesTheMenu)
{
    menu->showAt (10, 40, 800, 600);
    test::pumpMessages (30);
    if (! menu->hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives the test window no keyboard focus";

    menu->mouseMove (test::mouseAt (*menu, { 40.0f, languageY (*menu) }, {}));
    auto* sub = menu->getSubMenu();
    ASSERT_NE (sub, nullptr);

    // Another test process's window on the same display may take the focus away meanwhile.
    auto stillOurs = [&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); };

    // Focus moving into the submenu keeps the menu.
    sub->grabKeyboardFocus();
    test::pumpMessages (30);
    if (! stillOurs())
        GTEST_SKIP() << "another window took the focus";
    EXPECT_TRUE (menu->isVisible());

    // Focus moving back to the top menu leaves the submenu's chain: the submenu closes itself.
    menu->grabKeyboardFocus();
    test::pumpMessages (30);
    if (! stillOurs())
        GTEST_SKIP() << "another window took the focus";
    EXPECT_TRUE (menu->isVisible());
    EXPECT_FALSE (sub->isVisible());

    // Focus moving anywhere else in the window closes the menu.
    field.grabKeyboardFocus();
    test::pumpMessages (30);
    EXPECT_FALSE (menu->isVisible());
}

TEST_F (WindowFixture, DeletingAShownMenuLeavesNoListenerBehind)
{
    const auto before = OptionsMenu::getNumListeningForOutsideClicks();
    useMenu (std::make_unique<FocusIndifferentMenu>());
    pressInWindow ({ 100.0f, 10.0f });
    ASSERT_TRUE (menu->isVisible());
    EXPECT_EQ (OptionsMenu::getNumListeningForOutsideClicks(), before + 1);

    menu.reset(); // the desktop would call a dead listener on the next press
    EXPECT_EQ (OptionsMenu::getNumListeningForOutsideClicks(), before);
    pressInWindow ({ 600.0f, 400.0f });

    // Shown again and dismissed: nothing left either.
    useMenu (std::make_unique<FocusIndifferentMenu>());
    pressInWindow ({ 100.0f, 10.0f });
    ASSERT_TRUE (menu->isVisible());
    menu->dismiss();
    EXPECT_EQ (OptionsMenu::getNumListeningForOutsideClicks(), before);
}

//==============================================================================
namespace
{
    struct Scene
    {
        juce::Image image;
        juce::Rectangle<int> menuBounds, subMenuBounds;
    };

    /** The settings menu over the editor background at one window scale, with the language
        submenu open and the mouse on its second entry. */
    Scene renderMenuScene (float scale, CustomLookAndFeel& lf)
    {
        juce::Component window;
        window.setLookAndFeel (&lf);
        window.setBounds (0, 0, juce::roundToInt (520 * scale), juce::roundToInt (260 * scale));
        OptionsMenu menu;
        window.addChildComponent (menu);
        menu.setTypeface (lf.playTypeface);
        menu.scale = scale;

        auto items = makeSettingsItems();
        items.insert (items.begin(), Item::separator());
        items.insert (items.begin(), Item ("Update Available: v1.0.3"));
        items[5].ticked = true; // Edit While Bypassed
        menu.setItems (std::move (items));
        menu.showAt (juce::roundToInt (20 * scale), juce::roundToInt (10 * scale), window.getWidth(), window.getHeight());
        menu.mouseMove (test::mouseAt (menu, { 40.0f, rowCentre (menu, { Kind::Action, Kind::Separator, Kind::Action, Kind::Separator }) }, {}));
        auto* sub = menu.getSubMenu();
        sub->mouseMove (test::mouseAt (*sub, { 40.0f, (4.0f + 26.0f + 13.0f) * scale }, {}));

        Scene scene { test::render (window, UiColours::windowBlue), menu.getBounds(), sub->getBounds() };
        window.setLookAndFeel (nullptr);
        return scene;
    }
} // namespace

TEST (OptionsMenuLook, DrawsThePaletteAndSavesAPicture)
{
    CustomLookAndFeel lf;
    const auto small = renderMenuScene (1.0f, lf);
    const auto large = renderMenuScene (1.5f, lf);

    // Background: navy at 0.94 then blue at 0.18 over the window colour.
    auto over = [] (juce::Colour top, float alpha, juce::Colour bottom) { return bottom.interpolatedWith (top, alpha); };
    const auto expected = over (UiColours::buttonBlue, 0.18f, over (UiColours::barNavy, 0.94f, UiColours::windowBlue));
    const auto bg = small.image.getPixelAt (small.menuBounds.getX() + 6, small.menuBounds.getY() + 17);
    EXPECT_NEAR (bg.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (bg.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (bg.getBlue(), expected.getBlue(), 2);

    // The hovered "Language" row and the hovered submenu row are yellow at both scales.
    for (auto [scene, s] : { std::pair { small, 1.0f }, std::pair { large, 1.5f } })
    {
        const auto rowY = scene.menuBounds.getY() + juce::roundToInt ((4 + 26 + 9 + 26 + 9 + 13) * s);
        EXPECT_EQ (scene.image.getPixelAt (scene.menuBounds.getX() + 5, rowY), UiColours::highlightYellow) << s;
        EXPECT_EQ (scene.subMenuBounds.getY(), scene.menuBounds.getY() + juce::roundToInt ((26 + 9 + 26 + 9) * s)) << s;
        EXPECT_EQ (scene.image.getPixelAt (scene.subMenuBounds.getX() + 5,
                                           scene.subMenuBounds.getY() + juce::roundToInt ((4 + 26 + 13) * s)),
                   UiColours::highlightYellow) << s;
        // The menu's outline is the blue of the buttons, not the window colour.
        EXPECT_NE (scene.image.getPixelAt (scene.menuBounds.getX(), scene.menuBounds.getCentreY()), UiColours::windowBlue) << s;
    }

    juce::Image sheet (juce::Image::ARGB, small.image.getWidth() + large.image.getWidth(), large.image.getHeight(), true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (small.image, 0, 0);
        g.drawImageAt (large.image, small.image.getWidth(), 0);
    }
    const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("options_menu.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
