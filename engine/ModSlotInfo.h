// The constant table of the 40 effect-module slots, in processing order.
#pragma once

#include "ParamSnapshot.h"

namespace korvane
{
/** One row of the module table: the slot's kind, its display texts and its defaults. */
struct ModSlotInfo
{
    int kind;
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
namespace slot
{
constexpr int lowMidEq = 3;
constexpr int lowPunch = 4;
constexpr int subBoost = 6;
constexpr int octaveSub = 7;
constexpr int tube = 8;
constexpr int tape = 9;
constexpr int softClip = 10;
constexpr int crunch = 11;
constexpr int fuzz = 12;
constexpr int sineFold = 14;
constexpr int bitCrush = 16;
constexpr int downsample = 17;
constexpr int hardClip = 18;
constexpr int optoComp = 25;
constexpr int transient = 27;
} // namespace slot
} // namespace korvane
