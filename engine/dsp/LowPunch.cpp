// Low-end punch: two heavily damped state-variable low-passes that add or remove low end.
#include "LowPunch.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
const double LowPunch::punchCorner1[numModes] = { 420.0, 900.0, 1750.0, 2750.0, 3750.0, 4750.0 };
const double LowPunch::punchCorner2[numModes] = { 1450.0, 2600.0, 6075.0, 10000.0, 14000.0, 18000.0 };

namespace
{
    constexpr double damping1 = 20.0;
    constexpr double damping2 = 8.333333333333334;

    // The corner tables are the same at every rate. At low rates (36 kHz and below) the top corners
    // reach half the rate, where the tangent turns negative and the section can divide by zero or
    // blow up; such a corner is held just below half the rate instead.
    double warpedGain (double cornerHz, double rate) noexcept
    {
        const double f = cornerHz < 0.5 * rate ? cornerHz : 0.49875 * rate;
        return std::tan (f * piDouble / rate);
    }
}

void LowPunch::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    mode = 2;
    updateCoefficients();
    reset();
}

void LowPunch::reset() noexcept
{
    sec1Ic1 = sec1Ic2 = 0.0;
    sec2Ic1 = sec2Ic2 = 0.0;
}

void LowPunch::updateCoefficients() noexcept
{
    const int m = std::clamp (mode, 0, numModes - 1);

    double g = warpedGain (punchCorner1[m], rate);
    sec1C1 = 1.0 / ((g + damping1) * g + 1.0);
    sec1C2 = g * sec1C1;
    sec1C3 = g * sec1C2;

    g = warpedGain (punchCorner2[m], rate);
    sec2C1 = 1.0 / ((g + damping2) * g + 1.0);
    sec2C2 = g * sec2C1;
    sec2C3 = g * sec2C2;
}
} // namespace korvane
