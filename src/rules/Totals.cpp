/*
 * Sums what the slots of a character give, with no state of its own. Buff bonuses pass through
 * WithPenalty at the character's rank, item bonuses count in full, and empty slots add zeros. Sums
 * run in 64 bits and are saturated when stored.
 */
#include "rules/Totals.h"
#include "platform/text/WholeNumber.h"
#include "rules/LevelRules.h"
#include "rules/RankPenalty.h"

Totals computeTotals(const Character& c) {
    const int32_t rank = CharacterRank(c.Titul, c.Stepen);
    Totals t;
    for (int stat = 0; stat < StatCount; ++stat) {
        int64_t buffs = 0;
        // The penalty truncates each bonus before the sum: at rank 3, two buffs of rank 8 giving
        // 10 add 5 each, so 10 and not 11.
        for (const Slot& slot : c.buffs)
            buffs += WithPenalty(slot.numbers().DastStats[stat], slot.numbers().Rang, rank);
        int64_t items = 0;
        for (const Slot& slot : c.items) items += slot.numbers().DastStats[stat];
        const int32_t own = c.OwnStats[stat];
        t.own[stat] = own;
        t.buffs[stat] = saturate(buffs);
        t.items[stat] = saturate(items);
        // Made from the unsaturated sums, so a share cut at a bound does not distort the total.
        t.total[stat] = saturate(own + buffs + items);
    }
    return t;
}

CombatValues computeCombatValues(const Character& c) {
    const int32_t rank = CharacterRank(c.Titul, c.Stepen);
    CombatValues v;
    for (int value = 0; value < CombatCount; ++value) {
        int64_t items = 0;
        for (const Slot& slot : c.items) items += slot.numbers().DastCombat[value];
        int64_t buffs = 0;
        for (const Slot& slot : c.buffs)
            buffs += WithPenalty(slot.numbers().DastCombat[value], slot.numbers().Rang, rank);
        v.items[value] = saturate(items);
        v.buffs[value] = saturate(buffs);
        // Unlike the stat totals, this adds the two shares after each has been saturated.
        v.total[value] = addSaturated(v.items[value], v.buffs[value]);
    }
    return v;
}

WornExtras wornExtras(const Character& c) {
    int64_t heals = 0, pran = 0;
    for (const Slot& slot : c.items) {
        heals += slot.numbers().DastHeals;
        pran += slot.numbers().DastPran;
    }
    return {saturate(heals), saturate(pran)};
}
