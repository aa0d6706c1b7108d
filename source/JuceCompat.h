#pragma once

// The code is written against the JUCE 8 API. This header supplies the few JUCE 8 names that the
// JUCE 7 build lacks, shaped like their JUCE 8 counterparts, and nothing else. With JUCE 8 each
// block compiles away.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#if JUCE_MAJOR_VERSION < 8
namespace juce
{

/** JUCE 8's tolerance for approximatelyEqual: an absolute and a relative margin. */
template <typename Type>
class Tolerance
{
public:
    Tolerance() = default;
    [[nodiscard]] Tolerance withAbsolute (Type v) const { auto t = *this; t.absolute = std::abs (v); return t; }
    [[nodiscard]] Tolerance withRelative (Type v) const { auto t = *this; t.relative = std::abs (v); return t; }
    Type getAbsolute() const { return absolute; }
    Type getRelative() const { return relative; }

private:
    Type absolute {};
    Type relative {};
};

template <typename Type>
Tolerance<Type> absoluteTolerance (Type v) { return Tolerance<Type>{}.withAbsolute (v); }

template <typename Type>
Tolerance<Type> relativeTolerance (Type v) { return Tolerance<Type>{}.withRelative (v); }

/** The three-argument form of JUCE 8. */
template <typename Type, std::enable_if_t<std::is_floating_point_v<Type>, int> = 0>
bool approximatelyEqual (Type a, Type b, Tolerance<Type> tolerance) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= tolerance.getAbsolute()
           || diff <= tolerance.getRelative() * std::max (std::abs (a), std::abs (b));
}

} // namespace juce
#endif

#if JUCE_MAJOR_VERSION < 8
#include <juce_graphics/juce_graphics.h>

namespace juce
{

/** JUCE 8's font description. Here it converts to a JUCE 7 Font, so `juce::Font (options)`
    compiles unchanged. Only the parts this code uses. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float fontHeight) : height (fontHeight) {}

    [[nodiscard]] FontOptions withTypeface (Typeface::Ptr face) const { auto o = *this; o.typeface = std::move (face); return o; }
    [[nodiscard]] FontOptions withHeight (float h) const { auto o = *this; o.height = h; return o; }
    [[nodiscard]] FontOptions withName (const String& n) const { auto o = *this; o.name = n; return o; }
    [[nodiscard]] FontOptions withStyle (const String& s) const { auto o = *this; o.style = s; return o; }
    /** JUCE 7 shapes no OpenType features (ligatures never form), so a feature setting is kept
        only for the JUCE 8 build. */
    [[nodiscard]] FontOptions withFeature (const String& /*tag*/, int /*value*/) const { return *this; }

    Typeface::Ptr getTypeface() const { return typeface; }
    float getHeight() const { return height; }
    String getName() const { return name; }
    String getStyle() const { return style; }

    operator Font() const
    {
        if (typeface != nullptr)
            return Font (typeface).withHeight (height);

        Font font (height);
        if (name.isNotEmpty())
            font.setTypefaceName (name);
        if (style.isNotEmpty())
            font.setTypefaceStyle (style);
        return font;
    }

private:
    Typeface::Ptr typeface;
    String name, style;
    float height = 15.0f; // JUCE 8's default
};

} // namespace juce
#endif

#if JUCE_VERSION < 0x070006
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{

/** JUCE's TimedCallback (from 7.0.6): a timer that calls a function on the message thread. */
class TimedCallback final : private Timer
{
public:
    TimedCallback() noexcept = default;
    explicit TimedCallback (std::function<void()> callbackIn) : callback (std::move (callbackIn)) {}
    ~TimedCallback() noexcept override { stopTimer(); }

    using Timer::getTimerInterval;
    using Timer::isTimerRunning;
    using Timer::startTimer;
    using Timer::startTimerHz;
    using Timer::stopTimer;

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }
};

} // namespace juce
#endif

#include <juce_graphics/juce_graphics.h>

namespace tarrow::compat
{
/** The whole-pixel width of a text in a font: JUCE 8's GlyphArrangement::getStringWidthInt. */
inline int getStringWidthInt (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION < 8
    return font.getStringWidth (text);
#else
    return juce::GlyphArrangement::getStringWidthInt (font, text);
#endif
}
} // namespace tarrow::compat
