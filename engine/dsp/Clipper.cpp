// Single-precision clipper with hard and tanh curves.
#include "Clipper.h"

#include <cmath>

namespace korvane
{
float Clipper::process (float x) const noexcept
{
    const float v = x * inputGain;
    const float c = ceiling;

    switch (mode)
    {
        case 1:
            // v / c is taken into the curve and scaled back, so small inputs pass nearly unchanged
            // while large ones approach ±ceiling.
            return std::tanh (v / c) * c;

        case 0:
        case 2:
            if (v > c)
                return c;
            if (v < -c)
                return -c;
            return v;

        default:
            return v;
    }
}
} // namespace korvane
