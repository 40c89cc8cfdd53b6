// YIN's steps written out plainly, for tests to hold the detector against.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::test
{
/** The detector's steps on a difference function d, given for tauMin / 2 <= t <= tauMax: the
    cumulative mean normalised difference from the first computed lag, the first lag below 0.15
    and the walk down (or the smallest value when it is 0.6 or less), and the parabola through
    the dip. 0 when no lag is convincing. */
inline float plainYinSteps (const std::vector<double>& d, int tauMin, int tauMax, double sr)
{
    std::vector<double> dn ((size_t) tauMax + 2, 1.0);
    const int o = std::max (1, tauMin / 2);
    double s = 0.0;
    for (int t = o; t <= tauMax; ++t)
    {
        s += d[(size_t) t];
        dn[(size_t) t] = s > 1e-12 ? (t - o + 1) * d[(size_t) t] / s : 1.0;
    }

    int tau = -1;
    for (int t = tauMin; t <= tauMax && tau < 0; ++t)
        if (dn[(size_t) t] < 0.15)
            tau = t;

    if (tau >= 0)
    {
        while (tau < tauMax && dn[(size_t) tau + 1] < dn[(size_t) tau])
            ++tau;
    }
    else
    {
        tau = tauMin;
        for (int t = tauMin; t <= tauMax; ++t)
            if (dn[(size_t) t] < dn[(size_t) tau])
                tau = t;
        if (dn[(size_t) tau] > 0.6)
            return 0.0f;
    }

    double refined = tau;
    if (tau > tauMin && tau < tauMax)
    {
        const double den = dn[(size_t) tau - 1] - 2.0 * dn[(size_t) tau] + dn[(size_t) tau + 1];
        if (std::abs (den) > 1e-12)
            refined = tau + 0.5 * (dn[(size_t) tau - 1] - dn[(size_t) tau + 1]) / den;
    }
    return (float) (sr / refined);
}
} // namespace korvane::test
