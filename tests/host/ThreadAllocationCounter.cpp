/*
 * Counts heap allocations per thread by replacing malloc and its relatives for the whole process
 * with wrappers that bump thread-local totals and then call glibc's own entry points. A counter
 * object switches counting on for its thread while it lives and reports how far the totals have
 * moved since it was made. watchLibrary stores the code range of one loaded object, and each
 * counted allocation whose return address falls in it is also tallied separately. Sanitizer builds
 * leave the wrappers out.
 */
#include "ThreadAllocationCounter.h"

#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Sanitizer runtimes replace malloc themselves, so this flag leaves the wrappers out and makes
  // isAvailable report false.
  #define LUMENFOLD_SANITIZED_MALLOC 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define LUMENFOLD_SANITIZED_MALLOC 1
#endif

namespace
{
// Plain thread-locals of the executable: reading them never allocates.
thread_local bool counting = false;
// Both totals only grow; counters read differences from the values they saw at construction.
thread_local long allocations = 0, watchedAllocations = 0;

// Code addresses of the watched library, set before any thread counts.
std::uintptr_t watchedStart = 0, watchedEnd = 0;

// A macro, so the return address taken is that of the allocation function's caller.
#define noteAllocation() noteAllocationFrom ((std::uintptr_t) __builtin_return_address (0))

// Allocations made while this thread is not counting change nothing; with both range ends still
// zero, no caller matches the watched range.
[[maybe_unused]] inline void noteAllocationFrom (std::uintptr_t caller) noexcept
{
    if (! counting)
        return;
    ++allocations;
    if (caller >= watchedStart && caller < watchedEnd)
        ++watchedAllocations;
}
} // namespace

#if ! defined(LUMENFOLD_SANITIZED_MALLOC)

// glibc's own entry points: the heap stays the C library's, only the count is added.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // Alignment must be a power of two of at least pointer size: 24 gives 24 & 23 = 16, so EINVAL,
    // yet the call was already counted.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void* valloc (std::size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}

// Frees are not counted; this only forwards to glibc.
void free (void* pointer)
{
    __libc_free (pointer);
}
}

#endif

namespace tarrow::test
{

// Saving the earlier flag lets counters nest: an inner one's destructor restores counting for the
// outer rather than switching it off.
ThreadAllocationCounter::ThreadAllocationCounter() noexcept
    : wasCounting (counting), startCount (allocations), startWatchedCount (watchedAllocations)
{
    counting = true;
}

ThreadAllocationCounter::~ThreadAllocationCounter()
{
    counting = wasCounting;
}

int ThreadAllocationCounter::getCount() const noexcept
{
    return (int) (allocations - startCount);
}

int ThreadAllocationCounter::getCountFromWatchedLibrary() const noexcept
{
    return (int) (watchedAllocations - startWatchedCount);
}

bool ThreadAllocationCounter::watchLibrary (const char* pathFragment)
{
    struct Search
    {
        const char* fragment;
        std::uintptr_t start = 0, end = 0;
    } search { pathFragment };

    dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* context)
                     {
                         auto& s = *static_cast<Search*> (context);
                         // Returning 0 moves on to the next object; the first match returns 1,
                         // ending the walk, so only that object is watched.
                         if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, s.fragment) == nullptr)
                             return 0;
                         for (int i = 0; i < info->dlpi_phnum; ++i)
                         {
                             const auto& header = info->dlpi_phdr[i];
                             // Only loaded executable segments count, so data segments do not
                             // widen the range.
                             if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
                                 continue;
                             const auto start = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
                             // The range spans the lowest to highest code segment, gaps included:
                             // segments at 0x1000 (size 0x200) and 0x3000 (size 0x100) give
                             // [0x1000, 0x3100).
                             s.start = s.start == 0 ? start : std::min (s.start, start);
                             s.end = std::max (s.end, start + (std::uintptr_t) header.p_memsz);
                         }
                         return 1;
                     },
                     &search);

    watchedStart = search.start;
    watchedEnd = search.end;
    // No match leaves both ends zero, so false.
    return search.end > search.start;
}

bool ThreadAllocationCounter::isAvailable() noexcept
{
   #if defined(LUMENFOLD_SANITIZED_MALLOC)
    return false;
   #else
    return true;
   #endif
}

} // namespace tarrow::test
