// Counts heap allocations made by the current thread while a scope is active.
#pragma once

#include <cstddef>

namespace korvane::test
{
/** While an instance lives, every allocation on this thread is counted: global operator new and
    the C allocator (malloc, calloc, realloc, aligned allocations) alike, where the platform lets
    a program see it (countsCAllocator). */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations this thread made since the counter was created. */
    std::size_t count() const;

    /** The largest single allocation, in bytes, this thread made while any counter was active. */
    std::size_t largest() const;

    /** False where only operator new can be counted: on Windows the C runtime's malloc cannot be
        replaced from a program. */
    static bool countsCAllocator();

private:
    std::size_t startCount;
};
} // namespace korvane::test
