#pragma once
#include "gear/search/GearOrder.h"
#include <cstdint>
#include <vector>

namespace gear {

// A set to start the exact search from: `set` (which can be put on) changed one or two items at
// a time, each change to a set that can be put on too and has a larger goal, or the same goal
// with fewer items, or (when `slotOrderMatters`) the same goal and count and items that come
// earlier in slot order, until no such change is left or about `work` changes have been looked at.
// For a linear goal only. A set with good items that need stats often needs two changes at
// once: an item that lends the stat and the one that needs it.
std::vector<Chosen> improvedSet(const Model& m, const std::vector<Chosen>& set, int64_t work, bool slotOrderMatters);

// A good set to start from when none is known: items put on one by one, each time the one that
// can go on now and scores most, then improved as above; the best of a few such tries. An item
// scores its part of the goal plus, in some of the tries, a price for the bonuses that go
// towards needs not met yet, so that items that lend stats to better ones come in.
std::vector<Chosen> startingSet(const Model& m, int64_t work);

}
