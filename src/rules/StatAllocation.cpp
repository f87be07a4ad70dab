/*
 * Moves points between a pool and an own stat. A step returns a changed copy with both sides
 * updated, while typedOwnStat only gives the new value and leaves the pool to its caller.
 */
#include "rules/StatAllocation.h"
#include "platform/text/WholeNumber.h"
#include <algorithm>
#include <limits>

std::optional<Character> steppedStat(const Character& c, int stat, int direction) {
    Character next = c;
    int32_t& own = next.OwnStats[stat];
    int32_t& pool = next.poolFor(stat);
    if (direction > 0) {
        if (pool <= 0 || own == std::numeric_limits<int32_t>::max()) return std::nullopt;
        ++own;
        --pool;
    } else {
        if (own <= 0 || pool == std::numeric_limits<int32_t>::max()) return std::nullopt;
        --own;
        ++pool;
    }
    return next;
}

int32_t typedOwnStat(const Character& c, int stat, int32_t typed) {
    // With 3 in the pool and 5 in the stat, typing 20 gives 8; with -6 and 5 nothing is available,
    // and the outer max gives 0.
    const int32_t available = addSaturated(c.poolFor(stat), c.OwnStats[stat]);
    return std::max<int32_t>(0, std::min(typed, available));
}
