// Module slots for the engine tests: a slot made ready to run, the plain forms of the slot's
// shared formulas, and a run of a slot against a plain per-sample reference, bit for bit.
#pragma once

#include "ModSlot.h"
#include "SameBits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace korvane::test
{
/** The slot rate at a host rate of 48 kHz: four times oversampled. */
constexpr double slotRateAt48k = 4.0 * 48000.0;

/** A prepared slot of the given kind, switched on, its knobs already at a and b. */
inline std::unique_ptr<ModSlot> makeSlot (ModKind kind, float a, float b, double rate = slotRateAt48k)
{
    auto slot = std::make_unique<ModSlot>();
    slot->kind = kind;
    slot->prepare (rate);
    slot->smootherA.setCurrentAndTargetValue (a);
    slot->smootherB.setCurrentAndTargetValue (b);
    slot->on = true;
    return slot;
}

/** Decibels to gain as written: powf (10, d 0.05) above -100 dB, otherwise 0. */
inline float plainDecibelsToGain (float d) { return d > -100.0f ? std::pow (10.0f, d * 0.05f) : 0.0f; }

/** A knob read as -24 dB to +24 dB: the gain of (knob - 0.5) 48 dB. */
inline float plainKnobToGain (float knob) { return plainDecibelsToGain ((knob - 0.5f) * 48.0f); }

/** The mix by knob b of the input x and the processed y, computed as (y - x) b + x. */
inline float plainMix (float x, float y, float b) { return (y - x) * b + x; }

/** The plain computation of one kind: given the input and this sample's knob values. */
using SlotReference = std::function<float (float x, float a, float b)>;

/** Where the knobs start (a0, b0) and where they are moved after the first block (a1, b1). */
struct KnobMove
{
    float a0, b0, a1, b1;
};

/** Runs a slot over the input in blocks of the given lengths in turn, its knobs moved after the
    first block, and the reference sample by sample with its own linear 20 ms knob ramps; returns
    the number of samples whose bits differ. */
inline int countSlotMismatches (ModKind kind, double rate, const KnobMove& knobs, const std::vector<float>& input,
                                const std::vector<int>& blockLengths, const SlotReference& reference)
{
    auto slot = makeSlot (kind, knobs.a0, knobs.b0, rate);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> refA, refB;
    const auto steps = (int) std::floor (rate * 0.02);
    refA.reset (steps);
    refB.reset (steps);
    refA.setCurrentAndTargetValue (knobs.a0);
    refB.setCurrentAndTargetValue (knobs.b0);

    auto output = input;
    int mismatches = 0;
    size_t start = 0;

    for (size_t block = 0; start < input.size(); ++block)
    {
        if (block == 1)
        {
            slot->smootherA.setTargetValue (knobs.a1);
            slot->smootherB.setTargetValue (knobs.b1);
            refA.setTargetValue (knobs.a1);
            refB.setTargetValue (knobs.b1);
        }

        const auto length = std::min ((size_t) blockLengths[block % blockLengths.size()], input.size() - start);
        slot->processBlock (output.data() + start, (int) length);

        for (size_t n = start; n < start + length; ++n)
        {
            const float a = refA.getNextValue();
            const float b = refB.getNextValue();
            mismatches += sameBits (reference (input[n], a, b), output[n]) ? 0 : 1;
        }

        start += length;
    }

    return mismatches;
}
} // namespace korvane::test
