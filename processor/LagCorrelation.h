// The YIN difference function of a 4096-sample frame, computed through an FFT correlation.
#pragma once

/** d(t) = sum over j < 2048 of (x[j] - x[j + t])^2 for lags up to 2046.

    Expanding the square gives two energies and a cross term; the energies come from running
    sums and the cross term from one double-precision FFT correlation, which turns the
    frame's ~3.5 million multiply-adds into about 100 thousand. The result equals the direct sum
    to within double rounding; an exact match (silence, a constant stretch) stays exactly zero,
    and a few other lags within rounding distance of zero per frame are summed directly, so the
    cost stays that of the transform whatever the frame holds. */
struct LagCorrelation
{
    static constexpr int frameSize = 4096;
    static constexpr int windowSize = 2048;
    static constexpr int maxLag = 2046;

    /** Writes d(t) to out[t] for firstLag <= t <= lastLag (lastLag <= maxLag). */
    static void differenceFunction (const float* frame, int firstLag, int lastLag, double* out);

    /** The same by the plain sum, for checking and measuring the fast one. */
    static void directDifferenceFunction (const float* frame, int firstLag, int lastLag, double* out);
};
