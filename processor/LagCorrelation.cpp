// The YIN difference function of a 4096-sample frame, computed through an FFT correlation.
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

// Lags near zero but not exactly zero that a frame may sum directly. Recordings have some at the
// onset of a sound after a noise floor; a nearly constant or nearly periodic frame has one at
// every lag, and 1700 direct sums cost as much as the plain method. 16 bounds the extra work of
// 4 s at 44.1 kHz to 337 frames x 16 x 2048 multiply-adds (about 15 ms).
constexpr int maxDirectLags = 16;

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
} // namespace

void LagCorrelation::differenceFunction (const float* x, int firstLag, int lastLag, double* out)
{
    // Cross term r(t) = sum over j < 2048 of a[j] b[j + t], with a the first 2048 samples and b
    // the whole frame. For t <= 2046 no index wraps, so a circular correlation of length 4096 is
    // exact. Both real sequences go through one complex transform as a + i b.
    std::vector<Complex> z ((size_t) fftSize);
    for (int j = 0; j < fftSize; ++j)
        z[(size_t) j] = Complex (j < windowSize ? (double) x[j] : 0.0, (double) x[j]);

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
    std::vector<double> prefix ((size_t) fftSize + 1, 0.0);
    for (int j = 0; j < fftSize; ++j)
        prefix[(size_t) j + 1] = prefix[(size_t) j] + (double) x[j] * (double) x[j];

    const double fixedEnergy = prefix[(size_t) windowSize];

    // The transform's rounding is relative to the frame's energy (about 1e-14 of it), so a
    // difference near zero comes out as noise where the plain sum gives exactly zero: at lags
    // that still look into leading silence, or across a constant stretch. The detector's
    // normalisation divides by the running sum of these values, so that noise would read as
    // a perfect match. Lags within rounding distance of zero are found exactly instead: an exact
    // match from the matching runs, the others by the direct sum while the budget lasts. Past
    // it (only in degenerate frames) the transform's value stands, kept from going negative.
    const double roundingFloor = 1e-9 * (fixedEnergy + prefix[(size_t) fftSize]);
    std::vector<int> match;
    int directLags = 0;

    for (int t = firstLag; t <= lastLag; ++t)
    {
        const double shiftedEnergy = prefix[(size_t) (t + windowSize)] - prefix[(size_t) t];
        const double r = cross[(size_t) t].real() / fftSize;
        const double d = fixedEnergy + shiftedEnergy - 2.0 * r;

        if (! (d <= roundingFloor))
        {
            out[t] = d; // or NaN from a frame holding a NaN or an infinity, which no sum makes usable
            continue;
        }

        if (match.empty())
            match = matchLengths (x, windowSize + maxLag);

        if (match[(size_t) t] >= windowSize)
            out[t] = 0.0;
        else if (directLags++ < maxDirectLags)
            directDifferenceFunction (x, t, t, out);
        else
            out[t] = std::max (0.0, d);
    }
}

void LagCorrelation::directDifferenceFunction (const float* x, int firstLag, int lastLag, double* out)
{
    for (int t = firstLag; t <= lastLag; ++t)
    {
        double sum = 0.0;
        for (int j = 0; j < windowSize; ++j)
        {
            const double delta = (double) x[j] - (double) x[j + t];
            sum += delta * delta;
        }
        out[t] = sum;
    }
}
