/*
 * Takes off worn items whose requirements fail, pass by pass, until the rest hold. A worn item's
 * own bonuses are in the totals it is tested against, so items can hold each other up.
 */
#include "rules/Requirements.h"
#include "rules/Totals.h"

bool meetsRequirements(const SlotNumbers& item, int32_t titul, int32_t stepen, const StatValues& totals) {
    if (titul < item.TrTitul || stepen < item.TrStepen) return false;
    // A requirement of 0 is tested as well, so a negative total fails it.
    for (int stat = 0; stat < StatCount; ++stat)
        if (totals[stat] < item.TrStats[stat]) return false;
    return true;
}

std::vector<ItemSlot> unmetItems(const Character& c, const StatValues& totals) {
    std::vector<ItemSlot> unmet;
    for (int i = 0; i < ItemSlotCount; ++i) {
        const Slot& slot = c.items[i];
        if (slot.occupied() && !meetsRequirements(slot.numbers(), c.Titul, c.Stepen, totals))
            unmet.push_back(ItemSlot(i));
    }
    return unmet;
}

Character sweepUnmetItems(Character c, std::vector<ItemSlot>* dropped) {
    // Each pass empties at least one slot, so there are at most fourteen.
    for (;;) {
        // Totals are computed anew for each pass, because the slots emptied in the last one no
        // longer add their bonuses.
        const std::vector<ItemSlot> unmet = unmetItems(c, computeTotals(c).total);
        if (unmet.empty()) return c;
        for (ItemSlot slot : unmet) c.items[slot] = Slot();
        if (dropped) dropped->insert(dropped->end(), unmet.begin(), unmet.end());
    }
}
