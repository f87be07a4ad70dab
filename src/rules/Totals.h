#pragma once
#include "rules/Character.h"

// The eight totals of a character and where each comes from: own points, the cast buffs (each
// bonus reduced by the rank penalty) and the worn items. The shares saturate at the 32-bit
// bounds each on its own, and so does their sum.
struct Totals {
    StatValues total{};
    StatValues own{};
    StatValues buffs{};
    StatValues items{};
};
Totals computeTotals(const Character& c);

// The four combat values: what the worn items give plus what the cast buffs give after the rank
// penalty; own points give none.
struct CombatValues {
    CombatNumbers total{};
    CombatNumbers buffs{};
    CombatNumbers items{};
};
CombatValues computeCombatValues(const Character& c);

// What the worn items give of lives and prana; these count nowhere else.
struct WornExtras {
    int32_t heals = 0;
    int32_t pran = 0;
};
WornExtras wornExtras(const Character& c);
