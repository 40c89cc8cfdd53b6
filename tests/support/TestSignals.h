// Test signals shared by the engine and processor tests.
#pragma once

#include <cmath>
#include <vector>

namespace korvane::test
{
/** amplitude * sin (2 pi hz n / rate) for n from 0, computed in double and stored as float. */
inline std::vector<float> sine (double hz, double rate, int numSamples, double amplitude = 0.8)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> v ((size_t) numSamples);

    for (size_t n = 0; n < v.size(); ++n)
        v[n] = (float) (amplitude * std::sin (twoPi * hz * (double) n / rate));

    return v;
}
} // namespace korvane::test
