// Feeds arbitrary bytes to both model loaders. Beyond crashes and sanitizer reports it
// checks the loaders' promise: a refused file leaves the previous state untouched, and
// whatever loads gives finite answers.

#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
const std::string seedTable =
    R"({"format":"standard_static_waveshaper_1d","x_axis":[-1,0,1],"residual":[0.5,0,-0.5]})";
const std::string seedClipper =
    R"({"practical_mode":{"R":1,"N_pos":4,"N_neg":4},"accurate_mode":{"R":2.5,"N_pos":4,"N_neg":4}})";

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

bool sameTable (const tarrow::ShaperLUT::Table& a, const tarrow::ShaperLUT::Table& b)
{
    return a.range == b.range && a.x == b.x && a.residual == b.residual;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    tarrow::ShaperLUT lut;
    check (lut.loadFromJson (seedTable, 0, 0));
    const auto before = lut.getTable (0, 0);

    if (lut.loadFromJson (text, 0, 0))
    {
        const auto& t = lut.getTable (0, 0);
        check (t.range > 0.0 && t.x.size() >= 2 && t.x.size() == t.residual.size());

        for (const double x : { -2.0, -1.0, -0.3, 0.0, 0.7, 1.0, 3.0, t.x.front(), t.x.back() })
            check (std::isfinite (lut.lookup (x, 0, 0, 0.25)) && std::isfinite (lut.lookup (x, 0, 1, 1.0)));
    }
    else
    {
        check (sameTable (lut.getTable (0, 0), before));
    }

    tarrow::ClipperModel clipper;
    check (clipper.loadFromJson (seedClipper));
    clipper.setMode (1);
    const auto railBefore = clipper.rail;
    const auto practicalBefore = clipper.practical.exponentPos;

    if (clipper.loadFromJson (text))
    {
        for (const int mode : { 0, 1 })
        {
            clipper.setMode (mode);
            check (std::isfinite (clipper.rail) && clipper.rail > 0.0);
            check (std::isfinite (clipper.scalePos) && std::isfinite (clipper.scaleNeg));
            check (std::isfinite (clipper.exponentPos) && clipper.exponentPos > 0.0);
            check (std::isfinite (clipper.exponentNeg) && clipper.exponentNeg > 0.0);
        }
    }
    else
    {
        check (clipper.rail == railBefore && clipper.practical.exponentPos == practicalBefore && clipper.mode == 1);
    }

    return 0;
}
