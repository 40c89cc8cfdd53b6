// Hyperbolic tangent that skips the library call where the library's answer is exactly +-1.
#pragma once

#include <cmath>

namespace korvane
{
/** std::tanh with the same result for every input. From 22 up the tangent differs from 1 by less
    than 1e-18, far below half a unit in the last place of a float or a double, and the library
    returns exactly +-1 there, so those inputs skip the call. Driven waveshapers spend much of
    their time in that range. */
inline double settledTanh (double x) noexcept
{
    if (x >= 22.0)
        return 1.0;

    if (x <= -22.0)
        return -1.0;

    return std::tanh (x);
}

inline float settledTanh (float x) noexcept
{
    if (x >= 22.0f)
        return 1.0f;

    if (x <= -22.0f)
        return -1.0f;

    return std::tanh (x);
}
} // namespace korvane
