// Bit-for-bit comparison of floating-point values: +0 and -0 differ, a NaN equals the same NaN.
#pragma once

#include <cstring>

namespace korvane::test
{
template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace korvane::test
