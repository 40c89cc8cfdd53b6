// Fourth-order saturating band-pass: coefficients, saturation, blocked 0 Hz and the zero step.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "dsp/SaturatingBandpass.h"

#include <cmath>
#include <complex>
#include <random>

using namespace korvane;

namespace
{
using test::pi;

/** The denominator's leading coefficient, evaluated from its polynomial in long double. */
long double leadingDenominator (long double fs)
{
    // a0's polynomial in long double, used as the reference both for the coefficient check and for
    // the first-step expectation.
    return 1.20275473057067e-20L * fs * fs * fs * fs + 2.22125411838863e-15L * fs * fs * fs
         + 1.57031225260495e-10L * fs * fs + 6.67902279713139e-6L * fs + 0.00081068027183072L;
}

double magnitudeAt (const SaturatingBandpass& f, double rate, double frequencyHz)
{
    // z here is e^{-jw}, the one-sample delay on the unit circle.
    const auto z = std::polar (1.0, -2.0 * pi * frequencyHz / rate);
    // The numerator has no z^-2 term; z * z jumps from b1 straight to b3.
    const auto num = f.b0 + z * (f.b1 + z * z * (f.b3 + z * f.b4));
    const auto den = f.a0 + z * (f.a1 + z * (f.a2 + z * (f.a3 + z * f.a4)));
    return std::abs (num / den);
}

SaturatingBandpass atRate (double fs)
{
    SaturatingBandpass f;
    f.setRate (fs);
    return f;
}
} // namespace

TEST (SaturatingBandpass, CoefficientsFollowTheRatePolynomials)
{
    for (const double fs : { 1.0, 88200.0, 352800.0, 1536000.0 })
    {
        SCOPED_TRACE (fs);
        const auto f = atRate (fs);
        const auto x = (long double) fs;

        // At fs = 1 each coefficient reduces to the sum of its polynomial's constants.
        EXPECT_DOUBLE_EQ (f.b0, (double) (4.42189239180392e-6L * x));
        EXPECT_DOUBLE_EQ (f.b1, (double) (8.84378478360785e-6L * x));
        // b3 = -b1 and b4 = -b0 make the numerator vanish at z = 1 and at z = -1, that is at 0 Hz
        // and at half the rate.
        EXPECT_DOUBLE_EQ (f.b3, -f.b1);
        EXPECT_DOUBLE_EQ (f.b4, -f.b0);

        // Tolerances scale with a0, the largest coefficient at high rates, where the terms of a1
        // to a4 partly cancel.
        EXPECT_NEAR (f.a0, (double) leadingDenominator (x), 1e-12 * f.a0);
        EXPECT_NEAR (f.a2, (double) (7.21652838342401e-20L * x * x * x * x - 3.14062450520989e-10L * x * x
                                     + 4.86408163098432e-5L), 1e-12 * f.a0);
        EXPECT_NEAR (f.a4, (double) (1.20275473057067e-20L * x * x * x * x - 2.22125411838863e-15L * x * x * x
                                     + 1.57031225260495e-10L * x * x - 6.67902279713139e-6L * x
                                     + 0.00081068027183072L), 1e-12 * f.a0);
        EXPECT_NEAR (f.a1, (double) (-4.81101892228267e-20L * x * x * x * x - 4.44250823677727e-15L * x * x * x
                                     + 1.33580455942628e-5L * x + 3.24272108732288e-5L), 1e-12 * f.a0);
        EXPECT_NEAR (f.a3, (double) (-4.81101892228267e-20L * x * x * x * x + 4.44250823677727e-15L * x * x * x
                                     - 1.33580455942628e-5L * x + 3.24272108732288e-5L), 1e-12 * f.a0);
    }
}

TEST (SaturatingBandpass, ResponseIsTheSameAnalogueBandPassAtEveryRate)
{
    // The bilinear image of one analogue section: well below half the rate the responses agree.
    const auto reference = atRate (1536000.0);

    // Probes of 5 kHz and below sit far under half of the lowest rate, where bilinear warping is
    // under 1 %.
    for (const double fs : { 176400.0, 352800.0, 768000.0 })
    {
        SCOPED_TRACE (fs);
        const auto f = atRate (fs);

        for (const double hz : { 100.0, 1000.0, 5000.0 })
            EXPECT_NEAR (magnitudeAt (f, fs, hz), magnitudeAt (reference, 1536000.0, hz), 0.01 * magnitudeAt (reference, 1536000.0, hz)) << hz << " Hz";

        // These zeros come from the antisymmetric numerator and hold at every rate.
        EXPECT_LT (magnitudeAt (f, fs, 0.0), 1e-12);
        EXPECT_LT (magnitudeAt (f, fs, fs * 0.5), 1e-9);
    }
}

TEST (SaturatingBandpass, FirstStepAddsTheSaturationTerms)
{
    const double fs = 352800.0;

    for (const double x : { 200.0, -200.0, 50.0, 1e-3 })
    {
        SCOPED_TRACE (x);
        auto f = atRate (fs);

        // From silence the linear output is b0 x / a0.
        const auto y = (double) (4.42189239180392e-6L * fs * x / leadingDenominator (fs));
        const auto expected = y + 0.9 * std::tanh (std::pow (y, 4.0)) + 0.01 * std::tanh (std::pow (y, 3.0));

        EXPECT_NEAR (f.processSample (x), expected, 1e-12 * (1.0 + std::abs (expected)));
        // y1 keeps the linear output without the saturation terms, so the feedback path stays
        // linear.
        EXPECT_NEAR (f.y1, y, 1e-12 * std::abs (y));
        EXPECT_EQ (f.x1, x);
    }
}

TEST (SaturatingBandpass, ConstantInputDecaysToZero)
{
    for (const double fs : { 88200.0, 352800.0, 1536000.0 })
    {
        SCOPED_TRACE (fs);
        auto f = atRate (fs);
        double out = 0.0;

        // One second of a constant 0.5. The zero at 0 Hz drives both the state and the output
        // below 1e-9.
        for (int i = 0; i < (int) fs; ++i) // one second
            out = f.processSample (0.5);

        EXPECT_LT (std::abs (f.y1), 1e-9);
        EXPECT_LT (std::abs (out), 1e-9);
    }
}

TEST (SaturatingBandpass, ZeroStepMatchesADroppedStepOfZero)
{
    auto a = atRate (352800.0);
    auto b = a;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-3.0, 3.0);

    for (int i = 0; i < 5000; ++i)
    {
        const auto x = dist (rng);
        // Every other step is a zero, taken by processSample on one copy and stepZero on the
        // other. The outputs must stay bit-identical over 5000 random inputs.
        ASSERT_EQ (a.processSample (x), b.processSample (x)) << "sample " << i;
        a.processSample (0.0);
        b.stepZero();
    }
}

TEST (SaturatingBandpass, ResetClearsHistoriesAndKeepsCoefficients)
{
    auto f = atRate (352800.0);
    const auto fresh = f;

    for (int i = 0; i < 10; ++i)
        f.processSample (1.0);

    f.reset();

    for (const double* v : { &f.x1, &f.x2, &f.x3, &f.x4, &f.y1, &f.y2, &f.y3, &f.y4 })
        EXPECT_EQ (*v, 0.0);

    // Coefficients survive reset, so a fresh copy and the reset filter give the same first sample.
    EXPECT_EQ (f.a0, fresh.a0);
    EXPECT_EQ (f.b0, fresh.b0);
    auto again = fresh;
    EXPECT_EQ (f.processSample (0.25), again.processSample (0.25));
}
