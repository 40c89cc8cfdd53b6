// Presence filter: band responses against their analogue circuit, standard-rate sections, weights and lattice form.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "dsp/PresenceFilter.h"

#include <cmath>
#include <complex>
#include <random>

using namespace korvane;

namespace
{
// Resistor values in ohms, one per band. Entries 0 to 3 set the peaking bands and entry 4 sets the
// first-order shelf in AnalogueBand::at. For band 0, R2 is ten times R1, which makes both of its
// time constants 0.0165 s.
const double r1Ohm[] = { 8250, 2050, 511, 127, 64.9 };
const double r2Ohm[] = { 82500, 20500, 5110, 1270, 511 };
// Sixth-band corners indexed by mode. AnalogueBand reads cornerHz[index - 4] only for index 5 to
// 9, so entry 0 is not read there. Modes 1 to 3 double from one to the next, which the
// corner-over-rate test relies on.
const double cornerHz[] = { 0, 1989.436788648692, 3978.873577297384, 7957.747154594768, 16931.37692466972, 36171.57797543076 };
// Expected fixed-band weights at taper index 10; they equal the middle column of the anchors below
// and sum to 0.41257.
const double weightsAtTen[] = { 0.0882314472, 0.0856804936, 0.0827562183, 0.0770234286, 0.0788809564 };
// Sixth-band weight at taper index 0 and at index 20, selected by weightIndex / 20 in the
// zero-hertz test.
const double extraTaperEnds[] = { 0.0105786193, 0.896208584 };

/** The analogue band worked out from the circuit: a peak with 2 uF on R1, 0.2 uF on R2 and
    2.2 uF setting its boost, or a first-order shelf (band 4 from R1, R2 and 2 uF; the sixth band
    rising 11 times above its corner). Index 4 + m is the sixth band's mode m. */
struct AnalogueBand
{
    // 0 to 3 are the peaks, 4 is the shelf, and 5 to 9 are the sixth band's modes 1 to 5.
    int index;

    std::complex<double> at (double omega) const
    {
        // Evaluated on the imaginary axis, so the magnitude of the result is the gain at omega
        // rad/s.
        const std::complex<double> s (0.0, omega);

        if (index < 4)
        {
            // a and b are the two time constants. For band 0, a = b = 0.0165, so boost = (0.1815 +
            // 0.0165) / 0.033 = 6, the value the peak test expects.
            const double a = r2Ohm[index] * 0.2e-6, b = r1Ohm[index] * 2e-6;
            const double w0 = 1.0 / std::sqrt (a * b);
            const double boost = (r2Ohm[index] * 2.2e-6 + b) / (a + b);
            const double damping = w0 * w0 * (a + b);
            // At s = j w0, s^2 + w0^2 vanishes and the ratio reduces to boost. At 0 Hz and at
            // infinity it tends to 1.
            return (s * s + boost * damping * s + w0 * w0) / (s * s + damping * s + w0 * w0);
        }

        if (index == 4)
        {
            // Gain is 1 at 0 Hz and rises to (R1 + R2) / R1 = 575.9 / 64.9, about 8.87, well above
            // wc.
            const double wc = 1.0 / (r1Ohm[4] * 2e-6);
            return ((r1Ohm[4] + r2Ohm[4]) / r1Ohm[4] * s + wc) / (s + wc);
        }

        // Gain is 1 at 0 Hz and 11 at infinity; the zero sits at wc / 11.
        const double wc = 2.0 * test::pi * cornerHz[index - 4];
        return (11.0 * s + wc) / (s + wc);
    }

    /** Peak centre or shelf corner, the frequency the bilinear design is prewarped at. */
    double designHz() const
    {
        // Peak centre 1 / (2 pi sqrt(ab)), the frequency where at() reaches its boost.
        if (index < 4)
            return 1.0 / (2.0 * test::pi * std::sqrt (r2Ohm[index] * 0.2e-6 * r1Ohm[index] * 2e-6));
        if (index == 4)
            return 1.0 / (2.0 * test::pi * r1Ohm[4] * 2e-6);
        return cornerHz[index - 4];
    }

    /** Bilinear transform prewarped at the design frequency (held below 0.49875 of the rate). */
    double bilinearGain (double f, double rate) const
    {
        // Keeps tan below its pole. At 32 kHz the limit is 15960 Hz, so the 16931 and 36171 Hz
        // corners are designed there.
        const double fp = std::min (designHz(), 0.49875 * rate);
        // k is chosen so that k tan(pi fp / rate) = 2 pi fp: the analogue gain at fp lands exactly
        // on fp. Each probe f is then read from the analogue response at its warped frequency.
        const double k = 2.0 * test::pi * fp / std::tan (test::pi * fp / rate);
        return std::abs (at (k * std::tan (test::pi * f / rate)));
    }
};

/** A filter running only one band (index 0 to 4, or 4 + mode for the sixth band) at weight 1. */
PresenceFilter makeSingleBand (double rate, int index)
{
    PresenceFilter filter;
    filter.prepare (rate);

    // Indices 5 and up select a sixth-band mode. The mode is stored before designExtraBand builds
    // its section.
    if (index >= 5)
    {
        filter.mode = index - 4;
        filter.designExtraBand (filter.mode);
    }

    // Every other band is silenced. Indices 5 to 9 all drive weight[5], the sixth band's slot.
    for (auto& w : filter.weight)
        w = 0.0;

    filter.weight[std::min (index, 5)] = 1.0;
    return filter;
}

float step (PresenceFilter& filter, float x)
{
    filter.process (&x);
    return x;
}

// Gain at f found by correlating the settled output with sine and cosine over whole periods. At
// 192 kHz and 1000 Hz: cycles = 200, length = 38400 samples.
double measureSineGain (PresenceFilter& filter, double f)
{
    const double rate = filter.rate;
    const double w = 2.0 * test::pi * f / rate;
    // 0.4 s lets the transient of each band die before measuring.
    const int settle = (int) (0.4 * rate);
    // About 0.2 s of signal, with at least 2 cycles: a 5 Hz probe rounds to 1 and is raised to 2.
    const int cycles = std::max (2, (int) std::round (0.2 * f));
    // Rounded to whole samples, so the window spans the chosen cycles almost exactly and leakage
    // between sine and cosine stays small.
    const int length = (int) std::round (cycles * rate / f);
    double re = 0.0, im = 0.0;

    for (int n = 0; n < settle + length; ++n)
    {
        const double y = step (filter, (float) std::sin (w * n));

        if (n >= settle)
        {
            re += y * std::sin (w * n);
            im += y * std::cos (w * n);
        }
    }

    // For y = A sin(wn + phi), the two sums approach A L / 2 times cos phi and sin phi. Their
    // hypot times 2 / L recovers A.
    return 2.0 * std::hypot (re, im) / length;
}

// A constant 1 measures the 0 Hz gain; alternating +1 and -1 measures the gain at half the rate.
// The magnitude of the last settled sample is returned.
double settledOutput (PresenceFilter& filter, bool alternating)
{
    float y = 0.0f;
    for (int n = 0; n < (int) (0.4 * filter.rate); ++n)
        y = step (filter, alternating && (n % 2) ? -1.0f : 1.0f);
    return std::abs (y);
}
} // namespace

TEST (PresenceFilter, BandsFollowTheirCircuitAwayFromTheStandardRates)
{
    // Slot rates of hosts at 8, 44.1, 48 and 96 kHz. At 32 kHz the two highest sixth-band
    // corners lie above the design limit and are designed at 0.49875 of the rate.
    for (const double rate : { 32000.0, 176400.0, 192000.0, 384000.0 })
    {
        // Ten indices: the five fixed bands, then sixth-band modes 1 to 5.
        for (int index = 0; index < 10; ++index)
        {
            const AnalogueBand band { index };
            const double fd = band.designHz();

            // Probes at a quarter, half, one and two times the design frequency, plus a fixed 15
            // kHz.
            for (const double f : { 0.5 * fd, fd, 2.0 * fd, 0.25 * fd, 15000.0 })
            {
                // At 32 kHz the cut-off is 14400 Hz, so the 15 kHz probe and any design frequency
                // above that are dropped.
                if (f >= 0.45 * rate)
                    continue;

                SCOPED_TRACE (testing::Message() << "rate " << rate << " band " << index << " f " << f);
                auto filter = makeSingleBand (rate, index);
                const double expected = band.bilinearGain (f, rate);
                // Tolerance is 0.2 % of the expected gain.
                EXPECT_NEAR (measureSineGain (filter, f), expected, 2.0e-3 * expected);
            }
        }
    }
}

TEST (PresenceFilter, PeaksReachSixAtTheirCentre)
{
    // r = (R2 x 2.2 uF + R1 x 2 uF) / (R2 x 0.2 uF + R1 x 2 uF) = 6 for every peaking band, at any rate.
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 768000.0 })
    {
        for (int index = 0; index < 4; ++index)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " band " << index);
            auto filter = makeSingleBand (rate, index);
            // Probed exactly at designHz, where at() gives boost, and checked within 0.2 %.
            EXPECT_NEAR (measureSineGain (filter, AnalogueBand { index }.designHz()), 6.0, 6.0 * 2.0e-3);
        }
    }
}

// At 44.1, 48, 88.2 and 96 kHz the sections match the analogue gain at half the rate, not the
// bilinear value at infinity. The 0 Hz gain is 1 at every band.
TEST (PresenceFilter, StandardRateSectionsMatchTheAnalogueAtZeroAndHalfTheRate)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        for (int index = 0; index < 10; ++index)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " band " << index);
            const AnalogueBand band { index };

            auto filter = makeSingleBand (rate, index);
            EXPECT_NEAR (settledOutput (filter, false), 1.0, 1.0e-4);

            // Clears the constant-input state so the alternating run starts from silence.
            filter.reset();
            // pi times rate rad/s is 2 pi times half the rate.
            const double nyquistGain = std::abs (band.at (test::pi * rate));
            EXPECT_NEAR (settledOutput (filter, true), nyquistGain, 1.0e-4 * nyquistGain);
        }
    }
}

TEST (PresenceFilter, SixthBandSectionsDependOnlyOnCornerOverRate)
{
    // Modes 2 and 3 at 88200 Hz are modes 1 and 2 at 44100 Hz; the same holds for 96000 against 48000.
    const auto& sections = PresenceFilter::standardBiquads;

    // Pairs of rate indices: 2 against 0 is 88200 against 44100, and 3 against 1 is 96000 against
    // 48000.
    for (const auto& [high, low] : { std::make_pair (2, 0), std::make_pair (3, 1) })
    {
        for (int m = 1; m <= 2; ++m)
        {
            SCOPED_TRACE (testing::Message() << "rates " << high << "/" << low << " mode " << m);
            // Band 4 + m is mode m. Mode m + 1 at the doubled rate has a doubled corner, so corner
            // over rate, and so the section, is the same.
            const auto& a = sections[(size_t) high][(size_t) (4 + m + 1)];
            const auto& b = sections[(size_t) low][(size_t) (4 + m)];
            EXPECT_NEAR (a.b0, b.b0, 1.0e-12 * std::abs (b.b0));
            EXPECT_NEAR (a.b1, b.b1, 1.0e-12 * std::abs (b.b1));
            // a1 gets an absolute tolerance rather than one scaled by its size.
            EXPECT_NEAR (a.a1, b.a1, 1.0e-12);
            // Sixth-band sections are first order, so both second-order terms are exactly zero.
            EXPECT_EQ (a.b2, 0.0);
            EXPECT_EQ (a.a2, 0.0);
        }
    }
}

TEST (PresenceFilter, RateWithinHalfAHertzOfAStandardRateUsesItsSection)
{
    // The sixth band at mode 5: a standard section has the analogue gain at half the rate, while the
    // bilinear design carries the gain at infinity (11) there.
    struct Case { double rate; bool standard; };
    // The boundary is half a hertz: 44099.6 and 88200.4 are within it, while 44100.6 and 88199.4
    // are 0.6 Hz off and fall back to the bilinear design.
    const Case cases[] = { { 44099.6, true }, { 44100.6, false }, { 48000.5, true }, { 88200.4, true },
                           { 88199.4, false }, { 96000.0, true }, { 176400.0, false }, { 192000.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate);
        auto filter = makeSingleBand (c.rate, 9);
        // The bilinear transform maps half the rate to s at infinity, where mode 5 reaches 11.
        const double expected = c.standard ? std::abs (AnalogueBand { 9 }.at (test::pi * c.rate)) : 11.0;
        EXPECT_NEAR (settledOutput (filter, true), expected, 1.0e-4 * expected);
    }
}

TEST (PresenceFilter, ZeroHertzGainIsTheSumOfTheWeightsAtEverySlotRate)
{
    // Every band passes 0 Hz at unity, so a constant comes out scaled by the sum of the weights:
    // 0.41257 for the five fixed bands at index 10, plus the sixth band's weight when it is on.
    const double fixedSum = weightsAtTen[0] + weightsAtTen[1] + weightsAtTen[2] + weightsAtTen[3] + weightsAtTen[4];

    for (const double rate : { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 })
    {
        for (int mode = 0; mode <= 5; ++mode)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " mode " << mode);
            PresenceFilter filter;
            filter.prepare (rate);
            // Mode 0 has no sixth band. Even modes take taper index 20 (0.896) and odd modes index
            // 0 (0.0106), covering both ends of the taper.
            const int weightIndex = mode == 0 ? 0 : (mode % 2 == 0 ? 20 : 0);

            if (mode > 0)
            {
                filter.mode = mode;
                filter.designExtraBand (mode);
            }

            filter.extraWeightIndex = weightIndex;
            filter.updateWeights();

            std::mt19937 rng (3);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            float peak = 0.0f;
            // Noise at full scale must stay finite and under 20 with all weights active.
            for (int n = 0; n < 20000; ++n)
                peak = std::max (peak, std::abs (step (filter, noise (rng))));

            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_LT (peak, 20.0f);

            // extraTaperEnds[weightIndex / 20] picks end 0 or end 20. Mode 0 adds nothing because
            // weight[5] stays 0 without a sixth band.
            const double expected = fixedSum + (mode > 0 ? extraTaperEnds[weightIndex / 20] : 0.0);
            float y = 0.0f;
            for (int n = 0; n < (int) (0.4 * rate); ++n)
                y = step (filter, 0.5f);

            // After 0.4 s of a constant 0.5, the output is 0.5 times the sum of the weights, to
            // 1e-4 relative.
            EXPECT_NEAR (y, 0.5 * expected, 0.5 * expected * 1.0e-4);
        }
    }
}

TEST (PresenceFilter, WeightsFollowTheTapers)
{
    PresenceFilter filter;
    filter.prepare (192000.0);
    filter.updateWeights();

    // Exact equality: right after prepare, updateWeights gives each fixed taper's entry 10.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ (filter.weight[j], weightsAtTen[j]);

    EXPECT_EQ (filter.weight[5], 0.0); // no sixth band yet

    struct Case { int index; double expected; };
    // Index 7 reads an interior entry. Indices -4 and 31 are clamped to entries 0 and 20.
    const Case cases[] = { { 0, 0.0105786193 }, { 7, 0.0250681471 }, { 20, 0.896208584 },
                           { -4, 0.0105786193 }, { 31, 0.896208584 } }; // strays are held to the ends

    filter.mode = 4;
    filter.designExtraBand (4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index);
        filter.extraWeightIndex = c.index;
        filter.updateWeights();
        EXPECT_EQ (filter.weight[5], c.expected);
    }

    // Entries 0, 10 and 20 of each fixed taper. Bands 2 and 4 share the same top value.
    const double anchors[5][3] = { { 0.0149541164, 0.0882314472, 1.30494618 }, { 0.0123020492, 0.0856804936, 1.0461558 },
                                   { 0.0135323172, 0.0827562183, 1.19893443 }, { 0.0127268208, 0.0770234286, 1.02679635 },
                                   { 0.0136640397, 0.0788809564, 1.19893443 } };

    for (size_t j = 0; j < 5; ++j)
    {
        SCOPED_TRACE (testing::Message() << "fixed band " << j);
        const auto& taper = PresenceFilter::fixedTaper[j];
        EXPECT_EQ (taper[0], anchors[j][0]);
        EXPECT_EQ (taper[10], anchors[j][1]);
        EXPECT_EQ (taper[20], anchors[j][2]);

        // Each fixed taper rises strictly over its whole length.
        for (size_t i = 1; i < taper.size(); ++i)
            EXPECT_GT (taper[i], taper[i - 1]) << "index " << i;
    }
}

TEST (PresenceFilter, ModesAboveFiveActAsFive)
{
    for (const double rate : { 44100.0, 192000.0 })
    {
        PresenceFilter five, seven;
        five.prepare (rate);
        seven.prepare (rate);
        five.designExtraBand (5);
        seven.designExtraBand (7);
        // Only the sixth band's design is compared: mode 7 must give the same first-order
        // coefficients as mode 5.
        EXPECT_EQ (five.design[5].b0, seven.design[5].b0);
        EXPECT_EQ (five.design[5].b1, seven.design[5].b1);
        EXPECT_EQ (five.design[5].a1, seven.design[5].a1);
    }
}

TEST (PresenceFilter, LatticeFormMatchesTheDirectForm)
{
    const BandBiquad sections[] = {
        { 1.0, 0.0, 0.0, 0.0, 0.0 },                                      // pass-through
        { 1.459416332591272, -1.9297287656582829, -1.829063229967869, 0.477613659169223, 0.8363644560700809 },
        { 0.3, 0.2, -0.5, 0.1, 0.25 },
        { 2.999757759677059, -1.8349225057992788, 0.1648352538777799, 0.0, 0.0 }, // first order
        { 0.5, 0.4, -0.9, 0.0, 0.0 },
    };

    for (const auto& s : sections)
    {
        SCOPED_TRACE (testing::Message() << "section " << s.b0 << " " << s.b1 << " " << s.a1 << " " << s.b2 << " " << s.a2);
        const auto l = PresenceFilter::toLattice (s);

        // Closed form of the ladder weights.
        const double k1 = s.a1 / (1.0 + s.a2);
        // Ladder taps taken from the top down: v2 from b2, v1 from b1 minus the a1 share of v2,
        // and v0 from b0 minus the k1 and a2 shares.
        const double v2 = s.b2, v1 = s.b1 - s.a1 * v2, v0 = s.b0 - k1 * v1 - s.a2 * v2;
        EXPECT_NEAR (l.k2, s.a2, 1.0e-7);
        EXPECT_NEAR (l.k1, k1, 1.0e-7);
        EXPECT_NEAR (l.v0, v0, 1.0e-6 * std::max (1.0, std::abs (v0)));
        EXPECT_NEAR (l.v1, v1, 1.0e-6 * std::max (1.0, std::abs (v1)));
        EXPECT_NEAR (l.v2, v2, 1.0e-6 * std::max (1.0, std::abs (v2)));

        // Impulse response of the running lattice against the difference equation in double.
        PresenceFilter filter = makeSingleBand (192000.0, 0);
        // Only band 0 carries weight, so replacing its lattice makes the filter's impulse response
        // that of this one section.
        filter.lattice[0] = l;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (int n = 0; n < 64; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            // The 1e-5 relative tolerance covers the float samples that step passes in and out.
            ASSERT_NEAR (step (filter, (float) x), y, 1.0e-5 * std::max (1.0, std::abs (y))) << "sample " << n;
        }
    }

    // A pass-through section has no reflection and a unit v0, compared exactly.
    const auto pass = PresenceFilter::toLattice ({ 1.0, 0.0, 0.0, 0.0, 0.0 });
    EXPECT_EQ (pass.k2, 0.0f);
    EXPECT_EQ (pass.k1, 0.0f);
    EXPECT_EQ (pass.v0, 1.0f);
    EXPECT_EQ (pass.v1, 0.0f);
    EXPECT_EQ (pass.v2, 0.0f);
}

TEST (PresenceFilter, ResetClearsTheStatesAndRunningDoesNotAllocate)
{
    PresenceFilter filter;
    filter.prepare (192000.0);
    // Copied right after prepare, before any state builds up, to serve as the reference after
    // reset.
    PresenceFilter fresh = filter;

    {
        korvane::test::AllocationCounter counter;

        for (int n = 0; n < 4000; ++n)
        {
            // Cycles modes 1 to 5 every 1000 samples, redesigning only on a change, all while
            // allocations are counted.
            const int m = 1 + (n / 1000) % 5;
            if (m != filter.mode)
            {
                filter.mode = m;
                filter.designExtraBand (m);
            }
            filter.extraWeightIndex = 12;
            filter.updateWeights();
            step (filter, (float) std::sin (0.003 * n));
        }

        filter.reset();
        EXPECT_EQ (counter.count(), 0u);
    }

    // Reset keeps the mode, design and weights, so the copy is given the same ones. Any remaining
    // difference can then only come from state left in the filter.
    fresh.mode = filter.mode;
    fresh.designExtraBand (fresh.mode);
    fresh.extraWeightIndex = 12;
    fresh.updateWeights();

    for (int n = 0; n < 256; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        ASSERT_EQ (step (filter, x), step (fresh, x)) << "sample " << n;
    }
}

TEST (PresenceFilter, BlockRunMatchesSampleBySampleBitForBit)
{
    // With and without the sixth band, its corner and weight moving between runs.
    for (double rate : { 192000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        PresenceFilter bySample, byBlock;
        for (auto* f : { &bySample, &byBlock })
            f->prepare (rate);

        const auto mismatches = test::countRunMismatches (
            [&] (int run) {
                for (auto* f : { &bySample, &byBlock })
                {
                    // Mode 0 switches the sixth band off. designExtraBand runs only when the mode
                    // changes.
                    const int mode = run % 6;
                    if (mode != f->mode)
                    {
                        f->mode = mode;
                        f->designExtraBand (mode);
                    }
                    // (run * 7) % 21 takes only the values 0, 7 and 14.
                    f->extraWeightIndex = (run * 7) % 21;
                    f->updateWeights();
                    // The output gain changes after run 40, so the block path must apply it
                    // exactly as the per-sample path does.
                    f->outputGain = run < 40 ? 1.0 : 0.7;
                }
            },
            [&] (float x) {
                bySample.process (&x);
                return x;
            },
            [&] (float* samples, int n) { byBlock.processBlock (samples, n); },
            1.0f);

        EXPECT_EQ (mismatches, 0);
    }
}
