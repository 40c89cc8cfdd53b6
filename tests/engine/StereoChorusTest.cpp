// The chorus's dry path, its fixed and swept delays, and its cleared state after reset.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "StereoFeed.h"
#include "dsp/StereoChorus.h"
#include "modules/UnitKinds.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace korvane;

namespace
{
// The chorus as the module slot configures it: two voices, no stereo offset, half wet.
StereoChorus makeSlotChorus (double rate)
{
    StereoChorus chorus;
    KindAlgorithm<ModKind::Chorus>::configure (chorus, rate);
    return chorus;
}
} // namespace

TEST (StereoChorus, MixZeroPassesTheInputUnchanged)
{
    for (int voices : { 2, 3 })
    {
        SCOPED_TRACE (voices);
        StereoChorus chorus;
        chorus.prepare (192000.0);
        chorus.voices = voices;
        chorus.mix = 0.0f;
        chorus.lfoRateHz = 4.05f;
        chorus.depthMs = 8.5f;
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int n = 0; n < 20000; ++n)
        {
            const float inL = noise (random), inR = noise (random);
            float l = inL, r = inR;
            chorus.process (&l, &r);
            ASSERT_EQ (l, inL);
            ASSERT_EQ (r, inR);
        }
    }
}

TEST (StereoChorus, DepthZeroIsAFixedDelaySmoothedAndMixedHalf)
{
    // Impulse response: half the impulse dry, plus half of a 12 ms delayed copy (linearly
    // interpolated when 12 ms is not a whole number of samples) through the one-pole
    // s = 0.45 w + 0.55 s.
    for (double rate : { 48000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto chorus = makeSlotChorus (rate);
        chorus.depthMs = 0.0f;
        chorus.lfoRateHz = 4.05f;

        const double delay = 0.012 * rate;
        const int whole = (int) delay;
        const double frac = delay - whole;
        double smooth = 0.0;

        for (int n = 0; n < whole + 200; ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, r = l;
            chorus.process (&l, &r);

            const double wet = (n == whole ? 1.0 - frac : 0.0) + (n == whole + 1 ? frac : 0.0);
            smooth = 0.45 * wet + 0.55 * smooth;
            const double expected = 0.5 * (n == 0 ? 1.0 : 0.0) + 0.5 * smooth;
            ASSERT_NEAR (l, expected, 1e-4) << "sample " << n;
            ASSERT_EQ (l, r) << "sample " << n;
        }
    }
}

TEST (StereoChorus, VoiceDelaysSweepBaseDelayPlusMinusDepth)
{
    // A ramp read at a fractional distance m gives exactly n - m, so the delay of the wet
    // path can be recovered from the output (mix 1) by undoing the one-pole smoother.
    // One voice sweeps 12 +- 8.5 ms; the slot's two voices sit half a cycle apart, so
    // their average delay stays at 12 ms.
    const double rate = 48000.0;

    for (int voices : { 1, 2 })
    {
        SCOPED_TRACE (voices);
        auto chorus = makeSlotChorus (rate);
        chorus.voices = voices;
        chorus.mix = 1.0f;
        chorus.lfoRateHz = 4.05f; // the slot's fastest rate
        chorus.depthMs = 8.5f;    // and deepest sweep

        double previous = 0.0, minDelay = 1.0e9, maxDelay = -1.0e9;
        int maxAt = 0;
        const int start = (int) (0.03 * rate);
        const int period = (int) (rate / 4.05);

        for (int n = 0; n < start + period; ++n)
        {
            float l = (float) n, r = l;
            chorus.process (&l, &r);
            const double wet = (l - 0.55 * previous) / 0.45;
            previous = l;

            if (n >= start)
            {
                const double delay = n - wet;
                if (delay > maxDelay)
                    maxAt = n;
                minDelay = std::min (minDelay, delay);
                maxDelay = std::max (maxDelay, delay);
            }
        }

        const double expectedMax = (voices == 1 ? 20.5 : 12.0) * rate / 1000.0;
        const double expectedMin = (voices == 1 ? 3.5 : 12.0) * rate / 1000.0;
        EXPECT_NEAR (maxDelay, expectedMax, 0.05);
        EXPECT_NEAR (minDelay, expectedMin, 0.05);

        // The phase starts at 0, so one voice reaches its longest delay a quarter cycle later.
        if (voices == 1)
        {
            EXPECT_NEAR (maxAt, rate / 4.05 / 4.0, rate / 4.05 * 0.01);
        }
    }
}

TEST (StereoChorus, StereoOffsetSeparatesTheChannels)
{
    for (float offset : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (offset);
        auto chorus = makeSlotChorus (48000.0);
        chorus.stereoOffset = offset;
        chorus.depthMs = 8.5f;
        chorus.voices = 1;
        double difference = 0.0;

        for (int n = 0; n < 48000; ++n)
        {
            float l = std::sin ((float) n * 0.05f), r = l;
            chorus.process (&l, &r);
            difference = std::max (difference, (double) std::abs (l - r));
        }

        if (offset == 0.0f)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 0.1);
    }
}

TEST (StereoChorus, NoVoicesGivesOnlyTheDrySignal)
{
    // The slot always runs two voices; with none the wet path is silent instead of 0 / 0.
    auto chorus = makeSlotChorus (48000.0);
    chorus.voices = 0;

    for (int n = 0; n < 2000; ++n)
    {
        float l = 0.8f, r = -0.4f;
        chorus.process (&l, &r);
        ASSERT_EQ (l, 0.4f);
        ASSERT_EQ (r, -0.2f);
    }
}

TEST (StereoChorus, ResetClearsTheTail)
{
    auto chorus = makeSlotChorus (192000.0);
    chorus.depthMs = 4.0f;
    test::feedSine (chorus, 5000);

    chorus.reset();
    EXPECT_EQ (chorus.lfoPhase, 0.0f);
    EXPECT_EQ (test::countNonZeroOnSilence (chorus, 20000), 0);
}

TEST (StereoChorus, ProcessingDoesNotAllocate)
{
    auto chorus = makeSlotChorus (768000.0);
    korvane::test::AllocationCounter counter;

    test::feedSine (chorus, 4096, [&] (int) {
        chorus.lfoRateHz = 4.05f;
        chorus.depthMs = 8.5f;
    });

    EXPECT_EQ (counter.count(), 0u);
}

TEST (StereoChorus, MonoRunMatchesTheLeftChannelBitForBit)
{
    // Settings change between runs of varying length, as the module slot changes them.
    struct Case { int voices; float offset; };
    for (const Case c : { Case { 2, 0.0f }, Case { 3, 0.5f }, Case { 6, 0.25f }, Case { 1, 0.0f } })
    {
        SCOPED_TRACE (c.voices);
        auto stereo = makeSlotChorus (192000.0);
        auto mono = makeSlotChorus (192000.0);
        for (auto* chorus : { &stereo, &mono })
        {
            chorus->voices = c.voices;
            chorus->stereoOffset = c.offset;
        }

        const auto mismatches = test::countNoiseRunMismatches (
            [&] (int run) {
                for (auto* chorus : { &stereo, &mono })
                {
                    chorus->lfoRateHz = 0.05f + 0.07f * (float) run;
                    chorus->depthMs = 0.5f + 0.14f * (float) run;
                }
            },
            [&] (float x) {
                float right = x;
                stereo.process (&x, &right);
                return x;
            },
            [&] (float* block, int length) { mono.processMono (block, length); },
            { 60, 37, 300, -1.0f, 1.0f, 5 });

        EXPECT_EQ (mismatches, 0);
    }
}
