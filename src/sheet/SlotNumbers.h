#pragma once
#include "sheet/CharacterState.h"

// The numbers a slot carries for its content; all 0 while the slot is empty, so sums over all
// slots need not look at which are occupied.
enum Combat : int { FA, FD, MA, MD };
constexpr int CombatCount = 4;

struct SlotNumbers {
    StatValues DastStats{};                         // DastS .. DastO
    std::array<int32_t, CombatCount> DastCombat{};  // DastFA, DastFD, DastMA, DastMD
    int32_t TrTitul = 0;
    int32_t TrStepen = 0;
    StatValues TrStats{};  // TrS .. TrO
    int32_t Rang = 0;
    int32_t Rod = 0;

    void clear() { *this = SlotNumbers{}; }
};
