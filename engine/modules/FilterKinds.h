// The filter kinds: the DC filter and the kinds built on the slot's biquads.
#pragma once

#include "KindAlgorithm.h"
#include "dsp/BiquadCoeffs.h"

#include <cmath>

namespace korvane
{
/** DC blocker y = x - x1 + 0.9995 y1, mixed in by knob a, output gain by knob b. */
template <>
struct KindAlgorithm<ModKind::DcFilter> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : x1 (s.dcX1), y1 (s.dcY1), gain (s.fromB) {}
    void store (ModSlot& s) const noexcept { s.dcX1 = x1; s.dcY1 = y1; }

    static void knobs (ModSlot& s, float, float b) noexcept { s.fromB = knobToGain (b); }

    float step (float x, float a, float) noexcept
    {
        const float y = x - x1 + 0.9995f * y1;
        x1 = x;
        y1 = y;
        return gain * (x + a * (y - x));
    }

    float x1, y1;
    const float gain;
};

/** The kinds that run biquad1 alone: the design comes from the knobs, the step is the biquad's. */
struct OneBiquadKind : KindBase
{
    explicit OneBiquadKind (const ModSlot& s) noexcept : c (s.biquad1), s1 (s.biquad1S1), s2 (s.biquad1S2) {}
    void store (ModSlot& s) const noexcept { s.biquad1S1 = s1; s.biquad1S2 = s2; }

    float step (float x, float, float) noexcept { return (float) biquadStep (c, s1, s2, x); }

    const BiquadCoeffs& c;
    double s1, s2;
};

/** Resonant high-pass, 20 Hz to 2 kHz, Q 0.3 to 6.3. */
template <>
struct KindAlgorithm<ModKind::HighPass> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designHighPass (s.biquad1, s.rate, 20.0f * std::pow (100.0f, a), 6.0f * b + 0.3f);
    }
};

/** Resonant low-pass, 200 Hz to 18 kHz, Q 0.3 to 6.3. */
template <>
struct KindAlgorithm<ModKind::LowPass> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, 200.0f * std::pow (90.0f, a), 6.0f * b + 0.3f);
    }
};

/** Resonant low-pass with a wider range, 60 Hz to 8 kHz, Q 0.5 to 8.5. */
template <>
struct KindAlgorithm<ModKind::ResoFilter> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, 60.0f * std::pow (133.33333f, a), 8.0f * b + 0.5f);
    }
};

/** High shelf, 1 kHz to 12 kHz, -18 to +18 dB. */
template <>
struct KindAlgorithm<ModKind::HighShelf> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designHighShelf (s.biquad1, s.rate, 1000.0f * std::pow (12.0f, a), (2.0f * b - 1.0f) * 18.0f);
    }
};

/** Peaking equaliser with Q 1, 40 Hz to 8 kHz, -18 to +18 dB; no mix. */
template <>
struct KindAlgorithm<ModKind::PeakEq> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designPeak (s.biquad1, s.rate, std::pow (200.0f, a) * 40.0f, (2.0f * b - 1.0f) * 18.0f);
    }
};

/** Low shelf for the sub range, 30 to 120 Hz, 0 to +12 dB. */
template <>
struct KindAlgorithm<ModKind::SubBoost> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowShelf (s.biquad1, s.rate, 30.0f * std::pow (4.0f, a), 12.0f * b);
    }
};

/** All-pass phase shifter, 50 Hz to 5 kHz, mixed in by knob b. */
template <>
struct KindAlgorithm<ModKind::Phase> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static void knobs (ModSlot& s, float a, float) noexcept
    {
        designAllPass (s.biquad1, s.rate, std::pow (100.0f, a) * 50.0f);
    }

    float step (float x, float, float b) noexcept { return modules::mixByB (x, (float) biquadStep (c, s1, s2, x), b); }
};

/** Tilt equaliser: a low shelf and a high shelf of opposite gains (+-9 dB) at one pivot,
    200 Hz to 4 kHz, run in series; no mix. */
template <>
struct KindAlgorithm<ModKind::Tilt> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept
        : low (s.biquad1), high (s.biquad2),
          s11 (s.biquad1S1), s12 (s.biquad1S2), s21 (s.biquad2S1), s22 (s.biquad2S2) {}

    void store (ModSlot& s) const noexcept
    {
        s.biquad1S1 = s11;
        s.biquad1S2 = s12;
        s.biquad2S1 = s21;
        s.biquad2S2 = s22;
    }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        const float t = 2.0f * b - 1.0f;
        const float pivotHz = std::pow (20.0f, a) * 200.0f;
        designLowShelf (s.biquad1, s.rate, pivotHz, -9.0f * t);
        designHighShelf (s.biquad2, s.rate, pivotHz, 9.0f * t);
    }

    // In one pass, the high shelf's recursion on a sample overlaps the low shelf's on the next.
    float step (float x, float, float) noexcept
    {
        return (float) biquadStep (high, s21, s22, biquadStep (low, s11, s12, x));
    }

    const BiquadCoeffs& low;
    const BiquadCoeffs& high;
    double s11, s12, s21, s22;
};

/** Octave-down generator: a square wave that flips at every rising zero crossing of the input
    low-passed at 180 Hz (so at half its frequency), scaled by the input's envelope (2 ms rise,
    60 ms fall), filtered by the tone low-pass (60 to 400 Hz by knob b) and added by knob a. */
template <>
struct KindAlgorithm<ModKind::OctaveSub> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept
        : detector (s.biquad1), tone (s.biquad2),
          s11 (s.biquad1S1), s12 (s.biquad1S2), s21 (s.biquad2S1), s22 (s.biquad2S2),
          env (s.envMid), flip (s.subFlip), positive (s.wasPositive), rise (s.subRise), fall (s.subFall) {}

    void store (ModSlot& s) const noexcept
    {
        s.biquad1S1 = s11;
        s.biquad1S2 = s12;
        s.biquad2S1 = s21;
        s.biquad2S2 = s22;
        s.envMid = env;
        s.subFlip = flip;
        s.wasPositive = positive;
    }

    static void knobs (ModSlot& s, float, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, 180.0f, 0.707f);
        designLowPass (s.biquad2, s.rate, 60.0f * std::pow (6.6666665f, b), 0.707f);
    }

    float step (float x, float a, float) noexcept
    {
        const double l = biquadStep (detector, s11, s12, x);

        if (l > 0.0 && ! positive)
            flip = ! flip;

        positive = l > 0.0;

        const float e = std::abs (x);
        const float k = env < e ? rise : fall;
        env = (e - env) * (1.0f - k) + env;

        const float square = (flip ? 1.0f : -1.0f) * env * 1.5f;
        return (float) biquadStep (tone, s21, s22, square) * a + x;
    }

    const BiquadCoeffs& detector;
    const BiquadCoeffs& tone;
    double s11, s12, s21, s22;
    float env;
    bool flip, positive;
    const float rise, fall;
};
} // namespace korvane
