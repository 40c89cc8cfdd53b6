// Every parameter value in engine units, built once per block and handed to the engine.
#pragma once

#include <array>

namespace korvane
{
constexpr int numModSlots = 40;

/** One module slot's switch and its two knobs (0 to 1). */
struct SlotParams
{
    bool on = false;
    float a = 0.5f;
    float b = 0.5f;
};

/** Fixed-size value record: building, copying and dropping it never allocates. */
struct ParamSnapshot
{
    float tune = 0.0f;          // semitones
    float fine = 0.0f;          // cents
    float glide = 0.0f;         // ms
    float pitchAmount = 24.0f;  // semitones: the pitch envelope's starting offset
    float pitchTime = 60.0f;    // ms: the pitch envelope's time constant
    float attack = 2.0f;        // ms
    float decay = 500.0f;       // ms
    float sustain = 0.0f;       // level 0 to 1
    float release = 200.0f;     // ms
    float tone = 12000.0f;      // Hz: cut-off of the output tone low-pass
    float click = 0.2f;         // level 0 to 1 of the click burst
    float level = 0.0f;         // dB
    std::array<SlotParams, numModSlots> slots {};
};
} // namespace korvane
