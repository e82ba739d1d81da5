#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace
{
    thread_local bool countOnThisThread = false;
    std::atomic<int> allocationCount { 0 };

    /** Called for each allocation counted: a place for a debugger's breakpoint. */
    __attribute__ ((noinline)) void allocationCounted() noexcept
    {
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    }

    void noteAllocation() noexcept
    {
        if (countOnThisThread)
            allocationCounted();
    }
}

ScopedAllocationCount::ScopedAllocationCount()    { allocationCount = 0; countOnThisThread = true; }
ScopedAllocationCount::~ScopedAllocationCount()   { countOnThisThread = false; }
int ScopedAllocationCount::get() const            { return allocationCount.load(); }

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) noexcept                          { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) noexcept            { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* block, size_t size) noexcept            { noteAllocation(); return __libc_realloc (block, size); }
    void* memalign (size_t alignment, size_t size) noexcept      { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
