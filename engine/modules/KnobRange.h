// How a module's 0-to-1 knob maps onto its range, written as the range's end points.
#pragma once

#include <cmath>

namespace korvane::modules
{
/** A knob that runs in equal steps from atZero (knob 0) to atOne (knob 1), computed as
    (atOne - atZero) k + atZero. The span of a constant range is folded at compile time, so
    LinearRange { -40.0f, 0.0f } (k) is the same float as 40 k - 40. */
struct LinearRange
{
    float atZero, atOne;

    constexpr float span() const noexcept { return atOne - atZero; }

    // A range from 0 adds nothing, so a knob of -0 keeps its sign as the plain product does.
    float operator() (float knob) const noexcept
    {
        return atZero == 0.0f ? span() * knob : span() * knob + atZero;
    }
};

/** A knob that runs in equal ratios from atZero (knob 0) to atOne (knob 1), computed as
    atZero (atOne / atZero)^k. The ratio of a constant range is folded at compile time, so
    ExponentialRange { 60.0f, 8000.0f } (k) is the same float as 60 powf (133.33333, k). */
struct ExponentialRange
{
    float atZero, atOne;

    constexpr float ratio() const noexcept { return atOne / atZero; }

    float operator() (float knob) const noexcept { return atZero * std::pow (ratio(), knob); }
};

/** -1 at knob 0, 0 at its centre, +1 at knob 1: 2 k - 1, for the laws symmetric about 0. */
constexpr LinearRange minusOneToOne { -1.0f, 1.0f };
} // namespace korvane::modules
