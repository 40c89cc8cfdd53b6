// The compressor's static curve for steady inputs, its attack and release, and its silence.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "dsp/SoftKneeCompressor.h"
#include "modules/UnitKinds.h"

#include <cmath>

using namespace korvane;

namespace
{
// The compressor as the module slot configures it: 6 dB knee, 3 ms attack, 100 ms release,
// no make-up, fully wet, peak detection.
SoftKneeCompressor makeSlotCompressor (double rate)
{
    SoftKneeCompressor c;
    KindAlgorithm<ModKind::Compressor>::configure (c, rate);
    return c;
}

using test::toDb;

/** Runs a steady level through both channels for a second and returns the final gain. */
double settledGain (SoftKneeCompressor& c, float amplitude, double rate)
{
    float l = 0.0f, r = 0.0f;

    for (int i = 0; i < (int) rate; ++i)
    {
        l = amplitude;
        r = -amplitude;
        c.process (&l, &r);
    }

    EXPECT_FLOAT_EQ (l, -r);
    return (double) l / amplitude;
}
} // namespace

TEST (SoftKneeCompressor, SteadyLevelsFollowTheStaticCurve)
{
    // Gain changes worked out by hand from the curve: (1/ratio - 1) * (over + knee/2)^2 /
    // (2 knee) inside the knee, (1/ratio - 1) * over above it, plus the makeup gain.
    struct Case { float thresholdDb, overDb, ratio, kneeDb, makeupDb; bool rms; double expectedDb; };
    const Case cases[] {
        { -18.0f, -10.0f, 4.0f, 6.0f, 0.0f, false, 0.0 },
        { -18.0f, -3.0f, 4.0f, 6.0f, 0.0f, false, 0.0 },     // knee's lower edge
        { -18.0f, 0.0f, 4.0f, 6.0f, 0.0f, false, -0.5625 },  // -0.75 * 9 / 12
        { -18.0f, 3.0f, 4.0f, 6.0f, 0.0f, false, -2.25 },    // -0.75 * 36 / 12
        { -18.0f, 6.0f, 4.0f, 6.0f, 0.0f, false, -4.5 },
        { -18.0f, 12.0f, 4.0f, 6.0f, 0.0f, false, -9.0 },
        { -40.0f, 12.0f, 10.0f, 6.0f, 0.0f, false, -10.8 },  // slot's lowest threshold, highest ratio
        { 0.0f, 6.0f, 4.0f, 6.0f, 0.0f, false, -4.5 },       // slot's highest threshold, input above 1
        { -18.0f, 12.0f, 1.0f, 6.0f, 0.0f, false, 0.0 },     // ratio 1 never compresses
        { -18.0f, 3.0f, 4.0f, 0.0f, 0.0f, false, -2.25 },    // hard knee
        { -18.0f, -0.5f, 4.0f, 0.0f, 0.0f, false, 0.0 },
        { -18.0f, 6.0f, 4.0f, 6.0f, 6.0f, false, 1.5 },      // makeup added after the curve
        { -18.0f, 6.0f, 4.0f, 6.0f, 0.0f, true, -4.5 },      // RMS of a steady level is the level
    };

    for (double rate : { 48000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " threshold " << c.thresholdDb << " over " << c.overDb
                                             << " ratio " << c.ratio << " knee " << c.kneeDb << " makeup " << c.makeupDb
                                             << " rms " << c.rms);
            auto comp = makeSlotCompressor (rate);
            comp.thresholdDb = c.thresholdDb;
            comp.ratio = c.ratio;
            comp.kneeDb = c.kneeDb;
            comp.makeupDb = c.makeupDb;
            comp.rmsDetect = c.rms;

            const auto amplitude = (float) std::pow (10.0, (c.thresholdDb + c.overDb) / 20.0);
            EXPECT_NEAR (toDb (settledGain (comp, amplitude, rate)), c.expectedDb, 1e-3);
        }
    }
}

TEST (SoftKneeCompressor, MixBlendsTheGainLinearly)
{
    auto comp = makeSlotCompressor (48000.0);
    comp.thresholdDb = -18.0f;
    comp.mix = 0.5f;

    // 12 dB over at ratio 4 is -9 dB of compression, half of it mixed with the dry signal.
    const double expected = 0.5 + 0.5 * std::pow (10.0, -9.0 / 20.0);
    EXPECT_NEAR (settledGain (comp, (float) std::pow (10.0, -6.0 / 20.0), 48000.0), expected, 1e-4);
}

TEST (SoftKneeCompressor, EnvelopeRisesWithAttackAndFallsWithRelease)
{
    // A step from silence to 12 dB over the threshold: after n samples the envelope is
    // A (1 - e^(-n / attack samples)); the following drop back to silence lets it fall as
    // e^(-n / release samples). Both stay above the knee here, so the gain is -0.75 * over.
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto comp = makeSlotCompressor (rate);
        comp.thresholdDb = -30.0f;
        comp.ratio = 4.0f;

        const double amplitude = std::pow (10.0, -18.0 / 20.0);
        const int attackSamples = (int) std::lround (0.003 * rate);
        const auto gainForEnvelope = [] (double envelope)
        {
            const double over = toDb (envelope) + 30.0;
            return std::pow (10.0, -0.75 * over / 20.0);
        };

        float l = 0.0f, r = 0.0f;

        for (int n = 1; n <= attackSamples; ++n)
        {
            l = r = (float) amplitude;
            comp.process (&l, &r);
        }

        const double attackEnvelope = amplitude * (1.0 - std::exp (-attackSamples / (0.003 * rate)));
        EXPECT_NEAR (l / amplitude, gainForEnvelope (attackEnvelope), 1e-3);

        for (int n = 0; n < (int) rate; ++n)
        {
            l = r = (float) amplitude;
            comp.process (&l, &r);
        }

        // A tiny probe in place of silence shows the gain while the envelope releases.
        const float probe = 1.0e-6f;
        const int releaseSamples = (int) std::lround (0.05 * rate);

        for (int n = 1; n <= releaseSamples; ++n)
        {
            l = r = probe;
            comp.process (&l, &r);
        }

        const double releaseEnvelope = (amplitude - probe) * std::exp (-releaseSamples / (0.1 * rate)) + probe;
        EXPECT_NEAR (l / probe, gainForEnvelope (releaseEnvelope), 1e-3);
    }
}

TEST (SoftKneeCompressor, SilencePassesAsSilenceAndResetForgetsTheEnvelope)
{
    auto comp = makeSlotCompressor (192000.0);
    comp.thresholdDb = -40.0f;
    comp.ratio = 10.0f;

    float l = 0.0f, r = 0.0f;
    comp.process (&l, &r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    for (int n = 0; n < 10000; ++n)
    {
        l = r = 1.0f;
        comp.process (&l, &r);
    }

    EXPECT_LT (l, 0.1f); // 40 dB over, compressed by 36 dB

    comp.reset();
    EXPECT_EQ (comp.envelope, 0.0f);
    l = r = 0.001f; // 20 dB below the threshold
    comp.process (&l, &r);
    EXPECT_EQ (l, 0.001f);
}

TEST (SoftKneeCompressor, ProcessingDoesNotAllocate)
{
    auto comp = makeSlotCompressor (192000.0);
    korvane::test::AllocationCounter counter;

    for (int n = 0; n < 4096; ++n)
    {
        comp.thresholdDb = -40.0f + (float) (n % 40);
        comp.ratio = 1.0f + (float) (n % 9);
        float l = std::sin ((float) n * 0.01f), r = l;
        comp.process (&l, &r);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (SoftKneeCompressor, MonoRunMatchesTheLeftChannelBitForBit)
{
    for (bool rms : { false, true })
    {
        SCOPED_TRACE (rms);
        auto stereo = makeSlotCompressor (192000.0);
        auto mono = makeSlotCompressor (192000.0);

        const auto mismatches = test::countRunMismatches (
            [&] (int run) {
                for (auto* c : { &stereo, &mono })
                {
                    c->rmsDetect = rms;
                    c->thresholdDb = -40.0f + (float) ((run * 7) % 41);
                    c->ratio = 1.0f + (float) (run % 10);
                    c->kneeDb = run % 9 == 8 ? 0.0f : 6.0f;
                    c->makeupDb = run < 50 ? 0.0f : 3.0f;
                    c->mix = run % 3 == 2 ? 0.5f : 1.0f;
                }
            },
            [&] (float x) {
                float right = x;
                stereo.process (&x, &right);
                return x;
            },
            [&] (float* samples, int n) { mono.processMono (samples, n); },
            1.5f);

        EXPECT_EQ (mismatches, 0);
    }
}
