#pragma once
#include "rules/Character.h"
#include <optional>

// One spinner step of an own stat: up (+1) moves a point from its pool into the stat, down (-1)
// moves it back. Refused (nothing) when the pool is empty or negative going up, when the stat is
// 0 going down, or where the 32-bit range ends.
std::optional<Character> steppedStat(const Character& c, int stat, int direction);

// The own value a number typed into the typing box gives: as much as typed, but no more than
// the pool and the stat hold together, and never below 0.
int32_t typedOwnStat(const Character& c, int stat, int32_t typed);
