#pragma once

#include "processor/RememberedUiSettings.h"

namespace tarrow::test
{

/** The editor settings are remembered process-wide (window size, layout, analyser...), and a
    new processor takes them over: a fixture that opens editors holds one of these before its
    processor, so settings left by an earlier test of the same process never reach the next. */
struct ForgetRememberedUiSettings
{
    ForgetRememberedUiSettings() { RememberedUiSettings::get().forget(); }
    ~ForgetRememberedUiSettings() { RememberedUiSettings::get().forget(); }
};

} // namespace tarrow::test
