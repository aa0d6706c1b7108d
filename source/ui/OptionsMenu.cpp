/*
 * A scaled popup menu of action, toggle, radio and submenu items, laid out in design units times
 * scale and scrolled by the wheel when taller than its space. showAt places and shows it; a
 * top-level menu then registers a global mouse listener and starts a 100 ms poll so a press
 * outside it closes the whole tree. Submenus are further OptionsMenu objects added as siblings in
 * the same parent, linked by subMenu, parentMenu and rootMenu; each gets a copy of its item's
 * subItems, and syncSubMenuTicks writes ticks back up the chain. Actions run from copies of their
 * functions, since they may refill or delete the menu.
 */
#include "ui/OptionsMenu.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/UiColours.h"
#include "ui/widgets/PanelHelpers.h"

#include <cmath>

namespace tarrow
{

namespace
{
    // Design units; every one is multiplied by the menu's scale.
    constexpr float verticalMargin = 4.0f;
    // Each item row is 26 units high and each separator 9.
    constexpr float itemRowHeight = 26.0f;
    constexpr float separatorRowHeight = 9.0f;
    constexpr float sideMargin = 12.0f;
    constexpr float tickColumn = 14.0f;
    constexpr float arrowColumn = 14.0f;
    constexpr float arrowGap = 16.0f;
    constexpr float textHeight = 14.0f;
    constexpr float cornerRadius = 5.0f;
    constexpr float minimumWidth = 180.0f;
    // Room, in design units, beyond the widest text for the tick column, the arrow and the side
    // margins.
    constexpr float widthMargins = 36.0f + 24.0f + 12.0f;
    // One wheel step moves three item rows.
    constexpr float wheelRowsPerStep = 3.0f;
    // How often a shown top-level menu polls for presses outside its window.
    constexpr int outsidePressPollMs = 100;

    /** Copies the ticks of a menu's items into the sub-items they were copied from, as deep as
        the two trees have the same shape. */
    void copyTicks (const std::vector<OptionsMenu::Item>& from, std::vector<OptionsMenu::Item>& to)
    {
        // to must have at least as many items as from: the caller checks the top level and each
        // recursion checks its subtree.
        for (size_t i = 0; i < from.size(); ++i)
        {
            to[i].ticked = from[i].ticked;

            // Only subtrees of equal length are descended into; a mismatched one keeps its own
            // ticks.
            if (from[i].subItems.size() == to[i].subItems.size())
                copyTicks (from[i].subItems, to[i].subItems);
        }
    }
} // namespace

//==============================================================================
OptionsMenu::Item::Item (juce::String textToUse, std::function<void()> actionToUse)
    : text (std::move (textToUse)), action (std::move (actionToUse))
{
}

OptionsMenu::Item OptionsMenu::Item::toggle (juce::String text, bool ticked, std::function<void()> action)
{
    // A toggle flips its tick on every click.
    Item item (std::move (text), std::move (action));
    item.kind = ItemKind::Toggle;
    item.ticked = ticked;
    return item;
}

OptionsMenu::Item OptionsMenu::Item::radio (juce::String text, int group, bool ticked, std::function<void()> action)
{
    // The group number lives in id; a click unticks every radio in the same list with the same id,
    // then ticks this one.
    Item item (std::move (text), std::move (action));
    item.kind = ItemKind::Radio;
    item.ticked = ticked;
    item.id = group;
    return item;
}

OptionsMenu::Item OptionsMenu::Item::subMenu (juce::String text, std::vector<Item> subItems)
{
    // A submenu item carries no action; mouseDown ignores it and mouseMove opens its children.
    Item item (std::move (text));
    item.kind = ItemKind::SubMenu;
    item.subItems = std::move (subItems);
    return item;
}

OptionsMenu::Item OptionsMenu::Item::separator()
{
    Item item;
    item.kind = ItemKind::Separator;
    return item;
}

//==============================================================================
/** Sees every mouse press in the process while a top-level menu is shown. */
class OptionsMenu::OutsideClickListener : public juce::MouseListener
{
public:
    // The listener is owned by the menu, so the reference stays valid while it is registered.
    explicit OutsideClickListener (OptionsMenu& owner) : menu (owner) {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The press that opened the menu reaches us too when the menu opens on a mouse-down.
        if (e.mouseDownTime == menu.openedAt || menu.ownsComponent (e.eventComponent))
            return;

        // Decide after the press has been delivered: its own handler may reopen or delete the menu.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OptionsMenu> (&menu)]
                                         {
                                             // The menu may have been deleted or hidden meanwhile;
                                             // only a still-visible menu closes its whole tree.
                                             if (safe != nullptr && safe->isVisible())
                                                 safe->getTopLevelMenu().dismiss();
                                         });
    }

private:
    OptionsMenu& menu;
};

namespace
{
// How many menus currently have the global listener registered; showAt and
// stopListeningForOutsideClicks keep it in step.
int numListeningForOutsideClicks = 0;
}

int OptionsMenu::getNumListeningForOutsideClicks() noexcept
{
    return numListeningForOutsideClicks;
}

//==============================================================================
OptionsMenu::OptionsMenu()
{
    // Clicks go to the menu and its children, keyboard focus lets Escape close it, and it stays
    // above other windows.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
}

OptionsMenu::~OptionsMenu()
{
    // The desktop would otherwise call a dead listener on the next click.
    stopListeningForOutsideClicks();
    // A pending poll would otherwise fire into a destroyed object.
    stopTimer();
}

//==============================================================================
void OptionsMenu::addItem (Item&& item)
{
    items.push_back (std::move (item));
}

void OptionsMenu::addSeparator()
{
    items.push_back (Item::separator());
}

void OptionsMenu::addSubMenu (const juce::String& text, std::vector<Item>&& subItems)
{
    items.push_back (Item::subMenu (text, std::move (subItems)));
}

void OptionsMenu::setItems (std::vector<Item>&& newItems)
{
    // An open submenu and the highlight belong to the old items.
    closeSubMenus();
    highlightedIndex = -1;
    items = std::move (newItems);
}

// Unlike setItems, clear also resets the scroll position and content height.
void OptionsMenu::clear()
{
    closeSubMenus();
    highlightedIndex = -1;
    items.clear();
    scrollOffset = 0.0f;
    contentHeight = 0.0f;
}

// Action items are ticked exactly when their id matches a non-zero id, so id 0 unticks all;
// toggles and radios are left alone, and submenus are searched too. With ids 1, 2, 3 and id 2,
// only the second is ticked.
void OptionsMenu::tickItemWithId (std::vector<Item>& items, int id)
{
    for (auto& item : items)
    {
        if (item.kind == ItemKind::Action)
            item.ticked = item.id != 0 && item.id == id;
        else if (item.kind == ItemKind::SubMenu)
            tickItemWithId (item.subItems, id);
    }
}

void OptionsMenu::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
}

//==============================================================================
juce::Font OptionsMenu::getMenuFont() const
{
    // Text is 14 design units high at the current scale.
    return CustomLookAndFeel::makeFont (typeface, textHeight * scale);
}

FallbackText::Faces OptionsMenu::getFaces() const
{
    // Under the editor's look and feel, characters the Latin face lacks (Japanese, the submenu
    // arrow) come from its Japanese face; JUCE 7 would draw them as empty boxes.
    if (typeface != nullptr)
        if (auto* lf = dynamic_cast<const CustomLookAndFeel*> (&getLookAndFeel()); lf != nullptr && lf->playTypeface == typeface)
            return lf->getFallbackFaces (textHeight * scale);

    // Any other look and feel, or no typeface: the menu font serves as both faces, with no
    // fallback coverage.
    const auto font = getMenuFont();
    return { font, font, nullptr, nullptr };
}

float OptionsMenu::getTextWidth (const juce::String& text) const
{
    const auto faces = getFaces();

    // Text with characters the primary face lacks is measured along the fallback path, so the
    // width matches what drawItemText draws.
    if (FallbackText::needsFallback (text, faces.primaryCoverage))
        return std::ceil (FallbackText::getWidth (text, faces));

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (faces.primary, text, 0.0f, 0.0f);
    // The glyph bounding box, with trailing spaces counted, rounded up to a whole pixel.
    return std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

void OptionsMenu::drawItemText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification) const
{
    const auto faces = getFaces();

    if (FallbackText::needsFallback (text, faces.primaryCoverage))
    {
        FallbackText::draw (g, text, area, justification, faces);
        return;
    }

    g.setFont (faces.primary);
    g.drawText (text, area, justification, true);
}

//==============================================================================
float OptionsMenu::getRowHeight (const Item& item) const noexcept
{
    return (item.kind == ItemKind::Separator ? separatorRowHeight : itemRowHeight) * scale;
}

// Sums the rows above index and subtracts the scroll; an index past the end gives the bottom of
// the last row.
float OptionsMenu::getItemTop (int index) const noexcept
{
    auto top = verticalMargin * scale - scrollOffset;

    for (int i = 0; i < index && i < (int) items.size(); ++i)
        top += getRowHeight (items[(size_t) i]);

    return top;
}

// Separators, the margins and space below the last row return -1, so they are never highlighted or
// clicked.
int OptionsMenu::getItemIndexAt (float y) const noexcept
{
    auto top = verticalMargin * scale - scrollOffset;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto height = getRowHeight (items[i]);

        if (items[i].kind != ItemKind::Separator && y >= top && y < top + height)
            return (int) i;

        top += height;
    }

    return -1;
}

// Summed in design units and scaled once: three items and a separator at scale 1.5 give (8 + 78 +
// 9) × 1.5 = 142.5, rounded to 142.
int OptionsMenu::getMenuHeight() const
{
    float units = 2.0f * verticalMargin;

    for (const auto& item : items)
        units += item.kind == ItemKind::Separator ? separatorRowHeight : itemRowHeight;

    return roundHalfEven (units * scale);
}

int OptionsMenu::getIdealWidth() const
{
    // A fixed width overrides measuring, and submenus inherit it.
    if (fixedWidth > 0.0f)
        return roundHalfEven (scale * fixedWidth);

    float widest = 0.0f;

    for (const auto& item : items)
        if (item.kind != ItemKind::Separator)
            widest = juce::jmax (widest, getTextWidth (item.text));

    // The text width is measured in the scaled font, so it is already in pixels; only the
    // margins are design units.
    return roundHalfEven (juce::jmax (minimumWidth * scale, widest + widthMargins * scale));
}

//==============================================================================
void OptionsMenu::showAt (int x, int y, int maxRight, int maxBottom)
{
    const auto w = getIdealWidth();
    const auto h = getMenuHeight();
    closeSubMenus();

    // The height is capped at maxBottom; the rest is reached by scrolling.
    const auto visibleHeight = juce::jmin (h, maxBottom);
    openSubMenuIndex = -1;
    scrollOffset = 0.0f;
    contentHeight = (float) h;

    // A menu that would pass maxRight is shifted left: x 900, width 200, maxRight 1000 gives left
    // 800. Both edges are then kept at or above 0.
    const auto left = x + w > maxRight ? maxRight - w : x;
    const auto top = y + visibleHeight > maxBottom ? maxBottom - visibleHeight : y;
    setBounds (juce::jmax (left, 0), juce::jmax (top, 0), w, visibleHeight);

    setVisible (true);
    toFront (true);
    grabKeyboardFocus();

    // Only the top-level menu listens and polls; submenus are closed through it.
    if (rootMenu == nullptr)
    {
        // The press that opened the menu has this time, which the listener uses to skip it.
        openedAt = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();

        // A second showAt while already listening does not register the listener twice or double
        // the count.
        if (! listeningForOutsideClicks)
        {
            if (outsideClickListener == nullptr)
                outsideClickListener = std::make_unique<OutsideClickListener> (*this);

            juce::Desktop::getInstance().addGlobalMouseListener (outsideClickListener.get());
            listeningForOutsideClicks = true;
            ++numListeningForOutsideClicks;
        }

        startTimer (outsidePressPollMs);
    }

    repaint();
}

// A hidden menu is left alone, so a repeated dismiss does not touch the listener count.
void OptionsMenu::dismiss()
{
    if (! isVisible())
        return;

    stopListeningForOutsideClicks();
    stopTimer();
    closeSubMenus();
    openSubMenuIndex = -1;
    highlightedIndex = -1;
    setVisible (false);
}

void OptionsMenu::stopListeningForOutsideClicks()
{
    // The count drops only for a menu that was registered, so repeated calls keep it balanced.
    if (listeningForOutsideClicks && outsideClickListener != nullptr)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (outsideClickListener.get());
        --numListeningForOutsideClicks;
    }

    listeningForOutsideClicks = false;
}

void OptionsMenu::closeSubMenus()
{
    if (subMenu != nullptr)
    {
        // Closes the whole chain below; the submenu objects are kept for reuse.
        subMenu->closeSubMenus();
        subMenu->setVisible (false);
    }

    openSubMenuIndex = -1;
}

bool OptionsMenu::ownsComponent (const juce::Component* component) const
{
    if (component == nullptr)
        return false;

    // Walks down the chain of submenus, counting each menu and its children.
    for (auto* menu = this; menu != nullptr; menu = menu->subMenu.get())
        if (component == menu || menu->isParentOf (component))
            return true;

    return false;
}

//==============================================================================
void OptionsMenu::openSubMenu (int index)
{
    if (index < 0 || index >= (int) items.size() || items[(size_t) index].kind != ItemKind::SubMenu)
        return;

    // The submenu is a sibling of this menu; without a parent there is nowhere to show it.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Created once and reused for every submenu this menu opens.
    if (subMenu == nullptr)
        subMenu = std::make_unique<OptionsMenu>();

    if (subMenu->getParentComponent() != parent)
        parent->addChildComponent (*subMenu);

    // Hovering the same item again keeps the open submenu and its scroll and highlight.
    if (openSubMenuIndex == index && subMenu->isVisible())
        return;

    // The submenu works on a copy of the item's subItems, so ticks it changes reach this menu only
    // through syncSubMenuTicks.
    subMenu->clear();
    subMenu->scale = scale;
    subMenu->typeface = typeface;
    subMenu->fixedWidth = fixedWidth;
    // Every level points at the same top-level menu.
    subMenu->rootMenu = rootMenu != nullptr ? rootMenu : this;
    subMenu->items = items[(size_t) index].subItems;
    subMenu->parentMenu = this;
    subMenu->parentItemIndex = index;
    openSubMenuIndex = index;

    // Line the submenu's first row up with the item that opened it.
    const auto offset = getItemTop (index) - verticalMargin * scale;
    auto x = getRight();
    auto y = getY() + roundHalfEven (offset);

    const auto subWidth = subMenu->getIdealWidth();
    const auto parentHeight = parent->getHeight();
    const auto subHeight = subMenu->getMenuHeight();
    const auto visibleHeight = juce::jmin (parentHeight, subHeight);
    subMenu->contentHeight = (float) subHeight;

    // A submenu that would pass the parent's right edge opens to this menu's left instead.
    if (x + subWidth > parent->getWidth())
        x = getX() - subWidth;

    // Pulled up to fit the parent's height, then kept from going above its top.
    if (y + visibleHeight > parentHeight)
        y = parentHeight - visibleHeight;

    y = juce::jmax (y, 0);

    subMenu->setBounds (x, y, subWidth, visibleHeight);
    subMenu->setVisible (true);
    // Raised without taking focus, so keyboard focus stays with the top-level menu.
    toFront (false);
    subMenu->toFront (false);
    repaint();
}

void OptionsMenu::syncSubMenuTicks()
{
    // Writes this submenu's ticks into the parent's copy and then up each level, so reopening
    // shows them; nothing is written when the lists differ in length.
    if (parentMenu == nullptr || parentItemIndex < 0 || parentItemIndex >= (int) parentMenu->items.size())
        return;

    auto& source = parentMenu->items[(size_t) parentItemIndex].subItems;

    if (source.size() != items.size())
        return;

    copyTicks (items, source);
    parentMenu->syncSubMenuTicks();
    parentMenu->repaint();
}

//==============================================================================
void OptionsMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto index = getItemIndexAt (e.position.y);

    if (index == highlightedIndex)
        return;

    highlightedIndex = index;

    // Hovering a submenu item opens it; hovering any other row or a gap closes an open submenu.
    if (index >= 0 && items[(size_t) index].kind == ItemKind::SubMenu)
        openSubMenu (index);
    else if (subMenu != nullptr && subMenu->isVisible())
        closeSubMenus();

    repaint();
}

void OptionsMenu::mouseExit (const juce::MouseEvent&)
{
    if (highlightedIndex != -1)
    {
        highlightedIndex = -1;
        repaint();
    }
}

void OptionsMenu::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the bounds dismisses only this menu, not the whole tree.
    if (! getLocalBounds().contains (e.getPosition()))
    {
        dismiss();
        return;
    }

    const auto index = getItemIndexAt (e.position.y);

    if (index < 0)
        return;

    auto& item = items[(size_t) index];

    // Disabled items, separators and submenu items do nothing on a click.
    if (! item.enabled || item.kind == ItemKind::Separator || item.kind == ItemKind::SubMenu)
        return;

    // The action runs from a copy: it may refill or delete this menu, which would destroy the
    // item (and the function) while it runs.
    auto action = item.action;

    if (item.kind == ItemKind::Action)
    {
        // An action closes the whole tree before it runs.
        getTopLevelMenu().dismiss();

        if (action)
            action();

        return;
    }

    if (item.kind == ItemKind::Toggle)
    {
        item.ticked = ! item.ticked;
    }
    else
    {
        // Radio: every radio in this list with the same group id is unticked, then the clicked one
        // is ticked.
        for (auto& other : items)
            if (other.kind == ItemKind::Radio && other.id == item.id)
                other.ticked = false;

        item.ticked = true;
    }

    syncSubMenuTicks();

    // The action may delete the menu; the pointer turns null then, and the repaint is skipped.
    juce::Component::SafePointer<OptionsMenu> safe (this);

    if (action)
        action();

    if (safe != nullptr)
        repaint();
}

void OptionsMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Content that fits does not scroll.
    const auto maxOffset = juce::jmax (contentHeight - (float) getHeight(), 0.0f);

    if (maxOffset <= 0.0f)
        return;

    // Each wheel unit moves three rows: at scale 1 a deltaY of 0.5 moves 39 pixels, clamped
    // between the top and the last full page.
    const auto newOffset = juce::jlimit (0.0f, maxOffset,
                                         scrollOffset - wheel.deltaY * itemRowHeight * scale * wheelRowsPerStep);

    if (newOffset != scrollOffset)
    {
        scrollOffset = newOffset;
        repaint();
    }
}

bool OptionsMenu::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is handled; other keys pass on.
    if (key != juce::KeyPress::escapeKey)
        return false;

    getTopLevelMenu().dismiss();
    return true;
}

void OptionsMenu::focusLost (FocusChangeType)
{
    // Focus may be moving into our own submenu; look once the change has settled.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OptionsMenu> (this)]
                                     {
                                         if (safe == nullptr || ! safe->isVisible())
                                             return;

                                         if (! safe->ownsComponent (juce::Component::getCurrentlyFocusedComponent()))
                                             safe->dismiss();
                                     });
}

OptionsMenu::PointerState OptionsMenu::getPointerState() const
{
    // Read in real time, since the timer does not receive mouse events.
    return { juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(),
             juce::Desktop::getMousePosition() };
}

void OptionsMenu::timerCallback()
{
    // A press in the host's own windows never reaches our listeners; see it by polling.
    if (! isVisible())
        return;

    const auto pointer = getPointerState();

    // Any button down with the pointer outside this menu's top-level window closes the whole tree.
    if (pointer.anyButtonDown && ! getTopLevelComponent()->getScreenBounds().contains (pointer.screenPosition))
        getTopLevelMenu().dismiss();
}

//==============================================================================
void OptionsMenu::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = cornerRadius * scale;

    // A translucent navy fill with a faint blue tint laid over it, then a frame drawn on
    // half-pixel lines so its one-pixel stroke lands on whole pixels.
    g.setColour (UiColours::barNavy.withAlpha (0.94f));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (UiColours::buttonBlue.withAlpha (0.18f));
    g.fillRoundedRectangle (bounds, radius);

    const juce::Rectangle<float> frame (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                        juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                        juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (UiColours::buttonBlue.withAlpha (0.7f));
    g.drawRoundedRectangle (frame, radius, 1.0f);

    juce::Graphics::ScopedSaveState state (g);
    // Rows are clipped one pixel in from the edges, so highlights do not cover the frame.
    g.reduceClipRegion (getLocalBounds().reduced (1));

    const auto width = (float) getWidth();
    const auto textX = (sideMargin + tickColumn) * scale;
    auto y = verticalMargin * scale - scrollOffset;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto rowHeight = getRowHeight (item);
        const auto top = y;
        y += rowHeight;

        // Rows scrolled fully above the top are skipped; the loop stops at the first row below the
        // bottom.
        if (top + rowHeight < 0.0f)
            continue;

        if (top > (float) getHeight())
            break;

        if (item.kind == ItemKind::Separator)
        {
            g.setColour (UiColours::outlineGrey);
            // A one-pixel line centred in the 9-unit separator row, inset by the side margins.
            g.fillRect (juce::Rectangle<float> (sideMargin * scale, top + 4.5f * scale - 0.5f,
                                                width - 2.0f * sideMargin * scale, 1.0f));
            continue;
        }

        const bool isHighlightedRow = highlightedIndex == (int) i;
        // A disabled row gets no yellow fill even when hovered, but its marks still use the
        // hovered colour.
        const bool highlighted = isHighlightedRow && item.enabled;
        const auto alpha = item.enabled ? 1.0f : 0.4f;

        if (highlighted)
        {
            g.setColour (UiColours::highlightYellow);
            g.fillRect (juce::Rectangle<float> (1.0f, top, width - 2.0f, itemRowHeight * scale));
        }

        const auto textColour = (highlighted ? UiColours::textDark : UiColours::textLight).withMultipliedAlpha (alpha);
        // The arrow and the tick stay dark on the hovered row even when the item is disabled.
        const auto markColour = (isHighlightedRow ? UiColours::textDark : UiColours::highlightYellow).withMultipliedAlpha (alpha);
        auto textWidth = width - textX - sideMargin * scale;

        if (item.kind == ItemKind::SubMenu)
        {
            g.setColour (markColour);
            // The submenu mark is drawn right-aligned in its own column, and the text loses the
            // arrow gap so it cannot run under it.
            drawItemText (g, juce::String::fromUTF8 ("\xe2\x96\xb6"),
                          { width - (sideMargin + arrowColumn) * scale, top, arrowColumn * scale, itemRowHeight * scale },
                          juce::Justification::centredRight);
            textWidth -= arrowGap * scale;
        }
        else if (item.ticked)
        {
            const auto tick = getLookAndFeel().getTickShape (1.0f);
            // The tick is fitted into a 12 by 11 unit box in the tick column, centred on the row.
            const juce::Rectangle<float> box (sideMargin * scale, top + (itemRowHeight * scale - 11.0f * scale) * 0.5f,
                                              12.0f * scale, 11.0f * scale);
            g.setColour (markColour);
            g.fillPath (tick, tick.getTransformToScaleToFit (box, true, juce::Justification::centred));
        }

        g.setColour (textColour);
        // Text is clipped to a width that never goes negative in a narrow menu.
        drawItemText (g, item.text, { textX, top, juce::jmax (0.0f, textWidth), itemRowHeight * scale },
                      juce::Justification::centredLeft);
    }
}

} // namespace tarrow
