// The 250 factory programs, generated from one small formula per category.
#pragma once

#include "ParameterWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** One factory program: its display name and the plain values it sets on top of the defaults. */
struct FactoryPreset
{
    juce::String name;
    PlainValues values;

    void addValue (const juce::String& paramId, float value);
    /** Switches the module slot on and sets its two knobs (in percent). */
    void addModule (int slot, float knobA, float knobB);
};

constexpr int numFactoryCategories = 10;
constexpr int factoryPresetsPerCategory = 25;
constexpr int numFactoryPresets = numFactoryCategories * factoryPresetsPerCategory;

/** Builds the program of one category (0 to 9; any other number counts as the last) and
    variant (0 to 24). */
FactoryPreset makeFactoryPreset (int category, int variant);

/** All programs, category by category, 25 variants each. */
std::vector<FactoryPreset> buildFactoryPresets();

/** The shared program list, built on first use and never changed afterwards. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** The ten category names, in program order. */
const juce::StringArray& getFactoryCategoryNames();

/** True for an index that names a program; negative indices are out, as they are when the
    index is taken as unsigned. */
bool isFactoryPresetIndex (int index);

/** The program's name, or an empty string for an index that names no program. */
juce::String getFactoryPresetName (int index);

/** Returns every parameter of the tree's processor to its default, in parameter order, then
    sets the program's values; plain values are snapped to the parameter's interval. */
void applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, const FactoryPreset& preset);

/** Applies the program with this index; returns false, changing nothing, for an index that
    names no program. */
bool applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, int index);
