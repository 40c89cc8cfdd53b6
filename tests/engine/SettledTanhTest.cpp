// The tangent shortcut gives the library's tangent for every input, in single and double precision.
#include <gtest/gtest.h>

#include "dsp/SettledTanh.h"
#include "SameBits.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace korvane;

namespace
{
using korvane::test::sameBits;

/** Inputs across the working range, every sign, the edges of the shortcut and the specials. */
template <typename T>
std::vector<T> inputs()
{
    std::vector<T> v;

    for (int i = -40000; i <= 40000; ++i)
        v.push_back ((T) i * (T) 0.001);

    for (T edge : { (T) 22, (T) -22 })
    {
        T x = edge;
        for (int i = 0; i < 1000; ++i)
        {
            v.push_back (x);
            x = std::nextafter (x, (T) 0);
        }

        x = edge;
        for (int i = 0; i < 1000; ++i)
        {
            v.push_back (x);
            x = std::nextafter (x, edge * (T) 2);
        }
    }

    // Every magnitude up to the largest finite value.
    for (T x = (T) 22; x < std::numeric_limits<T>::max() / (T) 1.01; x *= (T) 1.01)
    {
        v.push_back (x);
        v.push_back (-x);
    }

    for (T x : { (T) 0, -(T) 0, std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::min(),
                 std::numeric_limits<T>::max(), -std::numeric_limits<T>::max(),
                 std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                 std::numeric_limits<T>::quiet_NaN() })
        v.push_back (x);

    return v;
}

template <typename T>
int countMismatches()
{
    int mismatches = 0;
    for (auto x : inputs<T>())
        mismatches += sameBits (settledTanh (x), std::tanh (x)) ? 0 : 1;
    return mismatches;
}
} // namespace

TEST (SettledTanh, GivesTheLibraryTangentForEveryInput)
{
    EXPECT_EQ (countMismatches<double>(), 0);
    EXPECT_EQ (countMismatches<float>(), 0);
}

TEST (SettledTanh, LibraryTangentIsExactlyOneFrom22Up)
{
    // The fact the shortcut rests on, checked on this library directly.
    for (double x : { 22.0, std::nextafter (22.0, 23.0), 22.5, 40.0, 1e6, 1e300 })
    {
        EXPECT_EQ (std::tanh (x), 1.0) << x;
        EXPECT_EQ (std::tanh (-x), -1.0) << x;
    }

    for (float x : { 22.0f, std::nextafter (22.0f, 23.0f), 22.5f, 40.0f, 1e6f, 1e30f })
    {
        EXPECT_EQ (std::tanh (x), 1.0f) << x;
        EXPECT_EQ (std::tanh (-x), -1.0f) << x;
    }
}
