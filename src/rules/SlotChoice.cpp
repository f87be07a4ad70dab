/*
 * Maps an item type or a buff kinship to the slot it should fill, reading the character without
 * changing it. Putting the content there is left to the caller.
 */
#include "rules/SlotChoice.h"

std::span<const ItemSlot> slotsForType(int32_t type) {
    static const ItemSlot helm[] = {Helm}, amul[] = {Amul}, body[] = {Body}, shit[] = {Shit}, perchi[] = {Perchi},
                          bras[] = {Bras1, Bras2}, poyas[] = {Poyas}, ponozi[] = {Ponozi}, sapogi[] = {Sapogi},
                          kol[] = {Kol1, Kol2, Kol3, Kol4};
    // The spans only point at the arrays above, which are static so that a returned span stays
    // valid.
    static const std::span<const ItemSlot> byType[ItemTypeCount] = {helm, amul,  body,   shit,   perchi,
                                                                    bras, poyas, ponozi, sapogi, kol};
    if (type < 1 || type > ItemTypeCount) return {};
    return byType[type - 1];
}

std::optional<ItemSlot> slotForItem(const Character& c, int32_t type) {
    for (ItemSlot slot : slotsForType(type))
        if (!c.items[slot].occupied()) return slot;
    return std::nullopt;
}

std::optional<int> slotForBuff(const Character& c, int32_t rod) {
    for (int i = 0; i < BuffSlotCount; ++i) {
        const Slot& slot = c.buffs[i];
        // With slots 0 and 1 holding kinships 3 and 5, casting 5 gives 1 and casting 7 gives 2.
        if (!slot.occupied() || slot.numbers().Rod == rod) return i;
    }
    return std::nullopt;
}
