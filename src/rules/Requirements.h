#pragma once
#include "rules/Character.h"
#include <vector>

// An item can be put on, and a worn item stays on, while every current value is at least its
// requirement (signed): both levels, and each total as the last recomputation made it.
bool meetsRequirements(const SlotNumbers& item, int32_t titul, int32_t stepen, const StatValues& totals);

// One pass of the requirement sweep: the worn items, in the canonical slot order, whose
// requirements `totals` do not meet. Taking one off does not change the tests of the others
// within the pass.
std::vector<ItemSlot> unmetItems(const Character& c, const StatValues& totals);

// The whole sweep: passes over freshly computed totals until one takes nothing off, so an item
// that held up another's requirement takes that one with it. Returns the character after it;
// `dropped`, when given, receives the slots emptied, pass by pass.
Character sweepUnmetItems(Character c, std::vector<ItemSlot>* dropped = nullptr);
