// The counter behind every "never allocates" test must see each way code can allocate, in a plain
// build and under the sanitizers alike; otherwise those tests would pass without meaning anything.
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Pointers escape through here, so the compiler cannot drop an allocation it can see is unused.
void* volatile sink = nullptr;

struct alignas (64) OverAligned
{
    char bytes[64];
};
} // namespace

TEST (AllocationCounter, CountsEachKindOfAllocationWithItsSize)
{
    struct Case
    {
        const char* name;
        std::size_t bytes;
        std::function<void (std::size_t)> allocateAndFree;
        bool viaCAllocator = false;
    };

    const Case cases[] = {
        { "operator new", 1000, [] (std::size_t n) { auto* p = new char[n]; sink = p; delete[] static_cast<char*> (sink); } },
        { "aligned new", 64 * 20, [] (std::size_t n) { auto* p = new OverAligned[n / 64]; sink = p; delete[] static_cast<OverAligned*> (sink); } },
        { "malloc", 3000, [] (std::size_t n) { sink = std::malloc (n); std::free (sink); }, true },
        { "calloc", 40 * 100, [] (std::size_t n) { sink = std::calloc (n / 100, 100); std::free (sink); }, true },
        { "realloc", 5000, [] (std::size_t n) { sink = std::malloc (8); sink = std::realloc (sink, n); std::free (sink); }, true },
        { "vector", 6000 * sizeof (int), [] (std::size_t n) { std::vector<int> v (n / sizeof (int)); sink = v.data(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        korvane::test::AllocationCounter counter;
        c.allocateAndFree (c.bytes);

        if (c.viaCAllocator && ! korvane::test::AllocationCounter::countsCAllocator())
        {
            EXPECT_EQ (counter.count(), 0u); // Windows: operator new only
            continue;
        }

        EXPECT_GE (counter.count(), 1u);
        EXPECT_GE (counter.largest(), c.bytes);
    }
}

TEST (AllocationCounter, CountsNothingWithoutAllocation)
{
    korvane::test::AllocationCounter counter;
    int values[16] {};
    for (int i = 0; i < 16; ++i)
        values[i] = i * i;
    sink = values;
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (counter.largest(), 0u);
}
