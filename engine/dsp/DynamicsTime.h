// The one-pole smoothing factor shared by the dynamics units.
#pragma once

#include <cmath>

namespace korvane
{
/** Factor of a one-pole smoother whose time constant is timeMs at the given rate, in single
    precision; 0 (no smoothing) for a time that is not positive. */
inline float timeConstantFactor (float timeMs, double rate)
{
    return timeMs > 0.0f ? std::exp (-1.0f / (timeMs * 0.001f * (float) rate)) : 0.0f;
}
} // namespace korvane
