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
} // namespace korvane
