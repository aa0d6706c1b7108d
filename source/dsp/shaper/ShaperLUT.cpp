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
    element that is not a number within ShaperLUT::maxMagnitude (booleans and strings
    included). */
bool readBoundedArray (const nlohmann::json& root, const char* key, std::vector<double>& out)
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

        if (! (std::abs (value) <= ShaperLUT::maxMagnitude))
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

        if (! readBoundedArray (root, "x_axis", loaded.x) || ! readBoundedArray (root, "residual", loaded.residual))
            return false;

        if (loaded.x.size() < 2 || loaded.residual.size() != loaded.x.size())
            return false;

        // The lookup bisects the axis, which only means something on a sorted axis.
        if (! std::is_sorted (loaded.x.begin(), loaded.x.end()))
            return false;

        loaded.range = std::max (std::abs (loaded.x.back()), std::abs (loaded.x.front()));

        if (! (loaded.range > 0.0))
            return false;

        loaded.inverseStep = evenSpacingInverse (loaded.x);
        loaded.stepIsPowerOfTwo = hasPowerOfTwoSteps (loaded.x, loaded.inverseStep);
        tables[input][channel] = std::make_shared<const Table> (std::move (loaded));

        const auto& left = *tables[input][0];
        const auto& right = *tables[input][1];
        sharedAxis[input] = left.range > 0.0 && right.range > 0.0 && left.inverseStep > 0.0 && left.x == right.x
                            && left.residual.size() == left.x.size() && right.residual.size() == right.x.size();
        return true;
    }
    catch (...)
    {
        // Out of memory for an absurd document, or a JSON type error: treat as malformed.
        return false;
    }
}

double ShaperLUT::evenSpacingInverse (const std::vector<double>& xs) noexcept
{
    if (xs.size() < 2)
        return 0.0;
    const auto step = (xs.back() - xs.front()) / static_cast<double> (xs.size() - 1);
    if (! (step > 0.0) || ! std::isfinite (step))
        return 0.0;
    for (size_t i = 1; i < xs.size(); ++i)
        if (std::abs ((xs[i] - xs[i - 1]) - step) > step * 1e-6)
            return 0.0;
    return 1.0 / step;
}

bool ShaperLUT::hasPowerOfTwoSteps (const std::vector<double>& xs, double inverseStep) noexcept
{
    if (! (inverseStep > 0.0))
        return false;
    int exponent = 0;
    if (std::frexp (inverseStep, &exponent) != 0.5) // 1 / step = 2^(exponent - 1)
        return false;
    const auto step = 1.0 / inverseStep;
    if (step < 1e-30) // a step that small counts as none in interpolate()
        return false;
    for (size_t i = 1; i < xs.size(); ++i)
        if (xs[i] - xs[i - 1] != step)
            return false;
    return true;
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

    size_t hi;
    if (table.inverseStep > 0.0)
    {
        // Evenly spaced axis: start from the computed cell and settle on the same cell that the
        // search below finds (the first x above the input), whatever the rounding.
        auto lo = std::min (static_cast<size_t> ((x - xs.front()) * table.inverseStep), last - 1);
        while (lo > 0 && xs[lo] > x)
            --lo;
        while (lo + 1 < last && xs[lo + 1] <= x)
            ++lo;
        hi = lo + 1;
    }
    else
    {
        hi = static_cast<size_t> (std::upper_bound (xs.begin(), xs.end(), x) - xs.begin());
        hi = std::clamp (hi, size_t { 1 }, last);   // keeps an unsorted hand-made table in bounds
    }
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

    const auto& left = *tables[input][0];
    const auto& right = *tables[input][1];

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
    return isValidIndex (input, channel) ? *tables[input][channel] : *emptyTable();
}

const std::shared_ptr<const ShaperLUT::Table>& ShaperLUT::emptyTable()
{
    static const auto empty = std::make_shared<const Table>();
    return empty;
}

} // namespace tarrow
