/*
 * Replaces the global allocation functions in the test executable with versions built on malloc
 * and free. They count allocations on the current thread while at least one
 * ScopedAllocationCounter exists on that thread. Both variables are thread_local, so allocations
 * on other threads never show. Nested counters share one running total, and each reports the
 * difference from its own starting value.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Only ever grows; counters subtract their starting value instead of resetting it.
thread_local long allocationsOnThisThread = 0;
thread_local int activeCounters = 0;

void* countedAllocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;
    // A zero-size new must still return a usable non-null pointer, and malloc (0) may return null,
    // so one byte is requested instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The test executable replaces the global allocation functions so that tests can assert that a
// real-time path allocates nothing. They behave like the default ones otherwise.
void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null result instead of letting it escape.
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
// Every form frees with free to match the malloc in countedAllocate; frees are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace tarrow::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (allocationsOnThisThread)
{
    ++activeCounters;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { --activeCounters; }

long ScopedAllocationCounter::count() const noexcept { return allocationsOnThisThread - start; }
} // namespace tarrow::test
