// The parts of a restored state or a preset file that the plug-in reads, and nothing else.
#pragma once

#include "StateXmlParser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** A text value taken from a state is cut to this many characters. A preset name is a file
    name (at most 255 characters on the systems the plug-in runs on), the other values are
    numbers and parameter IDs. */
constexpr int maxStateTextLength = 1024;

/** Mappings taken from a state: one per controller and channel is the most that can act. */
constexpr int maxStateMappings = 16 * 128;

/** The attribute names that the state and the preset files use: the parameter IDs (a preset
    file may carry each as an attribute of its root), the entries' "id" and "value", the root's
    "presetIndex" and "presetName" and the mappings' "cc", "ch" and "param". */
XmlAttributeNames stateAttributeNames (const juce::AudioProcessor& processor);

/** A text taken from a state, as the plug-in keeps it: cut to maxStateTextLength characters. */
juce::String stateText (const std::string& utf8);

/** An integer of a state: an int, or a whole number within int's range, or a text that is one
    written in decimal ("-12", never "1e10", " 7", "7.0" or "4294967297"); nothing otherwise. */
std::optional<int> stateInteger (const juce::var& value);

/** The tree that a restore hands to the parameter tree, read from a state's XML text with
    readStateXml; nothing when the text is refused or its root is not the parameter tree's type
    (compared without regard to case). The tree holds:
    - the parameter tree's type, and the root's "presetIndex" and "presetName" as they came;
    - for each parameter one "PARAM" entry with its "id" and its "value": the value of the first
      child whose "id" names it (the one the parameter tree reads, whatever its type), read as a
      float, limited to the range and snapped to its steps as the parameter holds it; an infinite
      value is the end of the range it points to; not-a-number, a missing value or a missing
      entry the default. So every later save writes every value. Entries come in the order of
      the text, the missing ones after them in parameter order;
    - the first "MIDI_MAPPINGS" child with up to maxStateMappings children, each a "MAP" with the
      "cc", "ch" and "param" it carried, as text.
    Everything else is left behind unread, so a restored state costs what the plug-in keeps of it
    and no more; text values are cut to maxStateTextLength. */
std::optional<juce::ValueTree> readKnownState (const char* utf8Bytes, size_t numBytes, juce::AudioProcessorValueTreeState& apvts);
