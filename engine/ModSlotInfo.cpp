#include "ModSlotInfo.h"

#include "ModKind.h"

namespace korvane
{
constexpr ModSlotInfo modSlotInfos[numModSlots] = {
    { DcFilter,   "DC Filter",   "Mix",     "Gain",    1.0f,  0.5f,  false },
    { HighPass,   "High-Pass",   "Freq",    "Reso",    0.12f, 0.2f,  false },
    { PeakEq,     "Mud Cut",     "Freq",    "Gain",    0.45f, 0.4f,  false },
    { PeakEq,     "Low-Mid EQ",  "Freq",    "Gain",    0.55f, 0.5f,  false },
    { LowPunch,   "Low Punch",   "Freq",    "Gain",    0.4f,  0.5f,  false },
    { Tilt,       "Tilt EQ",     "Freq",    "Tilt",    0.5f,  0.5f,  false },
    { SubBoost,   "Sub Boost",   "Freq",    "Amount",  0.5f,  0.4f,  false },
    { OctaveSub,  "Octave Sub",  "Amount",  "Tone",    0.4f,  0.5f,  false },
    { Tube,       "Tube",        "Drive",   "Mix",     0.33f, 1.0f,  false },
    { Tape,       "Tape",        "Drive",   "Mix",     0.3f,  1.0f,  false },
    { SoftClip,   "Soft Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
    { Crunch,     "Crunch",      "Drive",   "Mix",     0.3f,  1.0f,  false },
    { Fuzz,       "Fuzz",        "Drive",   "Mix",     0.3f,  0.6f,  false },
    { WaveFold,   "Wave Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
    { SineFold,   "Sine Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
    { OctaveFuzz, "Octave Fuzz", "Amount",  "Mix",     0.5f,  0.4f,  false },
    { BitCrush,   "Bit Crush",   "Bits",    "Mix",     0.3f,  0.5f,  false },
    { Downsample, "Downsample",  "Rate",    "Mix",     0.3f,  0.5f,  false },
    { HardClip,   "Hard Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
    { Exciter,    "Exciter",     "Amount",  "Mix",     0.3f,  0.5f,  false },
    { PeakEq,     "Cut",         "Freq",    "Gain",    0.6f,  0.45f, false },
    { Presence,   "Presence",    "Freq",    "Gain",    0.5f,  0.4f,  false },
    { HighShelf,  "High Shelf",  "Freq",    "Gain",    0.4f,  0.5f,  false },
    { LowPass,    "Low-Pass",    "Freq",    "Reso",    0.85f, 0.15f, false },
    { Compressor, "Compressor",  "Thresh",  "Ratio",   0.55f, 0.22f, false },
    { OptoComp,   "Opto Comp",   "Thresh",  "Makeup",  0.4f,  0.25f, false },
    { Sustain,    "Sustain",     "Thresh",  "Amount",  0.5f,  0.4f,  false },
    { Transient,  "Transient",   "Attack",  "Sustain", 0.5f,  0.5f,  false },
    { Gate,       "Gate",        "Thresh",  "Gain",    0.3f,  0.5f,  false },
    { ResoFilter, "Reso Filter", "Freq",    "Reso",    0.6f,  0.3f,  false },
    { Phase,      "Phase",       "Freq",    "Mix",     0.5f,  0.5f,  false },
    { PeakEq,     "Color EQ",    "Freq",    "Gain",    0.5f,  0.5f,  false },
    { Chorus,     "Chorus",      "Rate",    "Depth",   0.3f,  0.4f,  false },
    { Slapback,   "Slapback",    "Time",    "Fbk",     0.3f,  0.3f,  false },
    { Reverb,     "Reverb",      "Size",    "Mix",     0.4f,  0.3f,  false },
    { Gain,       "Gain",        "Gain",    "Mix",     0.5f,  1.0f,  false },
    { Tilt,       "Final Tilt",  "Freq",    "Tilt",    0.5f,  0.5f,  false },
    { Polarity,   "Polarity",    "Mix",     "Gain",    1.0f,  0.5f,  false },
    { Clipper,    "Clipper",     "Ceiling", "Mix",     0.7f,  1.0f,  false },
    { Limiter,    "Limiter",     "Ceiling", "Gain",    0.94f, 0.5f,  false },
};

namespace
{
constexpr bool sameText (const char* a, const char* b)
{
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b)
            return false;
    return true;
}

/** The row of a named slot holds the kind and the name the name stands for. */
constexpr bool slotHolds (int index, ModKind kind, const char* name)
{
    return modSlotInfos[index].kind == kind && sameText (modSlotInfos[index].name, name);
}
} // namespace

static_assert (slotHolds (lowMidEqSlot, ModKind::PeakEq, "Low-Mid EQ"));
static_assert (slotHolds (lowPunchSlot, ModKind::LowPunch, "Low Punch"));
static_assert (slotHolds (subBoostSlot, ModKind::SubBoost, "Sub Boost"));
static_assert (slotHolds (octaveSubSlot, ModKind::OctaveSub, "Octave Sub"));
static_assert (slotHolds (tubeSlot, ModKind::Tube, "Tube"));
static_assert (slotHolds (tapeSlot, ModKind::Tape, "Tape"));
static_assert (slotHolds (softClipSlot, ModKind::SoftClip, "Soft Clip"));
static_assert (slotHolds (crunchSlot, ModKind::Crunch, "Crunch"));
static_assert (slotHolds (fuzzSlot, ModKind::Fuzz, "Fuzz"));
static_assert (slotHolds (sineFoldSlot, ModKind::SineFold, "Sine Fold"));
static_assert (slotHolds (bitCrushSlot, ModKind::BitCrush, "Bit Crush"));
static_assert (slotHolds (downsampleSlot, ModKind::Downsample, "Downsample"));
static_assert (slotHolds (hardClipSlot, ModKind::HardClip, "Hard Clip"));
static_assert (slotHolds (optoCompSlot, ModKind::OptoComp, "Opto Comp"));
static_assert (slotHolds (transientSlot, ModKind::Transient, "Transient"));
} // namespace korvane
