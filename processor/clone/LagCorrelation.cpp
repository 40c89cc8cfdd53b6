// The YIN difference function of a 4096-sample frame: the plain sum, and certified bounds of it
// from an FFT correlation.
#include "LagCorrelation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <complex>
#include <vector>

namespace
{
constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;
static_assert (fftSize == LagCorrelation::frameSize, "the frame fills one transform");

/** match[t] = how many samples from x[t] on equal those from x[0] on, within the first n
    samples (the Z algorithm, linear in n). d(t) is exactly zero when match[t] >= 2048. */
void matchLengths (const float* x, int n, std::vector<int>& match)
{
    match.assign ((size_t) n, 0);
    match[0] = n;

    for (int i = 1, left = 0, right = 0; i < n; ++i)
    {
        int m = i < right ? std::min (right - i, match[(size_t) (i - left)]) : 0;

        // Float equality: +0 and -0 match (their difference is zero), a NaN matches nothing.
        while (i + m < n && x[m] == x[i + m])
            ++m;

        match[(size_t) i] = m;

        if (i + m > right)
        {
            left = i;
            right = i + m;
        }
    }
}

/** The transform's fixed tables, computed once: the bit-reversed index of each position, and
    for each stage of length 2h the twiddle factors e^(-2 pi i k / 2h), k < h, one after another
    from offset h - 1 (the sines also negated, for the inverse). */
struct TransformTables
{
    std::vector<int> reversed = std::vector<int> (fftSize);
    std::vector<double> cosines = std::vector<double> (fftSize), sines = cosines, negatedSines = cosines;

    TransformTables()
    {
        for (int i = 0; i < fftSize; ++i)
            for (int bit = 0; bit < fftOrder; ++bit)
                reversed[(size_t) i] |= ((i >> bit) & 1) << (fftOrder - 1 - bit);

        for (int half = 1; half < fftSize; half <<= 1)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto w = std::polar (1.0, -6.283185307179586 * k / (2 * half));
                cosines[(size_t) (half - 1 + k)] = w.real();
                sines[(size_t) (half - 1 + k)] = w.imag();
                negatedSines[(size_t) (half - 1 + k)] = -w.imag();
            }
        }
    }
};

const TransformTables& transformTables()
{
    static const TransformTables tables;
    return tables;
}

/** The butterflies of one block of a stage: u + w v and u - w v for k < half. The four stretches
    are distinct, and saying so lets the compiler vectorise the loop. */
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((always_inline))
#endif
inline void butterflyLoop (double* __restrict ur, double* __restrict ui, double* __restrict vr, double* __restrict vi,
                           const double* __restrict wr, const double* __restrict wi, int half)
{
    for (int k = 0; k < half; ++k)
    {
        const double xr = vr[k] * wr[k] - vi[k] * wi[k];
        const double xi = vr[k] * wi[k] + vi[k] * wr[k];
        vr[k] = ur[k] - xr;
        vi[k] = ui[k] - xi;
        ur[k] += xr;
        ui[k] += xi;
    }
}

using Butterflies = void (*) (double*, double*, double*, double*, const double*, const double*, int);

void baselineButterflies (double* ur, double* ui, double* vr, double* vi, const double* wr, const double* wi, int half)
{
    butterflyLoop (ur, ui, vr, vi, wr, wi, half);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same loop for processors with AVX: four doubles per vector instead of two. Each element
// still takes the same operations in the same order (AVX has no fused multiply-add), so the
// results are the same; the bounds would hold either way.
__attribute__ ((target ("avx"))) void wideButterflies (double* ur, double* ui, double* vr, double* vi, const double* wr,
                                                       const double* wi, int half)
{
    butterflyLoop (ur, ui, vr, vi, wr, wi, half);
}

Butterflies chooseButterflies()
{
    return __builtin_cpu_supports ("avx") ? &wideButterflies : &baselineButterflies;
}
#else
Butterflies chooseButterflies()
{
    return &baselineButterflies;
}
#endif

/** In-place iterative radix-2 transform of re + i im of length 4096 or 2048 (size); inverse
    without the 1/N scaling. The real and imaginary parts in separate arrays let the compiler
    vectorise the butterflies. */
void fft (double* re, double* im, int size, bool inverse)
{
    const auto& tables = transformTables();
    const int unusedBits = size == fftSize ? 0 : 1; // bit reversal within 11 bits from that within 12

    for (int i = 0; i < size; ++i)
    {
        const int j = tables.reversed[(size_t) i] >> unusedBits;
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    // The first two stages together: their twiddle factors are 1 and -i (i for the inverse), so
    // they need no multiplications.
    const double turn = inverse ? -1.0 : 1.0;
    for (int start = 0; start < size; start += 4)
    {
        double* r = re + start;
        double* m = im + start;
        const double r0 = r[0] + r[1], m0 = m[0] + m[1], r1 = r[0] - r[1], m1 = m[0] - m[1];
        const double r2 = r[2] + r[3], m2 = m[2] + m[3], r3 = r[2] - r[3], m3 = m[2] - m[3];
        // (r3 + i m3) times -i is m3 - i r3.
        const double tr = turn * m3, ti = -turn * r3;
        r[0] = r0 + r2;
        m[0] = m0 + m2;
        r[2] = r0 - r2;
        m[2] = m0 - m2;
        r[1] = r1 + tr;
        m[1] = m1 + ti;
        r[3] = r1 - tr;
        m[3] = m1 - ti;
    }

    static const Butterflies butterflies = chooseButterflies();

    for (int half = 4; half < size; half <<= 1)
    {
        const double* wr = tables.cosines.data() + half - 1;
        const double* wi = (inverse ? tables.negatedSines : tables.sines).data() + half - 1;

        for (int start = 0; start < size; start += 2 * half)
            butterflies (re + start, im + start, re + start + half, im + start + half, wr, wi, half);
    }
}

/** True when a - b is exact in double: the rounding error of the difference, found by the
    error-free two-sum, is zero. */
bool differenceIsExact (double a, double b)
{
    const double s = a - b;
    const double bVirtual = s - a;
    const double aVirtual = s - bVirtual;
    return (a - aVirtual) + (-b - bVirtual) == 0.0;
}
} // namespace

void LagCorrelation::directDifferenceFunction (const float* x, int firstLag, int lastLag, double* out)
{
    std::array<double, frameSize> xd;
    for (int j = 0; j < windowSize + lastLag; ++j)
        xd[(size_t) j] = (double) x[j];

    // Eight lags per pass over the window: eight independent sums, each taking its terms in the
    // same order and with the same operations as a loop over one lag, so every value is the same
    // bit for bit; the compiler keeps the lanes in vector registers and the passes read each
    // sample once for eight lags.
    constexpr int lanes = 8;
    int t = firstLag;

    for (; t + lanes - 1 <= lastLag; t += lanes)
    {
        double sum[lanes] = {};
        for (int j = 0; j < windowSize; ++j)
        {
            const double a = xd[(size_t) j];
            const double* b = xd.data() + j + t;
            for (int k = 0; k < lanes; ++k)
            {
                const double delta = a - b[k];
                sum[k] += delta * delta;
            }
        }
        for (int k = 0; k < lanes; ++k)
            out[t + k] = sum[k];
    }

    for (; t <= lastLag; ++t)
    {
        double sum = 0.0;
        for (int j = 0; j < windowSize; ++j)
        {
            const double delta = xd[(size_t) j] - xd[(size_t) (j + t)];
            sum += delta * delta;
        }
        out[t] = sum;
    }
}

int LagCorrelation::differenceBounds (const float* x, int firstLag, int lastLag, double* lower, double* upper)
{
    // A lag whose sum meets a NaN or an infinity is NaN or infinite whatever else it adds, so its
    // value is known exactly without the transform; which of the two it is decides the detector's
    // result. Lag t reads x[0 .. 2047] and x[t .. t + 2047]: with the first special sample at
    // q, every lag from q - 2047 on reads it (all of them when q < 2048), and the lags below read
    // only x[0 .. q - 1], all finite.
    const int used = windowSize + lastLag;
    int firstSpecial = used;
    for (int j = 0; j < used; ++j)
    {
        if (! std::isfinite (x[j]))
        {
            firstSpecial = j;
            break;
        }
    }

    const int firstTouched = std::max (0, firstSpecial - (windowSize - 1));

    if (firstTouched <= lastLag)
        specialValues (x, std::max (firstLag, firstTouched), lastLag, lower, upper);

    int correlations = 1;

    if (firstLag < firstTouched)
        finiteBounds (x, firstLag, std::min (lastLag, firstTouched - 1), lower, upper);

    // The transform's error follows the energy of all the samples it is given, so a lag whose
    // windows see only a quiet stretch before a loud one (a noise floor before the onset) can be
    // known only loosely. Up to the last such lag, the lags read a shorter stretch that leaves
    // out at least the loud samples after it; the bounds from that stretch alone are as tight as
    // its own energy allows, and both bounds hold, so the tighter of each is kept. It is worth a
    // transform only when the stretch left out holds nearly all the energy.
    auto energyUpTo = [x] (int end)
    {
        double sum = 0.0;
        for (int j = 0; j < end; ++j)
            sum += (double) x[j] * x[j];
        return sum;
    };

    for (int pass = 0, lastBounded = std::min (lastLag, firstTouched - 1); pass < 4; ++pass)
    {
        int lastLoose = -1;
        for (int t = firstLag; t <= lastBounded; ++t)
            if (lower[t] < 0.5 * upper[t])
                lastLoose = t;

        if (lastLoose < 0 || lastLoose == lastBounded
            || energyUpTo (windowSize + lastLoose) > energyUpTo (windowSize + lastBounded) / 64.0)
            break;

        lastBounded = lastLoose;

        looseLower.resize ((size_t) lastLoose + 1);
        looseUpper.resize ((size_t) lastLoose + 1);
        finiteBounds (x, firstLag, lastLoose, looseLower.data(), looseUpper.data());
        ++correlations;

        for (int t = firstLag; t <= lastLoose; ++t)
        {
            lower[t] = std::max (lower[t], looseLower[(size_t) t]);
            upper[t] = std::min (upper[t], looseUpper[(size_t) t]);
        }
    }

    return correlations;
}

void LagCorrelation::specialValues (const float* x, int firstLag, int lastLag, double* lower, double* upper)
{
    // The sum is NaN when one of its terms is: a NaN sample in either window, or the same
    // infinity at j and j + t (inf - inf); otherwise some term is infinite and so is the sum.
    const int used = windowSize + lastLag;
    nanCount.assign ((size_t) used + 1, 0);
    constexpr int words = frameSize / 64;
    std::uint64_t positive[words + 1] = {}, negative[words + 1] = {};
    bool anyInfinity = false;

    for (int j = 0; j < used; ++j)
    {
        nanCount[(size_t) j + 1] = nanCount[(size_t) j] + (std::isnan (x[j]) ? 1 : 0);
        if (std::isinf (x[j]))
        {
            std::uint64_t* bits = x[j] > 0.0f ? positive : negative;
            bits[j / 64] |= std::uint64_t (1) << (j % 64);
            anyInfinity = true;
        }
    }

    for (int t = firstLag; t <= lastLag; ++t)
    {
        bool nan = nanCount[(size_t) windowSize] > 0 || nanCount[(size_t) (t + windowSize)] > nanCount[(size_t) t];

        // Bit sets of the infinities: is some bit j < 2048 set together with bit j + t?
        const int shift = t % 64, offset = t / 64;
        for (int i = 0; anyInfinity && ! nan && i < windowSize / 64; ++i)
        {
            for (const auto* bits : { positive, negative })
            {
                const std::uint64_t ahead = shift == 0 ? bits[i + offset]
                                                       : (bits[i + offset] >> shift) | (bits[i + offset + 1] << (64 - shift));
                nan = nan || (bits[i] & ahead) != 0;
            }
        }

        lower[t] = upper[t] = nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    }
}

void LagCorrelation::finiteBounds (const float* x, int firstLag, int lastLag, double* lower, double* upper)
{
    const int used = windowSize + lastLag; // the lags read x[0 .. used - 1]

    // d is the same for the samples minus any constant, while the transform's rounding grows with
    // the energy it is given. A kick on a DC offset has far more energy than variation, so the
    // transform works on the samples minus a float near their mean, provided every such
    // difference is exact in double (then the shifted samples have exactly the same d).
    double sums[4] = {};
    for (int j = 0; j + 3 < used; j += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += x[j + k];
    for (int j = used & ~3; j < used; ++j)
        sums[0] += x[j];

    double offset = (double) (float) ((sums[0] + sums[1] + sums[2] + sums[3]) / used);
    bool exact = true;
    for (int j = 0; j < used; ++j)
        exact &= differenceIsExact (x[j], offset);
    if (! exact)
        offset = 0.0;

    auto& y = shifted;
    y.resize ((size_t) used);
    for (int j = 0; j < used; ++j)
        y[(size_t) j] = (double) x[j] - offset;

    // Cross term r(t) = sum over j < 2048 of a[j] b[j + t], with a the first 2048 samples and b
    // all the samples read. For t <= 2046 no index wraps, so a circular correlation of length
    // 4096 is exact. Both real sequences go through one complex transform as a + i b.
    auto& zr = re;
    auto& zi = im;
    zr.resize ((size_t) fftSize);
    zi.resize ((size_t) fftSize);
    for (int j = 0; j < fftSize; ++j)
    {
        zr[(size_t) j] = j < windowSize ? y[(size_t) j] : 0.0;
        zi[(size_t) j] = j < used ? y[(size_t) j] : 0.0;
    }

    fft (zr.data(), zi.data(), fftSize, false);

    auto& cr = crossRe;
    auto& ci = crossIm;
    cr.resize ((size_t) fftSize);
    ci.resize ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
    {
        // Split the two real sequences' spectra: A = (Z[k] + conj Z[N-k]) / 2,
        // B = (Z[k] - conj Z[N-k]) / 2i; the correlation's spectrum is conj (A) B.
        const auto m = (size_t) ((fftSize - k) & (fftSize - 1));
        const double zkr = zr[(size_t) k], zki = zi[(size_t) k], zmr = zr[m], zmi = -zi[m];
        const double ar = 0.5 * (zkr + zmr), ai = 0.5 * (zki + zmi);
        const double br = 0.5 * (zki - zmi), bi = -0.5 * (zkr - zmr);
        cr[(size_t) k] = ar * br + ai * bi;
        ci[(size_t) k] = ar * bi - ai * br;
    }

    // The correlation is real, so its spectrum is conjugate-symmetric and the inverse takes a
    // transform of half the length: with M = N / 2, E[k] = C[k] + C[k + M] transforms to the
    // even lags and O[k] = (C[k] - C[k + M]) e^(2 pi i k / N) to the odd ones, both real, so
    // E + i O gives the even lags as real parts and the odd ones as imaginary parts.
    constexpr int halfSize = fftSize / 2;
    const auto& tables = transformTables();
    for (int k = 0; k < halfSize; ++k)
    {
        const double er = cr[(size_t) k] + cr[(size_t) (k + halfSize)], ei = ci[(size_t) k] + ci[(size_t) (k + halfSize)];
        const double dr = cr[(size_t) k] - cr[(size_t) (k + halfSize)], di = ci[(size_t) k] - ci[(size_t) (k + halfSize)];
        const double wr = tables.cosines[(size_t) (halfSize - 1 + k)], wi = tables.negatedSines[(size_t) (halfSize - 1 + k)];
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        cr[(size_t) k] = er - oi;
        ci[(size_t) k] = ei + orr;
    }

    fft (cr.data(), ci.data(), halfSize, true);

    // Energies: the fixed window, and the window shifted by t from running sums of squares.
    auto& prefix = energies;
    prefix.resize ((size_t) used + 1);
    prefix[0] = 0.0;
    for (int j = 0; j < used; ++j)
        prefix[(size_t) j + 1] = prefix[(size_t) j] + y[(size_t) j] * y[(size_t) j];

    const double fixedEnergy = prefix[(size_t) windowSize];
    const double energy = prefix[(size_t) used];

    // How far the estimate can be from the plain sum, with u = 2^-53 and E the shifted samples'
    // energy (the sum of their squares):
    // - the transform: a radix-2 FFT of length N = 4096 whose twiddles are accurate to a few u
    //   errs by less than 12 x 22u of its output's 2-norm (the usual bound for Cooley-Tukey in
    //   floating point). Through the forward transform, the split into two spectra, their
    //   product and the inverse (of half the length, after one more twiddle product), the cross
    //   term at any lag errs by less than sqrt (N) x 660u x 2E, about 1e-11 E, so 2 r(t) by 2e-11 E;
    // - each running sum of squares errs by less than 4096u x E (4.5e-13 E), and three enter;
    // - the last additions round by a few u x E.
    // That is below 2.5e-11 E; the bound takes four times as much. The plain sum rounds too: each
    // difference and square within u, and 2048 additions of non-negative terms within 2048u of
    // their sum, so it lies within 1e-12 of the real d.
    const double absoluteError = 1e-10 * energy;
    bool matched = false;

    for (int t = firstLag; t <= lastLag; ++t)
    {
        const double shiftedEnergy = prefix[(size_t) (t + windowSize)] - prefix[(size_t) t];
        const double r = ((t & 1) == 0 ? cr : ci)[(size_t) (t / 2)] / fftSize;
        const double d = fixedEnergy + shiftedEnergy - 2.0 * r;
        const double slack = absoluteError + 1e-12 * (std::abs (d) + absoluteError);

        upper[t] = d + slack;
        lower[t] = std::max (0.0, d - slack);

        // The plain sum is exactly zero only when every difference is: found from the matching
        // runs, so a lag into leading silence or across a constant stretch is known exactly.
        if (lower[t] == 0.0)
        {
            if (! matched)
                matchLengths (x, used, match);
            matched = true;

            if (match[(size_t) t] >= windowSize)
                upper[t] = 0.0;
        }
    }
}
