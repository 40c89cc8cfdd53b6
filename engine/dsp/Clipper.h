// Single-precision clipper with hard and tanh curves.
#pragma once

namespace korvane
{
/** A memoryless clipper: hard clip or a tanh curve scaled to the ceiling. */
struct Clipper
{
    // Settings, written by the owner.
    int mode = 1;            // 0 and 2: hard clip, 1: tanh clip, anything else: pass-through
    float inputGain = 1.0f;  // linear gain before the curve
    float ceiling = 1.0f;    // clip level; the owner keeps it positive

    float process (float x) const noexcept;
};
} // namespace korvane
