#pragma once
#include "rules/Character.h"
#include <array>
#include <cstdint>

// The values the gear finder can make largest, in the order it offers them: the four combat
// values, the eight totals, and the lives and prana of the worn items.
enum GoalValue : int {
    GoalFA,
    GoalFD,
    GoalMA,
    GoalMD,
    GoalS,
    GoalL,
    GoalMt,
    GoalVn,
    GoalZ,
    GoalVz,
    GoalVd,
    GoalO,
    GoalHeals,
    GoalPran
};
constexpr int GoalValueCount = 14;

// Weights stay small enough that the weighted sum of fourteen 32-bit values never leaves 64 bits.
constexpr int32_t MaxGoalWeight = 1000;

// What to make largest: the sum of each value, as the window shows it, times its weight. A goal
// of one value is the weight 1 on it and 0 on the others.
struct GearGoal {
    std::array<int32_t, GoalValueCount> weights{};

    static GearGoal single(GoalValue value) {
        GearGoal g;
        g.weights[value] = 1;
        return g;
    }
    // The weight actually used: clamped to +-MaxGoalWeight.
    int32_t weight(int value) const;

    friend bool operator==(const GearGoal&, const GearGoal&) = default;
};

// The fourteen values for a character, exactly as the window computes them: the combat values
// with the rank penalty of the buffs, the totals, and the sums of lives and prana of the items.
std::array<int32_t, GoalValueCount> goalValues(const Character& c);

// The goal's value for a character.
int64_t goalValue(const Character& c, const GearGoal& goal);
