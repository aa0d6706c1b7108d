#pragma once

// Real mouse input for tests: a component is put on the desktop as a window of its own and the
// mouse events enter through that window's peer, the way the windowing system delivers them. So
// they reach the child under the pointer (not a chosen control), with the mouse listeners of its
// parents, enter and exit, drag tracking and double-click counting. Needs an X display.
//
// The events carry the test's time (SimulatedClock::forEvents), and each moves it on a little,
// as a hand takes a moment between them: the framework counts double-clicks by those times, so
// what is a double-click depends on the events alone, not on how fast the machine sends them.

#include "ui/SimulatedClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace tarrow::test
{

inline bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Without a window manager (a bare virtual display) some window properties name atoms that do
    not exist; Xlib's default handler would end the test process for such harmless errors. JUCE
    loads Xlib at run time, so its handler is reached the same way. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

class DesktopMouse
{
public:
    /** Puts window on the desktop (unless it is there already) and shows it. */
    explicit DesktopMouse (juce::Component& windowToDrive) : window (windowToDrive)
    {
        ignoreXErrors();
        if (! window.isOnDesktop())
        {
            window.addToDesktop (0);
            addedToDesktop = true;
        }
        window.setVisible (true);
    }

    ~DesktopMouse()
    {
        if (buttonDown)
            release (last);
        moveTo ({ -1000.0f, -1000.0f }); // leave the window, so nothing stays hovered
        if (addedToDesktop && window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** Positions are in the window's own coordinates. */
    void moveTo (juce::Point<float> p) { send (p, buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys()); }

    void press (juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        send (p, {}); // the pointer arrives before it presses
        buttonDown = true;
        send (p, button);
    }

    void dragTo (juce::Point<float> p, int steps = 4)
    {
        const auto from = last;
        for (int i = 1; i <= steps; ++i)
            send (from + (p - from) * ((float) i / (float) steps), juce::ModifierKeys::leftButtonModifier);
    }

    void release (juce::Point<float> p)
    {
        buttonDown = false;
        send (p, {});
    }

    void click (juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        press (p, button);
        release (p);
        clock.advance (1000.0); // the next click is no double-click
    }

    void doubleClick (juce::Point<float> p)
    {
        press (p);
        release (p);
        press (p);
        release (p);
        clock.advance (1000.0);
    }

    /** The centre of c in the window's coordinates. */
    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return window.getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre();
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        last = p;
        clock.advance (20.0);
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    clock.eventTime().toMilliseconds());
    }

    juce::Component& window;
    bool addedToDesktop = false, buttonDown = false;
    juce::Point<float> last;
    SimulatedClock& clock = SimulatedClock::forEvents();
};

} // namespace tarrow::test
