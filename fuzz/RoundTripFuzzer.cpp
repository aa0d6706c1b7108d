// Restores arbitrary bytes, plays, saves, and restores and saves that again in a fresh instance
// (see roundTrip for what every input must pass).

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    initialiseRuntime();
    stopOnProblem (roundTrip (data, size));

    // Each instance posts its start-up task; delivered now, after the instances have gone, each does
    // nothing and is freed. Left queued, they would grow the heap with every input, and libFuzzer
    // would take every input for a leak and search the heap for it.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    return 0;
}
