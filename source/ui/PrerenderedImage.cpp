#include "ui/PrerenderedImage.h"

#include <system_error>

namespace tarrow
{

PrerenderedImage::~PrerenderedImage()
{
    finish();
}

void PrerenderedImage::finish()
{
    if (pending.valid())
        pending.wait();
}

void PrerenderedImage::start (const juce::String& key, int width, int height, Render render)
{
    finish();
    pending = {};
    pendingKey = key;

    if (width < 1 || height < 1 || render == nullptr)
        return;

    try
    {
        pending = std::async (std::launch::async, [width, height, render = std::move (render)]
        {
            juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            render (image);
            return image;
        });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the first paint draws the picture itself.
    }
}

juce::Image PrerenderedImage::take (const juce::String& key)
{
    if (! pending.valid() || key != pendingKey)
        return {};

    try
    {
        return pending.get();
    }
    catch (const std::exception&)
    {
        return {}; // the worker could not draw it (out of memory): the paint draws it itself
    }
}

} // namespace tarrow
