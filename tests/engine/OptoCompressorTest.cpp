// Opto compressor: smoothers, knee, makeup and mix, release from the crest, gain reduction.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "TestSignals.h"
#include "dsp/OptoCompressor.h"
#include "modules/UnitKinds.h"
#include "dsp/SaturatingBandpass.h"

#include <cmath>

using namespace korvane;

namespace
{
// Every test but the last builds its units at this rate, and the 100 Hz smoother factor and the
// release coefficients below are computed for it.
constexpr double rate = 176400.0;
using test::pi;

/** The unit as the module slot configures it (fully wet, the gentle ratio). */
struct Opto
{
    OptoCompressor unit;

    // The controls are written after configure, so they replace whatever values configure left in
    // them.
    Opto (double thresholdControl, double makeupControl)
    {
        KindAlgorithm<ModKind::OptoComp>::configure (unit, rate);
        unit.thresholdControl = thresholdControl;
        unit.makeupControl = makeupControl;
    }
};

/** The coloured signal rebuilt beside the unit: two band-pass stages at twice the rate on a
    zero-stuffed signal, fed the input minus a 1e-15 offset whose sign flips every sample. */
struct ColourPath
{
    SaturatingBandpass left, right;
    // The sign flips on every step; the first call uses +1e-15, the second -1e-15, and so on.
    double offset = 1e-15;
    // Holds the offset applied on the latest step, so a test can account for it when comparing
    // against the unit's output.
    double usedOffset = 0.0;

    ColourPath()
    {
        left.setRate (2.0 * rate);
        right.setRate (2.0 * rate);
    }

    std::pair<double, double> step (float inL, float inR)
    {
        usedOffset = offset;
        offset = -offset;
        const auto l = left.processSample ((double) inL - usedOffset);
        const auto r = right.processSample ((double) inR - usedOffset);
        // The zero-stuffed half of each pair: both stages advance a second time at the doubled
        // rate, and that output is thrown away.
        left.processSample (0.0);
        right.processSample (0.0);
        return { l * 2.371373705661655, r * 2.371373705661655 };
    }
};

// One-pole factor for a 100 Hz glide: about 0.99644 at 176400 Hz. After n steps from 0 towards a
// target T, the value is T (1 - d^n).
double smootherFactor() { return std::exp (-2.0 * pi * 100.0 / rate); }

// Coefficient whose power over ms milliseconds of samples is 0.01, a fall to 1 % (-40 dB). For
// example, 5000 ms is 882000 samples at this rate.
double releaseCoefFor (double ms) { return std::pow (0.01, 1.0 / (rate * ms * 0.001)); }
} // namespace

TEST (OptoCompressor, ControlsGlideWithTheirStatedStepsPerSample)
{
    // From a reset the threshold takes two smoother steps per sample, the makeup one and the
    // mix four, each towards its target from 0.
    const auto d = smootherFactor();

    for (const int n : { 1, 10, 100, 1000 })
    {
        SCOPED_TRACE (n);
        Opto o (60.0, 80.0);
        float outL, outR;
        const float zero = 0.0f;

        for (int i = 0; i < n; ++i)
            o.unit.process (&zero, &zero, &outL, &outR);

        // A threshold control of 60 targets -30 dB (target = -control / 2). Two steps per sample
        // give the exponent 2n.
        EXPECT_NEAR (o.unit.threshold, -30.0 * (1.0 - std::pow (d, 2.0 * n)), 1e-9);
        EXPECT_NEAR (o.unit.makeupSmoothed, 80.0 * (1.0 - std::pow (d, (double) n)), 1e-9);
        EXPECT_NEAR (o.unit.mixSmoothed, 1.0 - std::pow (d, 4.0 * n), 1e-12);
    }
}

TEST (OptoCompressor, ThresholdAndKneeFollowTheControl)
{
    struct Case { double control, threshold, width; };
    // Threshold is -control / 2 and knee width is control / 40. Control 40 gives -20 dB with a 1
    // dB knee, so the knee spans -20.5 to -19.5.
    const Case cases[] = {
        { 0.0, 0.0, 0.0 },     // hard knee at 0 dB
        { 40.0, -20.0, 1.0 },
        { 100.0, -50.0, 2.5 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.control);
        Opto o (t.control, 25.0);
        float outL, outR;
        const float zero = 0.0f;

        // 20000 samples leave the threshold glide at 30 d^40000, about e^-142, far below the 1e-9
        // tolerance.
        for (int i = 0; i < 20000; ++i)
            o.unit.process (&zero, &zero, &outL, &outR);

        EXPECT_NEAR (o.unit.threshold, t.threshold, 1e-9);
        EXPECT_NEAR (o.unit.kneeWidth, t.width, 1e-9);
        EXPECT_NEAR (o.unit.kneeLow, t.threshold - t.width / 2.0, 1e-9);
        EXPECT_NEAR (o.unit.kneeHigh, t.threshold + t.width / 2.0, 1e-9);
    }
}

TEST (OptoCompressor, BelowThresholdOutputIsMakeupTimesColouredSignalMixedWithDry)
{
    struct Case { double makeupControl, mixPercent, makeupDb; };
    // Makeup in dB is 0.4 x control - 10: 0 gives -10, 25 gives 0, 50 gives 10 and 100 gives 30.
    const Case cases[] = {
        { 0.0, 100.0, -10.0 },
        { 25.0, 100.0, 0.0 },
        { 100.0, 100.0, 30.0 },
        { 100.0, 0.0, 30.0 },
        { 50.0, 50.0, 10.0 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << "makeup " << t.makeupControl << ", mix " << t.mixPercent);
        // A threshold control of 0 puts the threshold at 0 dB, so this quiet sine gets no gain
        // reduction and only makeup and mix act.
        Opto o (0.0, t.makeupControl);
        o.unit.mixPercent = t.mixPercent;
        ColourPath colour;
        const auto wetShare = t.mixPercent / 100.0;
        const auto makeup = std::pow (10.0, t.makeupDb / 20.0);

        const auto input = test::sine (1000.0, rate, 24000, 0.1);
        for (int i = 0; i < 24000; ++i)
        {
            const auto x = input[(size_t) i];
            float outL, outR;
            o.unit.process (&x, &x, &outL, &outR);
            const auto wet = colour.step (x, x);

            // Only the last 4000 samples are checked, after the makeup and mix glides have settled
            // (their residuals fall as d^20000 and d^80000).
            if (i >= 20000)
            {
                // The sample's offset is added once, outside both the wet share and the makeup.
                const auto expected = (1.0 - wetShare) * x + wetShare * makeup * wet.first + colour.usedOffset;
                // A relative tolerance with a 0.01 floor keeps the bound at about 1e-8 near zero
                // crossings instead of collapsing to zero.
                ASSERT_NEAR (outL, expected, 1e-6 * (std::abs (expected) + 0.01)) << "sample " << i;
                ASSERT_EQ (outL, outR);
            }
        }
    }
}

TEST (OptoCompressor, GainReductionFollowsTheKneeAndRatio)
{
    // The detector sits before the gain, so the envelope a signal makes does not depend on the
    // threshold: measure its level first, then place the threshold relative to it.
    double level = 0.0;
    {
        // Threshold control 0 gives a 0 dB threshold; this probe run only records the envelope
        // level the sine settles to.
        Opto probe (0.0, 25.0);
        const auto input = test::sine (1000.0, rate, 20000, 0.3);
        for (int i = 0; i < 20000; ++i)
        {
            const auto x = input[(size_t) i];
            float outL, outR;
            probe.unit.process (&x, &x, &outL, &outR);
        }
        level = 20.0 * std::log10 (probe.unit.envelope);
    }

    struct Case { double overThresholdDb; int32_t gentle; };
    const Case cases[] = {
        { 10.0, 1 },   // well above: ratio 2
        { 10.0, 0 },   // well above: ratio 20
        { 0.2, 1 },    // inside the knee
        { -0.2, 0 },   // inside the knee, below the threshold
        { -6.0, 1 },   // below: no reduction
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << t.overThresholdDb << " dB over, gentle " << t.gentle);
        // The threshold sits overThresholdDb below the measured level. For example, a level of -12
        // dB with 10 dB over gives a -22 dB threshold and a control of 44 on the next line.
        const auto threshold = level - t.overThresholdDb;
        Opto o (-2.0 * threshold, 25.0);
        o.unit.gentleRatio = t.gentle;
        ColourPath colour;

        // Slope is 1 - 1 / ratio: 0.5 for the gentle ratio of 2 and 0.95 for a ratio of 20.
        const auto slope = 1.0 - 1.0 / (t.gentle != 0 ? 2.0 : 20.0);
        // Same rule as control / 40, written in terms of the threshold.
        const auto width = -0.05 * threshold;
        int checked = 0;

        const auto input = test::sine (1000.0, rate, 24000, 0.3);
        for (int i = 0; i < 24000; ++i)
        {
            const auto x = input[(size_t) i];
            float outL, outR;
            o.unit.process (&x, &x, &outL, &outR);
            const auto wet = colour.step (x, x).first;

            // Small wet samples are skipped so the dB ratio taken from them below stays well
            // conditioned.
            if (i < 20000 || std::abs (wet) < 0.05)
                continue;

            const auto l = 20.0 * std::log10 (o.unit.envelope);
            double expectedDb;

            // Inside the knee the reduction grows as the square of the distance from kneeLow. At
            // kneeHigh it reaches -width x slope / 2, which equals (threshold - kneeHigh) x slope,
            // so the curve joins the straight part above without a step.
            if (l > threshold - width / 2.0 && l < threshold + width / 2.0)
                expectedDb = -std::pow (l - (threshold - width / 2.0), 2.0) * slope / (2.0 * width);
            else
                expectedDb = std::min (0.0, (threshold - l) * slope);

            // Mix is fully wet and makeup is 0 dB at control 25, so output over wet, after the
            // offset is removed, is the gain reduction alone.
            const auto measuredDb = 20.0 * std::log10 ((outL - colour.usedOffset) / wet);
            ASSERT_NEAR (measuredDb, expectedDb, 1e-4) << "sample " << i;
            ++checked;
        }

        EXPECT_GT (checked, 1000);

        // Only well above the knee: the reduction must settle near -over x slope, for example -5
        // dB at ratio 2 and -9.5 dB at ratio 20 for 10 dB over.
        if (t.overThresholdDb > 1.0)
        {
            const auto steadyDb = -t.overThresholdDb * slope;
            const auto l = 20.0 * std::log10 (o.unit.envelope);
            EXPECT_NEAR (std::min (0.0, (threshold - l) * slope), steadyDb, 0.1);
        }
    }
}

TEST (OptoCompressor, ReleaseLengthensWithTheCrestOfTheChannels)
{
    struct Case { double rightShare; double releaseMs; };
    // Release in ms is crest x 4940 + 60, where crest = max(|L|,|R|) / (|L+R| / 2). Share 0.5
    // gives 1 / 0.75, about 1.333, and 6646.7 ms.
    const Case cases[] = {
        { 1.0, 5000.0 },  // identical channels: crest 1
        { 0.5, 6646.7 },  // crest 1 / 0.75
        { 0.0, 9940.0 },  // one silent channel: crest 2
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.rightShare);
        Opto o (60.0, 25.0);
        ColourPath colour;
        std::pair<double, double> previous { 0.0, 0.0 };

        const auto input = test::sine (440.0, rate, 3000, 0.2);
        for (int i = 0; i < 3000; ++i)
        {
            const auto l = input[(size_t) i];
            const auto r = (float) (l * t.rightShare);
            float outL, outR;
            o.unit.process (&l, &r, &outL, &outR);
            const auto wet = colour.step (l, r);

            // The unit's release comes from the previous sample's coloured values, so the check
            // uses those. Near-zero samples are skipped because the crest ratio is unstable there.
            if (i > 0 && std::abs (previous.first) > 1e-3)
            {
                const auto crest = std::max (std::abs (previous.first), std::abs (previous.second))
                                 / (std::abs (previous.first + previous.second) * 0.5);
                const auto expected = releaseCoefFor (crest * 4940.0 + 60.0);
                ASSERT_NEAR (o.unit.releaseCoef, expected, 1e-12) << "sample " << i;
                // Guards the table: the crest measured from the coloured signal must match the
                // case's nominal release within 2 ms.
                ASSERT_NEAR (crest * 4940.0 + 60.0, t.releaseMs, 2.0);
            }

            // Left and right take different steps of the mix glide, so they agree once it settles.
            if (t.rightShare == 1.0 && i >= 2500)
            {
                ASSERT_EQ (outL, outR);
            }

            // Keep this sample's coloured values for the next iteration's release check.
            previous = wet;
        }
    }
}

TEST (OptoCompressor, SilenceAfterResetDoesNotDisableTheDetector)
{
    // Both previous coloured values are 0 on the first sample after a reset; the release must stay
    // finite so a later loud signal is still compressed.
    for (const int silentSamples : { 1, 2, 10, 1000 })
    {
        SCOPED_TRACE (silentSamples);
        Opto o (100.0, 25.0);
        float outL, outR;
        const float zero = 0.0f;

        for (int i = 0; i < silentSamples; ++i)
        {
            o.unit.process (&zero, &zero, &outL, &outR);
            ASSERT_TRUE (std::isfinite (o.unit.releaseCoef));
            ASSERT_TRUE (std::isfinite (o.unit.envelope));
        }

        // With both previous coloured values at 0, the release lands at the 5000 ms of a crest of
        // 1.
        EXPECT_NEAR (o.unit.releaseCoef, releaseCoefFor (5000.0), 1e-12);

        ColourPath colour;
        // Advance the colour path by the same silent steps, so its filter state and offset sign
        // match the unit's when the sine starts.
        for (int i = 0; i < silentSamples; ++i)
            colour.step (0.0f, 0.0f);

        double peakOut = 0.0, peakWet = 0.0;
        const auto input = test::sine (1000.0, rate, 20000, 0.5);
        for (int i = 0; i < 20000; ++i)
        {
            const auto x = input[(size_t) i];
            o.unit.process (&x, &x, &outL, &outR);
            const auto wet = colour.step (x, x).first;

            if (i >= 15000)
            {
                peakOut = std::max (peakOut, (double) std::abs (outL));
                peakWet = std::max (peakWet, std::abs (wet));
            }
        }

        ASSERT_TRUE (std::isfinite (o.unit.envelope));
        // A factor of 0.1 is a 20 dB reduction.
        EXPECT_LT (peakOut, peakWet * 0.1); // tens of decibels of reduction at a -50 dB threshold
    }
}

TEST (OptoCompressor, RatioSwitchesAtTheNextSampleAndKeepsTheKneeCentred)
{
    Opto o (100.0, 25.0);
    float outL, outR;
    const float zero = 0.0f;

    for (int i = 0; i < 20000; ++i)
        o.unit.process (&zero, &zero, &outL, &outR);

    // Threshold control 100 has settled to -50 dB with a 2.5 dB knee, running at the gentle ratio
    // of 2.
    EXPECT_EQ (o.unit.ratio, 2.0);
    o.unit.gentleRatio = 0;
    o.unit.process (&zero, &zero, &outL, &outR);

    // The new ratio is already in use after one call, while the knee stays centred on -50 dB.
    EXPECT_EQ (o.unit.ratio, 20.0);
    EXPECT_NEAR (o.unit.kneeLow, -51.25, 1e-9);
    EXPECT_NEAR (o.unit.kneeHigh, -48.75, 1e-9);
}

TEST (OptoCompressor, ResetRestoresTheStartingStateAndKeepsTheControls)
{
    Opto o (70.0, 90.0);
    float outL, outR;

    const auto input = test::sine (300.0, rate, 500, 0.8);
    for (int i = 0; i < 500; ++i)
    {
        const auto x = input[(size_t) i];
        o.unit.process (&x, &x, &outL, &outR);
    }

    o.unit.reset();

    EXPECT_EQ (o.unit.envelope, 0.0);
    EXPECT_EQ (o.unit.threshold, 0.0);
    EXPECT_EQ (o.unit.ratio, 20.0);
    EXPECT_EQ (o.unit.lastRatio, 20.0);
    // Exact equality, so reset must produce these values exactly, not just approximately.
    EXPECT_EQ (o.unit.attackCoef, 0.97933);
    EXPECT_EQ (o.unit.releaseCoef, 0.99791);
    EXPECT_EQ (o.unit.mixSmoothed, 0.0);
    EXPECT_EQ (o.unit.makeupSmoothed, 0.0);
    EXPECT_EQ (o.unit.offset, 1e-15);
    EXPECT_EQ (o.unit.colourL.y1, 0.0);
    EXPECT_EQ (o.unit.sideShelfS1, 0.0);
    // Reset leaves the user controls untouched.
    EXPECT_EQ (o.unit.thresholdControl, 70.0);
    EXPECT_EQ (o.unit.makeupControl, 90.0);

    // After the reset the unit behaves as a fresh one.
    Opto fresh (70.0, 90.0);
    // Bit-exact comparison: any state that reset fails to clear would show up as a mismatch here.
    for (int i = 0; i < 500; ++i)
    {
        const auto x = input[(size_t) i];
        float freshL, freshR;
        o.unit.process (&x, &x, &outL, &outR);
        fresh.unit.process (&x, &x, &freshL, &freshR);
        ASSERT_EQ (outL, freshL) << "sample " << i;
    }
}

TEST (OptoCompressor, ProcessingDoesNotAllocate)
{
    Opto o (50.0, 50.0);
    float outL, outR;
    const auto input = test::sine (100.0, rate, 1000, 0.9);
    // The input is generated before the counter exists, so only the process calls fall inside its
    // span.
    test::AllocationCounter counter;

    for (int i = 0; i < 1000; ++i)
    {
        const auto x = input[(size_t) i];
        o.unit.process (&x, &x, &outL, &outR);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (OptoCompressor, MonoRunMatchesTheLeftOutputBitForBit)
{
    // Threshold, makeup and ratio move between runs, so the detector passes through the knee,
    // below it (where the level's logarithm is skipped) and far above it.
    for (double rate : { 192000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        OptoCompressor stereo, mono;
        for (auto* c : { &stereo, &mono })
        {
            c->rate = rate;
            c->reset();
        }

        const auto mismatches = test::countRunMismatches (
            [&] (int run) {
                for (auto* c : { &stereo, &mono })
                {
                    // The control values step through 0 to 100. Every run with run % 11 == 10
                    // switches to ratio 20, and the mix drops to 40 % from run 60 on.
                    c->thresholdControl = (run * 13) % 101;
                    c->makeupControl = (run * 29) % 101;
                    c->gentleRatio = run % 11 == 10 ? 0 : 1;
                    c->mixPercent = run < 60 ? 100.0 : 40.0;
                }
            },
            [&] (float x) {
                float left = 0.0f, right = 0.0f;
                stereo.process (&x, &x, &left, &right);
                return left;
            },
            [&] (float* samples, int n) { mono.processMono (samples, n); },
            1.5f, 120);

        EXPECT_EQ (mismatches, 0);
    }
}
