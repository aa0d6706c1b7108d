#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <future>

namespace tarrow
{

/** A cached picture that can be rendered ahead on a worker thread, so that a component's first
    paint finds it ready instead of drawing it on the message thread. The picture is described by
    a key (whatever it depends on); a paint that needs the picture for another key draws it itself.

    The render function runs on the worker: it may use only what it captured by value and the
    process-wide artwork (ResourceImages), never the component. Drawing into a software image of
    its own is safe on any thread. */
class PrerenderedImage
{
public:
    /** Draws into a cleared ARGB software picture of the size asked for. */
    using Render = std::function<void (juce::Image&)>;

    PrerenderedImage() = default;
    ~PrerenderedImage();

    /** Starts rendering a cleared ARGB software image of that size for the key on a worker,
        after any render still running has finished. When no worker can be started, nothing is
        rendered ahead. */
    void start (const juce::String& key, int width, int height, Render render);

    /** The picture rendered ahead for this key (waiting for the worker while it is still
        drawing), or an invalid image when none was started for this key. Each picture is handed
        out once. */
    juce::Image take (const juce::String& key);

    /** A picture was started and has not been handed out yet. */
    bool isWaiting() const noexcept { return pending.valid(); }

private:
    void finish();

    juce::String pendingKey;
    std::future<juce::Image> pending;

    JUCE_DECLARE_NON_COPYABLE (PrerenderedImage)
};

} // namespace tarrow
