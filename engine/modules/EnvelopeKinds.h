// The envelope-follower kinds: the transient shaper and the sustain enhancer.
#pragma once

#include "KindAlgorithm.h"

#include <cmath>

namespace korvane
{
/** Transient shaper: three followers of |x| (fast, medium, slow); the fast one over the medium
    one raised to 2a - 1 emphasises onsets, the slow one over the medium one raised to 4b - 2
    emphasises tails. The gain is limited to 0 to 8. */
template <>
struct KindAlgorithm<ModKind::Transient> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept
        : mid (s.envMid), fast (s.envFast), slow (s.envSlow),
          coefMid (s.coefMid), coefFast (s.coefFast), coefSlow (s.coefSlow),
          attackPower (s.fromA), sustainPower (s.fromB) {}

    void store (ModSlot& s) const noexcept
    {
        s.envMid = mid;
        s.envFast = fast;
        s.envSlow = slow;
    }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        s.fromA = 2.0f * a - 1.0f;
        s.fromB = 4.0f * b - 2.0f;
    }

    float step (float x, float, float) noexcept
    {
        const float v = std::abs (x);
        mid += (v - mid) * coefMid;
        fast += (v - fast) * coefFast;
        slow += (v - slow) * coefSlow;

        // Centred knobs make both exponents 0, and any power to the 0 is exactly 1: the gain is 1.
        if (attackPower == 0.0f && sustainPower == 0.0f)
            return 1.0f * x;

        const float d = std::sqrt (mid + 1e-12f);
        const float attack = juce::jmax (1.0f, std::sqrt (fast + 1e-12f) / d);
        const float sustain = juce::jmax (1.0f, std::sqrt (slow + 1e-12f) / d);
        // A base of 1 (no onset, no tail above the medium envelope) gives exactly 1.
        const float attackGain = attack > 1.0f && attackPower != 0.0f ? std::pow (attack, attackPower) : 1.0f;
        const float sustainGain = sustain > 1.0f && sustainPower != 0.0f ? std::pow (sustain, sustainPower) : 1.0f;
        return juce::jlimit (0.0f, 8.0f, attackGain * sustainGain) * x;
    }

    float mid, fast, slow;
    const float coefMid, coefFast, coefSlow;
    const float attackPower, sustainPower;
};

/** Sustain enhancer: below the threshold (-50 to -10 dB by knob a) the follower's level is
    lifted by half its distance to the threshold times knob b, at most 12 dB. The follower rises
    in 5 ms and falls in 120 ms. */
template <>
struct KindAlgorithm<ModKind::Sustain> : KindBase
{
    explicit KindAlgorithm (const ModSlot& s) noexcept : env (s.envMid), slot (s) {}

    void store (ModSlot& s) const noexcept { s.envMid = env; }

    static void knobs (ModSlot& s, float a, float) noexcept
    {
        s.fromA = 40.0f * a - 50.0f;
        // The level from which there is surely no boost, made with the threshold.
        s.loudLevel = std::pow (10.0f, s.fromA / 20.0f) * 1.001f;
    }

    float step (float x, float, float b) noexcept
    {
        const float v = std::abs (x);
        env += (v - env) * (v > env ? slot.sustainRise : slot.sustainFall);
        const float level = env + 1e-9f;

        // At or above the threshold there is no boost; the bound leaves a margin far wider than
        // the rounding of the logarithm, so the level in decibels is not needed there.
        if (level >= slot.loudLevel)
            return x;

        const float levelDb = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
        const float boostDb = juce::jmin (12.0f, juce::jmax (0.0f, slot.fromA - levelDb) * b * 0.5f);
        // 0 dB is a gain of exactly 1.
        return boostDb > 0.0f ? modules::dbToGain (boostDb) * x : x;
    }

    float env;
    const ModSlot& slot;  // the follower factors, the threshold (fromA) and loudLevel
};
} // namespace korvane
