// Exciter: the stage formulas, drive smoothing, modes, blocked 0 Hz and the coefficient rate.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "dsp/Exciter.h"
#include "modules/UnitKinds.h"
#include "PlainUnits.h"

#include <cmath>

using namespace korvane;

namespace
{
// Constants and helpers shared by the tests below; pi is written out as a double so that the
// reference formulas and the unit are computed from the same value.
constexpr double pi = 3.141592653589793;

/** The unit as the module slot configures it (processing, stage control 0.5, unity output). */
Exciter preparedExciter (double rate, double amount, double mix)
{
    Exciter e;
    // The slot's own configure step prepares the unit for the rate, so every test sees the
    // module's coefficients and settings; amount and mix are then set on top of that.
    KindAlgorithm<ModKind::Exciter>::configure (e, rate);
    e.amount = amount;
    e.mix = mix;
    return e;
}

/** One channel written straight from the stage's formulas. */
using ReferenceStage = test::PlainExciterStage;

/** Steady-state gain in decibels of a sine through the prepared unit's left output. */
double sineGainDb (double rate, double amount, double hz)
{
    auto e = preparedExciter (rate, amount, 1.0);
    // Half a second lets the drive smoother and the stages settle before 0.2 s is measured; at
    // 192000 Hz that is 96000 settling samples and 38400 measured ones.
    const int settle = (int) (rate * 0.5);
    const int measure = (int) (rate * 0.2);
    double sumIn = 0.0, sumOut = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        // Both channels get the same 0.01-amplitude sine, and only the left output is summed. With
        // mix 1.0 this is the wet path alone.
        const auto x = 0.01 * std::sin (2.0 * pi * hz * i / rate);
        double l, r;
        e.process (x, x, &l, &r);

        if (i >= settle)
        {
            sumIn += x * x;
            sumOut += l * l;
        }
    }

    // The ratio of summed squares is a power ratio, so 10 log10 gives decibels; an output at twice
    // the input's amplitude gives 10 log10 (4), about 6.02 dB.
    return 10.0 * std::log10 (sumOut / sumIn);
}
} // namespace

TEST (Exciter, OutputFollowsTheSectionFormulasAndTheDriveSmoothers)
{
    struct Case { double rate, amount, mix, stageControl, outputGain; bool sameInputs; };
    const Case cases[] = {
        { 192000.0, 0.0, 1.0, 0.5, 1.0, true },         // no drive: the stage's own response / 1.3
        { 192000.0, 0.952381, 1.0, 0.5, 1.0, true },    // the largest drive the module allows
        { 176400.0, 0.4, 0.3, 0.5, 1.0, false },
        { 384000.0, 0.7, 0.8, 0.2, 0.5, true },         // coefficients at 192000
        { 384000.0, 0.7, 0.8, 0.2, 0.5, false },
        { 48000.0, 1.0, 0.5, 0.0, 2.0, false },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << t.rate << " Hz, amount " << t.amount << ", mix " << t.mix
                                         << (t.sameInputs ? ", same inputs" : ""));
        auto e = preparedExciter (t.rate, t.amount, t.mix);
        e.stageControl = t.stageControl;
        e.outputGain = t.outputGain;

        // k is the drive smoother's one-pole coefficient for a 200 Hz corner at the full rate; at
        // 192000 Hz, k = exp (-2π·200/192000), about 0.99348.
        const auto k = std::exp (-2.0 * pi * 200.0 / t.rate);
        ReferenceStage left, right;
        // The reference stages use the coefficient rate: the whole part of the rate, capped at
        // 192000, so the 384000 cases compute with 192000.
        left.fs = right.fs = std::min (std::floor (t.rate), 192000.0);
        double h = 0.0;

        for (int i = 0; i < 5000; ++i)
        {
            const auto inL = 0.5 * std::sin (2.0 * pi * 3000.0 * i / t.rate) + 0.3 * std::sin (2.0 * pi * 90.0 * i / t.rate);
            const auto inR = t.sameInputs ? inL : 0.8 * std::cos (2.0 * pi * 700.0 * i / t.rate);

            // h starts at 0 and glides toward amount, mirroring the unit's smoothed drive sample
            // by sample.
            h = (1.0 - k) * t.amount + k * h;
            // The stage is fed the input lifted by 24h dB; its output is cut by 8h dB, scaled by
            // the fixed 1/1.3 and divided by pre again. At h = 0.5, pre = 10^0.6 (about 3.98) and
            // post = 10^-0.2 (about 0.631).
            const auto pre = std::pow (10.0, 24.0 * h / 20.0);
            const auto post = std::pow (10.0, -8.0 * h / 20.0);
            const auto wetL = left.step (pre * inL, h, t.stageControl) * post / 1.3 / pre;
            const auto wetR = right.step (pre * inR, h, t.stageControl) * post / 1.3 / pre;

            double outL, outR;
            e.process (inL, inR, &outL, &outR);

            // The output is the dry/wet crossfade by mix, times outputGain. ASSERT stops a case at
            // its first mismatching sample, so one error is reported once.
            ASSERT_NEAR (outL, (inL * (1.0 - t.mix) + wetL * t.mix) * t.outputGain, 1e-9) << "sample " << i;
            ASSERT_NEAR (outR, (inR * (1.0 - t.mix) + wetR * t.mix) * t.outputGain, 1e-9) << "sample " << i;
        }
    }
}

TEST (Exciter, ColourMatchesTheAnalogueDesign)
{
    // No drive lifts everything above about 200 Hz by about 2.6 dB, then the wet path's fixed
    // 1 / 1.3; the largest drive ends at about +9 dB in the highs and -6.5 dB at 100 Hz.
    const auto fixedDb = -20.0 * std::log10 (1.3);
    struct Case { double amount, hz, expectedDb; };
    const Case cases[] = {
        { 0.0, 1000.0, 2.6 + fixedDb },
        { 0.0, 10000.0, 2.6 + fixedDb },
        { 0.9523809523809523, 100.0, -6.5 },
        { 0.9523809523809523, 10000.0, 9.0 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << t.amount << ", " << t.hz << " Hz");
        // Each case must land within 0.3 dB of the design figure.
        EXPECT_NEAR (sineGainDb (192000.0, t.amount, t.hz), t.expectedDb, 0.3);
    }
}

TEST (Exciter, ModesPassSilenceOrProcessWhileTheStagesRun)
{
    struct Case { int32_t mode; bool passes; };
    // Mode 0 must pass the input unchanged, and modes 2 and -1 must give exact silence.
    const Case cases[] = { { 0, true }, { 2, false }, { -1, false } };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.mode);
        auto e = preparedExciter (176400.0, 0.5, 1.0);
        e.mode = t.mode;
        // A second unit, left in its configured mode, gets the same input and serves as the
        // reference for the stage state.
        auto processing = preparedExciter (176400.0, 0.5, 1.0);

        for (int i = 0; i < 200; ++i)
        {
            const auto x = std::sin (0.05 * i);
            double l, r, pl, pr;
            e.process (x, -x, &l, &r);
            processing.process (x, -x, &pl, &pr);

            ASSERT_EQ (l, t.passes ? x : 0.0);
            ASSERT_EQ (r, t.passes ? -x : 0.0);
        }

        // The stages ran exactly as in a processing unit, so switching back to mode 1 is seamless.
        EXPECT_EQ (e.stageL.w1, processing.stageL.w1);
        EXPECT_EQ (e.stageR.w2, processing.stageR.w2);
        // The drive smoother also advanced while the unit passed or silenced its output.
        EXPECT_EQ (e.driveSmoothed, processing.driveSmoothed);
    }
}

TEST (Exciter, ConstantInputLeavesOnlyTheDryShare)
{
    for (const double mix : { 1.0, 0.5, 0.0 })
    {
        SCOPED_TRACE (mix);
        // After one second of constant input only the dry share remains, because the wet path
        // carries nothing at 0 Hz. For example, mix 0.5 leaves 0.2 and -0.1.
        auto e = preparedExciter (192000.0, 0.6, mix);
        double l = 0.0, r = 0.0;

        for (int i = 0; i < 192000; ++i)
            e.process (0.4, -0.2, &l, &r);

        EXPECT_NEAR (l, 0.4 * (1.0 - mix), 1e-7);
        EXPECT_NEAR (r, -0.2 * (1.0 - mix), 1e-7);
    }
}

TEST (Exciter, CoefficientRateIsAWholeNumberFromOneTo192000)
{
    struct Case { double rate, fs; };
    const Case cases[] = {
        { 176400.0, 176400.0 }, { 44100.7, 44100.0 }, { 192000.0, 192000.0 }, { 352800.0, 192000.0 },
        { 768000.0, 192000.0 }, { 1.9, 1.0 }, { 0.5, 1.0 }, { 0.0, 1.0 }, { -48000.0, 1.0 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.rate);
        ExciterStage stage;
        // setRate floors the rate and clamps it to 1 through 192000. So 44100.7 gives 44100,
        // 352800 gives 192000, 1.9 gives 1, and 0.5, 0 or a negative rate give 1.
        stage.setRate (t.rate);
        EXPECT_EQ (stage.fs, t.fs);
    }
}

TEST (Exciter, ResetClearsTheStagesAndSetsTheDriveSmoother)
{
    for (const double rate : { 176400.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto e = preparedExciter (rate, 0.9, 0.7);
        double l, r;

        for (int i = 0; i < 300; ++i)
            e.process (0.3 * std::sin (0.2 * i), 0.1, &l, &r);

        e.reset();

        // The smoother is computed at the full rate and not the capped one: the 384000 case is
        // checked against exp at 384000, and smoothGain is 1 - smoothCoef.
        EXPECT_NEAR (e.smoothCoef, std::exp (-2.0 * pi * 200.0 / rate), 1e-15);
        EXPECT_NEAR (e.smoothGain, 1.0 - std::exp (-2.0 * pi * 200.0 / rate), 1e-15);
        EXPECT_EQ (e.driveSmoothed, 0.0);
        // reset clears the running state but keeps the amount and mix parameters.
        EXPECT_EQ (e.amount, 0.9);
        EXPECT_EQ (e.mix, 0.7);

        for (const auto* stage : { &e.stageL, &e.stageR })
        {
            EXPECT_EQ (stage->drive, 0.0);
            EXPECT_EQ (stage->control, 0.0);
            EXPECT_EQ (stage->w1, 0.0);
            EXPECT_EQ (stage->w2, 0.0);
            // The stages keep their coefficient rate, capped at 192000.
            EXPECT_EQ (stage->fs, std::min (rate, 192000.0));
        }

        // After the reset the unit behaves as a fresh one.
        auto fresh = preparedExciter (rate, 0.9, 0.7);
        for (int i = 0; i < 300; ++i)
        {
            double fl, fr;
            e.process (0.3 * std::sin (0.2 * i), 0.1, &l, &r);
            fresh.process (0.3 * std::sin (0.2 * i), 0.1, &fl, &fr);
            ASSERT_EQ (l, fl);
            ASSERT_EQ (r, fr);
        }
    }
}

TEST (Exciter, ProcessingDoesNotAllocate)
{
    auto e = preparedExciter (176400.0, 0.8, 0.5);
    double l, r;
    // The counter is created after the unit is prepared, so it covers only the processing loop.
    test::AllocationCounter counter;

    for (int i = 0; i < 1000; ++i)
        e.process (std::sin (0.01 * i), 0.0, &l, &r);

    EXPECT_EQ (counter.count(), 0u);
}

TEST (Exciter, MonoRunMatchesTheLeftChannelBitForBit)
{
    // Drive and mix move between runs; the modes and a bypassed stage control are covered too.
    for (int mode : { 1, 0, 2 })
    {
        SCOPED_TRACE (mode);
        auto stereo = preparedExciter (192000.0, 0.3, 0.5);
        auto mono = preparedExciter (192000.0, 0.3, 0.5);

        const auto mismatches = test::countRunMismatches (
            [&] (int run) {
                for (auto* e : { &stereo, &mono })
                {
                    e->mode = mode;
                    // Amount steps through seven levels, from 0 to the module's largest drive in
                    // sixths, and mix steps through five levels, from 0 to 1 in quarters. Both
                    // change between runs so that the smoothers move during the comparison.
                    e->amount = (run % 7) * 0.9523809523809523 / 6.0;
                    e->mix = (run % 5) * 0.25;
                    // From run 40 on, stage control drops from 0.5 to 0.2.
                    e->stageControl = run < 40 ? 0.5 : 0.2;
                }
            },
            [&] (float x) {
                double left = 0.0, right = 0.0;
                // The stereo unit gets the same sample on both channels, and only its left output
                // is compared with the mono block run.
                stereo.process ((double) x, (double) x, &left, &right);
                return (float) left;
            },
            [&] (float* samples, int n) { mono.processMono (samples, n); },
            3.0f);

        EXPECT_EQ (mismatches, 0);
    }
}
