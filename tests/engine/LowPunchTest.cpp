// Low punch: section responses, neutral setting, low-rate guard and reset.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "dsp/LowPunch.h"

#include <cmath>
#include <complex>
#include <random>

using namespace korvane;

namespace
{
using test::pi;
const double corner1[] = { 420, 900, 1750, 2750, 3750, 4750 };
const double corner2[] = { 1450, 2600, 6075, 10000, 14000, 18000 };

/** Trapezoidal state-variable low-pass with damping k: its response at f is the analogue
    1 / (1 - u^2 + j k u) with u = tan (pi f / rate) / tan (pi fc / rate). */
std::complex<double> svfLowPass (double f, double fc, double k, double rate)
{
    const double u = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    return 1.0 / std::complex<double> (1.0 - u * u, k * u);
}

/** Gain of a sine at f through the unit, after it has settled. */
double measureGain (LowPunch& punch, double f)
{
    const double rate = punch.rate;
    const double w = 2.0 * pi * f / rate;
    const int settle = (int) (0.3 * rate);
    const int cycles = std::max (1, (int) std::round (0.2 * f));
    const int length = (int) std::round (cycles * rate / f);

    for (int n = 0; n < settle; ++n)
        punch.process (std::sin (w * n));

    double re = 0.0, im = 0.0;

    for (int n = settle; n < settle + length; ++n)
    {
        const double y = punch.process (std::sin (w * n));
        re += y * std::sin (w * n);
        im += y * std::cos (w * n);
    }

    return 2.0 * std::hypot (re, im) / length;
}
} // namespace

TEST (LowPunch, NeutralSettingPassesTheInputExactly)
{
    LowPunch punch;
    punch.prepare (176400.0);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int n = 0; n < 10000; ++n)
    {
        const double x = noise (rng);
        ASSERT_EQ (punch.process (x), x);
    }
}

TEST (LowPunch, BoostAndCutFollowTheirSections)
{
    struct Case { double rate; int mode; double boost; double cut; double f; };

    // Expected gain |1 + boost H1 - cut H2| with H1, H2 the sections' low-pass responses.
    const Case cases[] = {
        { 176400.0, 0, 4.1906, 0.0, 21.0 },
        { 176400.0, 0, 4.1906, 0.0, 200.0 },
        { 176400.0, 2, 1.0, 0.0, 87.7 },
        { 192000.0, 5, 2.0, 0.0, 238.0 },
        { 192000.0, 5, 0.0, 10.0 / 9.0, 2192.0 },
        { 192000.0, 2, 0.0, 10.0 / 9.0, 50.0 },
        { 192000.0, 3, 0.0, 0.5, 1218.0 },
        { 44100.0, 1, 0.0, 1.0, 5000.0 },
        { 88200.0, 4, 3.0, 0.3, 150.0 },
        { 384000.0, 2, 4.1906, 1.0 / 3.0, 60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " mode " << c.mode << " boost " << c.boost
                                         << " cut " << c.cut << " f " << c.f);
        LowPunch punch;
        punch.prepare (c.rate);
        punch.mode = c.mode;
        punch.updateCoefficients();
        punch.boost = c.boost;
        punch.cut = c.cut;

        const auto h = 1.0 + c.boost * svfLowPass (c.f, corner1[c.mode], 20.0, c.rate)
                     - c.cut * svfLowPass (c.f, corner2[c.mode], 8.333333333333334, c.rate);
        EXPECT_NEAR (measureGain (punch, c.f), std::abs (h), 2.0e-3 * std::abs (h));
    }
}

TEST (LowPunch, StaysStableAndKeepsItsDcGainAtEveryRate)
{
    // Slot rates down to four times 8 kHz, where the top corners reach half the rate.
    // At 0 Hz both sections pass 1, so the output settles at (1 + boost - cut) for a constant input.
    const double rates[] = { 32000.0, 36000.0, 44100.0, 48000.0, 88200.0, 176400.0, 768000.0 };
    const double boost = 4.190601795299971; // the largest boost the slot sets
    const double cut = 10.0 / 9.0;

    for (const double rate : rates)
    {
        for (int mode = 0; mode < 6; ++mode)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " mode " << mode);
            LowPunch punch;
            punch.prepare (rate);
            punch.mode = mode;
            punch.updateCoefficients();

            for (const auto& amounts : { std::make_pair (boost, 0.0), std::make_pair (0.0, cut), std::make_pair (boost, cut) })
            {
                punch.reset();
                punch.boost = amounts.first;
                punch.cut = amounts.second;

                std::mt19937 rng (1);
                std::uniform_real_distribution<double> noise (-1.0, 1.0);
                double peak = 0.0;

                for (int n = 0; n < 20000; ++n)
                    peak = std::max (peak, std::abs (punch.process (noise (rng))));

                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 40.0);

                double y = 0.0;
                for (int n = 0; n < (int) (0.5 * rate); ++n)
                    y = punch.process (1.0);

                EXPECT_NEAR (y, 1.0 + amounts.first - amounts.second, 1.0e-6);
            }
        }
    }
}

TEST (LowPunch, PrepareSetsModeTwoAndResetClearsTheStates)
{
    LowPunch punch;
    punch.prepare (0.0);
    EXPECT_EQ (punch.rate, 44100.0);
    EXPECT_EQ (punch.mode, 2);

    punch.prepare (192000.0);
    punch.boost = 3.0;
    punch.cut = 1.0;

    LowPunch fresh = punch;
    for (int n = 0; n < 1000; ++n)
        punch.process (std::sin (0.01 * n));

    punch.reset();

    for (int n = 0; n < 500; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        ASSERT_EQ (punch.process (x), fresh.process (x)) << "sample " << n;
    }
}
