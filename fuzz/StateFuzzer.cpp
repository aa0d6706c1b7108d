// Feeds arbitrary bytes to setStateInformation. Beyond crashes and sanitizer reports it checks
// the restore's promise: a chunk that is refused changes nothing at all, and whatever is accepted
// leaves parameters and editor settings in range.

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    auto& p = processor();

    const auto before = chunkOf (p);
    const auto counter = p.stateChangeCounter.load();

    p.setStateInformation (data, (int) size);

    if (p.stateChangeCounter.load() == counter)
        check (chunkOf (p) == before);
    checkSane (p);
    return 0;
}
