// A biquad's stability from its coefficients, shared by the filter tests.
#pragma once

#include "dsp/BiquadCoeffs.h"

#include <cmath>

namespace korvane::test
{
/** Both poles inside the unit circle: the stability triangle of a2 and a1. */
inline bool isStable (const BiquadCoeffs& c)
{
    return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}
} // namespace korvane::test
