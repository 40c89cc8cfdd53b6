// The shared unit conversions against the framework's own and against their plain formulas.
#include "SameBits.h"
#include "Units.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>

using korvane::test::sameBits;

TEST (Units, DecibelsToGainIsTheFrameworksConversionBitForBit)
{
    // The engine once used both juce::Decibels and its own copy: every dB from -120 to +40 in
    // steps of 1/64 dB, both sides of the silence limit included, must map to the same float.
    for (int i = -120 * 64; i <= 40 * 64; ++i)
    {
        const auto db = (float) i / 64.0f;
        ASSERT_TRUE (sameBits (korvane::decibelsToGain (db), juce::Decibels::decibelsToGain (db))) << db;
    }
}

TEST (Units, DecibelsAndGainsMeetAtKnownPoints)
{
    EXPECT_EQ (korvane::decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (korvane::decibelsToGain (-6.0f), 0.5011872, 1.0e-6);
    EXPECT_EQ (korvane::decibelsToGain (-100.0f), 0.0f);

    EXPECT_EQ (korvane::gainToDecibels (1.0f), 0.0f);
    EXPECT_NEAR (korvane::gainToDecibels (0.5f), -6.0206, 1.0e-4);
    EXPECT_EQ (korvane::gainToDecibels (1.0e-6f), -100.0f); // -120 dB is held at the floor
    EXPECT_EQ (korvane::gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (korvane::gainToDecibels (-1.0f), -100.0f);
    EXPECT_EQ (korvane::gainToDecibels (std::nanf ("")), -100.0f);
}

TEST (Units, PiIsTheNearestFloat)
{
    EXPECT_EQ (korvane::pi, (float) 3.14159265358979323846);
    EXPECT_EQ (korvane::twoPi, (float) 6.28318530717958647692);
}

TEST (Units, MillisecondsToSamples)
{
    EXPECT_FLOAT_EQ (korvane::millisecondsToSamples (10.0f, 48000.0), 480.0f);
    EXPECT_FLOAT_EQ (korvane::millisecondsToSamples (0.05f, 44100.0), 2.205f);
}
