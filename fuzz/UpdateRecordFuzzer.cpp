// Reads arbitrary bytes as the update-check record (see readUpdateRecord for what every input must
// pass).

#include "UpdateEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    static const auto scratch = juce::File::createTempFile ("json");
    stopOnProblem (readUpdateRecord (scratch, data, size));
    return 0;
}
