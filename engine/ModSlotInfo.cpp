/*
 * Defines the fixed table of the chain's 40 module slots in processing order, each row giving the
 * slot's kind, display name, two knob labels, default knob values and default switch.
 * SynthEngine::prepare copies each row's kind into the slot at the same index, so the order here
 * is the order the chain runs in. The named slot indices from ModSlotInfo.h are checked against
 * this table at compile time, so moving or inserting a row that shifts a named slot stops the
 * build.
 */
#include "ModSlotInfo.h"

#include "ModKind.h"

namespace korvane
{
// Default knob values use the same 0-to-1 range as SlotParams, and every row starts switched off.
// Several rows share a kind (four PeakEq, two Tilt) and differ only in name and defaults, so a
// row's kind alone does not identify it.
constexpr ModSlotInfo modSlotInfos[numModSlots] = {
    { ModKind::DcFilter,   "DC Filter",   "Mix",     "Gain",    1.0f,  0.5f,  false },
    { ModKind::HighPass,   "High-Pass",   "Freq",    "Reso",    0.12f, 0.2f,  false },
    { ModKind::PeakEq,     "Mud Cut",     "Freq",    "Gain",    0.45f, 0.4f,  false },
    { ModKind::PeakEq,     "Low-Mid EQ",  "Freq",    "Gain",    0.55f, 0.5f,  false },
    { ModKind::LowPunch,   "Low Punch",   "Freq",    "Gain",    0.4f,  0.5f,  false },
    { ModKind::Tilt,       "Tilt EQ",     "Freq",    "Tilt",    0.5f,  0.5f,  false },
    { ModKind::SubBoost,   "Sub Boost",   "Freq",    "Amount",  0.5f,  0.4f,  false },
    { ModKind::OctaveSub,  "Octave Sub",  "Amount",  "Tone",    0.4f,  0.5f,  false },
    { ModKind::Tube,       "Tube",        "Drive",   "Mix",     0.33f, 1.0f,  false },
    { ModKind::Tape,       "Tape",        "Drive",   "Mix",     0.3f,  1.0f,  false },
    { ModKind::SoftClip,   "Soft Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
    { ModKind::Crunch,     "Crunch",      "Drive",   "Mix",     0.3f,  1.0f,  false },
    { ModKind::Fuzz,       "Fuzz",        "Drive",   "Mix",     0.3f,  0.6f,  false },
    { ModKind::WaveFold,   "Wave Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
    { ModKind::SineFold,   "Sine Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
    { ModKind::OctaveFuzz, "Octave Fuzz", "Amount",  "Mix",     0.5f,  0.4f,  false },
    { ModKind::BitCrush,   "Bit Crush",   "Bits",    "Mix",     0.3f,  0.5f,  false },
    { ModKind::Downsample, "Downsample",  "Rate",    "Mix",     0.3f,  0.5f,  false },
    { ModKind::HardClip,   "Hard Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
    { ModKind::Exciter,    "Exciter",     "Amount",  "Mix",     0.3f,  0.5f,  false },
    { ModKind::PeakEq,     "Cut",         "Freq",    "Gain",    0.6f,  0.45f, false },
    { ModKind::Presence,   "Presence",    "Freq",    "Gain",    0.5f,  0.4f,  false },
    { ModKind::HighShelf,  "High Shelf",  "Freq",    "Gain",    0.4f,  0.5f,  false },
    { ModKind::LowPass,    "Low-Pass",    "Freq",    "Reso",    0.85f, 0.15f, false },
    { ModKind::Compressor, "Compressor",  "Thresh",  "Ratio",   0.55f, 0.22f, false },
    { ModKind::OptoComp,   "Opto Comp",   "Thresh",  "Makeup",  0.4f,  0.25f, false },
    { ModKind::Sustain,    "Sustain",     "Thresh",  "Amount",  0.5f,  0.4f,  false },
    { ModKind::Transient,  "Transient",   "Attack",  "Sustain", 0.5f,  0.5f,  false },
    { ModKind::Gate,       "Gate",        "Thresh",  "Gain",    0.3f,  0.5f,  false },
    { ModKind::ResoFilter, "Reso Filter", "Freq",    "Reso",    0.6f,  0.3f,  false },
    { ModKind::Phase,      "Phase",       "Freq",    "Mix",     0.5f,  0.5f,  false },
    { ModKind::PeakEq,     "Color EQ",    "Freq",    "Gain",    0.5f,  0.5f,  false },
    { ModKind::Chorus,     "Chorus",      "Rate",    "Depth",   0.3f,  0.4f,  false },
    { ModKind::Slapback,   "Slapback",    "Time",    "Fbk",     0.3f,  0.3f,  false },
    { ModKind::Reverb,     "Reverb",      "Size",    "Mix",     0.4f,  0.3f,  false },
    { ModKind::Gain,       "Gain",        "Gain",    "Mix",     0.5f,  1.0f,  false },
    { ModKind::Tilt,       "Final Tilt",  "Freq",    "Tilt",    0.5f,  0.5f,  false },
    { ModKind::Polarity,   "Polarity",    "Mix",     "Gain",    1.0f,  0.5f,  false },
    { ModKind::Clipper,    "Clipper",     "Ceiling", "Mix",     0.7f,  1.0f,  false },
    { ModKind::Limiter,    "Limiter",     "Ceiling", "Gain",    0.94f, 0.5f,  false },
};

namespace
{
// Walks both strings together until both end, returning false at the first differing character. A
// length difference counts as a mismatch, since the shorter string's terminating 0 meets a nonzero
// character: "Tube" against "Tubes" fails at index 4.
constexpr bool sameText (const char* a, const char* b)
{
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b)
            return false;
    // Reached only when both strings hit their terminator at the same index with no mismatch
    // before it.
    return true;
}

/** The row of a named slot holds the kind and the name the name stands for. */
constexpr bool slotHolds (int index, ModKind kind, const char* name)
{
    // Used only in static_assert, so an index outside the table is a compile error, not a runtime
    // read.
    return modSlotInfos[index].kind == kind && sameText (modSlotInfos[index].name, name);
}
} // namespace

// Kind and name are both checked because kind alone cannot catch some shifts. Slot 2, "Mud Cut",
// is also PeakEq, so if lowMidEqSlot pointed there, only the name test would fail.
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
// One assertion per named constant in ModSlotInfo.h. A new named slot needs its own line here to
// be covered.
static_assert (slotHolds (transientSlot, ModKind::Transient, "Transient"));
} // namespace korvane
