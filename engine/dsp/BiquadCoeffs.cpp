// The module slot's biquad: its double-precision coefficients, designers and step.
#include "BiquadCoeffs.h"
#include "Units.h"

#include <cmath>

namespace korvane
{
namespace
{

    /** Angle of the corner per sample. A corner at or above half the rate has no meaning for
        these forms and makes the low-pass and high-pass unstable (and the shelves
        ill-conditioned), which happens when a high knob setting meets a very low host rate; such
        corners are held just below half the rate. */
    double cornerAngle (double rate, double frequencyHz)
    {
        const auto highestCorner = rate * 0.49;

        if (frequencyHz > highestCorner)
            frequencyHz = highestCorner;

        return frequencyHz * twoPiDouble / rate;
    }

    void designPass (BiquadCoeffs& out, double rate, double frequencyHz, double q, bool high)
    {
        const auto w = cornerAngle (rate, frequencyHz);
        const auto c = std::cos (w);
        const auto s = std::sin (w);
        const auto alpha = s / (q + q);
        const auto n = 1.0 + alpha;

        if (high)
        {
            out.b0 = (1.0 + c) * 0.5 / n;
            out.b1 = -(1.0 + c) / n;
        }
        else
        {
            out.b0 = (1.0 - c) * 0.5 / n;
            out.b1 = (1.0 - c) / n;
        }

        out.b2 = out.b0;
        out.a1 = -2.0 * c / n;
        out.a2 = (1.0 - alpha) / n;
    }

    struct ShelfTerms
    {
        double a, c, beta, p, m;
    };

    ShelfTerms shelfTerms (double rate, double frequencyHz, double gainDb)
    {
        const auto w = cornerAngle (rate, frequencyHz);
        const auto c = std::cos (w);
        const auto s = std::sin (w);
        const auto a = std::pow (10.0, gainDb / 40.0);

        // 2 sqrt(A) alpha with alpha = sin (w) / 2, i.e. a fixed slope of Q 1.
        const auto beta = s * 0.5 * 2.0 * std::sqrt (a);
        return { a, c, beta, a + 1.0, a - 1.0 };
    }
} // namespace

void designLowPass (BiquadCoeffs& out, double rate, double frequencyHz, double q)
{
    designPass (out, rate, frequencyHz, q, false);
}

void designHighPass (BiquadCoeffs& out, double rate, double frequencyHz, double q)
{
    designPass (out, rate, frequencyHz, q, true);
}

void designLowShelf (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb)
{
    const auto t = shelfTerms (rate, frequencyHz, gainDb);
    const auto n = t.p + t.m * t.c + t.beta;

    out.b0 = t.a * (t.p - t.m * t.c + t.beta) / n;
    out.b1 = 2.0 * t.a * (t.m - t.p * t.c) / n;
    out.b2 = t.a * (t.p - t.m * t.c - t.beta) / n;
    out.a1 = -2.0 * (t.m + t.p * t.c) / n;
    out.a2 = (t.p + t.m * t.c - t.beta) / n;
}

void designHighShelf (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb)
{
    const auto t = shelfTerms (rate, frequencyHz, gainDb);
    const auto n = t.p - t.m * t.c + t.beta;

    out.b0 = t.a * (t.p + t.m * t.c + t.beta) / n;
    out.b1 = -2.0 * t.a * (t.m + t.p * t.c) / n;
    out.b2 = t.a * (t.p + t.m * t.c - t.beta) / n;
    out.a1 = 2.0 * (t.m - t.p * t.c) / n;
    out.a2 = (t.p - t.m * t.c - t.beta) / n;
}

void designPeak (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w = frequencyHz * twoPiDouble / rate;
    const auto alpha = std::sin (w) * 0.5;
    const auto d = alpha / a + 1.0;

    out.b0 = (alpha * a + 1.0) / d;
    out.b1 = std::cos (w) * -2.0 / d;
    out.b2 = (1.0 - alpha * a) / d;
    out.a1 = out.b1;
    out.a2 = (1.0 - alpha / a) / d;
}

void designAllPass (BiquadCoeffs& out, double rate, double frequencyHz)
{
    const auto w = frequencyHz * twoPiDouble / rate;
    const auto alpha = std::sin (w) / 1.4;
    const auto n = 1.0 + alpha;
    const auto p = (1.0 - alpha) / n;
    const auto q = std::cos (w) * -2.0 / n;

    out.b0 = p;
    out.b1 = q;
    out.b2 = 1.0;
    out.a1 = q;
    out.a2 = p;
}

} // namespace korvane
