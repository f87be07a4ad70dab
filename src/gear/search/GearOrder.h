#pragma once
#include "gear/search/GearModel.h"
#include <functional>
#include <optional>
#include <vector>

namespace gear {

// What each item slot holds in a set: the item's place, or -1 for an empty slot (the slots the
// start already fills are -1 in every set). Sets compare by it in the sweep's slot order.
using Arrangement = std::array<int, ItemSlotCount>;

struct Chosen {
    int group = 0;
    int item = 0;
    friend bool operator==(const Chosen&, const Chosen&) = default;
};

// The arrangement of a set when the items of each type go on in the order of their places: the
// first of all arrangements the set can have.
Arrangement firstArrangement(const Model& m, const std::vector<Chosen>& set);

struct Placement {
    Arrangement arrangement{};
    std::vector<Chosen> order;  // the set in the order to put it on
};

// Finds the orders in which a set can be put on: from the start, each item with its needs met
// by the totals before it and every need of the start and of the items on met after it.
class OrderFinder {
public:
    explicit OrderFinder(const Model& m) : m_(m) {}

    // The first arrangement (in slot order, by place) that some order of putting the set on
    // gives, as putting on fills the first empty slot of a type, and that order; nothing when no
    // order works. Arrangements for which `worth` says no are not looked for, nor any after them.
    std::optional<Placement> find(const std::vector<Chosen>& set, const std::function<bool(const Arrangement&)>& worth);

private:
    bool feasible(const std::vector<int>& before, std::vector<int>& order);
    bool extend(uint32_t mask, const Stats64& totals, const Stats64& need, std::vector<int>& order);
    Arrangement arrangementOf(const std::vector<int>& order) const;

    const Model& m_;
    std::vector<const Item*> items_;
    std::vector<int> groups_;
    std::vector<int> before_;  // the item that must be on before this one, or -1
    std::vector<uint32_t> seen_;
    uint32_t stamp_ = 0;
    uint32_t full_ = 0;
};

}
