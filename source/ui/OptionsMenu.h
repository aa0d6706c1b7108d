#pragma once

#include "JuceCompat.h"
#include "ui/FallbackText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarrow
{

/** The window's own popup menu, used for the settings menu and the preset list in place of the
    framework's popup menus: an ordinary child component of the editor, hidden until shown, drawn
    in the window's palette and scaled with the window.

    It offers cascading submenus (each menu makes one child menu on first use and reuses it),
    tick marks, toggle and radio items that keep the menu open, scrolling by the mouse wheel, and
    dismissal by Escape, by a click elsewhere in the process, by losing keyboard focus, or by a
    mouse press outside the plug-in window (polled, since the host's windows send us nothing).

    All sizes are design units times `scale`. */
class OptionsMenu : public juce::Component,
                    private juce::Timer
{
public:
    enum class ItemKind : juce::int32
    {
        Action = 0,
        Toggle = 1,
        Radio = 2,
        Separator = 3,
        SubMenu = 4
    };

    /** One entry. Copied by value, the whole sub-item tree included. */
    struct Item
    {
        Item() = default;
        /** An Action item: not ticked, enabled, id 0, no sub-items. */
        Item (juce::String textToUse, std::function<void()> actionToUse = {});

        static Item toggle (juce::String text, bool ticked, std::function<void()> action = {});
        /** A radio item of the given group: clicking it unticks the other items of that group. */
        static Item radio (juce::String text, int group, bool ticked, std::function<void()> action = {});
        static Item subMenu (juce::String text, std::vector<Item> subItems);
        static Item separator();

        juce::String text;
        ItemKind kind = ItemKind::Action;
        bool ticked = false;
        bool enabled = true;
        /** 0 = none; for radio items the group number. */
        juce::int32 id = 0;
        std::function<void()> action;
        std::vector<Item> subItems;
    };

    OptionsMenu();
    ~OptionsMenu() override;

    /** How many menus of the process have a listener for presses outside themselves registered
        with the desktop (shown top-level menus). Message thread only. */
    static int getNumListeningForOutsideClicks() noexcept;

    void addItem (Item&& item);
    void addSeparator();
    void addSubMenu (const juce::String& text, std::vector<Item>&& subItems);
    /** Replaces all items. */
    void setItems (std::vector<Item>&& newItems);
    /** Removes all items and resets the scroll position and content height. */
    void clear();
    const std::vector<Item>& getItems() const noexcept { return items; }

    /** Ticks every Action item whose id is id (and not 0), unticks the other Action items, and
        does the same inside submenus. Toggle and Radio items keep their ticks. */
    static void tickItemWithId (std::vector<Item>& items, int id);

    /** The typeface of the menu text; null means the framework's default typeface. */
    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** The full height of all rows and margins, in pixels. */
    int getMenuHeight() const;
    /** The width in pixels: `fixedWidth` scaled when set, else wide enough for the widest text. */
    int getIdealWidth() const;

    /** Shows the menu with its top-left corner at (x, y) in the parent's coordinates, moved left
        and up as needed to end within maxRight and maxBottom, cut to maxBottom when taller. */
    void showAt (int x, int y, int maxRight, int maxBottom);
    /** Hides the menu and every submenu it opened. */
    void dismiss();

    /** The child menu, once one has been opened; for tests and the owner's focus checks. */
    OptionsMenu* getSubMenu() const noexcept { return subMenu.get(); }
    int getHighlightedIndex() const noexcept { return highlightedIndex; }
    int getOpenSubMenuIndex() const noexcept { return openSubMenuIndex; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    /** Pixels per design unit. */
    float scale = 1.0f;
    /** A width in design units; 0 lets the texts decide. */
    float fixedWidth = 0.0f;
    /** Pixels scrolled from the top. */
    float scrollOffset = 0.0f;
    /** The full height of all items in pixels, set when shown. */
    float contentHeight = 0.0f;
    /** Null for a top-level menu; for a submenu the top-level menu of its chain. */
    OptionsMenu* rootMenu = nullptr;

protected:
    struct PointerState
    {
        bool anyButtonDown = false;
        juce::Point<int> screenPosition;
    };

    /** The mouse as the operating system sees it now, wherever it is. */
    virtual PointerState getPointerState() const;

private:
    class OutsideClickListener;

    /** Polls for presses outside the plug-in window while a top-level menu is shown. */
    void timerCallback() override;

    juce::Font getMenuFont() const;
    FallbackText::Faces getFaces() const;
    float getTextWidth (const juce::String& text) const;
    void drawItemText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       juce::Justification justification) const;

    float getRowHeight (const Item& item) const noexcept;
    /** The top of the item's row in local pixels (scrolled). */
    float getItemTop (int index) const noexcept;
    /** The selectable item whose row contains y, or -1. */
    int getItemIndexAt (float y) const noexcept;

    OptionsMenu& getTopLevelMenu() noexcept { return rootMenu != nullptr ? *rootMenu : *this; }
    /** True for this menu, anything inside it, and anything inside its chain of submenus. */
    bool ownsComponent (const juce::Component* component) const;

    void openSubMenu (int index);
    void closeSubMenus();
    void hideSubMenu();
    void syncSubMenuTicks();
    void stopListeningForOutsideClicks();

    int highlightedIndex = -1;
    int openSubMenuIndex = -1;
    juce::Typeface::Ptr typeface;
    std::vector<Item> items;
    std::unique_ptr<OptionsMenu> subMenu;
    OptionsMenu* parentMenu = nullptr;
    int parentItemIndex = -1;
    std::unique_ptr<OutsideClickListener> outsideClickListener;
    bool listeningForOutsideClicks = false;
    juce::Time openedAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsMenu)
};

} // namespace tarrow
