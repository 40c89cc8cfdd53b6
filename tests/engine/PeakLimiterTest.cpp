// The limiter's look-ahead delay, its instant attack and release, and its ceiling.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "dsp/PeakLimiter.h"
#include "modules/UnitKinds.h"

#include <cmath>
#include <vector>

using namespace korvane;

namespace
{
// The limiter as the module slot configures it: no look-ahead, 60 ms release, unity input gain.
PeakLimiter makeSlotLimiter (double rate, float ceiling)
{
    // The ceiling is written after configure, replacing the value configure gave it.
    PeakLimiter lim;
    KindAlgorithm<ModKind::Limiter>::configure (lim, rate);
    lim.ceiling = ceiling;
    return lim;
}
} // namespace

TEST (PeakLimiter, SignalsBelowTheCeilingAreOnlyDelayedByTheLookahead)
{
    struct Case { double rate; float lookaheadMs; int expectedDelay; };
    // The delay is lookaheadMs x rate / 1000, truncated, with a minimum of 1. For example, 1 ms at
    // 44100 Hz is 44.1, giving 44; 0.5 ms at 192000 Hz gives 96; and zero or negative values give
    // 1.
    const Case cases[] {
        { 48000.0, 0.0f, 1 },     // the slot's setting
        { 48000.0, 0.03f, 1 },    // 1.44 samples: below 2 means 1
        { 48000.0, -5.0f, 1 },
        { 48000.0, 1.0f, 48 },
        { 44100.0, 1.0f, 44 },    // 44.1 truncated
        { 192000.0, 0.5f, 96 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " lookahead " << c.lookaheadMs << " ms");
        PeakLimiter lim;
        lim.prepare (c.rate, c.lookaheadMs);
        EXPECT_EQ (lim.lookahead, c.expectedDelay);

        // An impulse at sample 3 must come out unchanged, exactly expectedDelay samples later,
        // with every other output 0.
        for (int n = 0; n < 3 * c.expectedDelay + 10; ++n)
        {
            float l = n == 3 ? 0.9f : 0.0f;
            float r = n == 3 ? -0.5f : 0.0f;
            lim.process (&l, &r);
            EXPECT_EQ (l, n == 3 + c.expectedDelay ? 0.9f : 0.0f) << "sample " << n;
            EXPECT_EQ (r, n == 3 + c.expectedDelay ? -0.5f : 0.0f) << "sample " << n;
        }
    }
}

TEST (PeakLimiter, IsolatedPeakIsScaledToTheCeilingAndGainRecoversWithTheRelease)
{
    // A spike of 2 inside a steady 0.1: the gain drops at once to ceiling / 2, the spike
    // leaves exactly at the ceiling, and the gain then returns to 1 as 1 - 0.75 e^(-t / 60 ms).
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const float ceiling = 0.5f;
        auto lim = makeSlotLimiter (rate, ceiling);
        const int spikeAt = 100;
        // 60 ms in samples: 2880 at 48 kHz and 11520 at 192 kHz.
        const int releaseSamples = (int) std::lround (0.06 * rate);
        std::vector<float> out;

        for (int n = 0; n <= spikeAt + 1 + releaseSamples; ++n)
        {
            float l = n == spikeAt ? 2.0f : 0.1f, r = l;
            lim.process (&l, &r);
            out.push_back (l);
        }

        EXPECT_FLOAT_EQ (out[(size_t) spikeAt - 1], 0.1f);
        // With one sample of delay the spike is seen while 0.1 is leaving, so that sample is
        // scaled by ceiling / 2 = 0.25.
        EXPECT_FLOAT_EQ (out[(size_t) spikeAt], 0.1f * 0.25f); // the gain reacts a sample ahead
        EXPECT_FLOAT_EQ (out[(size_t) spikeAt + 1], ceiling);

        // After one release time the gain is 1 - 0.75 e^-1, about 0.724.
        const double expectedGain = 1.0 - 0.75 * std::exp (-releaseSamples / (0.06 * rate));
        EXPECT_NEAR (out.back() / 0.1, expectedGain, 1e-4);
    }
}

TEST (PeakLimiter, LoudSineNeverExceedsTheCeiling)
{
    // Ceilings the slot produces: G(18a - 18) at a = 0, 0.5 and 1.
    for (float ceilingDb : { -18.0f, -9.0f, 0.0f })
    {
        SCOPED_TRACE (ceilingDb);
        // Linear ceilings of about 0.126, 0.355 and 1.0.
        const auto ceiling = (float) std::pow (10.0, ceilingDb / 20.0);
        auto lim = makeSlotLimiter (192000.0, ceiling);
        float peak = 0.0f;

        for (int n = 0; n < 192000; ++n)
        {
            // An amplitude of 4 is 12 dB above even the 0 dB ceiling.
            float l = 4.0f * (float) std::sin (2.0 * M_PI * 100.0 * n / 192000.0), r = l;
            lim.process (&l, &r);
            EXPECT_LE (std::abs (l), ceiling);
            peak = std::max (peak, std::abs (l));
        }

        EXPECT_GT (peak, 0.99f * ceiling); // limited, not crushed
    }
}

TEST (PeakLimiter, ResetClearsDelayAndGain)
{
    auto lim = makeSlotLimiter (48000.0, 0.25f);
    float l = 1.0f, r = 1.0f;
    lim.process (&l, &r);
    // An input of 1 exceeds the 0.25 ceiling, so the gain drops at once.
    EXPECT_LT (lim.gain, 1.0f);

    lim.reset();
    EXPECT_EQ (lim.gain, 1.0f);
    l = r = 0.0f;
    lim.process (&l, &r);
    EXPECT_EQ (l, 0.0f); // the loud sample held in the delay is gone
    EXPECT_EQ (r, 0.0f);
}

TEST (PeakLimiter, ProcessingDoesNotAllocate)
{
    auto lim = makeSlotLimiter (192000.0, 0.5f);
    korvane::test::AllocationCounter counter;

    for (int n = 0; n < 4096; ++n)
    {
        float l = std::sin ((float) n * 0.01f) * 3.0f, r = l;
        lim.process (&l, &r);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (PeakLimiter, MonoRunMatchesTheLeftChannelBitForBit)
{
    for (float lookaheadMs : { 0.0f, 0.05f })
    {
        SCOPED_TRACE (lookaheadMs);
        auto stereo = makeSlotLimiter (192000.0, 0.5f);
        auto mono = makeSlotLimiter (192000.0, 0.5f);
        // prepare is called again after configure to apply the look-ahead under test: 0, or 0.05
        // ms, which is 9 samples at 192 kHz.
        stereo.prepare (192000.0, lookaheadMs);
        mono.prepare (192000.0, lookaheadMs);

        const auto mismatches = test::countRunMismatches (
            [&] (int run) {
                for (auto* lim : { &stereo, &mono })
                {
                    lim->ceiling = 0.1f + 0.05f * (float) (run % 19);
                    // The ceiling steps through 0.1 to 1.0 across runs, and the input gain doubles
                    // from run 40 on.
                    lim->inputGain = run < 40 ? 1.0f : 2.0f;
                }
            },
            [&] (float x) {
                float right = x;
                stereo.process (&x, &right);
                return x;
            },
            [&] (float* samples, int n) { mono.processMono (samples, n); },
            2.0f);

        EXPECT_EQ (mismatches, 0);
    }
}
