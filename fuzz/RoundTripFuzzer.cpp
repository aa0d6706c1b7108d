// Restores arbitrary bytes, plays, saves, and restores and saves that again in a fresh instance
// (see roundTrip for what every input must pass).

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    initialiseRuntime();
    stopOnProblem (roundTrip (data, size));
    return 0;
}
