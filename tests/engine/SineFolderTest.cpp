// Sine folder: folding curve, inner mix and the amplitude LFO.
#include <gtest/gtest.h>

#include "TestSignals.h"

#include "dsp/SineFolder.h"

#include <cmath>

using namespace korvane;

TEST (SineFolder, FoldsThroughASine)
{
    struct Case { float drive; float fold; float bias; float mix; float x; double expected; };

    // Expected: sin ((x drive + bias) fold pi / 2), mixed with the input by mix.
    const Case cases[] = {
        { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0 },
        { 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, std::sin (test::pi / 4.0) },
        { 1.0f, 1.0f, 0.0f, 1.0f, -0.5f, -std::sin (test::pi / 4.0) },
        { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0 },
        { 1.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0 },                               // folded back to 0 at pi
        { 1.0f, 2.0f, 0.0f, 1.0f, 0.75f, std::sin (0.75 * test::pi) },
        { 8.0f, 6.0f, 0.0f, 1.0f, 1.0f / 48.0f, 1.0 },                       // knob a = 1: pi/2 reached at 1/48
        { 8.0f, 6.0f, 0.0f, 1.0f, 1.0f, 0.0 },                               // 24 pi at full scale
        { 8.0f, 6.0f, 0.0f, 1.0f, 0.3f, std::sin (0.3 * 48.0 * test::pi / 2.0) },
        { 1.0f, 1.0f, 0.25f, 1.0f, 0.25f, std::sin (test::pi / 4.0) },             // bias after the drive
        { 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5 },                               // dry only
        { 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5 * (std::sin (test::pi / 4.0) + 0.5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " fold " << c.fold << " bias " << c.bias
                                         << " mix " << c.mix << " x " << c.x);
        SineFolder folder;
        folder.prepare (48000.0);
        folder.drive = c.drive;
        folder.fold = c.fold;
        folder.bias = c.bias;
        folder.mix = c.mix;
        // Single-precision phase: allow for the rounding of a phase up to 24 pi.
        EXPECT_NEAR (folder.process (c.x), c.expected, 2.0e-5);
    }
}

TEST (SineFolder, MixZeroReturnsTheInputExactly)
{
    SineFolder folder;
    folder.prepare (192000.0);
    folder.drive = 8.0f;
    folder.fold = 6.0f;
    folder.mix = 0.0f;

    for (const float x : { 0.123f, -0.987f, 1.0f, 3.5f, -1.0e-20f })
        EXPECT_EQ (folder.process (x), x);
}

TEST (SineFolder, LfoScalesTheFoldedSignal)
{
    // At a quarter of the rate the LFO steps through sin (0), sin (pi/2), sin (pi), sin (3 pi/2), then wraps.
    SineFolder folder;
    folder.prepare (1000.0);
    folder.drive = 1.0f;
    folder.fold = 1.0f;
    folder.lfoRateHz = 250.0f;

    for (const float depth : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (testing::Message() << "depth " << depth);
        folder.lfoDepth = depth;
        folder.lfoPhase = 0.0f;
        const double lfo[] = { 0.0, 1.0, 0.0, -1.0, 0.0, 1.0 };
        const double y = 1.0; // input 1 folds to sin (pi/2)

        for (const double s : lfo)
            EXPECT_NEAR (folder.process (1.0f), s * y * depth + (1.0 - depth) * y, 1.0e-6);

        EXPECT_NEAR (folder.lfoPhase, 0.5f, 1.0e-6);
    }
}

TEST (SineFolder, PhaseStaysWhileTheLfoIsOff)
{
    struct Case { float rateHz; float depth; };
    const Case cases[] = { { 0.0f, 1.0f }, { 5.0f, 0.0f }, { 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rateHz << " depth " << c.depth);
        SineFolder folder;
        folder.prepare (48000.0);
        folder.lfoRateHz = c.rateHz;
        folder.lfoDepth = c.depth;
        folder.lfoPhase = 0.3f;

        for (int i = 0; i < 100; ++i)
            folder.process (0.1f);

        EXPECT_EQ (folder.lfoPhase, 0.3f);
    }
}

TEST (SineFolder, PrepareFallsBackToDefaultRate)
{
    SineFolder folder;
    folder.prepare (0.0);
    EXPECT_EQ (folder.rate, 44100.0);
    folder.prepare (-5.0);
    EXPECT_EQ (folder.rate, 44100.0);
    folder.prepare (96000.0);
    EXPECT_EQ (folder.rate, 96000.0);
}
