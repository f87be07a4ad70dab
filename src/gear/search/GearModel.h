#pragma once
#include "gear/search/GearSearch.h"
#include "platform/text/WholeNumber.h"
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// The gear search's view of a problem: the fixed part of the character as sums, and the
// candidates grouped by type with what matters of each. Internal to the search.
namespace gear {

using Stats64 = std::array<int64_t, StatCount>;
using Values64 = std::array<int64_t, GoalValueCount>;

// A need that every reachable total meets. Also stands for the 32-bit minimum as a requirement,
// which even a total saturated at that minimum meets.
constexpr int64_t AlwaysMet = std::numeric_limits<int64_t>::min();

constexpr int GroupCount = 10;

struct Item {
    int candidate = 0;
    int place = 0;
    int64_t gain = 0;  // what it adds to the goal (exactly so while the goal is linear)
    std::array<int32_t, StatCount> gives{};
    Stats64 needs{};
    std::array<int32_t, GoalValueCount> values{};  // what it adds to each goal value
};

// The items of one type and the empty slots they may fill, in slot order.
struct Group {
    int type = 0;
    std::vector<ItemSlot> slots;
    std::vector<Item> items;  // by gain, largest first, then by place
    int cap() const { return int(slots.size()); }
};

struct Model {
    std::array<int32_t, GoalValueCount> weight{};
    Stats64 base{};    // the totals of the start, before saturation
    Values64 inner{};  // what the start gives to each goal value besides the buffs' combat share
    std::array<int64_t, CombatCount> buffsCombat{};
    Stats64 keptNeed{};  // the largest need of the kept items, per stat
    // Stats some need may fail on; the others' needs are all AlwaysMet.
    std::array<bool, StatCount> relevant{};
    // No set can take a goal value past the 32-bit range, so the goal is the base goal plus
    // the items' gains.
    bool linear = true;
    int64_t baseGoal = 0;
    // The types with items and free slots, in the sweep's slot order (the search may reorder).
    std::vector<Group> groups;
    bool startFails = false;
    int puttableFirst = 0;
    int considered = 0;

    int32_t valueOf(int v, int64_t innerSum) const {
        if (v < CombatCount) return addSaturated(saturate(innerSum), saturate(buffsCombat[size_t(v)]));
        return saturate(innerSum);
    }
    int64_t goalOf(const Values64& sums) const {
        int64_t g = 0;
        for (int v = 0; v < GoalValueCount; ++v)
            if (weight[size_t(v)]) g += int64_t(weight[size_t(v)]) * valueOf(v, inner[size_t(v)] + sums[size_t(v)]);
        return g;
    }
};

// The model of a problem, with the candidates that can never be worn, that add nothing and that
// another item of their type dominates set aside.
Model buildModel(const GearProblem& problem);

// The model with also those items set aside that another item dominates from a later place.
// The best goal and the fewest items for it stay the same; only which of the sets with both
// comes first in slot order may change.
Model coarsened(Model m);

// An item's needs as 32-bit values (a need always met as the 32-bit minimum, which even a total
// saturated there meets) and its bonuses.
struct alignas(64) Packed {
    std::array<int32_t, StatCount> needs{};
    std::array<int32_t, StatCount> gives{};
};

inline Packed packedOf(const Item& it) {
    Packed p;
    for (int s = 0; s < StatCount; ++s) {
        const int64_t need = it.needs[size_t(s)];
        p.needs[size_t(s)] = need == AlwaysMet ? std::numeric_limits<int32_t>::min() : int32_t(need);
        p.gives[size_t(s)] = it.gives[size_t(s)];
    }
    return p;
}

// Whether a total meets a need.
inline bool meets(int64_t total, int64_t need) { return total >= need; }

}
