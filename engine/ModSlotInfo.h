// The constant table of the 40 effect-module slots, in processing order.
#pragma once

#include "ModKind.h"
#include "ParamSnapshot.h"

namespace korvane
{
/** One row of the module table: the slot's kind, its display texts and its defaults. */
struct ModSlotInfo
{
    ModKind kind;
    const char* name;
    const char* labelA;
    const char* labelB;
    float defaultA;
    float defaultB;
    bool defaultOn;
};

extern const ModSlotInfo modSlotInfos[numModSlots];

/** The slots that factory programs and the clone result switch on, by name. ModSlotInfo.cpp
    checks at compile time that each names the row of the table it means. */
constexpr int lowMidEqSlot = 3;
constexpr int lowPunchSlot = 4;
constexpr int subBoostSlot = 6;
constexpr int octaveSubSlot = 7;
constexpr int tubeSlot = 8;
constexpr int tapeSlot = 9;
constexpr int softClipSlot = 10;
constexpr int crunchSlot = 11;
constexpr int fuzzSlot = 12;
constexpr int sineFoldSlot = 14;
constexpr int bitCrushSlot = 16;
constexpr int downsampleSlot = 17;
constexpr int hardClipSlot = 18;
constexpr int optoCompSlot = 25;
constexpr int transientSlot = 27;
} // namespace korvane
