// The YIN difference function of a 4096-sample frame: the plain sum, and certified bounds of it
// from an FFT correlation.
#pragma once

#include <vector>

/** d(t) = sum over j < 2048 of (x[j] - x[j + t])^2 for lags up to 2046, defined as the plain sum:
    each difference in double, squared, added in order of j to a double starting at 0.

    The plain sum costs 2048 multiply-adds per lag, about 3.5 million per frame. The bounds come
    from one FFT correlation (expanding the square into two energies and a cross term) and cost
    about 100 thousand operations; they always enclose the plain sum's value, so a caller can take
    every decision the bounds settle and sum directly only the lags where they do not. */
class LagCorrelation
{
public:
    static constexpr int frameSize = 4096;
    static constexpr int windowSize = 2048;
    static constexpr int maxLag = 2046;

    /** Writes d(t) to out[t] for firstLag <= t <= lastLag (lastLag <= maxLag), by the plain sum. */
    static void directDifferenceFunction (const float* frame, int firstLag, int lastLag, double* out);

    /** Writes lower[t] <= d(t) <= upper[t] for firstLag <= t <= lastLag, where d(t) is the value
        directDifferenceFunction gives, bit for bit. Exact values come out as lower[t] == upper[t]:
        0 for an exact match, and NaN or infinity for a lag whose sum meets a NaN or an infinity.
        The object only keeps the working memory, so one object serves every frame of an
        analysis without allocating again. Returns how many correlations it computed (1 to 5),
        which is what its cost follows. */
    int differenceBounds (const float* frame, int firstLag, int lastLag, double* lower, double* upper);

private:
    std::vector<double> shifted, re, im, crossRe, crossIm, energies, looseLower, looseUpper;
    std::vector<int> match, nanCount;

    void finiteBounds (const float* frame, int firstLag, int lastLag, double* lower, double* upper);
    void specialValues (const float* frame, int firstLag, int lastLag, double* lower, double* upper);
};
