// A biquad described by its response type, frequency, q and gain, with seven types, in double.
#pragma once

#include <cstdint>

namespace korvane
{
/** Response types of a BiquadDesign; the numbers are what its `type` field holds. */
enum class BiquadType : int32_t
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2,
    notch = 3,
    peak = 4,
    lowShelf = 5,
    highShelf = 6
};

/** A biquad described by its type, normalised frequency (hertz / rate, 0 to 0.5), q and gain,
    with the coefficients updateCoefficients() derives from them (leading denominator
    coefficient 1). The owner keeps the filter states. */
struct BiquadDesign
{
    int32_t type = 0;
    double frequency = 0.0;
    double q = 0.0;
    double gainDb = 0.0;

    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    /** Recomputes b0 to a2 from type, frequency, q and gainDb. A type outside 0 to 6 leaves the
        coefficients as they are. */
    void updateCoefficients();
};

} // namespace korvane
