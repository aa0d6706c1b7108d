/*
 * Forks count children that spin forever, stopping early if a fork fails, and on destruction kills
 * every recorded child and then reaps it.
 */
#include "BusyCores.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarrow::host
{

BusyCores::BusyCores (int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Read before forking so the child can tell whether this parent died before the death
        // signal was armed.
        const auto parent = getpid();
        const auto child = fork();

        if (child < 0)
            break;

        if (child == 0)
        {
            // Only this thread exists in the child: it touches nothing of the parent's state.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit (0);

            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }

        children.push_back (child);
    }
}

BusyCores::~BusyCores()
{
    for (auto child : children)
        kill (child, SIGKILL);

    for (auto child : children)
        waitpid (child, nullptr, 0);
}

} // namespace tarrow::host
