// Double-precision section designs: the response of every type at its telling frequencies.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "dsp/BiquadDesign.h"

#include <cmath>
#include <complex>

using namespace korvane;

namespace
{
using test::pi;

/** Magnitude of the design's response at a normalised frequency (hertz / rate). */
double magnitudeAt (const BiquadDesign& d, double normalisedFrequency)
{
    // The frequency is a fraction of the rate: 0 is DC and 0.5 is half the rate, where z1 = -1.
    const auto z1 = std::polar (1.0, -2.0 * pi * normalisedFrequency);
    const auto z2 = z1 * z1;
    return std::abs ((d.b0 + d.b1 * z1 + d.b2 * z2) / (1.0 + d.a1 * z1 + d.a2 * z2));
}

// Sets the design's inputs, then updateCoefficients derives b0..a2 from them. The type is stored
// as a plain int32_t, which UnknownTypeKeepsThePreviousCoefficients uses to feed it values outside
// BiquadType.
BiquadDesign made (BiquadType type, double frequency, double q, double gainDb)
{
    BiquadDesign d;
    d.type = (int32_t) type;
    d.frequency = frequency;
    d.q = q;
    d.gainDb = gainDb;
    d.updateCoefficients();
    return d;
}
} // namespace

TEST (BiquadDesign, EveryTypeHasItsGainAtZeroCentreAndHalfRate)
{
    struct Case
    {
        BiquadType type;
        double frequency, q, gainDb;
        double atZero, atCentre, atHalf; // expected magnitudes; a negative value is not checked
    };

    const auto v6 = std::pow (10.0, 6.0 / 20.0);
    const auto v12 = std::pow (10.0, 12.0 / 20.0);

    // Frequencies are fractions of the rate; 70.0 / 176400.0 is about 0.0004. Shelf rows carry -1
    // for the centre because only their ends are checked.
    const Case cases[] = {
        { BiquadType::lowPass, 0.05, 0.707, 0.0, 1.0, 0.707, 0.0 },
        { BiquadType::lowPass, 0.2, 4.0, 0.0, 1.0, 4.0, 0.0 },
        { BiquadType::highPass, 70.0 / 176400.0, 0.707, 0.0, 0.0, 0.707, 1.0 },
        { BiquadType::highPass, 0.1, 2.0, 0.0, 0.0, 2.0, 1.0 },
        { BiquadType::bandPass, 0.1, 3.0, 0.0, 0.0, 1.0, 0.0 },
        { BiquadType::notch, 0.1, 3.0, 0.0, 1.0, 0.0, 1.0 },
        { BiquadType::peak, 50.0 / 176400.0, 0.707, 0.0, 1.0, 1.0, 1.0 },
        { BiquadType::peak, 0.01, 0.707, 12.0, 1.0, v12, 1.0 },
        { BiquadType::peak, 0.01, 2.0, -12.0, 1.0, 1.0 / v12, 1.0 },
        { BiquadType::lowShelf, 0.01, 0.707, 12.0, v12, -1.0, 1.0 },
        { BiquadType::lowShelf, 0.01, 0.707, -12.0, 1.0 / v12, -1.0, 1.0 },
        { BiquadType::highShelf, 5000.0 / 176400.0, 0.707, 6.0, 1.0, -1.0, v6 },
        { BiquadType::highShelf, 0.02, 0.707, -12.0, 1.0, -1.0, 1.0 / v12 },
        { BiquadType::highShelf, 0.02, 0.707, 0.0, 1.0, 1.0, 1.0 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) t.type << ", f " << t.frequency
                                         << ", q " << t.q << ", " << t.gainDb << " dB");
        const auto d = made (t.type, t.frequency, t.q, t.gainDb);

        // Absolute 1e-9 at both ends, so a row's 0.0 means a true zero, as for the low-pass at
        // half the rate.
        EXPECT_NEAR (magnitudeAt (d, 0.0), t.atZero, 1e-9);
        EXPECT_NEAR (magnitudeAt (d, 0.5), t.atHalf, 1e-9);

        if (t.atCentre >= 0.0)
        {
            EXPECT_NEAR (magnitudeAt (d, t.frequency), t.atCentre, 1e-9);
        }
    }
}

// At 0 dB the peak must be exactly flat, down to 0.001 of the rate: numerator equal to
// denominator.
TEST (BiquadDesign, PeakAtZeroDecibelsHasEqualNumeratorAndDenominator)
{
    for (const double frequency : { 0.001, 0.05, 0.3 })
    {
        SCOPED_TRACE (frequency);
        const auto d = made (BiquadType::peak, frequency, 0.707, 0.0);
        EXPECT_DOUBLE_EQ (d.b0, 1.0);
        EXPECT_DOUBLE_EQ (d.b1, d.a1);
        EXPECT_DOUBLE_EQ (d.b2, d.a2);
    }
}

TEST (BiquadDesign, ShelvesMirrorBetweenBoostAndCut)
{
    // A cut is the exact inverse of the boost of the same size: their product is flat.
    for (const auto type : { BiquadType::lowShelf, BiquadType::highShelf, BiquadType::peak })
    {
        SCOPED_TRACE ((int) type);
        // Same frequency and q with opposite gains. The product of their magnitudes stays 1 at DC,
        // the corner and near half the rate.
        const auto boost = made (type, 0.03, 0.707, 9.0);
        const auto cut = made (type, 0.03, 0.707, -9.0);

        for (const double f : { 0.0, 0.01, 0.03, 0.1, 0.4 })
            EXPECT_NEAR (magnitudeAt (boost, f) * magnitudeAt (cut, f), 1.0, 1e-9) << "at " << f;
    }
}

TEST (BiquadDesign, UnknownTypeKeepsThePreviousCoefficients)
{
    for (const int type : { -1, 7, 100 })
    {
        SCOPED_TRACE (type);
        auto d = made (BiquadType::lowPass, 0.1, 0.707, 0.0);
        const auto before = d;

        // The frequency changes too, so a real recompute would give other coefficients; unchanged
        // values show that none took place.
        d.type = type;
        d.frequency = 0.3;
        d.updateCoefficients();

        EXPECT_EQ (d.b0, before.b0);
        EXPECT_EQ (d.b1, before.b1);
        EXPECT_EQ (d.b2, before.b2);
        EXPECT_EQ (d.a1, before.a1);
        EXPECT_EQ (d.a2, before.a2);
    }
}
