#pragma once

#include <cstdint>

namespace tarrow
{

/** The 32-bit hash by which BinaryData::getNamedResource finds an embedded resource: start at
    0 and, for every byte of the name, h = 31 h + byte, the byte taken as a signed value. Only the
    hash is compared, so every resource name must hash uniquely (the tests check that). A null
    name hashes to 0. */
std::uint32_t resourceNameHash (const char* name) noexcept;

/** The embedded resource of that name with its size, or null and 0 for an unknown, empty or
    null name. Same contract as BinaryData::getNamedResource, which it calls. */
const char* findNamedResource (const char* name, int& sizeInBytes) noexcept;

} // namespace tarrow
