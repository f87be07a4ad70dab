#pragma once
#include <cstdint>

// The part of one buff bonus that counts for a character of rank band `characterRank`: in full
// while the band is at least rang - 2, else value * (band + 1) / (rang - 1), truncated toward 0.
int32_t WithPenalty(int32_t value, int32_t rang, int32_t characterRank);

// The level (of the larger of the two levels) at which the penalty of a buff of rank `rang`
// ends, or 0 when there is nothing to show: no penalty now, or a rank whose penalty never ends.
int32_t penaltyEndLevel(int32_t rang, int32_t characterRank);
