// The names of the saved state's entries, written once: the processor's state, the MIDI learn
// manager and the preset files all read and write the same tree.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane::stateKey
{
/** Type of the parameter tree's root, and so of the saved state and of preset files. */
inline const juce::Identifier parameters { "PARAMETERS" };
/** One parameter's entry in the tree (the framework's format): its "id" and its "value". */
inline const juce::Identifier param { "PARAM" };
inline const juce::Identifier paramId { "id" };
inline const juce::Identifier paramValue { "value" };

/** The current factory program, or -1 after a user preset file was loaded or saved. */
inline const juce::Identifier presetIndex { "presetIndex" };
/** The name of the last user preset file loaded or saved. */
inline const juce::Identifier presetName { "presetName" };
/** The child holding the MIDI mappings; saved with the state, never in preset files. */
inline const juce::Identifier midiMappings { "MIDI_MAPPINGS" };
/** One mapping in that child: controller number "cc", channel "ch" and the parameter ID "param". */
inline const juce::Identifier map { "MAP" };
inline const juce::Identifier mapCc { "cc" };
inline const juce::Identifier mapChannel { "ch" };
inline const juce::Identifier mapParam { "param" };
} // namespace korvane::stateKey
