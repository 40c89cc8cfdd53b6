// Counts the allocations a call makes, for the tests that require a path not to allocate.
//
// A plain build replaces the allocation functions. A sanitizer build must not: AddressSanitizer
// and ThreadSanitizer own malloc and operator new, and memory taken from glibc behind their back
// aborts the program at its first free. There the sanitizer's allocator reports every allocation
// to a hook instead, which counts the same calls.
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
 #include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KORVANE_SANITIZER_ALLOCATOR 1
 #endif
#endif

namespace
{
thread_local std::size_t allocations = 0;
thread_local std::size_t largestAllocation = 0;
thread_local int activeCounters = 0;

inline void noteAllocation (std::size_t size) noexcept
{
    if (activeCounters > 0)
    {
        ++allocations;
        largestAllocation = std::max (largestAllocation, size);
    }
}
} // namespace

#if KORVANE_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t size) { noteAllocation (size); }
void onSanitizerFree (const volatile void*) {}

// Installed before main, so every test sees the hook.
[[maybe_unused]] const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (&onSanitizerMalloc, &onSanitizerFree) != 0;
} // namespace

#else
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

// Where the C allocator below is replaced too, it counts what the operators allocate.
#if defined(__GLIBC__)
constexpr bool operatorsCount = false;
#else
constexpr bool operatorsCount = true;
#endif

void* countedAlloc (std::size_t size)
{
    if (operatorsCount)
        noteAllocation (size);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
{
    if (operatorsCount)
        noteAllocation (size);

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
    noteAllocation (size);
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation (n * size);
    return __libc_calloc (n, size);
}
void* realloc (void* p, std::size_t size)
{
    noteAllocation (size);
    return __libc_realloc (p, size);
}
void* memalign (std::size_t align, std::size_t size)
{
    noteAllocation (size);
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
#endif

namespace korvane::test
{
AllocationCounter::AllocationCounter() : startCount (allocations)
{
    if (activeCounters++ == 0)
        largestAllocation = 0;
}
AllocationCounter::~AllocationCounter() { --activeCounters; }
std::size_t AllocationCounter::count() const { return allocations - startCount; }
std::size_t AllocationCounter::largest() const { return largestAllocation; }

bool AllocationCounter::countsCAllocator()
{
#if defined(KORVANE_SANITIZER_ALLOCATOR) || defined(__GLIBC__)
    return true;
#else
    return false; // the C runtime's malloc cannot be replaced from a program (Windows)
#endif
}
} // namespace korvane::test
