/*
 * Hashes resource names and finds embedded resources by name. A null name hashes to 0, and a null
 * or empty name finds nothing.
 */
#include "ui/ResourceLookup.h"

#include <BinaryData.h>

namespace tarrow
{

std::uint32_t resourceNameHash (const char* name) noexcept
{
    std::uint32_t hash = 0;

    if (name != nullptr)
        for (auto* p = name; *p != 0; ++p)
            hash = 31u * hash + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));

    return hash;
}

const char* findNamedResource (const char* name, int& sizeInBytes) noexcept
{
    sizeInBytes = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    auto* data = BinaryData::getNamedResource (name, sizeInBytes);

    if (data == nullptr)
        sizeInBytes = 0;

    return data;
}

} // namespace tarrow
