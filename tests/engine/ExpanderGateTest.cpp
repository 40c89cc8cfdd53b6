// The gate's steady gains (open, lifted, expanded, at range), its hysteresis and its hold.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "dsp/ExpanderGate.h"
#include "modules/UnitKinds.h"

#include <cmath>

using namespace korvane;

namespace
{
// The gate as the module slot configures it: 3 dB hysteresis, -70 dB range, 0.5 ms attack,
// 10 ms hold, 80 ms release, ratio 2.
ExpanderGate makeSlotGate (double rate, float thresholdDb)
{
    ExpanderGate gate;
    KindAlgorithm<ModKind::Gate>::configure (gate, rate);
    gate.reset();
    gate.thresholdDb = thresholdDb;
    return gate;
}

float dbToAmplitude (double db) { return (float) std::pow (10.0, db / 20.0); }
} // namespace

TEST (ExpanderGate, SteadyLevelsSettleAtTheExpectedGain)
{
    // Threshold -40 dB, so the gate closes below -43 dB. Closed, the target is
    // max(-70, (level + 43) * (2 - 1)) dB; open, it is 0 dB.
    struct Case { double levelDb, expectedGainDb; };
    const Case cases[] {
        { -39.5, 0.0 },   // strictly above the threshold: opens
        { -40.5, 2.5 },   // below it the gate stays closed and lifts by level - closeDb
        { -43.5, -0.5 },
        { -63.0, -20.0 }, // 20 dB below the closing threshold
        { -123.0, -70.0 } // 80 dB below: held at the range
    };

    for (double rate : { 48000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " level " << c.levelDb);
            auto gate = makeSlotGate (rate, -40.0f);
            const float amplitude = dbToAmplitude (c.levelDb);
            float l = 0.0f, r = 0.0f;

            for (int n = 0; n < (int) rate; ++n)
            {
                l = amplitude;
                r = amplitude;
                gate.process (&l, &r, -1.0f);
            }

            EXPECT_NEAR (20.0 * std::log10 (l / amplitude), c.expectedGainDb, 0.01);
            EXPECT_EQ (l, r);
        }
    }
}

TEST (ExpanderGate, StaysOpenAboveTheClosingThresholdThenHoldsBeforeClosing)
{
    // Side-chain keyed: a unit probe on the channels shows the gain directly.
    const double rate = 48000.0;
    const int holdSamples = 480; // 10 ms at 48 kHz
    auto gate = makeSlotGate (rate, -40.0f);
    int n = 0;

    const auto run = [&] (float sideChain, int samples, float& lastGain)
    {
        for (int i = 0; i < samples; ++i, ++n)
        {
            float l = 1.0f, r = 1.0f;
            gate.process (&l, &r, sideChain);
            lastGain = l;
        }
    };

    float g = 0.0f;
    run (dbToAmplitude (-30.0), (int) rate / 2, g);
    EXPECT_TRUE (gate.open);
    EXPECT_NEAR (g, 1.0f, 1e-6f);

    // Between the closing threshold and the threshold the open gate stays at 0 dB.
    run (dbToAmplitude (-41.5), 2 * (int) rate, g);
    EXPECT_TRUE (gate.open);
    EXPECT_NEAR (g, 1.0f, 1e-6f);

    // From a level chosen so that the envelope (x 0.9 per sample on silence) falls below
    // -43 dB half-way between its 10th and 11th silent sample.
    run (dbToAmplitude (-43.0) * (float) std::pow (0.9, -10.5), (int) rate / 2, g);
    const int silenceStart = n;
    const int firstBelow = silenceStart + 10; // the 11th silent sample
    int firstDrop = -1;

    for (int i = 0; i < 2000 && firstDrop < 0; ++i, ++n)
    {
        float l = 1.0f, r = 1.0f;
        gate.process (&l, &r, 0.0f);

        if (l < 1.0f - 5e-6f)
            firstDrop = n;
    }

    EXPECT_EQ (firstDrop, firstBelow + holdSamples);
    EXPECT_FALSE (gate.open);
}

TEST (ExpanderGate, ResetClosesTheGateAtTheRange)
{
    auto gate = makeSlotGate (48000.0, -40.0f);

    for (int n = 0; n < 1000; ++n)
    {
        float l = 0.5f, r = 0.5f;
        gate.process (&l, &r, -1.0f);
    }

    EXPECT_TRUE (gate.open);
    gate.reset();
    EXPECT_FALSE (gate.open);
    EXPECT_EQ (gate.envelope, 0.0f);
    EXPECT_NEAR (gate.gain, dbToAmplitude (-70.0), 1e-9f);

    float l = 0.0f, r = 0.0f;
    gate.process (&l, &r, -1.0f);
    EXPECT_EQ (l, 0.0f);
    EXPECT_FALSE (std::isnan (gate.gain));
}

TEST (ExpanderGate, ProcessingDoesNotAllocate)
{
    auto gate = makeSlotGate (192000.0, -40.0f);
    korvane::test::AllocationCounter counter;

    for (int n = 0; n < 4096; ++n)
    {
        gate.thresholdDb = -60.0f + (float) (n % 50);
        float l = std::sin ((float) n * 0.01f) * 0.1f, r = l;
        gate.process (&l, &r, -1.0f);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (ExpanderGate, MonoRunMatchesTheLeftChannelBitForBit)
{
    // Thresholds on both sides of the signal's levels, so the gate opens, holds and closes; an
    // open gate well above its closing level skips the level's logarithm.
    // A short hold lets the gate close inside the test's runs.
    auto stereo = makeSlotGate (192000.0, -40.0f);
    auto mono = makeSlotGate (192000.0, -40.0f);
    for (auto* gate : { &stereo, &mono })
    {
        gate->holdMs = 0.2f;
        gate->updateCoefficients();
    }

    const auto mismatches = test::countRunMismatches (
        [&] (int run) {
            for (auto* gate : { &stereo, &mono })
                gate->thresholdDb = -60.0f + 5.0f * (float) ((run * 3) % 11);
        },
        [&] (float x) {
            float right = x;
            stereo.process (&x, &right, -1.0f);
            return x;
        },
        [&] (float* samples, int n) { mono.processMono (samples, n); },
        1.0f, 160);

    EXPECT_EQ (mismatches, 0);
}
