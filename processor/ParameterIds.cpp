// The per-slot parameter IDs, built from one prefix and three suffixes.
#include "ParameterIds.h"

namespace
{
juce::String slotParamId (int slot, const char* suffix) { return "mod" + juce::String (slot) + suffix; }
} // namespace

juce::String modOnParamId (int slot) { return slotParamId (slot, "_on"); }
juce::String modAParamId (int slot) { return slotParamId (slot, "_a"); }
juce::String modBParamId (int slot) { return slotParamId (slot, "_b"); }
juce::String modKnobParamId (int slot, int knob) { return knob == 0 ? modAParamId (slot) : modBParamId (slot); }
