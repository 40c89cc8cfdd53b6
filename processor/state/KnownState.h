// The parts of a restored state or a preset file that the plug-in reads, and nothing else.
#pragma once

#include "StateXmlParser.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

/** The tree that a restore hands to the parameter tree, built from a parsed state's root:
    - the root's type and its "presetIndex" and "presetName";
    - for each parameter, the first child whose "id" names it (the one the parameter tree reads,
      whatever its type), with its "id" and "value". A value that reads as an infinite float
      becomes the end of the parameter's range it points to; one that reads as not-a-number is
      left out, so the parameter takes its default;
    - the first "MIDI_MAPPINGS" child with up to maxStateMappings children, each with its type
      and its "cc", "ch" and "param".
    Everything else is left behind, so a restored state costs what the plug-in keeps of it and no
    more, and text values are cut to maxStateTextLength. */
juce::ValueTree knownStateFromXml (const juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts);
