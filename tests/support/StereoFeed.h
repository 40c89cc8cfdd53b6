// Feeds a stereo unit (process (float* left, float* right)) a test tone or silence.
#pragma once

#include <cmath>

namespace korvane::test
{
/** Feeds sin (0.01 n) to both channels for numSamples samples, calling beforeSample (n) before
    each one so the caller can move settings as an owner would. */
template <typename Unit, typename BeforeSample>
void feedSine (Unit& unit, int numSamples, BeforeSample&& beforeSample)
{
    for (int n = 0; n < numSamples; ++n)
    {
        beforeSample (n);
        float l = std::sin ((float) n * 0.01f), r = l;
        unit.process (&l, &r);
    }
}

template <typename Unit>
void feedSine (Unit& unit, int numSamples)
{
    feedSine (unit, numSamples, [] (int) {});
}

/** Feeds silence for numSamples samples; returns how many outputs, left or right, are not 0. */
template <typename Unit>
int countNonZeroOnSilence (Unit& unit, int numSamples)
{
    int nonZero = 0;

    for (int n = 0; n < numSamples; ++n)
    {
        float l = 0.0f, r = 0.0f;
        unit.process (&l, &r);
        nonZero += (l != 0.0f ? 1 : 0) + (r != 0.0f ? 1 : 0);
    }

    return nonZero;
}
} // namespace korvane::test
