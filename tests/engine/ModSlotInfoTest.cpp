// The module table and the snapshot defaults.
#include <gtest/gtest.h>

#include "ModKind.h"
#include "ModSlotInfo.h"
#include "ParamSnapshot.h"

#include <map>

using namespace korvane;

// Compares exactly, not within a tolerance, because these fields are plain initialised constants
// and no arithmetic runs between the constructor and the check.
TEST (ParamSnapshot, DefaultsAreTheEngineDefaults)
{
    const ParamSnapshot s;
    EXPECT_EQ (s.tune, 0.0f);
    EXPECT_EQ (s.fine, 0.0f);
    EXPECT_EQ (s.glide, 0.0f);
    EXPECT_EQ (s.pitchAmount, 24.0f);
    EXPECT_EQ (s.pitchTime, 60.0f);
    EXPECT_EQ (s.attack, 2.0f);
    EXPECT_EQ (s.decay, 500.0f);
    EXPECT_EQ (s.sustain, 0.0f);
    EXPECT_EQ (s.release, 200.0f);
    EXPECT_EQ (s.tone, 12000.0f);
    EXPECT_EQ (s.click, 0.2f);
    EXPECT_EQ (s.level, 0.0f);

    // Every module slot in a fresh snapshot starts switched off, with both knobs at their centre
    // of 0.5.
    for (const auto& slot : s.slots)
    {
        EXPECT_FALSE (slot.on);
        EXPECT_EQ (slot.a, 0.5f);
        EXPECT_EQ (slot.b, 0.5f);
    }
}

TEST (ModSlotInfo, DriveFamilyOccupiesExactlySlots8To18)
{
    for (int slot = 0; slot < numModSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        // The drive kinds must form one contiguous run: a slot index from 8 to 18 inclusive is a
        // drive kind, and every other index is not. SCOPED_TRACE names the index that fails.
        EXPECT_EQ (isDriveModuleKind (modSlotInfos[slot].kind), slot >= 8 && slot <= 18);
    }
}

TEST (ModSlotInfo, KindsAppearAsOftenAsTheChainNeedsThem)
{
    // Counts rows per kind. std::map's operator[] inserts a zero count on first use, so size()
    // afterwards is the number of distinct kinds.
    std::map<int, int> count;
    for (const auto& row : modSlotInfos)
    {
        ++count[(int) row.kind];
        EXPECT_FALSE (row.defaultOn) << row.name;
    }

    EXPECT_EQ (count[(int) ModKind::PeakEq], 4);
    EXPECT_EQ (count[(int) ModKind::Tilt], 2);
    // Uses count() rather than operator[] so that checking for an absent kind does not insert it
    // and inflate size().
    EXPECT_EQ (count.count (0), 0u);
    EXPECT_EQ (count.count (27), 0u);
    EXPECT_EQ (count.size(), 36u); // 37 numbers less the unused 27 and 0

    for (const auto& [kind, n] : count)
    {
        // Apart from the two kinds that repeat, each kind occupies exactly one row.
        if (kind != (int) ModKind::PeakEq && kind != (int) ModKind::Tilt)
        {
            EXPECT_EQ (n, 1) << "kind " << kind;
        }
    }

    // Pins the table positions of the repeated kinds, so reordering the table shows up here.
    EXPECT_EQ (modSlotInfos[2].kind, ModKind::PeakEq);
    EXPECT_EQ (modSlotInfos[3].kind, ModKind::PeakEq);
    EXPECT_EQ (modSlotInfos[20].kind, ModKind::PeakEq);
    EXPECT_EQ (modSlotInfos[31].kind, ModKind::PeakEq);
    EXPECT_EQ (modSlotInfos[5].kind, ModKind::Tilt);
    EXPECT_EQ (modSlotInfos[36].kind, ModKind::Tilt);
}
