#pragma once
#include "rules/Character.h"
#include <optional>
#include <span>

constexpr int ItemTypeCount = 10;

// The item slots an item type 1..10 may go to, in the order putting on tries them: helmet,
// amulet, armour, shield, gloves, two bracelets, belt, trousers, boots, four rings. Empty for
// any other type.
std::span<const ItemSlot> slotsForType(int32_t type);

// The slot putting on an item of `type` fills: the first of its slots that is empty; none when
// they are all taken or the type is unknown.
std::optional<ItemSlot> slotForItem(const Character& c, int32_t type);

// The buff slot casting a buff of kinship `rod` fills: the first slot, in casting order, that
// is empty or holds a buff of the same kinship (which the new one replaces); none when all ten
// hold buffs of other kinships. A gap left by a removed buff is filled before later slots.
std::optional<int> slotForBuff(const Character& c, int32_t rod);
