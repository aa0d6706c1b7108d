#pragma once

// What one input did to the code it was fed to: whether it was taken, and the first promise that
// code broke with it. The fuzz targets stop on a broken promise; the corpus replay in the test
// suite reports it.

#include <string>

namespace tarrow::fuzz
{

struct Outcome
{
    /** The input was loaded, restored, reported as an update, or held the update check back;
        false when the code refused it and fell back. */
    bool taken = false;

    /** Empty while every promise holds; else the first one broken. */
    std::string problem;

    void require (bool condition, const char* promise)
    {
        if (! condition && problem.empty())
            problem = promise;
    }
};

/** A broken promise ends a fuzzing run like a crash, so libFuzzer keeps the input. */
inline void stopOnProblem (const Outcome& outcome)
{
    if (! outcome.problem.empty())
        __builtin_trap();
}

} // namespace tarrow::fuzz
