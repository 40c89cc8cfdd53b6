// Single-precision low-pass, high-pass and shelf designers: responses and coefficients.
#include <gtest/gtest.h>

#include "dsp/BiquadCoeffs.h"

#include <cmath>
#include <complex>
#include <string>

using namespace korvane;

namespace
{
constexpr double pi = 3.141592653589793;

/** Magnitude of the section's response at frequencyHz, evaluated in double. */
double magnitudeAt (const BiquadCoeffs& c, double rate, double frequencyHz)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / rate);
    const auto z2 = z1 * z1;
    const auto num = (double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2;
    const auto den = 1.0 + (double) c.a1 * z1 + (double) c.a2 * z2;
    return std::abs (num / den);
}

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

struct PassCase
{
    double rate;
    float frequency;
    float q;
};

const PassCase passCases[] = {
    { 176400.0, 1000.0f, 0.707f },
    { 176400.0, 18000.0f, 6.3f },
    { 192000.0, 200.0f, 0.3f },
    { 384000.0, 8000.0f, 8.5f },
    { 768000.0, 2000.0f, 1.0f },
};
} // namespace

TEST (BiquadCoeffs, FreshRecordPassesThrough)
{
    const BiquadCoeffs c;
    EXPECT_EQ (c.b0, 1.0f);
    EXPECT_EQ (c.b1, 0.0f);
    EXPECT_EQ (c.b2, 0.0f);
    EXPECT_EQ (c.a1, 0.0f);
    EXPECT_EQ (c.a2, 0.0f);
}

TEST (BiquadCoeffs, LowPassHasUnityAtZeroAndGainQAtCorner)
{
    for (const auto& t : passCases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        designLowPass (c, t.rate, t.frequency, t.q);

        EXPECT_NEAR (magnitudeAt (c, t.rate, 0.0), 1.0, 1e-3);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), t.q, t.q * 2e-3);
        EXPECT_LT (magnitudeAt (c, t.rate, t.rate * 0.5), 1e-3);

        // The cookbook low-pass in double precision.
        const auto w = 2.0 * pi * t.frequency / t.rate;
        const auto alpha = std::sin (w) / (2.0 * t.q);
        const auto n = 1.0 + alpha;
        EXPECT_NEAR (c.b0, (1.0 - std::cos (w)) / 2.0 / n, 1e-6 + 1e-4 * std::abs (c.b0));
        EXPECT_NEAR (c.b1, (1.0 - std::cos (w)) / n, 1e-6 + 1e-4 * std::abs (c.b1));
        EXPECT_EQ (c.b2, c.b0);
        EXPECT_NEAR (c.a1, -2.0 * std::cos (w) / n, 1e-5);
        EXPECT_NEAR (c.a2, (1.0 - alpha) / n, 1e-5);
    }
}

TEST (BiquadCoeffs, HighPassHasUnityAtHalfRateAndGainQAtCorner)
{
    for (const auto& t : passCases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        designHighPass (c, t.rate, t.frequency, t.q);

        EXPECT_NEAR (magnitudeAt (c, t.rate, t.rate * 0.5), 1.0, 1e-4);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), t.q, t.q * 2e-3);
        EXPECT_EQ (c.b0 + c.b1 + c.b2, 0.0f); // nothing at 0 Hz

        const auto w = 2.0 * pi * t.frequency / t.rate;
        const auto alpha = std::sin (w) / (2.0 * t.q);
        const auto n = 1.0 + alpha;
        EXPECT_NEAR (c.b0, (1.0 + std::cos (w)) / 2.0 / n, 1e-5);
        EXPECT_NEAR (c.b1, -(1.0 + std::cos (w)) / n, 1e-5);
        EXPECT_NEAR (c.a1, -2.0 * std::cos (w) / n, 1e-5);
        EXPECT_NEAR (c.a2, (1.0 - alpha) / n, 1e-5);
    }
}

TEST (BiquadCoeffs, ShelvesReachTheirGainFarFromTheCornerAndHalfOfItAtTheCorner)
{
    // Low corners at high rates put cos (w) within a few float steps of 1, so the single-precision
    // design drifts by up to a few per cent there; the tolerance column says how much is expected.
    struct Case { double rate; float frequency; float gainDb; bool low; double tolerance; };
    const Case cases[] = {
        { 176400.0, 200.0f, -9.0f, true, 2e-3 },
        { 176400.0, 200.0f, -9.0f, false, 2e-3 },
        { 176400.0, 4000.0f, 9.0f, true, 1e-4 },
        { 176400.0, 4000.0f, 9.0f, false, 1e-4 },
        { 192000.0, 30.0f, 12.0f, true, 2e-2 },
        { 176400.0, 120.0f, 12.0f, true, 1e-2 },
        { 384000.0, 12000.0f, -18.0f, false, 1e-4 },
        { 768000.0, 1000.0f, 18.0f, true, 5e-3 },
        { 768000.0, 1000.0f, 18.0f, false, 5e-3 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << (t.low ? "low" : "high") << " shelf, " << t.rate << " Hz rate, "
                                         << t.frequency << " Hz, " << t.gainDb << " dB");
        const auto full = dbToGain (t.gainDb);
        const auto half = dbToGain (t.gainDb * 0.5);

        BiquadCoeffs c;
        (t.low ? designLowShelf : designHighShelf) (c, t.rate, t.frequency, t.gainDb);

        const auto atZero = t.low ? full : 1.0;
        const auto atHalfRate = t.low ? 1.0 : full;
        EXPECT_NEAR (magnitudeAt (c, t.rate, 0.0), atZero, atZero * t.tolerance);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.rate * 0.5), atHalfRate, atHalfRate * 1e-4);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), half, half * t.tolerance);
    }
}

TEST (BiquadCoeffs, ShelvesAtZeroDecibelsAreExactlyFlat)
{
    for (const float frequency : { 30.0f, 200.0f, 4000.0f, 12000.0f })
    {
        SCOPED_TRACE (frequency);
        BiquadCoeffs low, high;
        designLowShelf (low, 176400.0, frequency, 0.0f);
        designHighShelf (high, 176400.0, frequency, 0.0f);

        for (const auto& c : { low, high })
        {
            EXPECT_EQ (c.b0, 1.0f);
            EXPECT_EQ (c.b1, c.a1);
            EXPECT_EQ (c.b2, c.a2);
        }
    }
}

TEST (BiquadCoeffs, CornersAboveHalfTheRateStayStable)
{
    // A high low-pass knob at a very low host rate: 18 kHz at an oversampled rate of 32 kHz.
    struct Case { double rate; float frequency; float q; bool high; };
    const Case cases[] = {
        { 32000.0, 18000.0f, 0.3f, false },
        { 32000.0, 18000.0f, 6.3f, false },
        { 32000.0, 25000.0f, 0.3f, true },
        { 16000.0, 15990.0f, 0.5f, false },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        (t.high ? designHighPass : designLowPass) (c, t.rate, t.frequency, t.q);

        // Both poles inside the unit circle.
        EXPECT_LT (std::abs (c.a2), 1.0f);
        EXPECT_LT (std::abs (c.a1), 1.0f + c.a2);

        float s1 = 0.0f, s2 = 0.0f, peak = 0.0f;
        for (int i = 0; i < 100000; ++i)
        {
            const auto x = (i % 7 < 3) ? 1.0f : -1.0f;
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            peak = std::max (peak, std::abs (y));
        }

        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 100.0f);
    }
}

TEST (BiquadCoeffs, DesignersGiveTheirSinglePrecisionFormulasExactly)
{
    struct Expected { float b0, b1, b2, a1, a2; };

    const auto pass = [] (double rate, float f, float q, bool high) {
        const float w = f * 6.2831855f / (float) rate, c = std::cos (w), s = std::sin (w);
        const float alpha = s / (q + q), n = 1.0f + alpha;
        const float b0 = high ? (1.0f + c) * 0.5f / n : (1.0f - c) * 0.5f / n;
        const float b1 = high ? -(1.0f + c) / n : (1.0f - c) / n;
        return Expected { b0, b1, b0, -2.0f * c / n, (1.0f - alpha) / n };
    };

    const auto shelf = [] (double rate, float f, float db, bool high) {
        const float w = f * 6.2831855f / (float) rate, c = std::cos (w), s = std::sin (w);
        const float A = std::pow (10.0f, db / 40.0f), beta = s * 0.5f * 2.0f * std::sqrt (A);
        const float P = A + 1.0f, M = A - 1.0f;

        if (! high)
        {
            const float n = P + M * c + beta;
            return Expected { A * (P - M * c + beta) / n, 2.0f * A * (M - P * c) / n, A * (P - M * c - beta) / n,
                              -2.0f * (M + P * c) / n, (P + M * c - beta) / n };
        }

        const float n = P - M * c + beta;
        return Expected { A * (P + M * c + beta) / n, -2.0f * A * (M + P * c) / n, A * (P + M * c - beta) / n,
                          2.0f * (M - P * c) / n, (P - M * c - beta) / n };
    };

    for (const double rate : { 176400.0, 192000.0, 352800.0 })
    {
        for (const float f : { 30.0f, 180.0f, 1234.5f, 12000.0f, 18000.0f })
        {
            for (const float qOrGain : { 0.3f, 0.707f, 6.3f, -18.0f, 9.0f })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz rate, " + std::to_string (f) + " Hz, " + std::to_string (qOrGain));
                BiquadCoeffs c;

                const auto check = [&c] (const Expected& e) {
                    EXPECT_EQ (c.b0, e.b0);
                    EXPECT_EQ (c.b1, e.b1);
                    EXPECT_EQ (c.b2, e.b2);
                    EXPECT_EQ (c.a1, e.a1);
                    EXPECT_EQ (c.a2, e.a2);
                };

                if (qOrGain > 0.0f)
                {
                    designLowPass (c, rate, f, qOrGain);
                    check (pass (rate, f, qOrGain, false));
                    designHighPass (c, rate, f, qOrGain);
                    check (pass (rate, f, qOrGain, true));
                }

                designLowShelf (c, rate, f, qOrGain);
                check (shelf (rate, f, qOrGain, false));
                designHighShelf (c, rate, f, qOrGain);
                check (shelf (rate, f, qOrGain, true));
            }
        }
    }
}
