// Comparison and printing of MidiMapping for test expectations.
#pragma once

#include "MidiLearnManager.h"

#include <ostream>

// Found by argument-dependent lookup, so they live beside MidiMapping in the global namespace.
inline bool operator== (const MidiMapping& a, const MidiMapping& b)
{
    return a.cc == b.cc && a.channel == b.channel && a.paramId == b.paramId;
}

inline void PrintTo (const MidiMapping& m, std::ostream* os)
{
    *os << "{" << m.cc << ", " << m.channel << ", \"" << m.paramId << "\"}";
}
