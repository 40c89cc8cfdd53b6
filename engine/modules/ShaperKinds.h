// The shaping kinds: saturators, folders, crushers and the gain stages, one sample at a time.
#pragma once

#include "KindAlgorithm.h"
#include "dsp/SettledTanh.h"

#include <cmath>

namespace korvane
{
/** The shaping kinds mostly need only the gain made from knob a. */
struct DriveKind : KindBase
{
    explicit DriveKind (float driveGain) noexcept : drive (driveGain) {}
    const float drive;
};

/** tanh saturation, drive 0 to 30 dB. */
template <>
struct KindAlgorithm<ModKind::SoftClip> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (30.0f * a); }
    float step (float x, float, float b) const noexcept { return modules::mixByB (x, std::tanh (drive * x), b); }
};

/** Hard clipping at +-1, drive 0 to 30 dB. */
template <>
struct KindAlgorithm<ModKind::HardClip> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (30.0f * a); }
    float step (float x, float, float b) const noexcept { return modules::mixByB (x, juce::jlimit (-1.0f, 1.0f, drive * x), b); }
};

/** Tube-style shaper in double, drive 0 to 24 dB. */
template <>
struct KindAlgorithm<ModKind::Tube> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (24.0f * a); }

    float step (float x, float, float b) const noexcept
    {
        const double d = drive;
        float y = x;

        if (d > 1e-9)
        {
            const double g = (double) x * d;
            const double g2 = g * g;
            const double g3 = g2 * g;
            double shaped;

            if (g3 >= 22.0 || g3 <= -22.0)
            {
                // Driven this hard all three tangents are exactly +-1, and the sine with them.
                shaped = (g3 > 0.0 ? sinePositive : sineNegative) + g - 0.07 * 1.0;
            }
            else
            {
                shaped = std::sin (0.6 * settledTanh (g3) - 0.01 * settledTanh (g3 * g2))
                       + g - 0.07 * settledTanh (g3 * g3);
            }

            y = (float) (shaped / d);
        }

        return modules::mixByB (x, y, b);
    }

    // The sine when the three tangents are all +1 or, for negative input, the odd ones -1.
    static inline const double sinePositive = std::sin (0.6 * 1.0 - 0.01 * 1.0);
    static inline const double sineNegative = std::sin (0.6 * -1.0 - 0.01 * -1.0);
};

/** Asymmetric saturation: negative half-waves scaled by 0.3 after the tanh; drive 0 to 24 dB. */
template <>
struct KindAlgorithm<ModKind::Crunch> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (24.0f * a); }

    float step (float x, float, float b) const noexcept
    {
        const float v = drive * x;
        const float r = std::tanh (v);
        return modules::mixByB (x, v >= 0.0f ? r : 0.3f * r, b);
    }
};

/** Fuzz: 1.3 tanh of twice the driven input, limited to +-1; drive 0 to 36 dB. */
template <>
struct KindAlgorithm<ModKind::Fuzz> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = 2.0f * modules::dbToGain (36.0f * a); }

    float step (float x, float, float b) const noexcept
    {
        // From 1.25 up, 1.3 tanh is above 1.1 and the limit gives exactly +-1 whatever the
        // tangent's last digits, so the tangent is not needed there.
        const float v = drive * x;
        const float y = v >= 1.25f ? 1.0f
                      : v <= -1.25f ? -1.0f
                      : juce::jlimit (-1.0f, 1.0f, 1.3f * std::tanh (v));
        return modules::mixByB (x, y, b);
    }
};

/** Sine folder, drive 0 to 24 dB. */
template <>
struct KindAlgorithm<ModKind::SineFold> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (24.0f * a); }
    float step (float x, float, float b) const noexcept { return modules::mixByB (x, std::sin (drive * x * 1.5707964f), b); }
};

/** Full-wave rectifying octave fuzz: rectification doubles the pitch, the DC blocker removes
    its offset. */
template <>
struct KindAlgorithm<ModKind::OctaveFuzz> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : x1 (s.dcX1), y1 (s.dcY1) {}
    void store (ModSlot& s) const noexcept { s.dcX1 = x1; s.dcY1 = y1; }

    float step (float x, float a, float b) noexcept
    {
        const float ax = std::abs (x);
        const float r = 2.0f * ax - (1.0f - a) * ax - 0.3f * a;
        const float y = r - x1 + 0.9995f * y1;
        x1 = r;
        y1 = y;
        return modules::mixByB (x, y, b);
    }

    float x1, y1;
};

/** Bit-depth reduction, 16 down to 2 bits. */
template <>
struct KindAlgorithm<ModKind::BitCrush> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : steps (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = std::pow (2.0f, 16.0f - 14.0f * a); }
    float step (float x, float, float b) const noexcept { return modules::mixByB (x, std::floor (steps * x + 0.5f) / steps, b); }
    const float steps;
};

/** Sample-and-hold rate reduction: each taken sample is held for 0 to 63 further samples. */
template <>
struct KindAlgorithm<ModKind::Downsample> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : held (s.heldSample), counter (s.holdCounter) {}
    void store (ModSlot& s) const noexcept { s.heldSample = held; s.holdCounter = counter; }

    float step (float x, float a, float b) noexcept
    {
        float y;

        if (counter > 0)
        {
            --counter;
            y = held;
        }
        else
        {
            held = x;
            counter = (int) std::lround (63.0f * a);
            y = x;
        }

        return modules::mixByB (x, y, b);
    }

    float held;
    int counter;
};

/** Gain, -24 to +24 dB, mixed in by knob b. */
template <>
struct KindAlgorithm<ModKind::Gain> : DriveKind
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : DriveKind (s.fromA) {}
    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (48.0f * a - 24.0f); }
    float step (float x, float, float b) const noexcept { return modules::mixByB (x, drive * x, b); }
};

/** Polarity from normal (a = 0) to inverted (a = 1), output gain by knob b. */
template <>
struct KindAlgorithm<ModKind::Polarity> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : gain (s.fromB) {}
    static void knobs (ModSlot& s, float, float b) noexcept { s.fromB = knobToGain (b); }
    float step (float x, float a, float) const noexcept { return gain * (x - 2.0f * a * x); }
    const float gain;
};
} // namespace korvane
