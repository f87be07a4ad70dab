#include "rules/RankPenalty.h"
#include <cstdint>

int32_t WithPenalty(int32_t value, int32_t rang, int32_t characterRank) {
    const int64_t c = characterRank;
    if (c >= int64_t(rang) - 2) return value;
    // rang >= c + 3 >= 4 here, so the divisor is at least 3 and the factor is below 1.
    return int32_t(int64_t(value) * (c + 1) / (int64_t(rang) - 1));
}

int32_t penaltyEndLevel(int32_t rang, int32_t characterRank) {
    if (int64_t(characterRank) < int64_t(rang) - 2 && rang >= 4 && rang <= 14) return 5 * rang - 14;
    return 0;
}
