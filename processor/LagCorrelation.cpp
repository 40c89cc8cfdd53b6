// The YIN difference function of a 4096-sample frame: the plain sum, and certified bounds of it
// from an FFT correlation.
#include "LagCorrelation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;
static_assert (fftSize == LagCorrelation::frameSize, "the frame fills one transform");

/** match[t] = how many samples from x[t] on equal those from x[0] on, within the first n
    samples (the Z algorithm, linear in n). d(t) is exactly zero when match[t] >= 2048. */
std::vector<int> matchLengths (const float* x, int n)
{
    std::vector<int> match ((size_t) n, 0);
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

    return match;
}

/** Twiddle factors e^(-2 pi i k / N) for k < N / 2, computed once. */
const std::vector<Complex>& twiddles()
{
    static const std::vector<Complex> table = []
    {
        std::vector<Complex> t (fftSize / 2);
        for (int k = 0; k < fftSize / 2; ++k)
            t[(size_t) k] = std::polar (1.0, -6.283185307179586 * k / fftSize);
        return t;
    }();
    return table;
}

/** In-place iterative radix-2 transform; inverse without the 1/N scaling. */
void fft (std::vector<Complex>& data, bool inverse)
{
    for (int i = 1, j = 0; i < fftSize; ++i)
    {
        int bit = fftSize >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[(size_t) i], data[(size_t) j]);
    }

    const auto& w = twiddles();

    for (int length = 2; length <= fftSize; length <<= 1)
    {
        const int half = length / 2;
        const int stride = fftSize / length;

        for (int start = 0; start < fftSize; start += length)
        {
            for (int k = 0; k < half; ++k)
            {
                // Written out by hand: std::complex's operator* checks for infinities and NaNs
                // through a library call, which would dominate the cost here.
                const double wr = w[(size_t) (k * stride)].real();
                const double wi = inverse ? -w[(size_t) (k * stride)].imag() : w[(size_t) (k * stride)].imag();
                auto& u = data[(size_t) (start + k)];
                auto& v = data[(size_t) (start + k + half)];
                const double vr = v.real() * wr - v.imag() * wi;
                const double vi = v.real() * wi + v.imag() * wr;
                const double ur = u.real(), ui = u.imag();
                u = Complex (ur + vr, ui + vi);
                v = Complex (ur - vr, ui - vi);
            }
        }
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
    std::vector<double> xd ((size_t) (windowSize + lastLag));
    for (size_t j = 0; j < xd.size(); ++j)
        xd[j] = (double) x[j];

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

void LagCorrelation::differenceBounds (const float* x, int firstLag, int lastLag, double* lower, double* upper)
{
    const int used = windowSize + lastLag; // the lags read x[0 .. used - 1]

    // d is the same for the samples minus any constant, while the transform's rounding grows with
    // the energy it is given. A kick on a DC offset has far more energy than variation, so the
    // transform works on the samples minus a float near their mean, provided every such
    // difference is exact in double (then the shifted samples have exactly the same d).
    double mean = 0.0;
    for (int j = 0; j < used; ++j)
        mean += x[j];

    double offset = (double) (float) (mean / used);
    for (int j = 0; j < used && offset != 0.0; ++j)
        if (! differenceIsExact (x[j], offset))
            offset = 0.0;

    std::vector<double> y ((size_t) used);
    for (int j = 0; j < used; ++j)
        y[(size_t) j] = (double) x[j] - offset;

    // Cross term r(t) = sum over j < 2048 of a[j] b[j + t], with a the first 2048 samples and b
    // all the samples read. For t <= 2046 no index wraps, so a circular correlation of length
    // 4096 is exact. Both real sequences go through one complex transform as a + i b.
    std::vector<Complex> z ((size_t) fftSize);
    for (int j = 0; j < used; ++j)
        z[(size_t) j] = Complex (j < windowSize ? y[(size_t) j] : 0.0, y[(size_t) j]);

    fft (z, false);

    std::vector<Complex> cross ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
    {
        const Complex zk = z[(size_t) k];
        const Complex zm = std::conj (z[(size_t) ((fftSize - k) % fftSize)]);
        // Split the two real sequences' spectra: A = (Z[k] + conj Z[N-k]) / 2,
        // B = (Z[k] - conj Z[N-k]) / 2i; the correlation's spectrum is conj (A) B.
        const double ar = 0.5 * (zk.real() + zm.real()), ai = 0.5 * (zk.imag() + zm.imag());
        const double br = 0.5 * (zk.imag() - zm.imag()), bi = -0.5 * (zk.real() - zm.real());
        cross[(size_t) k] = Complex (ar * br + ai * bi, ar * bi - ai * br);
    }

    fft (cross, true);

    // Energies: the fixed window, and the window shifted by t from running sums of squares.
    std::vector<double> prefix ((size_t) used + 1, 0.0);
    for (int j = 0; j < used; ++j)
        prefix[(size_t) j + 1] = prefix[(size_t) j] + y[(size_t) j] * y[(size_t) j];

    const double fixedEnergy = prefix[(size_t) windowSize];
    const double energy = prefix[(size_t) used];

    // How far the estimate can be from the plain sum, with u = 2^-53 and E the shifted samples'
    // energy (the sum of their squares):
    // - the transform: a radix-2 FFT of length N = 4096 whose twiddles are accurate to a few u
    //   errs by less than 12 x 22u of its output's 2-norm (the usual bound for Cooley-Tukey in
    //   floating point). Through the forward transform, the split into two spectra, their
    //   product and the inverse, the cross term at any lag errs by less than
    //   sqrt (N) x 660u x 2E, about 1e-11 E, so 2 r(t) by 2e-11 E;
    // - each running sum of squares errs by less than 4096u x E (4.5e-13 E), and three enter;
    // - the last additions round by a few u x E.
    // That is below 2.5e-11 E; the bound takes four times as much. The plain sum rounds too: each
    // difference and square within u, and 2048 additions of non-negative terms within 2048u of
    // their sum, so it lies within 1e-12 of the real d.
    const double absoluteError = 1e-10 * energy;
    std::vector<int> match;

    for (int t = firstLag; t <= lastLag; ++t)
    {
        const double shiftedEnergy = prefix[(size_t) (t + windowSize)] - prefix[(size_t) t];
        const double r = cross[(size_t) t].real() / fftSize;
        const double d = fixedEnergy + shiftedEnergy - 2.0 * r;
        const double slack = absoluteError + 1e-12 * (std::abs (d) + absoluteError);

        upper[t] = d + slack;
        lower[t] = std::max (0.0, d - slack);

        // The plain sum is exactly zero only when every difference is: found from the matching
        // runs, so a lag into leading silence or across a constant stretch is known exactly.
        if (lower[t] == 0.0)
        {
            if (match.empty())
                match = matchLengths (x, used);

            if (match[(size_t) t] >= windowSize)
                upper[t] = 0.0;
        }
    }
}
