// Feeds arbitrary bytes to the update server's reply parser (see readUpdateReply for what every
// input must pass).

#include "UpdateEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    stopOnProblem (readUpdateReply (data, size));
    return 0;
}
