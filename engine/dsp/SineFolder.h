// Sine wavefolder with an optional amplitude LFO, in single precision.
#pragma once

namespace korvane
{
/** Folds the driven input through a sine; an LFO can modulate the folded signal's amplitude. */
struct SineFolder
{
    // Settings, written by the owner.
    double rate = 44100.0;    // sample rate of the LFO
    float drive = 1.0f;       // input gain
    float fold = 2.0f;        // folding factor: the sine's phase reaches fold * pi/2 at full drive
    float bias = 0.0f;        // offset added after the drive
    float lfoRateHz = 0.0f;
    float lfoDepth = 0.0f;    // 0 to 1
    float mix = 1.0f;         // wet share

    // State: the LFO's phase in cycles. It only moves while the LFO is active.
    float lfoPhase = 0.0f;

    /** Sets the rate (44100 when the given one is not positive) and restarts the LFO. */
    void prepare (double sampleRate) noexcept;

    float process (float x) noexcept;
};
} // namespace korvane
