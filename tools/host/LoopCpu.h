#pragma once

namespace tarrow::host
{

/** What the process used while the message loop ran: CPU in % of one core, the whole process's
    and the message thread's, and context switches per second of all its threads (voluntary ones,
    a thread going to sleep and being woken, apart: a busy machine does not add to those as it
    does preemptions). */
struct LoopCpu
{
    double processPercent = 0.0, messageThreadPercent = 0.0, switchesPerSecond = 0.0, wakeupsPerSecond = 0.0;
};

/** Runs the message loop as a DAW does for a while and reads what the process used; verbose
    prints each thread's share. Message thread only. */
LoopCpu measureLoopCpu (double seconds, bool verbose = false);

/** The same with a small window of the host's own open and no editor: before the plug-in is
    loaded, the host's own cost; with it loaded, the plug-in's without its editor. Brings up the
    host's window system (display connection, desktop settings), as a DAW's windows are up long
    before a plug-in's editor opens, so that this one-off start-up is not counted as the editor's.
    Needs an X display. */
LoopCpu measureHostWindowCpu (double seconds, bool verbose = false);

} // namespace tarrow::host
