#pragma once

namespace tarrow::host
{

/** Runs the message loop as a DAW does (blocking until something happens, no polling) for the
    given time. Message thread only. */
void runMessagesFor (int milliseconds);

} // namespace tarrow::host
