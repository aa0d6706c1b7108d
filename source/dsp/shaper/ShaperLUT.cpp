#include "dsp/shaper/ShaperLUT.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tarrow
{

namespace
{
constexpr const char* waveshaperFormat = "standard_static_waveshaper_1d";

/** Copies a JSON array of numbers; false for a missing key, a non-array or any
    element that is not a finite number (booleans and strings included). */
bool readFiniteArray (const nlohmann::json& root, const char* key, std::vector<double>& out)
{
    const auto it = root.find (key);

    if (it == root.end() || ! it->is_array())
        return false;

    out.clear();
    out.reserve (it->size());

    for (const auto& element : *it)
    {
        if (! element.is_number())
            return false;

        const auto value = element.get<double>();

        if (! std::isfinite (value))
            return false;

        out.push_back (value);
    }

    return true;
}
} // namespace

bool ShaperLUT::loadFromJson (const std::string& json, int input, int channel)
{
    if (! isValidIndex (input, channel))
        return false;

    try
    {
        const auto root = nlohmann::json::parse (json, nullptr, false);

        if (root.is_discarded() || ! root.is_object())
            return false;

        const auto format = root.find ("format");

        if (format == root.end() || ! format->is_string() || format->get<std::string>() != waveshaperFormat)
            return false;

        // Build the replacement aside, so a bad file never costs a table that had loaded.
        Table loaded;

        if (! readFiniteArray (root, "x_axis", loaded.x) || ! readFiniteArray (root, "residual", loaded.residual))
            return false;

        if (loaded.x.size() < 2 || loaded.residual.size() != loaded.x.size())
            return false;

        // The lookup bisects the axis, which only means something on a sorted axis.
        if (! std::is_sorted (loaded.x.begin(), loaded.x.end()))
            return false;

        loaded.range = std::max (std::abs (loaded.x.back()), std::abs (loaded.x.front()));

        if (! (loaded.range > 0.0))
            return false;

        tables[input][channel] = std::move (loaded);
        return true;
    }
    catch (...)
    {
        // Out of memory for an absurd document, or a JSON type error: treat as malformed.
        return false;
    }
}

double ShaperLUT::interpolate (double x, const Table& table) noexcept
{
    const auto& xs = table.x;
    const auto& ys = table.residual;

    if (xs.size() < 2 || ys.size() != xs.size() || ! std::isfinite (x))
        return 0.0;

    const auto last = xs.size() - 1;

    if (x <= xs.front())
        return ys.front();

    if (x >= xs[last])
        return ys[last];

    auto hi = static_cast<size_t> (std::upper_bound (xs.begin(), xs.end(), x) - xs.begin());
    hi = std::clamp (hi, size_t { 1 }, last);   // keeps an unsorted hand-made table in bounds
    const auto lo = hi - 1;

    const auto dx = xs[hi] - xs[lo];

    if (std::abs (dx) < 1e-30)
        return ys[lo];

    return ys[lo] + (x - xs[lo]) / dx * (ys[hi] - ys[lo]);
}

double ShaperLUT::lookup (double x, int input, int channel, double blend) const noexcept
{
    if (! isValidIndex (input, channel))
        return 0.0;

    const auto& left = tables[input][0];
    const auto& right = tables[input][1];

    const bool leftLoaded = left.range > 0.0;
    const bool rightLoaded = right.range > 0.0;

    if (! leftLoaded && ! rightLoaded)
        return 0.0;

    const auto yL = leftLoaded ? interpolate (x, left) : 0.0;
    const auto yR = rightLoaded ? interpolate (x, right) : 0.0;
    const auto mid = (yL + yR) / 2.0;
    const auto own = channel == 1 ? yR : yL;

    return mid + (own - mid) * blend;
}

const ShaperLUT::Table& ShaperLUT::getTable (int input, int channel) const noexcept
{
    static const Table empty;
    return isValidIndex (input, channel) ? tables[input][channel] : empty;
}

} // namespace tarrow
