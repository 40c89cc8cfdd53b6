// The numbers that name the effect-module kinds of the chain.
#pragma once

#include <cstdint>

namespace korvane
{
/** Kind of an effect module. 0 is a slot that has not been prepared: it passes samples through.
    27 is assigned to no kind. */
enum class ModKind : int32_t
{
    Unprepared = 0,
    DcFilter = 1,
    HighPass = 2,
    LowPass = 3,
    Tilt = 4,
    ResoFilter = 5,
    Phase = 6,
    HighShelf = 7,
    PeakEq = 8,
    SoftClip = 9,
    HardClip = 10,
    Tube = 11,
    Tape = 12,
    Crunch = 13,
    Fuzz = 14,
    WaveFold = 15,
    SineFold = 16,
    OctaveFuzz = 17,
    BitCrush = 18,
    Downsample = 19,
    Compressor = 20,
    Limiter = 21,
    Transient = 22,
    Gate = 23,
    Sustain = 24,
    SubBoost = 25,
    OctaveSub = 26,
    Chorus = 28,
    Slapback = 29,
    Reverb = 30,
    Gain = 31,
    Polarity = 32,
    Clipper = 33,
    OptoComp = 34,
    Exciter = 35,
    Presence = 36,
    LowPunch = 37
};

/** The drive family (SoftClip to Downsample) receives the modulation-wheel boost on knob a. */
constexpr bool isDriveModuleKind (ModKind kind) noexcept
{
    return kind >= ModKind::SoftClip && kind <= ModKind::Downsample;
}
} // namespace korvane
