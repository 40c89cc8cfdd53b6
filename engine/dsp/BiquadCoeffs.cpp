// Single-precision second-order section and its low-pass, high-pass and shelf designers.
#include "BiquadCoeffs.h"

#include <cmath>

namespace korvane
{
namespace
{
    /** Angle of the corner per sample, all in float. A corner at or above half the rate has no
        meaning for these forms and makes the low-pass and high-pass unstable (and the shelves
        ill-conditioned), which happens when a high knob setting meets a very low host rate; such
        corners are held just below half the rate. */
    float cornerAngle (double rate, float frequencyHz)
    {
        const auto fs = (float) rate;
        const auto highestCorner = fs * 0.49f;

        if (frequencyHz > highestCorner)
            frequencyHz = highestCorner;

        return frequencyHz * 6.2831855f / fs;
    }

    void designPass (BiquadCoeffs& out, double rate, float frequencyHz, float q, bool high)
    {
        const auto w = cornerAngle (rate, frequencyHz);
        const auto c = std::cos (w);
        const auto s = std::sin (w);
        const auto alpha = s / (q + q);
        const auto n = 1.0f + alpha;

        if (high)
        {
            out.b0 = (1.0f + c) * 0.5f / n;
            out.b1 = -(1.0f + c) / n;
        }
        else
        {
            out.b0 = (1.0f - c) * 0.5f / n;
            out.b1 = (1.0f - c) / n;
        }

        out.b2 = out.b0;
        out.a1 = -2.0f * c / n;
        out.a2 = (1.0f - alpha) / n;
    }

    struct ShelfTerms
    {
        float a, c, beta, p, m;
    };

    ShelfTerms shelfTerms (double rate, float frequencyHz, float gainDb)
    {
        const auto w = cornerAngle (rate, frequencyHz);
        const auto c = std::cos (w);
        const auto s = std::sin (w);
        const auto a = std::pow (10.0f, gainDb / 40.0f);

        // 2 sqrt(A) alpha with alpha = sin (w) / 2, i.e. a fixed slope of Q 1.
        const auto beta = s * 0.5f * 2.0f * std::sqrt (a);
        return { a, c, beta, a + 1.0f, a - 1.0f };
    }
} // namespace

void designLowPass (BiquadCoeffs& out, double rate, float frequencyHz, float q)
{
    designPass (out, rate, frequencyHz, q, false);
}

void designHighPass (BiquadCoeffs& out, double rate, float frequencyHz, float q)
{
    designPass (out, rate, frequencyHz, q, true);
}

void designLowShelf (BiquadCoeffs& out, double rate, float frequencyHz, float gainDb)
{
    const auto t = shelfTerms (rate, frequencyHz, gainDb);
    const auto n = t.p + t.m * t.c + t.beta;

    out.b0 = t.a * (t.p - t.m * t.c + t.beta) / n;
    out.b1 = 2.0f * t.a * (t.m - t.p * t.c) / n;
    out.b2 = t.a * (t.p - t.m * t.c - t.beta) / n;
    out.a1 = -2.0f * (t.m + t.p * t.c) / n;
    out.a2 = (t.p + t.m * t.c - t.beta) / n;
}

void designHighShelf (BiquadCoeffs& out, double rate, float frequencyHz, float gainDb)
{
    const auto t = shelfTerms (rate, frequencyHz, gainDb);
    const auto n = t.p - t.m * t.c + t.beta;

    out.b0 = t.a * (t.p + t.m * t.c + t.beta) / n;
    out.b1 = -2.0f * t.a * (t.m + t.p * t.c) / n;
    out.b2 = t.a * (t.p + t.m * t.c - t.beta) / n;
    out.a1 = 2.0f * (t.m - t.p * t.c) / n;
    out.a2 = (t.p - t.m * t.c - t.beta) / n;
}

} // namespace korvane
