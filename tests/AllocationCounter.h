#pragma once

/** Counts the allocations of the thread that holds it, while it lives.

    Every allocation in the process goes through tests/AllocationCounter.cpp: operator new, JUCE's
    heap blocks, C code and a loaded plug-in module all end in the malloc family there. Each is
    counted when the calling thread holds a ScopedAllocationCount, then handed to the C library's
    own allocator (glibc's). A test program that links it runs its tests in a process of its own,
    and never in a sanitizer build, whose runtime owns the allocator.
*/
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    int get() const;
};
