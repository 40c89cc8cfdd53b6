// What every module kind's algorithm provides, and the small helpers the kinds share.
#pragma once

#include "ModSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace korvane
{
/** The algorithm of one module kind. Each kind specialises it in its family file
    (FilterKinds.h, ShaperKinds.h, EnvelopeKinds.h, UnitKinds.h) with:

    - a constructor that copies from the slot the state and settings its step uses, so that a
      run of samples keeps them in locals, and store(), which writes the state back;
    - step (x, a, b): one sample, the knobs already followed;
    - optionally knobs (slot, a, b): the quantities made from the smoothed knobs, run only when
      a knob moves; makeUnit (slot): the owned unit made with its fixed settings; and
      block (samples, n, a, b) when the kind runs a stretch with steady knobs differently from
      step after step (units with their own block processing).

    Kinds without state or knob quantities take KindBase's defaults. */
template <ModKind kind>
struct KindAlgorithm;

struct KindBase
{
    static void makeUnit (ModSlot&) {}
    static void knobs (ModSlot&, float, float) noexcept {}
    void store (ModSlot&) const noexcept {}
};

/** Small helpers of the kinds' algorithms. */
namespace modules
{
// Decibels to gain, silent at -100 dB and below.
inline float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db); }

// The dry/wet blend by knob b: x + b (y - x).
inline float mixByB (float x, float y, float b) noexcept { return (y - x) * b + x; }

// A ceiling must stay positive: the clipper and limiter divide by it.
inline float positiveCeiling (float c) noexcept { return c > 0.0f ? c : 0.0001f; }

/** Makes the slot's unit anew and returns it, for a kind's makeUnit. */
template <typename Unit>
Unit& makeOwned (std::unique_ptr<Unit>& unit)
{
    unit = std::make_unique<Unit>();
    return *unit;
}
} // namespace modules
} // namespace korvane
