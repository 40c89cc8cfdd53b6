// Counts heap allocations made by the current thread while a scope is active.
#pragma once

#include <cstddef>

namespace korvane::test
{
/** While an instance lives, every global operator new on this thread is counted. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

private:
    std::size_t startCount;
};
} // namespace korvane::test
