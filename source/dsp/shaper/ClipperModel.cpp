/*
 * Reads the clipper's two calibrations from a JSON document and keeps them only when both are
 * present and numerically usable. loadFromJson builds both sets aside, validates them with
 * isUsable, and replaces the stored sets only when both pass. It then calls setMode so the active
 * rail, exponents and scales reflect the new fit. setMode copies the chosen set and derives the
 * scales.
 */
#include "dsp/shaper/ClipperModel.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace tarrow
{

namespace
{
bool readNumber (const nlohmann::json& mode, const char* key, double& out)
{
    const auto it = mode.find (key);

    if (it == mode.end() || ! it->is_number())
        return false;

    out = it->get<double>();
    return true;
}

bool readSet (const nlohmann::json& root, const char* key, ClipperModel::ParameterSet& out)
{
    const auto it = root.find (key);

    // Fields of out may be partly written before a later key fails; loadFromJson then discards
    // that set.
    return it != root.end() && it->is_object()
        && readNumber (*it, "R", out.rail)
        && readNumber (*it, "N_pos", out.exponentPos)
        && readNumber (*it, "N_neg", out.exponentNeg);
}

bool isUsableExponent (double n) noexcept
{
    // The clipper divides by N and raises to 1/N; the practical scale is 2^(1/N).
    return std::isfinite (n) && n > 0.0 && std::isfinite (std::pow (2.0, 1.0 / n));
}
} // namespace

bool ClipperModel::isUsable (const ParameterSet& set) noexcept
{
    // The clipper divides each sample by the rail and limits its output to +-rail.
    return std::isfinite (set.rail) && set.rail > 0.0
        && isUsableExponent (set.exponentPos) && isUsableExponent (set.exponentNeg);
}

bool ClipperModel::loadFromJson (const std::string& json)
{
    try
    {
        // With exceptions off, a syntax error yields a discarded value rather than throwing.
        const auto root = nlohmann::json::parse (json, nullptr, false);

        if (root.is_discarded() || ! root.is_object())
            return false;

        ParameterSet newPractical, newAccurate;

        if (! readSet (root, "practical_mode", newPractical) || ! readSet (root, "accurate_mode", newAccurate))
            return false;

        if (! isUsable (newPractical) || ! isUsable (newAccurate))
            return false;

        practical = newPractical;
        accurate = newAccurate;
        // Reapplies the current mode so the active fields switch to the new fit at once.
        setMode (mode);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void ClipperModel::setMode (int newMode) noexcept
{
    mode = newMode;

    if (newMode != 0)
    {
        rail = accurate.rail;
        exponentPos = accurate.exponentPos;
        exponentNeg = accurate.exponentNeg;
        scalePos = 1.0;
        scaleNeg = 1.0;
    }
    else
    {
        rail = practical.rail;
        exponentPos = practical.exponentPos;
        exponentNeg = practical.exponentNeg;
        // Example: N = 8 gives a scale of 2^(1/8), about 1.0905.
        scalePos = std::pow (2.0, 1.0 / practical.exponentPos);
        scaleNeg = std::pow (2.0, 1.0 / practical.exponentNeg);
    }
}

} // namespace tarrow
