// The tape delay's echo times, its saturated and bounded feedback, and its cleared state.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "StereoFeed.h"
#include "dsp/TapeDelay.h"
#include "modules/UnitKinds.h"

#include <cmath>
#include <random>
#include <vector>

using namespace korvane;

namespace
{
// The delay as the module slot configures it: one tap, wow and flutter 0.15, drive 0.3, half wet.
TapeDelay makeSlotDelay (double rate)
{
    TapeDelay delay;
    KindAlgorithm<ModKind::Slapback>::configure (delay, rate);
    return delay;
}

std::vector<float> impulseResponse (TapeDelay& delay, float height, int length)
{
    std::vector<float> out;
    out.reserve ((size_t) length);

    for (int n = 0; n < length; ++n)
    {
        float l = n == 0 ? height : 0.0f, r = l;
        delay.process (&l, &r);
        EXPECT_EQ (l, r);
        out.push_back (l);
    }

    return out;
}
} // namespace

TEST (TapeDelay, EchoesArriveOneSampleAfterEachTapDistance)
{
    // Without wow, flutter and feedback, tap i repeats the input i * D + 1 samples later at
    // 1 / i of its level, where D is the delay time in samples; the dry half stays at 0.
    struct Case { double rate; float timeMs; int taps; };
    const Case cases[] {
        { 48000.0, 10.0f, 1 },    // D = 480
        { 48000.0, 10.0f, 2 },
        { 44100.0, 300.0f, 1 },   // D = 13230
        { 192000.0, 20.0f, 1 },   // the slot's shortest time at 4 x 48 kHz
        { 768000.0, 350.0f, 1 },  // the slot's longest time at 4 x 192 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " time " << c.timeMs << " taps " << c.taps);
        auto delay = makeSlotDelay (c.rate);
        delay.wowFlutter = 0.0f;
        delay.feedback = 0.0f;
        delay.timeMs = c.timeMs;
        delay.taps = c.taps;

        const int d = (int) std::lround (c.timeMs * 0.001 * c.rate);
        const auto out = impulseResponse (delay, 1.0f, c.taps * d + 10);

        for (int n = 0; n < (int) out.size(); ++n)
        {
            double expected = n == 0 ? 0.5 : 0.0;

            for (int i = 1; i <= c.taps; ++i)
                if (n == i * d + 1)
                    expected = 0.5 / i;

            // Near 2^18 samples a float delay time resolves 1/32 sample, which may split an
            // echo that much onto its neighbour.
            ASSERT_NEAR (out[(size_t) n], expected, 0.02) << "sample " << n;
        }
    }
}

TEST (TapeDelay, WowAndFlutterBendTheEchoTimeSlightly)
{
    // At 1.0006 times its nominal length at most, a 350 ms echo lands within 0.06 % of it.
    const double rate = 192000.0;
    auto delay = makeSlotDelay (rate);
    delay.feedback = 0.0f;
    delay.timeMs = 350.0f;
    delay.wowFlutter = 1.0f;

    const int d = (int) std::lround (0.35 * rate);
    const auto out = impulseResponse (delay, 1.0f, d + d / 100);
    double weighted = 0.0, total = 0.0;

    for (int n = 1; n < (int) out.size(); ++n)
    {
        weighted += n * (double) out[(size_t) n];
        total += out[(size_t) n];
    }

    EXPECT_NEAR (total, 0.5, 0.02); // a moving read head scales it by about 1 +- dD/dn
    EXPECT_NEAR (weighted / total, d + 1, d * 0.0055 + 1.0);
    EXPECT_NE (weighted / total, (double) (d + 1)); // it does move
}

TEST (TapeDelay, FeedbackSaturatesEvenWithoutDrive)
{
    // Drive 0 gives k = 1: the recirculated echo is tanh of the tone-filtered first echo,
    // so after an impulse of 10 the second echo cannot exceed 1.
    auto delay = makeSlotDelay (48000.0);
    delay.wowFlutter = 0.0f;
    delay.drive = 0.0f;
    delay.feedback = 1.0f;
    delay.mix = 1.0f;
    delay.timeMs = 10.0f;

    const int d = 480;
    const auto out = impulseResponse (delay, 10.0f, 3 * d);
    EXPECT_NEAR (out[(size_t) d + 1], 10.0f, 1e-2f);

    float secondPeak = 0.0f;
    for (int n = 2 * d - 5; n < 3 * d; ++n)
        secondPeak = std::max (secondPeak, std::abs (out[(size_t) n]));

    EXPECT_LE (secondPeak, 1.0f);
    EXPECT_GT (secondPeak, 0.9f);
}

TEST (TapeDelay, HighestFeedbackStaysBounded)
{
    // A line holds at most feedback / k + |input|, and the output mixes half of that with half
    // of the input: with feedback 1.1, drive 0.3 (k = 1.9) and full-scale noise the output
    // stays within 0.5 * (1 + 1.1 / 1.9) + 0.5.
    auto delay = makeSlotDelay (48000.0);
    delay.feedback = 1.1f;
    delay.timeMs = 20.0f;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double bound = 0.5 * (1.0 + 1.1 / 1.9) + 0.5 + 1e-5;

    for (int n = 0; n < 3 * 48000; ++n)
    {
        float l = noise (random), r = noise (random);
        delay.process (&l, &r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "sample " << n;
        ASSERT_LE (std::abs (l), bound) << "sample " << n;
        ASSERT_LE (std::abs (r), bound) << "sample " << n;
    }
}

TEST (TapeDelay, ResetClearsTheTail)
{
    auto delay = makeSlotDelay (192000.0);
    delay.feedback = 0.85f;
    delay.timeMs = 20.0f;
    test::feedSine (delay, 10000);

    delay.reset();
    EXPECT_EQ (test::countNonZeroOnSilence (delay, 20000), 0);
}

TEST (TapeDelay, ProcessingDoesNotAllocate)
{
    auto delay = makeSlotDelay (768000.0);
    korvane::test::AllocationCounter counter;

    test::feedSine (delay, 4096, [&] (int n) {
        delay.timeMs = 20.0f + (float) (n % 330);
        delay.feedback = 0.85f;
    });

    EXPECT_EQ (counter.count(), 0u);
}

TEST (TapeDelay, MonoRunMatchesTheLeftChannelBitForBit)
{
    // Settings change between runs of varying length, as the module slot changes them; two taps
    // and a short time make the reads cross the runs.
    for (int taps : { 1, 2, 0 })
    {
        SCOPED_TRACE (taps);
        auto stereo = makeSlotDelay (192000.0);
        auto mono = makeSlotDelay (192000.0);
        stereo.taps = mono.taps = taps;

        const auto mismatches = test::countNoiseRunMismatches (
            [&] (int run) {
                for (auto* delay : { &stereo, &mono })
                {
                    delay->timeMs = run < 40 ? 0.01f + 0.05f * (float) run : 20.0f + 8.0f * (float) run;
                    delay->feedback = 0.014f * (float) run;
                }
            },
            [&] (float x) {
                float right = x;
                stereo.process (&x, &right);
                return x;
            },
            [&] (float* block, int length) { mono.processMono (block, length); },
            { 80, 53, 400, -2.0f, 2.0f, 6 });

        EXPECT_EQ (mismatches, 0);
    }
}
