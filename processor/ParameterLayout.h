// Helpers that shape the plug-in's 132 parameters (IDs, ranges, unit labels).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"

/** Default float-parameter attributes with only the unit label set. */
juce::AudioParameterFloatAttributes makeUnitAttributes (const juce::String& unit);

/** A range whose normalised middle (0.5) lands on the given centre value. */
juce::NormalisableRange<float> makeCentredRange (float start, float end, float centre, float interval);

/** The parameter's ID with version hint 1. */
juce::ParameterID makeParameterId (const char* id);
