#include "gear/search/GearModel.h"
#include "rules/LevelRules.h"
#include "rules/RankPenalty.h"
#include "rules/Requirements.h"
#include "rules/SlotChoice.h"
#include "rules/Totals.h"
#include <algorithm>
#include <numeric>

namespace gear {
namespace {

// Item types in the sweep's slot order: helmet, amulet, shield, armour, gloves, bracelets, belt,
// trousers, boots, rings.
constexpr int groupTypes[GroupCount] = {1, 2, 4, 3, 5, 6, 7, 8, 9, 10};

int64_t needOf(int32_t requirement) {
    return requirement == std::numeric_limits<int32_t>::min() ? AlwaysMet : requirement;
}

bool fitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

void addStart(Model& m, const Character& c) {
    const int32_t rank = CharacterRank(c.Titul, c.Stepen);
    for (int s = 0; s < StatCount; ++s) {
        int64_t sum = c.OwnStats[size_t(s)];
        for (const Slot& slot : c.buffs)
            sum += WithPenalty(slot.numbers().DastStats[size_t(s)], slot.numbers().Rang, rank);
        for (const Slot& slot : c.items) sum += slot.numbers().DastStats[size_t(s)];
        m.base[size_t(s)] = sum;
        m.inner[size_t(GoalS + s)] = sum;
    }
    for (int v = 0; v < CombatCount; ++v) {
        int64_t buffs = 0, items = 0;
        for (const Slot& slot : c.buffs)
            buffs += WithPenalty(slot.numbers().DastCombat[size_t(v)], slot.numbers().Rang, rank);
        for (const Slot& slot : c.items) items += slot.numbers().DastCombat[size_t(v)];
        m.buffsCombat[size_t(v)] = buffs;
        m.inner[size_t(GoalFA + v)] = items;
    }
    for (const Slot& slot : c.items) {
        m.inner[GoalHeals] += slot.numbers().DastHeals;
        m.inner[GoalPran] += slot.numbers().DastPran;
    }

    m.keptNeed.fill(AlwaysMet);
    const StatValues totals = computeTotals(c).total;
    for (const Slot& slot : c.items) {
        if (!slot.occupied()) continue;
        if (!meetsRequirements(slot.numbers(), c.Titul, c.Stepen, totals)) m.startFails = true;
        for (int s = 0; s < StatCount; ++s)
            m.keptNeed[size_t(s)] = std::max(m.keptNeed[size_t(s)], needOf(slot.numbers().TrStats[size_t(s)]));
    }
}

Item itemOf(int index, const GearCandidate& candidate) {
    const SlotNumbers& n = candidate.content.numbers;
    Item it;
    it.candidate = index;
    it.place = candidate.place;
    for (int s = 0; s < StatCount; ++s) {
        it.gives[size_t(s)] = n.DastStats[size_t(s)];
        it.needs[size_t(s)] = needOf(n.TrStats[size_t(s)]);
        it.values[size_t(GoalS + s)] = n.DastStats[size_t(s)];
    }
    for (int v = 0; v < CombatCount; ++v) it.values[size_t(GoalFA + v)] = n.DastCombat[size_t(v)];
    it.values[GoalHeals] = n.DastHeals;
    it.values[GoalPran] = n.DastPran;
    return it;
}

// The least each total can be in any set of the items left: a need no higher is always met.
Stats64 leastTotals(const Model& m) {
    Stats64 lo = m.base;
    for (const Group& g : m.groups) {
        for (int s = 0; s < StatCount; ++s) {
            int32_t least = 0;
            for (const Item& it : g.items) least = std::min(least, it.gives[size_t(s)]);
            lo[size_t(s)] += int64_t(g.cap()) * least;
        }
    }
    return lo;
}

// Drops the items no order of putting on can reach. An item goes on only when the totals before
// it meet its needs, and those totals are at most the start's plus the bonuses of items already
// on: per group, its slots times the largest bonus among its items that can be reached
// themselves. Grown from the start until nothing more is reached.
bool dropUnreachable(Model& m) {
    struct Ref {
        int group;
        int item;
    };
    std::vector<Ref> all;
    for (size_t g = 0; g < m.groups.size(); ++g)
        for (size_t i = 0; i < m.groups[g].items.size(); ++i) all.push_back({int(g), int(i)});
    const size_t n = all.size();
    auto needOfRef = [&](uint32_t r, int s) {
        return m.groups[size_t(all[r].group)].items[size_t(all[r].item)].needs[size_t(s)];
    };
    // Per stat, the items by that need: the totals only grow, so each list is walked once.
    std::array<std::vector<uint32_t>, StatCount> byNeed;
    std::array<size_t, StatCount> walked{};
    for (int s = 0; s < StatCount; ++s) {
        byNeed[size_t(s)].resize(n);
        std::iota(byNeed[size_t(s)].begin(), byNeed[size_t(s)].end(), 0u);
        std::sort(byNeed[size_t(s)].begin(), byNeed[size_t(s)].end(),
                  [&](uint32_t a, uint32_t b) { return needOfRef(a, s) < needOfRef(b, s); });
    }
    std::vector<uint8_t> met(n, 0);
    std::vector<std::vector<uint8_t>> reached(m.groups.size());
    for (size_t g = 0; g < m.groups.size(); ++g) reached[g].assign(m.groups[g].items.size(), 0);
    std::vector<std::array<int32_t, StatCount>> most(m.groups.size(), std::array<int32_t, StatCount>{});
    Stats64 totals = m.base;
    std::vector<uint32_t> fresh;
    for (;;) {
        for (int s = 0; s < StatCount; ++s) {
            size_t& w = walked[size_t(s)];
            while (w < n && meets(totals[size_t(s)], needOfRef(byNeed[size_t(s)][w], s))) {
                const uint32_t r = byNeed[size_t(s)][w++];
                if (++met[r] == StatCount) fresh.push_back(r);
            }
        }
        if (fresh.empty()) break;
        for (uint32_t r : fresh) {
            const Item& it = m.groups[size_t(all[r].group)].items[size_t(all[r].item)];
            reached[size_t(all[r].group)][size_t(all[r].item)] = 1;
            for (int s = 0; s < StatCount; ++s)
                most[size_t(all[r].group)][size_t(s)] =
                    std::max(most[size_t(all[r].group)][size_t(s)], it.gives[size_t(s)]);
        }
        fresh.clear();
        totals = m.base;
        for (size_t g = 0; g < m.groups.size(); ++g)
            for (int s = 0; s < StatCount; ++s) totals[size_t(s)] += int64_t(m.groups[g].cap()) * most[g][size_t(s)];
    }
    bool dropped = false;
    for (size_t g = 0; g < m.groups.size(); ++g) {
        std::vector<Item>& items = m.groups[g].items;
        size_t keep = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (reached[g][i]) items[keep++] = items[i];
        dropped |= keep != items.size();
        items.resize(keep);
    }
    return dropped;
}

// Whether no set can take a weighted value past the 32-bit range, which would make the goal
// stop following the sums.
bool goalIsLinear(const Model& m) {
    for (int v = 0; v < GoalValueCount; ++v) {
        if (!m.weight[size_t(v)]) continue;
        int64_t lo = m.inner[size_t(v)], hi = m.inner[size_t(v)];
        for (const Group& g : m.groups) {
            int32_t least = 0, most = 0;
            for (const Item& it : g.items) {
                least = std::min(least, it.values[size_t(v)]);
                most = std::max(most, it.values[size_t(v)]);
            }
            lo += int64_t(g.cap()) * least;
            hi += int64_t(g.cap()) * most;
        }
        if (!fitsInt32(lo) || !fitsInt32(hi)) return false;
        if (v < CombatCount) {
            const int64_t buffs = m.buffsCombat[size_t(v)];
            if (!fitsInt32(buffs) || !fitsInt32(lo + buffs) || !fitsInt32(hi + buffs)) return false;
        }
    }
    return true;
}

// Can go straight onto the start: its needs met now and nothing comes off after.
bool puttableOnStart(const Model& m, const Item& it) {
    for (int s = 0; s < StatCount; ++s) {
        const int64_t after = m.base[size_t(s)] + it.gives[size_t(s)];
        if (!meets(m.base[size_t(s)], it.needs[size_t(s)]) || !meets(after, it.needs[size_t(s)]) ||
            !meets(after, m.keptNeed[size_t(s)]))
            return false;
    }
    return true;
}

// An item that adds nothing to the goal and lends no stat anyone may need: a set without it is
// as good and has fewer items.
bool addsNothing(const Model& m, const Item& it) {
    for (int s = 0; s < StatCount; ++s)
        if (m.relevant[size_t(s)] && it.gives[size_t(s)] > 0) return false;
    if (m.linear) return it.gain <= 0;
    for (int v = 0; v < GoalValueCount; ++v)
        if (int64_t(m.weight[size_t(v)]) * it.values[size_t(v)] > 0) return false;
    return true;
}

// Sets aside the items of a group that another one dominates: no higher need on any stat that
// may matter, no smaller bonus to such a stat, no smaller part of the goal, and either a larger
// part of the goal or an earlier place. Putting the dominating item in place of the dominated
// one keeps every set valid (every total is at least what it was at every step) and makes it at
// least as good, with the same number of items and an earlier place.
bool setAsideDominated(const Model& m, Group& g, const Stats64& lo, bool ignorePlaces) {
    std::vector<int> rel;
    for (int s = 0; s < StatCount; ++s)
        if (m.relevant[size_t(s)]) rel.push_back(s);
    std::vector<int> valueDims;
    if (!m.linear)
        for (int v = 0; v < GoalValueCount; ++v)
            if (m.weight[size_t(v)]) valueDims.push_back(v);
    const size_t dims = (m.linear ? 1 : valueDims.size()) + 2 * rel.size();
    const size_t n = g.items.size();

    // Each item as a vector where larger is better, with a mask of the stats it lends and of
    // those it needs for a quick refusal.
    std::vector<int64_t> key(n * dims);
    std::vector<int64_t> sum(n, 0);
    std::vector<uint32_t> lends(n, 0), needsMask(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Item& it = g.items[i];
        int64_t* k = &key[i * dims];
        size_t d = 0;
        if (m.linear) {
            k[d++] = it.gain;
        } else {
            for (int v : valueDims)
                k[d++] = m.weight[size_t(v)] > 0 ? it.values[size_t(v)] : -int64_t(it.values[size_t(v)]);
        }
        for (size_t r = 0; r < rel.size(); ++r) {
            const int s = rel[r];
            k[d++] = it.gives[size_t(s)];
            const int64_t need = it.needs[size_t(s)] == AlwaysMet ? lo[size_t(s)] : it.needs[size_t(s)];
            k[d++] = -need;
            if (it.gives[size_t(s)] > 0) lends[i] |= 1u << r;
            if (it.needs[size_t(s)] != AlwaysMet) needsMask[i] |= 1u << r;
        }
        for (size_t e = 0; e < dims; ++e) sum[i] += k[e];
    }
    // A dominating item has the larger sum, or the same vector and an earlier place, so it comes
    // first in this order and one pass against the items kept so far finds it.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sum[a] != sum[b]) return sum[a] > sum[b];
        return g.items[a].place < g.items[b].place;
    });
    std::vector<size_t> kept;
    for (size_t b : order) {
        const int64_t* kb = &key[b * dims];
        bool dominated = false;
        for (size_t a : kept) {
            if ((lends[b] & ~lends[a]) || (needsMask[a] & ~needsMask[b])) continue;
            const int64_t* ka = &key[a * dims];
            size_t e = 0;
            while (e < dims && ka[e] >= kb[e]) ++e;
            if (e < dims) continue;
            const bool better =
                g.items[a].place < g.items[b].place ||
                (ignorePlaces ? !std::equal(ka, ka + dims, kb) : m.linear && g.items[a].gain > g.items[b].gain);
            if (better) {
                dominated = true;
                break;
            }
        }
        if (!dominated) kept.push_back(b);
    }
    if (kept.size() == n) return false;
    std::sort(kept.begin(), kept.end());
    std::vector<Item> left;
    left.reserve(kept.size());
    for (size_t i : kept) left.push_back(g.items[i]);
    g.items.swap(left);
    return true;
}

// Narrows the candidates until nothing more goes: dropping items narrows the range of the
// totals, which may show more needs as always met, fewer stats as mattering, and so more items
// as dominated or out of reach.
void narrow(Model& m, bool ignorePlaces) {
    for (bool changed = true; changed;) {
        changed = dropUnreachable(m);
        const Stats64 lo = leastTotals(m);
        for (Group& g : m.groups) {
            for (Item& it : g.items)
                for (int s = 0; s < StatCount; ++s)
                    if (meets(lo[size_t(s)], it.needs[size_t(s)])) it.needs[size_t(s)] = AlwaysMet;
        }
        for (int s = 0; s < StatCount; ++s) {
            if (meets(lo[size_t(s)], m.keptNeed[size_t(s)])) m.keptNeed[size_t(s)] = AlwaysMet;
            bool relevant = m.keptNeed[size_t(s)] != AlwaysMet;
            for (const Group& g : m.groups)
                for (const Item& it : g.items) relevant |= it.needs[size_t(s)] != AlwaysMet;
            m.relevant[size_t(s)] = relevant;
        }
        for (Group& g : m.groups) {
            const size_t before = g.items.size();
            std::erase_if(g.items, [&](const Item& it) { return addsNothing(m, it); });
            changed |= g.items.size() != before;
            changed |= setAsideDominated(m, g, lo, ignorePlaces);
        }
    }

    m.considered = 0;
    std::erase_if(m.groups, [](const Group& g) { return g.items.empty(); });
    for (Group& g : m.groups) {
        std::sort(g.items.begin(), g.items.end(), [](const Item& a, const Item& b) {
            if (a.gain != b.gain) return a.gain > b.gain;
            return a.place < b.place;
        });
        m.considered += int(g.items.size());
    }
}

}

Model buildModel(const GearProblem& problem) {
    Model m;
    const GearGoal& goal = problem.goal;
    for (int v = 0; v < GoalValueCount; ++v) m.weight[size_t(v)] = goal.weight(v);
    const Character& start = problem.start;
    addStart(m, start);
    m.baseGoal = m.goalOf(Values64{});
    if (m.startFails) return m;

    std::array<int, ItemTypeCount + 1> groupOfType;
    groupOfType.fill(-1);
    for (int gi = 0; gi < GroupCount; ++gi) {
        Group g;
        g.type = groupTypes[gi];
        for (ItemSlot slot : slotsForType(g.type))
            if (!start.items[size_t(slot)].occupied()) g.slots.push_back(slot);
        if (g.slots.empty()) continue;
        groupOfType[size_t(g.type)] = int(m.groups.size());
        m.groups.push_back(std::move(g));
    }
    for (size_t i = 0; i < problem.candidates.size(); ++i) {
        const SlotContent& content = problem.candidates[i].content;
        if (content.tip < 1 || content.tip > ItemTypeCount || groupOfType[size_t(content.tip)] < 0) continue;
        if (content.numbers.TrTitul > start.Titul || content.numbers.TrStepen > start.Stepen) continue;
        if (!hasAnythingToShow(content.numbers)) continue;
        m.groups[size_t(groupOfType[size_t(content.tip)])].items.push_back(itemOf(int(i), problem.candidates[i]));
    }
    m.linear = goalIsLinear(m);
    for (Group& g : m.groups)
        for (Item& it : g.items) {
            it.gain = 0;
            for (int v = 0; v < GoalValueCount; ++v) it.gain += int64_t(m.weight[size_t(v)]) * it.values[size_t(v)];
        }
    for (const Group& g : m.groups)
        for (const Item& it : g.items)
            if (puttableOnStart(m, it)) ++m.puttableFirst;

    narrow(m, false);
    return m;
}

Model coarsened(Model m) {
    narrow(m, true);
    return m;
}

}
