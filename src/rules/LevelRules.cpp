/*
 * Turns the two levels into points and a rank. freePools joins the others crosswise: each pool
 * gets LevelBase of its own level plus CrossBonus of the other, less the four own stats it pays
 * for.
 */
#include "rules/LevelRules.h"
#include "platform/text/WholeNumber.h"
#include <algorithm>
#include <array>

namespace {
int32_t bandOf(int32_t level) {
    if (level < 5) return 0;
    if (level < 10) return 1;
    return std::min<int32_t>(level / 10 + 1, 6);
}
int32_t lastLevelBefore(int32_t band) { return band == 1 ? 4 : (band - 1) * 10 - 1; }
}

int32_t LevelBase(int32_t level) {
    level = std::clamp<int32_t>(level, 0, 59);
    const int32_t k = bandOf(level);
    if (k == 0) return 4 * level;
    // Extra of every full band below k: 2i points per level over n(i) levels, n(1)=5, n(i)=10.
    static constexpr std::array<int32_t, 7> fullBandsBelow = {0, 0, 10, 50, 110, 190, 290};
    // Level 12 is in band 2, which starts after level 9: 48 + 10 + 4 * 3 = 70.
    return 4 * level + fullBandsBelow[k] + 2 * k * (level - lastLevelBefore(k));
}

int32_t CrossBonus(int32_t otherLevel) {
    static constexpr std::array<int32_t, 12> bonus = {0, 1, 2, 4, 6, 10, 14, 20, 26, 34, 42, 52};
    if (otherLevel < 1) return 0;
    return bonus[std::min<int32_t>(otherLevel, 59) / 5];
}

int32_t levelOrOne(int32_t level) { return level >= 1 && level <= 59 ? level : 1; }

int32_t CharacterRank(int32_t titul, int32_t stepen) {
    const int32_t m = std::max(titul, stepen);
    if (m < 1 || m > 59) return 1;
    // These bands end on multiples of five, unlike those of LevelBase: level 10 gives rank 2,
    // level 11 rank 3.
    return (m - 1) / 5 + 1;
}

FreePools freePools(int32_t titul, int32_t stepen, const StatValues& own) {
    // Widened to 64 bits before adding, since four large own stats can pass the 32-bit range.
    return {saturate(int64_t(LevelBase(titul)) + CrossBonus(stepen) - (int64_t(own[S]) + own[L] + own[Mt] + own[Vn])),
            saturate(int64_t(LevelBase(stepen)) + CrossBonus(titul) - (int64_t(own[Z]) + own[Vz] + own[Vd] + own[O]))};
}
