// The plate's dry path, its first arrivals, its decaying and bounded tail, and its reset.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "RunComparison.h"
#include "StereoFeed.h"
#include "dsp/PlateReverb.h"
#include "modules/UnitKinds.h"

#include <cmath>
#include <random>
#include <vector>

using namespace korvane;

namespace
{
// The reverb as the module slot configures it: damping 0.4.
PlateReverb makeSlotReverb (double rate)
{
    PlateReverb reverb;
    KindAlgorithm<ModKind::Reverb>::configure (reverb, rate);
    return reverb;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (PlateReverb, MixZeroPassesBothInputsUnchanged)
{
    auto reverb = makeSlotReverb (192000.0);
    reverb.mix = 0.0f;
    reverb.decay = 0.97f;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int n = 0; n < 100000; ++n)
    {
        const float inL = noise (random), inR = noise (random);
        float l = inL, r = inR;
        reverb.process (&l, &r);
        ASSERT_EQ (l, inL);
        ASSERT_EQ (r, inR);
    }
}

TEST (PlateReverb, FirstArrivalsComeAfterPreDelayAndTheFirstTapDistance)
{
    // With mix 1 an impulse first reaches the left output through the tap 266 reference
    // samples into the right half's first delay, and the right output through the tap 353
    // into the left half's, each after the 4800-sample pre-delay. Both the lengths and the
    // tap distances scale with rate / 29761 (rounded), and the written sample counts as
    // distance 1. On that first path every all-pass passes -g x at once and nothing has
    // recirculated yet, so the first value is 0.6 * (-0.7) * 0.9995 * 0.75^2 * 0.625^2.
    struct Case { double rate; int firstLeft, firstRight; };
    const Case cases[] {
        { 29761.0, 4800 + 265, 4800 + 352 },    // the reference rate: lengths as given
        { 59522.0, 9600 + 531, 9600 + 705 },    // twice the reference rate
        { 44100.0, 7113 + 393, 7113 + 522 },    // 4800 * 1.48181 = 7112.7, 266 * 1.48181 = 394.2, 353 * 1.48181 = 523.1
        { 192000.0, 30967 + 1715, 30967 + 2276 }, // x 6.45140: 30966.7, 1716.1, 2277.3
    };
    const double firstValue = 0.6 * -0.7 * 0.9995 * 0.75 * 0.75 * 0.625 * 0.625;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto reverb = makeSlotReverb (c.rate);
        reverb.mix = 1.0f;
        reverb.decay = 0.97f;
        int firstNonZeroLeft = -1, firstNonZeroRight = -1;

        for (int n = 0; n <= c.firstRight; ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, r = l;
            reverb.process (&l, &r);

            if (l != 0.0f && firstNonZeroLeft < 0)
            {
                firstNonZeroLeft = n;
                EXPECT_NEAR (l, firstValue, 1e-6);
            }

            if (r != 0.0f && firstNonZeroRight < 0)
            {
                firstNonZeroRight = n;
                EXPECT_NEAR (r, firstValue, 1e-6);
            }
        }

        EXPECT_EQ (firstNonZeroLeft, c.firstLeft);
        EXPECT_EQ (firstNonZeroRight, c.firstRight);
    }
}

TEST (PlateReverb, ScaledLengthsRoundToTheRateAndNeverVanish)
{
    struct Case { double rate; int reference, expected; };
    const Case cases[] {
        { 29761.0, 4800, 4800 },
        { 29761.0, 1, 1 },
        { 59522.0, 142, 284 },
        { 44100.0, 4800, 7113 }, // 7112.66
        { 44100.0, 121, 179 },   // 179.30
        { 1000.0, 1, 1 },        // 0.03 would round to nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " " << c.reference);
        EXPECT_EQ (PlateReverb::scaledLength (c.rate, c.reference), c.expected);
    }
}

TEST (PlateReverb, WithoutDecayTheTankDoesNotRecirculate)
{
    // Decay 0 cuts both the cross-feed and the path into the second half of each tank half,
    // so only the all-passes ring on; decay 0.97 (the slot's largest) keeps the tank going.
    const double rate = 29761.0;
    std::vector<float> tails[2];

    for (int i = 0; i < 2; ++i)
    {
        auto reverb = makeSlotReverb (rate);
        reverb.mix = 1.0f;
        reverb.decay = i == 0 ? 0.0f : 0.97f;

        for (int n = 0; n < (int) (4 * rate); ++n)
        {
            float l = n < 100 ? 1.0f : 0.0f, r = l;
            reverb.process (&l, &r);
            tails[i].push_back (0.5f * (l + r));
        }
    }

    const auto from = (size_t) (3 * rate), to = tails[0].size();
    EXPECT_LT (rms (tails[0], from, to), 1.0e-7);
    EXPECT_GT (rms (tails[1], from, to), 1.0e-3);
}

TEST (PlateReverb, TailStaysFiniteAndBoundedAndDecays)
{
    // At the slot rate (4 x 48 kHz), full-scale noise for 3 s then 3 s of silence, for the
    // slot's largest decay and the unit's limit of 0.999.
    const double rate = 192000.0;

    for (float decay : { 0.97f, 0.999f })
    {
        SCOPED_TRACE (decay);
        auto reverb = makeSlotReverb (rate);
        reverb.mix = 1.0f;
        reverb.decay = decay;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> out;
        const int seconds = 3;

        for (int n = 0; n < 2 * seconds * (int) rate; ++n)
        {
            float l = n < seconds * (int) rate ? noise (random) : 0.0f, r = l;
            reverb.process (&l, &r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "sample " << n;
            out.push_back (0.5f * (l + r));
        }

        float peak = 0.0f;
        for (auto x : out)
            peak = std::max (peak, std::abs (x));

        // Loop gain decay^2 per half: even at 0.999 the tank's gain stays finite.
        EXPECT_LT (peak, decay < 0.99f ? 20.0f : 200.0f);

        const auto second = (size_t) rate;
        const auto silence = (size_t) seconds * second;
        EXPECT_LT (rms (out, out.size() - second, out.size()), rms (out, silence, silence + second));
    }
}

TEST (PlateReverb, ResetClearsTheTail)
{
    auto reverb = makeSlotReverb (192000.0);
    reverb.mix = 0.5f;
    reverb.decay = 0.97f;
    test::feedSine (reverb, 50000);

    reverb.reset();
    EXPECT_EQ (test::countNonZeroOnSilence (reverb, 200000), 0);
}

TEST (PlateReverb, ProcessingDoesNotAllocate)
{
    auto reverb = makeSlotReverb (768000.0);
    korvane::test::AllocationCounter counter;

    test::feedSine (reverb, 4096, [&] (int) {
        reverb.decay = 0.97f;
        reverb.mix = 0.5f;
    });

    EXPECT_EQ (counter.count(), 0u);
}

TEST (PlateReverb, MonoRunMatchesTheAverageOfBothChannelsBitForBit)
{
    auto stereo = makeSlotReverb (192000.0);
    auto mono = makeSlotReverb (192000.0);

    const auto mismatches = test::countRunMismatches (
        [&] (int run) {
            for (auto* reverb : { &stereo, &mono })
            {
                reverb->decay = 0.3f + 0.0669f * (float) (run % 11);
                reverb->mix = 0.1f * (float) (run % 11);
            }
        },
        [&] (float x) {
            float left = x, right = x;
            stereo.process (&left, &right);
            return (left + right) * 0.5f;
        },
        [&] (float* samples, int n) { mono.processMono (samples, n); },
        1.0f);

    EXPECT_EQ (mismatches, 0);
}
