#pragma once

namespace tarrow::test
{

/** Counts the heap allocations the calling thread makes while an instance is alive: malloc and
    its relatives, which operator new ends in too. The test executable's own malloc stands in for
    the C library's in the whole process, so the count includes what a dlopen'ed plug-in bundle
    allocates on this thread; the bundle itself carries nothing for it.

    Sanitizer builds replace malloc themselves; there the counter is not available. */
class ThreadAllocationCounter
{
public:
    ThreadAllocationCounter() noexcept;
    ~ThreadAllocationCounter();

    int getCount() const noexcept;

    /** Of those, the allocations called for directly by code of the watched library. */
    int getCountFromWatchedLibrary() const noexcept;

    static bool isAvailable() noexcept;

    /** Watches the executable code of the loaded shared object whose path contains the text;
        returns false when no such object is loaded. */
    static bool watchLibrary (const char* pathFragment);

private:
    bool wasCounting;
    long startCount, startWatchedCount;
};

} // namespace tarrow::test
