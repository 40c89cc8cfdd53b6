// Replaces the global allocation functions so tests can count what a call allocates.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
 #include <malloc.h>
#endif

namespace
{
// Windows' C runtime has no aligned_alloc, and the blocks of its own aligned allocator must go back
// through its own free.
void* alignedAllocate (std::size_t align, std::size_t size)
{
   #if defined(_WIN32)
    return _aligned_malloc (size, align);
   #else
    return std::aligned_alloc (align, size);
   #endif
}

void alignedFree (void* p)
{
   #if defined(_WIN32)
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}

thread_local std::size_t allocations = 0;
thread_local int activeCounters = 0;

void* countedAlloc (std::size_t size)
{
    if (activeCounters > 0)
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters > 0)
        ++allocations;

    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = alignedAllocate (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

#if defined(__GLIBC__)
// JUCE's HeapBlock and many C libraries call malloc directly, so the C allocator is counted too.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    if (activeCounters > 0) ++allocations;
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size)
{
    if (activeCounters > 0) ++allocations;
    return __libc_calloc (n, size);
}
void* realloc (void* p, std::size_t size)
{
    if (activeCounters > 0) ++allocations;
    return __libc_realloc (p, size);
}
void* memalign (std::size_t align, std::size_t size)
{
    if (activeCounters > 0) ++allocations;
    return __libc_memalign (align, size);
}
void* aligned_alloc (std::size_t align, std::size_t size) { return memalign (align, size); }
int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    *out = memalign (align, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }

namespace korvane::test
{
AllocationCounter::AllocationCounter() : startCount (allocations) { ++activeCounters; }
AllocationCounter::~AllocationCounter() { --activeCounters; }
std::size_t AllocationCounter::count() const { return allocations - startCount; }
} // namespace korvane::test
