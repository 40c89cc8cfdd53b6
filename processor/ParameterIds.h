// The parameter IDs: the one place that spells them. The layout, the saved state, presets,
// programs, clone results, MIDI mappings and the editor's bindings all name parameters by these.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane::paramId
{
// The voice, in host order before the module slots.
constexpr const char* tune = "tune";
constexpr const char* fine = "fine";
constexpr const char* glide = "glide";
constexpr const char* pitchAmount = "pitch_amt";
constexpr const char* pitchTime = "pitch_time";
constexpr const char* attack = "attack";
constexpr const char* decay = "decay";
constexpr const char* sustain = "sustain";
constexpr const char* release = "release";

// The output stage, in host order after the module slots.
constexpr const char* tone = "tone";
constexpr const char* click = "click";
constexpr const char* level = "level";
} // namespace korvane::paramId

/** "mod" + slot + "_on": the switch of a module slot (0-based slot index). */
juce::String modOnParamId (int slot);
/** "mod" + slot + "_a": knob a of a module slot. */
juce::String modAParamId (int slot);
/** "mod" + slot + "_b": knob b of a module slot. */
juce::String modBParamId (int slot);
/** Knob a (knob 0) or knob b (knob 1) of a module slot. */
juce::String modKnobParamId (int slot, int knob);
