// One effect-module slot of the chain: its kind, switch, smoothed knobs, shared state and owned unit.
#pragma once

#include "ModKind.h"
#include "dsp/BiquadCoeffs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace korvane
{
struct PlateReverb;
struct StereoChorus;
struct ExpanderGate;
struct PeakLimiter;
struct Clipper;
struct SoftKneeCompressor;
struct SineFolder;
struct OptoCompressor;
struct Exciter;
struct PresenceFilter;
struct LowPunch;
struct SaturatingBandpass;
struct TapeDelay;

template <ModKind kind>
struct KindAlgorithm;

/** A 0-to-1 knob read as a gain in decibels: -24 dB at 0, 0 dB at 0.5, +24 dB at 1. */
float knobToGain (float knob) noexcept;

/** One of the chain's effect modules, run at the oversampled rate.

    The kind is fixed between prepares. The simple kinds share two biquads, three envelope
    followers, a DC blocker, a sample-and-hold and a flip-flop; the others own one DSP unit, made
    anew by prepare. A slot that is off passes its input untouched and freezes everything,
    knob ramps included, until it is switched on again. */
struct ModSlot
{
    ModSlot();
    ~ModSlot();

    /** Stores the rate, settles the knob ramps, makes the kind's unit and resets. */
    void prepare (double newRate);

    /** Clears the signal state of the slot and of its unit; settings and knobs stay. */
    void reset() noexcept;

    /** Runs one sample through the slot's kind. An off or never-prepared slot (kind 0) returns
        x untouched; that test is inline because most of the 40 slots are usually off. */
    float processSample (float x) noexcept
    {
        if (! on || kind == ModKind::Unprepared)
            return x;

        return processSwitchedOn (x);
    }

    /** Runs a run of consecutive samples through the slot in place: the same output as
        processSample on each sample in turn, without dispatching on the kind for every one. */
    void processBlock (float* samples, int numSamples) noexcept;

    /** Octave-down generator: a square wave that flips at every rising zero crossing of the
        low-passed input (so at half its frequency), scaled by the input's envelope, filtered by
        the tone low-pass and added by knob a. */
    float processOctaveSub (float x, float a, float b) noexcept;

    ModKind kind = ModKind::Unprepared;
    bool on = false;
    double rate = 44100.0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smootherA { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smootherB { 0.5f };

    BiquadCoeffs biquad1;
    double biquad1S1 = 0.0, biquad1S2 = 0.0;
    BiquadCoeffs biquad2;
    double biquad2S1 = 0.0, biquad2S2 = 0.0;

    float envMid = 0.0f;
    float envFast = 0.0f;
    float envSlow = 0.0f;
    float coefMid = 0.001f;
    float coefFast = 0.03f;
    float coefSlow = 0.0001f;

    float dcX1 = 0.0f, dcY1 = 0.0f;
    float heldSample = 0.0f;
    int holdCounter = 0;
    bool subFlip = false;
    bool wasPositive = false;

    std::unique_ptr<PlateReverb> reverb;
    std::unique_ptr<StereoChorus> chorus;
    std::unique_ptr<ExpanderGate> gate;
    std::unique_ptr<PeakLimiter> limiter;
    std::unique_ptr<Clipper> clipper;
    std::unique_ptr<SoftKneeCompressor> compressor;
    std::unique_ptr<SineFolder> folder;
    std::unique_ptr<OptoCompressor> opto;
    std::unique_ptr<Exciter> exciter;
    std::unique_ptr<PresenceFilter> presence;
    std::unique_ptr<LowPunch> punch;
    std::unique_ptr<SaturatingBandpass> tapeStage;
    std::unique_ptr<TapeDelay> delay;

private:
    // Each kind's algorithm (engine/modules) reads and writes the slot's state and the
    // quantities below.
    template <ModKind> friend struct KindAlgorithm;

    float processSwitchedOn (float x) noexcept;
    void followKnobs (float a, float b) noexcept;
    void updateKnobs (float a, float b) noexcept;

    /** The one dispatch on the kind: calls fn with std::integral_constant<ModKind, kind>. */
    template <typename Fn> void withKind (Fn&& fn);

    template <ModKind k> float runKind (float x, float a, float b) noexcept;
    template <ModKind k> void runKindBlock (float* samples, int numSamples, float a, float b) noexcept;

    // Everything derived from the smoothed knobs depends on them alone, so it is recomputed only
    // when a knob value moves (or after prepare and reset); the output is the same as recomputing
    // it every sample.
    bool knobsDirty = true;
    float lastA = 0.0f, lastB = 0.0f;
    float fromA = 0.0f, fromB = 0.0f;  // the kind's quantity made from knob a and from knob b

    // The level from which Sustain surely gives no boost, made with its threshold.
    float loudLevel = 0.0f;

    // Follower factors that depend on the rate only, made in prepare.
    float sustainRise = 0.0f, sustainFall = 0.0f;
    float subRise = 0.0f, subFall = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ModSlot)
};
} // namespace korvane
