// The module slot's biquad designers: responses and coefficients.
#include <gtest/gtest.h>

#include "StableBiquad.h"
#include "TestSignals.h"

#include "dsp/BiquadCoeffs.h"

#include <cmath>
#include <complex>
#include <string>

using namespace korvane;

namespace
{
using test::pi;

/** Magnitude of the biquad's response at frequencyHz, evaluated in double. */
double magnitudeAt (const BiquadCoeffs& c, double rate, double frequencyHz)
{
    // z1 is e^(-jw) for w = 2 pi f / rate, so the sum below is H(z) with z^-1 = z1 and a0 taken as
    // 1. At 0 Hz z1 = 1 and the magnitude is (b0 + b1 + b2) / (1 + a1 + a2); at half the rate z1 =
    // -1.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / rate);
    const auto z2 = z1 * z1;
    const auto num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const auto den = 1.0 + c.a1 * z1 + c.a2 * z2;
    return std::abs (num / den);
}

// Decibels to an amplitude ratio: 20 dB gives 10, 6 dB about 1.995, -12 dB about 0.251.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// A rate, corner and q for both pass designers. The list reaches 20 Hz at 1536000 Hz, where w is
// about 8.2e-5 rad and 1 - cos (w) is only about 3.4e-9.
struct PassCase
{
    double rate;
    double frequency;
    double q;
};

const PassCase passCases[] = {
    { 176400.0, 1000.0, 0.707 },
    { 176400.0, 18000.0, 6.3 },
    { 192000.0, 200.0, 0.3 },
    { 384000.0, 8000.0, 8.5 },
    { 768000.0, 2000.0, 1.0 },
    { 1536000.0, 20.0, 0.3 },
    { 1536000.0, 20.0, 6.3 },
    { 768000.0, 60.0, 0.707 },
};

using test::isStable;
} // namespace

// A default record is the identity filter: y = x, with no feedback.
TEST (BiquadCoeffs, FreshRecordPassesThrough)
{
    const BiquadCoeffs c;
    EXPECT_EQ (c.b0, 1.0);
    EXPECT_EQ (c.b1, 0.0);
    EXPECT_EQ (c.b2, 0.0);
    EXPECT_EQ (c.a1, 0.0);
    EXPECT_EQ (c.a2, 0.0);
}

TEST (BiquadCoeffs, LowPassHasUnityAtZeroAndGainQAtCorner)
{
    for (const auto& t : passCases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        designLowPass (c, t.rate, t.frequency, t.q);

        EXPECT_TRUE (isStable (c));
        EXPECT_NEAR (magnitudeAt (c, t.rate, 0.0), 1.0, 1e-6);
        // A second-order low-pass has gain exactly q at its corner, so q 0.707 reads about -3 dB
        // and q 8.5 a resonant peak. The tolerance is relative to q.
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), t.q, t.q * 1e-6);
        // At half the rate the numerator is b0 - b1 + b2, which is zero because b1 = 2 b0 and b2 =
        // b0.
        EXPECT_LT (magnitudeAt (c, t.rate, t.rate * 0.5), 1e-9);

        // The cookbook low-pass, 1 - cos (w) written as 2 sin^2 (w / 2) so that it keeps its
        // digits at low corners.
        const auto w = 2.0 * pi * t.frequency / t.rate;
        const auto alpha = std::sin (w) / (2.0 * t.q);
        const auto n = 1.0 + alpha;
        const auto oneMinusCos = 2.0 * std::pow (std::sin (0.5 * w), 2.0);
        // For 20 Hz at 1536000 Hz, b0 is about 1.7e-9, so an absolute tolerance would prove
        // nothing here; both numerator checks scale with the coefficient.
        EXPECT_NEAR (c.b0, oneMinusCos / 2.0 / n, 1e-6 * c.b0);
        EXPECT_NEAR (c.b1, oneMinusCos / n, 1e-6 * c.b1);
        EXPECT_EQ (c.b2, c.b0);
        // a1 lies near -2 and a2 near 1, so an absolute 1e-12 is already a relative check.
        EXPECT_NEAR (c.a1, -2.0 * std::cos (w) / n, 1e-12);
        EXPECT_NEAR (c.a2, (1.0 - alpha) / n, 1e-12);
    }
}

TEST (BiquadCoeffs, HighPassHasUnityAtHalfRateAndGainQAtCorner)
{
    for (const auto& t : passCases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        designHighPass (c, t.rate, t.frequency, t.q);

        EXPECT_TRUE (isStable (c));
        // At z1 = -1 the numerator becomes 4 b0 and the denominator 1 - a1 + a2, which are equal
        // for this design.
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.rate * 0.5), 1.0, 1e-9);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), t.q, t.q * 1e-6);
        // Exact equality, not NEAR: the sum is zero to the bit only when b1 is exactly -2 b0 and
        // b2 exactly b0, as in the formulas checked in DesignersGiveTheirFormulasExactly, where
        // halving is exact in binary floating point.
        EXPECT_EQ (c.b0 + c.b1 + c.b2, 0.0); // nothing at 0 Hz

        const auto w = 2.0 * pi * t.frequency / t.rate;
        const auto alpha = std::sin (w) / (2.0 * t.q);
        const auto n = 1.0 + alpha;
        EXPECT_NEAR (c.b0, (1.0 + std::cos (w)) / 2.0 / n, 1e-12);
        EXPECT_NEAR (c.b1, -(1.0 + std::cos (w)) / n, 1e-12);
        EXPECT_NEAR (c.a1, -2.0 * std::cos (w) / n, 1e-12);
        EXPECT_NEAR (c.a2, (1.0 - alpha) / n, 1e-12);
    }
}

TEST (BiquadCoeffs, ShelvesReachTheirGainFarFromTheCornerAndHalfOfItAtTheCorner)
{
    // Low corners at high rates included: there cos (w) is within a few float steps of 1.
    struct Case { double rate; double frequency; double gainDb; bool low; };
    const Case cases[] = {
        { 176400.0, 200.0, -9.0, true },
        { 176400.0, 200.0, -9.0, false },
        { 176400.0, 4000.0, 9.0, true },
        { 176400.0, 4000.0, 9.0, false },
        { 192000.0, 30.0, 12.0, true },
        { 176400.0, 120.0, 12.0, true },
        { 384000.0, 12000.0, -18.0, false },
        { 768000.0, 1000.0, 18.0, true },
        { 768000.0, 1000.0, 18.0, false },
        { 1536000.0, 30.0, 12.0, true },
        { 1536000.0, 30.0, 0.5, true },
    };
    const double tolerance = 1e-6;

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << (t.low ? "low" : "high") << " shelf, " << t.rate << " Hz rate, "
                                         << t.frequency << " Hz, " << t.gainDb << " dB");
        // At the corner a shelf gives half its decibels: 12 dB at the ends means 6 dB, about
        // 1.995, at the corner.
        const auto full = dbToGain (t.gainDb);
        const auto half = dbToGain (t.gainDb * 0.5);

        BiquadCoeffs c;
        (t.low ? designLowShelf : designHighShelf) (c, t.rate, t.frequency, t.gainDb);

        // A low shelf holds its full gain at 0 Hz and unity at half the rate; a high shelf the
        // reverse.
        const auto atZero = t.low ? full : 1.0;
        const auto atHalfRate = t.low ? 1.0 : full;
        EXPECT_TRUE (isStable (c));
        EXPECT_NEAR (magnitudeAt (c, t.rate, 0.0), atZero, atZero * tolerance);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.rate * 0.5), atHalfRate, atHalfRate * tolerance);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), half, half * tolerance);
    }
}

TEST (BiquadCoeffs, ShelvesAtZeroDecibelsAreExactlyFlat)
{
    // At 0 dB, A = 1, so A - 1 is 0 and A + 1 is 2. b0 becomes (2 + beta) / (2 + beta) = 1, and b1
    // and a1 both round -4 cos (w) / n from the same exact steps. So the numerator equals the
    // denominator bit for bit.
    for (const double frequency : { 30.0, 200.0, 4000.0, 12000.0 })
    {
        SCOPED_TRACE (frequency);
        BiquadCoeffs low, high;
        designLowShelf (low, 176400.0, frequency, 0.0);
        designHighShelf (high, 176400.0, frequency, 0.0);

        for (const auto& c : { low, high })
        {
            EXPECT_EQ (c.b0, 1.0);
            EXPECT_EQ (c.b1, c.a1);
            EXPECT_EQ (c.b2, c.a2);
        }
    }
}

// Here w exceeds pi: 18000 Hz at 32000 Hz gives w = 1.125 pi, where sin (w) is negative. The
// exact-formula test below never meets this, since its corners stay under about a tenth of the
// rate.
TEST (BiquadCoeffs, CornersAboveHalfTheRateStayStable)
{
    // A high low-pass knob at a very low host rate: 18 kHz at an oversampled rate of 32 kHz.
    struct Case { double rate; double frequency; double q; bool high; };
    const Case cases[] = {
        { 32000.0, 18000.0, 0.3, false },
        { 32000.0, 18000.0, 6.3, false },
        { 32000.0, 25000.0, 0.3, true },
        { 16000.0, 15990.0, 0.5, false },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, q " << t.q);
        BiquadCoeffs c;
        (t.high ? designHighPass : designLowPass) (c, t.rate, t.frequency, t.q);

        EXPECT_TRUE (isStable (c));

        // Runs the filter in transposed direct form II, with s1 and s2 as its two states. A
        // bounded input must give a bounded, finite output; a pole outside the unit circle would
        // grow past 100 well within 100000 samples.
        double s1 = 0.0, s2 = 0.0, peak = 0.0;
        for (int i = 0; i < 100000; ++i)
        {
            // A square-like input of period 7: +1 for three samples, then -1 for four. At 32000 Hz
            // its fundamental is about 4571 Hz.
            const auto x = (i % 7 < 3) ? 1.0 : -1.0;
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            peak = std::max (peak, std::abs (y));
        }

        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 100.0);
    }
}

TEST (BiquadCoeffs, PeakMeetsItsGainAtTheCentreAndIsFlatAtTheEnds)
{
    struct Case { double rate; double frequency; double gainDb; };
    const Case cases[] = {
        { 176400.0, 40.0, 18.0 },
        { 176400.0, 8000.0, -18.0 },
        { 192000.0, 565.7, 0.0 },
        { 1536000.0, 52.1, 18.0 },
        { 1536000.0, 40.0, -18.0 },
        { 32000.0, 8000.0, 18.0 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz rate, " << t.frequency << " Hz, " << t.gainDb << " dB");
        BiquadCoeffs c;
        designPeak (c, t.rate, t.frequency, t.gainDb);

        EXPECT_TRUE (isStable (c));
        // The peak designer takes no q. The 0 dB case must give exactly unity at the centre, and
        // the 18 dB cases about 7.94.
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.frequency), dbToGain (t.gainDb), dbToGain (t.gainDb) * 1e-6);
        // Expected 1 at both ends, so absolute tolerances serve.
        EXPECT_NEAR (magnitudeAt (c, t.rate, 0.0), 1.0, 1e-6);
        EXPECT_NEAR (magnitudeAt (c, t.rate, t.rate * 0.5), 1.0, 1e-9);
    }
}

// The numerator is the denominator reversed (p, q, 1 against 1, q, p), so the magnitude is 1 at
// every frequency.
TEST (BiquadCoeffs, AllPassHasUnityGainAndTurnsHalfACycleAtItsCorner)
{
    for (const double rate : { 32000.0, 176400.0, 1536000.0 })
    {
        for (const double frequency : { 50.0, 500.0, 5000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz rate, " << frequency << " Hz");
            BiquadCoeffs c;
            designAllPass (c, rate, frequency);
            EXPECT_TRUE (isStable (c));

            for (const double f : { 0.0, 0.5 * frequency, frequency, 2.0 * frequency, 0.5 * rate })
                EXPECT_NEAR (magnitudeAt (c, rate, f), 1.0, 1e-9);

            // At the corner the numerator is the denominator's mirror and the phase is -180 degrees.
            const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
            const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
            // std::arg returns a value in (-pi, pi], so a half turn can come out as +pi or -pi;
            // the absolute value accepts both.
            EXPECT_NEAR (std::abs (std::arg (h)), pi, 1e-6);
        }
    }
}

// Exact equality: each lambda repeats a designer's arithmetic step by step. Reordering a
// designer's operations can change the last bit and fail this test even with an unchanged
// response.
TEST (BiquadCoeffs, DesignersGiveTheirFormulasExactly)
{
    struct Expected { double b0, b1, b2, a1, a2; };
    // The double nearest 2 pi.
    constexpr double twoPi = 6.283185307179586;

    const auto pass = [] (double rate, double f, double q, bool high) {
        const double w = f * twoPi / rate, c = std::cos (w), s = std::sin (w);
        const double alpha = s / (q + q), n = 1.0 + alpha;
        const double b0 = high ? (1.0 + c) * 0.5 / n : (1.0 - c) * 0.5 / n;
        const double b1 = high ? -(1.0 + c) / n : (1.0 - c) / n;
        return Expected { b0, b1, b0, -2.0 * c / n, (1.0 - alpha) / n };
    };

    const auto shelf = [] (double rate, double f, double db, bool high) {
        const double w = f * twoPi / rate, c = std::cos (w), s = std::sin (w);
        // A is the square root of the linear gain (db / 40), so 12 dB gives A about 1.995. beta is
        // 2 sqrt (A) times sin (w) / 2, which fixes the shelf's slope, since no q reaches the
        // shelf designers.
        const double A = std::pow (10.0, db / 40.0), beta = s * 0.5 * 2.0 * std::sqrt (A);
        const double P = A + 1.0, M = A - 1.0;

        if (! high)
        {
            const double n = P + M * c + beta;
            return Expected { A * (P - M * c + beta) / n, 2.0 * A * (M - P * c) / n, A * (P - M * c - beta) / n,
                              -2.0 * (M + P * c) / n, (P + M * c - beta) / n };
        }

        const double n = P - M * c + beta;
        return Expected { A * (P + M * c + beta) / n, -2.0 * A * (M + P * c) / n, A * (P + M * c - beta) / n,
                          2.0 * (M - P * c) / n, (P - M * c - beta) / n };
    };

    const auto peak = [] (double rate, double f, double db) {
        const double A = std::pow (10.0, db / 40.0), w = f * twoPi / rate;
        // The peak's alpha is sin (w) / 2 for every call. b1 and a1 share one value c1, because
        // the cosine term is the same above and below the line.
        const double alpha = std::sin (w) * 0.5, d = alpha / A + 1.0, c1 = std::cos (w) * -2.0 / d;
        return Expected { (alpha * A + 1.0) / d, c1, (1.0 - alpha * A) / d, c1, (1.0 - alpha / A) / d };
    };

    const auto allPass = [] (double rate, double f) {
        // The all-pass uses a fixed alpha of sin (w) / 1.4. It returns the denominator's
        // coefficients in reverse as its numerator.
        const double w = f * twoPi / rate, alpha = std::sin (w) / 1.4, n = 1.0 + alpha;
        const double p = (1.0 - alpha) / n, q = std::cos (w) * -2.0 / n;
        return Expected { p, q, 1.0, q, p };
    };

    for (const double rate : { 176400.0, 192000.0, 352800.0, 1536000.0 })
    {
        for (const double f : { 20.0, 30.0, 180.0, 1234.5, 12000.0, 18000.0 })
        {
            // Positive entries serve as q for the pass designers and as decibels for the others.
            // -18 is used only as a gain, because the pass designers run only when qOrGain > 0.
            for (const double qOrGain : { 0.3, 0.707, 6.3, -18.0, 9.0 })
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

                if (qOrGain > 0.0)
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
                designPeak (c, rate, f, qOrGain);
                check (peak (rate, f, qOrGain));
                designAllPass (c, rate, f);
                check (allPass (rate, f));
            }
        }
    }
}
