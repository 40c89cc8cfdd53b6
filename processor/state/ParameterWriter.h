// The one way programs, clone results, preset files and restored states write parameter values.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** Parameter IDs with plain values in the parameters' own units, applied in order. */
using PlainValues = std::vector<std::pair<juce::String, float>>;

/** The normalised value that the parameter's current plain value has: what a host should read.
    A switch that a host left at 0.22 reads 0 (off); a knob between two steps reads its step. */
float canonicalValue (const juce::RangedAudioParameter& parameter);

/** Sets the parameter to a plain value, snapped to its interval and limited to its range, and
    notifies the host of the canonical normalised value (a switch exactly 0 or 1), even when the
    plain value does not change. Not-a-number is refused: false, and the parameter keeps its value. */
bool setPlainValue (juce::RangedAudioParameter& parameter, float plainValue);

/** The same by parameter ID; false also when no parameter has that ID. */
bool setPlainValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, float plainValue);

/** Every parameter of the tree's processor back to its default, in parameter order, then the
    given plain values in their order, so nothing of an earlier program, preset or clone survives. */
void applyPlainValuesOverDefaults (juce::AudioProcessorValueTreeState& apvts, const PlainValues& values);

/** Gives every parameter whose normalised value is not its canonical one that canonical value,
    notifying the host. Plain values do not change. The parameter tree skips a restored value equal
    to the current plain value, so without this a host would go on reading a switch at 0.22. */
void canonicaliseParameters (juce::AudioProcessor& processor);
