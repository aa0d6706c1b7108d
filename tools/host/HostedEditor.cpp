#include "HostedEditor.h"

#include "PluginHost.h"

#include <X11/Xlib.h>

namespace tarrow::host
{

class HostedEditor::Window final : public juce::DocumentWindow
{
public:
    Window (juce::AudioProcessorEditor* editor, juce::Point<int> position)
        : DocumentWindow ("Tarrow Lumenfold", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (position);
        setVisible (true);
    }
};

HostedEditor::HostedEditor (juce::AudioPluginInstance& plugin, juce::Point<int> screenPosition, int settleMilliseconds)
{
    // Without a window manager (a bare virtual display) some window properties name atoms that
    // do not exist; Xlib's default handler would end the process for such harmless errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    if (auto* editor = plugin.createEditorIfNeeded())
    {
        window = std::make_unique<Window> (editor, screenPosition);
        pump (settleMilliseconds);
    }
}

HostedEditor::~HostedEditor()
{
    // Let what the plug-in's window last told the host run first: the framework's embedding
    // answers a resize of the plug-in's window with a call it posts holding a bare pointer to
    // itself, which would run after the window had gone.
    pump (100);
    window.reset();
    pump (100);
}

bool HostedEditor::isOpen() const
{
    return window != nullptr && window->getContentComponent() != nullptr && window->getPeer() != nullptr;
}

juce::Rectangle<int> HostedEditor::getEditorBounds() const
{
    return isOpen() ? window->getContentComponent()->getBounds() : juce::Rectangle<int>();
}

void HostedEditor::setScale (float scale)
{
    if (isOpen())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window->getContentComponent()))
            editor->setScaleFactor (scale);
}

juce::Image HostedEditor::readPicture()
{
    if (! isOpen())
        return {};

    return readSettledScreenArea (*window, window->getContentComponent()->getScreenBounds());
}

void HostedEditor::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool HostedEditor::click (juce::Point<int> positionInEditor)
{
    if (! isOpen())
        return false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    const auto screen = window->getContentComponent()->localPointToGlobal (positionInEditor);

    // From the host's window down to the deepest window under the point: the plug-in's own.
    auto target = (::Window) window->getPeer()->getNativeHandle();
    int x = 0, y = 0;
    for (;;)
    {
        ::Window child = 0;
        if (! XTranslateCoordinates (display, root, target, screen.x, screen.y, &x, &y, &child) || child == 0)
            break;
        target = child;
    }

    const auto send = [&] (int type, unsigned int state, long mask)
    {
        XEvent event {};
        auto& b = event.xbutton;
        b.type = type;
        b.display = display;
        b.window = target;
        b.root = root;
        b.subwindow = 0;
        b.time = clickTime += 100; // a click of its own, never part of a double-click
        b.x = x;
        b.y = y;
        b.x_root = screen.x;
        b.y_root = screen.y;
        b.state = state;
        b.button = Button1;
        b.same_screen = True;
        XSendEvent (display, target, True, mask, &event);
        XFlush (display);
    };

    send (ButtonPress, 0, ButtonPressMask);
    pump (50);
    send (ButtonRelease, Button1Mask, ButtonReleaseMask);
    clickTime += 1000;
    XCloseDisplay (display);
    pump (100);
    return true;
}

} // namespace tarrow::host
