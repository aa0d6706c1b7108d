#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarrow::host
{

/** The plug-in's editor in a desktop window of the host, as a DAW shows it, and mouse clicks on
    it that the X server delivers to the plug-in's own window under the given point, as a user's
    clicks arrive. The clicks are sent to that window directly rather than by moving the shared
    pointer, so windows of other processes on the same display neither receive nor block them.
    Needs an X display (for example under xvfb-run). Message thread only. */
class HostedEditor
{
public:
    /** Opens the editor with the window's top-left corner at that screen position, then runs the
        message loop for a while (its first paint, timers...). */
    HostedEditor (juce::AudioPluginInstance& plugin, juce::Point<int> screenPosition, int settleMilliseconds = 1000);
    ~HostedEditor();

    /** The plug-in gave an editor and its window is on the screen. */
    bool isOpen() const;

    /** The editor's size as the host sees it. */
    juce::Rectangle<int> getEditorBounds() const;

    /** A left-button press and release at a point of the editor, in its pixels. Returns false
        when no plug-in window lies there. */
    bool click (juce::Point<int> positionInEditor);

    /** Tells the plug-in's view its content scale, as a host does when the display's scale
        changes (the view then asks the host for its new size). */
    void setScale (float scale);

    /** What the screen shows of the editor, read until two readings in a row agree. An invalid
        image when the editor is not open or the screen cannot be read. */
    juce::Image readPicture();

    /** Runs the message loop (the plug-in's events, timers and paints) for that long. */
    static void pump (int milliseconds);

private:
    class Window;
    std::unique_ptr<Window> window;
    juce::uint32 clickTime = 1000;
};

} // namespace tarrow::host
