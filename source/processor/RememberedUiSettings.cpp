/*
 * Hands out the one process-wide record, created on its first request.
 */
#include "processor/RememberedUiSettings.h"

namespace tarrow
{

RememberedUiSettings& RememberedUiSettings::get()
{
    static RememberedUiSettings settings;
    return settings;
}

} // namespace tarrow
