#pragma once
#include "gear/search/GearModel.h"
#include <vector>

namespace gear {

// The free slots of one group still to fill, and the items that may go there.
struct PricedGroup {
    int64_t slots = 0;
    bool mayStayEmpty = true;
    const std::vector<int>* items = nullptr;  // indices into the group's items
    const Packed* packed = nullptr;           // the group's items packed, and their gains
    const int64_t* gains = nullptr;
};

// Whether no set beats `target`: a set that adds one of `items` (or nothing, where it may stay
// empty) per free slot to what is on, with the totals `total` and the goal `gain` so far, and
// ends with every stat at least at `need`. For prices x >= 0 of the stats short of their need,
// no such set does better than gain - sum x (need - total) plus, per free slot, the best of
// (gain + sum x bonus): one item cannot lend to every stat at once, which pricing one stat at a
// time misses. The prices are looked for by steps against the bound's slope, from `prices`
// (per stat), which keeps those that worked for the next call.
bool pricedOut(const Model& m, int64_t gain, const Stats64& total, const Stats64& need,
               const std::vector<PricedGroup>& rest, int64_t target, std::array<double, StatCount>& prices);

}
