#pragma once

#include <sys/types.h>

#include <vector>

namespace tarrow::host
{

/** Keeps some cores busy while it exists, as a DAW playing a session does (audio threads, other
    plug-ins): each busy core is a child process spinning without pause, so neither its CPU time
    nor its context switches count as the measuring process's own. The children end with this
    object, or with the measuring process if it dies first. */
class BusyCores
{
public:
    explicit BusyCores (int count);
    ~BusyCores();

    int size() const noexcept { return (int) children.size(); }

private:
    std::vector<pid_t> children;

    BusyCores (const BusyCores&) = delete;
    BusyCores& operator= (const BusyCores&) = delete;
};

} // namespace tarrow::host
