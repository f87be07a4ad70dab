#pragma once
#include "sheet/CharacterState.h"
#include "sheet/SlotNumbers.h"

// A worn item stays on while every current value is at least its requirement (signed).
inline bool meetsRequirements(const SlotNumbers& item, const CharacterState& c) {
    if (c.Titul < item.TrTitul || c.Stepen < item.TrStepen) return false;
    for (int stat = 0; stat < StatCount; ++stat)
        if (c.TotalStats[stat] < item.TrStats[stat]) return false;
    return true;
}
