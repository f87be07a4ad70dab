/*
 * Turns a character into one score: the values from the rules are laid out in GoalValue order,
 * then summed with their clamped weights.
 */
#include "gear/search/GearGoal.h"
#include "rules/Totals.h"
#include <algorithm>

int32_t GearGoal::weight(int value) const { return std::clamp(weights[size_t(value)], -MaxGoalWeight, MaxGoalWeight); }

std::array<int32_t, GoalValueCount> goalValues(const Character& c) {
    std::array<int32_t, GoalValueCount> v{};
    const CombatValues combat = computeCombatValues(c);
    // Needs GoalFA to GoalMD to stay consecutive and in the order of the combat values.
    for (int i = 0; i < CombatCount; ++i) v[size_t(GoalFA + i)] = combat.total[size_t(i)];
    const Totals totals = computeTotals(c);
    for (int s = 0; s < StatCount; ++s) v[size_t(GoalS + s)] = totals.total[size_t(s)];
    const WornExtras extras = wornExtras(c);
    v[GoalHeals] = extras.heals;
    v[GoalPran] = extras.pran;
    return v;
}

int64_t goalValue(const Character& c, const GearGoal& goal) {
    const std::array<int32_t, GoalValueCount> v = goalValues(c);
    int64_t sum = 0;
    // Widened before multiplying: 1000 times 3,000,000 is 3,000,000,000, past a signed 32-bit
    // number.
    for (int i = 0; i < GoalValueCount; ++i) sum += int64_t(goal.weight(i)) * v[size_t(i)];
    return sum;
}
