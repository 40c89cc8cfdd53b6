// Stereo noise gate with hysteresis and hold, expanding downwards while closed.
#pragma once

#include <limits>

namespace korvane
{
/** Gates a left and a right sample in place by one gain derived from both channels or from
    an external side-chain level.

    Settings are public fields; after changing attackMs, holdMs or releaseMs call
    updateCoefficients().
*/
struct ExpanderGate
{
    double rate = 44100.0;
    float thresholdDb = -40.0f;
    float hysteresisDb = 3.0f;
    float rangeDb = -70.0f;
    float attackMs = 1.0f;
    float holdMs = 10.0f;
    float releaseMs = 100.0f;
    float ratio = 2.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    int holdLength = 0;
    int holdCounter = 0;
    float envelope = 0.0f;
    float gain = 0.0f;
    bool open = false;

    void prepare (double newRate);
    void updateCoefficients();
    void reset();

    /** A negative sideChainLevel makes the gate detect its own input. */
    void process (float* left, float* right, float sideChainLevel);

    /** Runs a mono signal in place, the gate detecting its own input: each output equals the
        left output of process() with that sample fed to both channels and side-chain level -1. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    // One sample's steps, shared by the stereo and the mono paths.
    static float levelDb (float envelopeNow);
    /** Opens, holds or closes the gate for a level; returns the target gain in decibels. */
    float targetDb (float level, float closeDb);
    /** Moves the gain one sample towards a target in decibels and returns it. */
    float glideTo (float g);

    // The target gain in decibels repeats for long stretches (0 dB open, the range closed),
    // so its linear value is kept rather than recomputed; the output is unchanged.
    float cachedTargetDb = std::numeric_limits<float>::quiet_NaN();
    float cachedTarget = 1.0f;

    // An open gate stays open while its level is at least the closing threshold. Envelopes from
    // this bound up are there for certain (its margin dwarfs the rounding of log10f), so their
    // level in decibels is not needed.
    float cachedCloseDb = std::numeric_limits<float>::quiet_NaN();
    float loudEnvelope = std::numeric_limits<float>::infinity();
};
} // namespace korvane
