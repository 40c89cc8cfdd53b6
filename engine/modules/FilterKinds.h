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

namespace modules
{
/** The resonance of the high-pass and the low-pass. */
constexpr LinearRange biquadQ { 0.3f, 6.3f };

/** The boost or cut of the high shelf and the peaking equaliser: -18 dB to +18 dB, computed as
    (2b - 1) 18. */
constexpr float shelfDecibels = 18.0f;
} // namespace modules

/** Resonant high-pass, 20 Hz to 2 kHz, Q 0.3 to 6.3. */
template <>
struct KindAlgorithm<ModKind::HighPass> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange cutoffHz { 20.0f, 2000.0f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designHighPass (s.biquad1, s.rate, cutoffHz (a), modules::biquadQ (b));
    }
};

/** Resonant low-pass, 200 Hz to 18 kHz, Q 0.3 to 6.3. */
template <>
struct KindAlgorithm<ModKind::LowPass> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange cutoffHz { 200.0f, 18000.0f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, cutoffHz (a), modules::biquadQ (b));
    }
};

/** Resonant low-pass with a wider range, 60 Hz to 8 kHz, Q 0.5 to 8.5. */
template <>
struct KindAlgorithm<ModKind::ResoFilter> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange cutoffHz { 60.0f, 8000.0f };
    static constexpr modules::LinearRange q { 0.5f, 8.5f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, cutoffHz (a), q (b));
    }
};

/** High shelf, 1 kHz to 12 kHz, -18 to +18 dB. */
template <>
struct KindAlgorithm<ModKind::HighShelf> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange cornerHz { 1000.0f, 12000.0f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designHighShelf (s.biquad1, s.rate, cornerHz (a), modules::minusOneToOne (b) * modules::shelfDecibels);
    }
};

/** Peaking equaliser with Q 1, 40 Hz to 8 kHz, -18 to +18 dB; no mix. */
template <>
struct KindAlgorithm<ModKind::PeakEq> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange centreHz { 40.0f, 8000.0f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designPeak (s.biquad1, s.rate, centreHz (a), modules::minusOneToOne (b) * modules::shelfDecibels);
    }
};

/** Low shelf for the sub range, 30 to 120 Hz, 0 to +12 dB. */
template <>
struct KindAlgorithm<ModKind::SubBoost> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange cornerHz { 30.0f, 120.0f };
    static constexpr modules::LinearRange boostDb { 0.0f, 12.0f };

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        designLowShelf (s.biquad1, s.rate, cornerHz (a), boostDb (b));
    }
};

/** All-pass phase shifter, 50 Hz to 5 kHz, mixed in by knob b. */
template <>
struct KindAlgorithm<ModKind::Phase> : OneBiquadKind
{
    using OneBiquadKind::OneBiquadKind;

    static constexpr modules::ExponentialRange centreHz { 50.0f, 5000.0f };

    static void knobs (ModSlot& s, float a, float) noexcept
    {
        designAllPass (s.biquad1, s.rate, centreHz (a));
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

    static constexpr modules::ExponentialRange pivotHz { 200.0f, 4000.0f };
    static constexpr float tiltDecibels = 9.0f;

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        const float t = modules::minusOneToOne (b);
        const float pivot = pivotHz (a);
        designLowShelf (s.biquad1, s.rate, pivot, -tiltDecibels * t);
        designHighShelf (s.biquad2, s.rate, pivot, tiltDecibels * t);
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

    static constexpr float detectorHz = 180.0f;
    static constexpr modules::ExponentialRange toneHz { 60.0f, 400.0f };

    static void knobs (ModSlot& s, float, float b) noexcept
    {
        designLowPass (s.biquad1, s.rate, detectorHz, 0.707f);
        designLowPass (s.biquad2, s.rate, toneHz (b), 0.707f);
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
