/*
 * Loads a known seed into each model first, then feeds it the input. If the input is taken, the
 * result is probed at fixed and edge points; if it is refused, it is compared against a snapshot
 * taken before. The same text goes to both the table loader and the clipper loader. Each check
 * records only the first broken promise in the returned Outcome.
 */
#pragma once

// The plain-C++ model loaders (waveshaper table, clipper fit) fed one document. Beyond crashes and
// sanitizer reports: a refused document leaves the previous state untouched, and whatever loads
// gives finite answers.

#include "FuzzOutcome.h"

#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace tarrow::fuzz
{

inline Outcome loadShaperAndClipper (const void* data, size_t size)
{
    // Both seeds are small documents that should load, giving a state to compare against. If a
    // seed fails to load, that failure is recorded as the first problem.
    const std::string seedTable = R"({"format":"standard_static_waveshaper_1d",)"
                                  R"("x_axis":[-1,0,1],"residual":[0.5,0,-0.5]})";
    const std::string seedClipper = R"({"practical_mode":{"R":1,"N_pos":4,"N_neg":4},)"
                                    R"("accurate_mode":{"R":2.5,"N_pos":4,"N_neg":4}})";
    const std::string text (static_cast<const char*> (data), size);
    Outcome outcome;

    ShaperLUT lut;
    outcome.require (lut.loadFromJson (seedTable, 0, 0), "the seed table did not load");
    // auto drops the reference, so this is a copy. It keeps the old table even if a refused load
    // rewrites the stored one in place.
    const auto before = lut.getTable (0, 0);

    if (lut.loadFromJson (text, 0, 0))
    {
        outcome.taken = true;
        const auto& t = lut.getTable (0, 0);
        outcome.require (t.range > 0.0 && t.x.size() >= 2 && t.x.size() == t.residual.size(),
                         "a loaded table is unusable");

        // The probe points lie inside and outside [-1, 1] and include the loaded table's own first
        // and last x. Each point is looked up with two different argument sets.
        for (const double x : { -2.0, -1.0, -0.3, 0.0, 0.7, 1.0, 3.0, t.x.front(), t.x.back() })
            outcome.require (std::isfinite (lut.lookup (x, 0, 0, 0.25)) && std::isfinite (lut.lookup (x, 0, 1, 1.0)),
                             "a loaded table gives a non-finite value");
    }
    else
    {
        const auto& after = lut.getTable (0, 0);
        outcome.require (after.range == before.range && after.x == before.x && after.residual == before.residual,
                         "a refused table changed the loaded one");
    }

    ClipperModel clipper;
    outcome.require (clipper.loadFromJson (seedClipper), "the seed clipper fit did not load");
    // Mode 1 is set before the input is loaded, so a refused load can also be checked for leaving
    // the mode unchanged.
    clipper.setMode (1);
    const auto railBefore = clipper.rail;
    const auto practicalBefore = clipper.practical.exponentPos;

    if (clipper.loadFromJson (text))
    {
        outcome.taken = true;
        // setMode changes which values the checked fields hold, so both modes are validated.
        for (const int mode : { 0, 1 })
        {
            clipper.setMode (mode);
            outcome.require (std::isfinite (clipper.rail) && clipper.rail > 0.0 && std::isfinite (clipper.scalePos)
                                 && std::isfinite (clipper.scaleNeg) && std::isfinite (clipper.exponentPos)
                                 && clipper.exponentPos > 0.0 && std::isfinite (clipper.exponentNeg)
                                 && clipper.exponentNeg > 0.0,
                             "a loaded clipper fit is unusable");
        }
    }
    else
    {
        // Only the rail, the practical positive exponent and the mode are compared with their
        // values before the refused load.
        outcome.require (clipper.rail == railBefore && clipper.practical.exponentPos == practicalBefore
                             && clipper.mode == 1,
                         "a refused clipper fit changed the loaded one");
    }

    // taken is true if either loader accepted the text.
    return outcome;
}

} // namespace tarrow::fuzz
