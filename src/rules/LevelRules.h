#pragma once
#include "rules/Stats.h"
#include <cstdint>

// Points that level `level` gives to its own pool: the sum of 4 + 2k over the levels 1..level,
// k being the level band (1-4: 0, 5-9: 1, 10-19: 2, ..., 50-59: 6).
int32_t LevelBase(int32_t level);

// What the other level adds to a pool, in steps of five levels.
int32_t CrossBonus(int32_t otherLevel);

// A level outside 1..59 falls back to 1 (not to the nearer bound).
int32_t levelOrOne(int32_t level);

// Rank band 1..12 from the larger of the two levels; 1 for anything outside 1..59.
int32_t CharacterRank(int32_t titul, int32_t stepen);

// The free points of both pools at these levels with these own stats: what each level and the
// other level give, less the four own stats the pool pays for. May be negative.
struct FreePools {
    int32_t titul = 0;
    int32_t stepen = 0;
    friend bool operator==(const FreePools&, const FreePools&) = default;
};
FreePools freePools(int32_t titul, int32_t stepen, const StatValues& own);
