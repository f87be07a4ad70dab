#include "gear/search/GearImprove.h"
#include <algorithm>

namespace gear {
namespace {

class Improver {
public:
    Improver(const Model& m, const std::vector<Chosen>& set, int64_t work, bool slotOrderMatters)
        : m_(m), work_(work), slotOrderMatters_(slotOrderMatters) {
        for (int k = 0; k < int(m.groups.size()); ++k) {
            const Group& g = m.groups[size_t(k)];
            // The empty slot comes after the items that add to the goal and before the others:
            // it adds as much as an item that adds nothing, with one item fewer.
            std::vector<int> options;
            bool empty = false;
            for (int i = 0; i < int(g.items.size()); ++i) {
                if (!empty && g.items[size_t(i)].gain <= 0) {
                    options.push_back(-1);
                    empty = true;
                }
                options.push_back(i);
            }
            if (!empty) options.push_back(-1);
            options_.push_back(std::move(options));
            for (int j = 0; j < g.cap(); ++j) {
                group_.push_back(k);
                pick_.push_back(-1);
            }
        }
        for (const Chosen& c : set)
            for (size_t p = 0; p < pick_.size(); ++p)
                if (group_[p] == c.group && pick_[p] == -1) {
                    pick_[p] = c.item;
                    break;
                }
        for (size_t p = 0; p < pick_.size(); ++p) {
            goal_ += gainOf(p, pick_[p]);
            count_ += pick_[p] >= 0;
        }
        if (slotOrderMatters_) arrangement_ = firstArrangement(m_, chosen());
    }

    std::vector<Chosen> run() {
        while (tried_ < work_ && (changeOne() || changeTwo())) {}
        return chosen();
    }

private:
    int64_t gainOf(size_t p, int option) const {
        return option < 0 ? 0 : m_.groups[size_t(group_[p])].items[size_t(option)].gain;
    }
    std::vector<Chosen> chosen() const {
        std::vector<Chosen> set;
        for (size_t p = 0; p < pick_.size(); ++p)
            if (pick_[p] >= 0) set.push_back({group_[p], pick_[p]});
        return set;
    }
    // Whether a change to this goal and count may make the set better: at the same goal and
    // count only its slot order can.
    bool better(int64_t goal, int count) const {
        if (goal != goal_) return goal > goal_;
        return count < count_ || (count == count_ && slotOrderMatters_);
    }

    // Whether the set with the two slots changed is better and can be put on, and if so takes it.
    bool tryChange(size_t p, int a, size_t q, int b, int64_t goal, int count) {
        const int oldP = pick_[p], oldQ = pick_[q];
        pick_[p] = a;
        pick_[q] = b;
        Arrangement arrangement{};
        if (slotOrderMatters_) arrangement = firstArrangement(m_, chosen());
        const bool earlier = goal != goal_ || count != count_ || arrangement < arrangement_;
        if (earlier && puttable()) {
            goal_ = goal;
            count_ = count;
            arrangement_ = arrangement;
            return true;
        }
        pick_[q] = oldQ;
        pick_[p] = oldP;
        return false;
    }

    bool changeOne() {
        for (size_t p = 0; p < pick_.size(); ++p) {
            const int64_t rest = goal_ - gainOf(p, pick_[p]);
            const int restCount = count_ - (pick_[p] >= 0);
            for (int a : options_[size_t(group_[p])]) {
                const int64_t goal = rest + gainOf(p, a);
                if (goal < goal_ || ++tried_ >= work_) break;
                if (a == pick_[p] || !better(goal, restCount + (a >= 0))) continue;
                if (tryChange(p, a, p, a, goal, restCount + (a >= 0))) return true;
            }
        }
        return false;
    }

    bool changeTwo() {
        for (size_t p = 0; p < pick_.size(); ++p)
            for (size_t q = p + 1; q < pick_.size(); ++q) {
                const int64_t rest = goal_ - gainOf(p, pick_[p]) - gainOf(q, pick_[q]);
                const int restCount = count_ - (pick_[p] >= 0) - (pick_[q] >= 0);
                const std::vector<int>& forQ = options_[size_t(group_[q])];
                const int64_t mostQ = gainOf(q, forQ.front());
                for (int a : options_[size_t(group_[p])]) {
                    if (rest + gainOf(p, a) + mostQ < goal_ || tried_ >= work_) break;
                    if (a == pick_[p]) continue;
                    for (int b : forQ) {
                        const int64_t goal = rest + gainOf(p, a) + gainOf(q, b);
                        if (goal < goal_ || ++tried_ >= work_) break;
                        const int count = restCount + (a >= 0) + (b >= 0);
                        if (b == pick_[q] || !better(goal, count)) continue;
                        if (tryChange(p, a, q, b, goal, count)) return true;
                    }
                }
            }
        return false;
    }

    // Whether the set can be put on in some order, looked for greedily: items that take no
    // stat down first, as they never make a later one harder. A set this misses is only a
    // change not taken.
    bool puttable() {
        items_.clear();
        Stats64 end = m_.base, need = m_.keptNeed;
        for (size_t p = 0; p < pick_.size(); ++p) {
            if (pick_[p] < 0) continue;
            const Item& it = m_.groups[size_t(group_[p])].items[size_t(pick_[p])];
            items_.push_back(&it);
            for (int s = 0; s < StatCount; ++s) {
                end[size_t(s)] += it.gives[size_t(s)];
                need[size_t(s)] = std::max(need[size_t(s)], it.needs[size_t(s)]);
            }
        }
        for (int s = 0; s < StatCount; ++s)
            if (!meets(end[size_t(s)], need[size_t(s)])) return false;
        Stats64 totals = m_.base;
        need = m_.keptNeed;
        for (size_t left = items_.size(); left > 0; --left) {
            size_t chosen = left;
            for (size_t i = 0; i < left; ++i) {
                const Item& it = *items_[i];
                bool ok = true, lowers = false;
                for (int s = 0; s < StatCount && ok; ++s) {
                    ok = meets(totals[size_t(s)], it.needs[size_t(s)]) &&
                         meets(totals[size_t(s)] + it.gives[size_t(s)], std::max(need[size_t(s)], it.needs[size_t(s)]));
                    lowers |= it.gives[size_t(s)] < 0;
                }
                if (!ok) continue;
                if (chosen == left) chosen = i;
                if (!lowers) {
                    chosen = i;
                    break;
                }
            }
            if (chosen == left) return false;
            const Item& it = *items_[chosen];
            for (int s = 0; s < StatCount; ++s) {
                totals[size_t(s)] += it.gives[size_t(s)];
                need[size_t(s)] = std::max(need[size_t(s)], it.needs[size_t(s)]);
            }
            std::swap(items_[chosen], items_[left - 1]);
        }
        return true;
    }

    const Model& m_;
    int64_t work_ = 0;
    bool slotOrderMatters_ = false;
    int64_t tried_ = 0;
    std::vector<std::vector<int>> options_;  // per group: its items and -1 for empty, best first
    std::vector<int> group_;                 // per free slot: its group
    std::vector<int> pick_;                  // per free slot: its item, or -1
    int64_t goal_ = 0;
    int count_ = 0;
    Arrangement arrangement_{};  // the set's first arrangement, when the slot order matters
    std::vector<const Item*> items_;
};

// The goal of a set, and its number of items.
std::pair<int64_t, int> keyOf(const Model& m, const std::vector<Chosen>& set) {
    int64_t goal = 0;
    for (const Chosen& c : set) goal += m.groups[size_t(c.group)].items[size_t(c.item)].gain;
    return {goal, -int(set.size())};
}

// Items put on one by one, each the one that can go on now with the highest score: its part of
// the goal plus `price` (per point) for its bonuses towards the largest shortfall of a stat that
// an item not on yet needs.
std::vector<Chosen> greedySet(const Model& m, int64_t price) {
    Stats64 totals = m.base, need = m.keptNeed;
    std::vector<int> used(m.groups.size(), 0);
    std::vector<Chosen> set;
    for (;;) {
        Stats64 shortfall{};
        if (price > 0)
            for (size_t k = 0; k < m.groups.size(); ++k) {
                if (used[k] == m.groups[k].cap()) continue;
                for (const Item& it : m.groups[k].items)
                    for (int s = 0; s < StatCount; ++s)
                        if (it.needs[size_t(s)] != AlwaysMet)
                            shortfall[size_t(s)] =
                                std::max(shortfall[size_t(s)], it.needs[size_t(s)] - totals[size_t(s)]);
            }
        int bestGroup = -1, bestItem = -1;
        __int128 bestScore = 0;
        for (size_t k = 0; k < m.groups.size(); ++k) {
            if (used[k] == m.groups[k].cap()) continue;
            const std::vector<Item>& items = m.groups[k].items;
            for (int i = 0; i < int(items.size()); ++i) {
                const Item& it = items[size_t(i)];
                __int128 score = it.gain;
                bool ok = true;
                for (int s = 0; s < StatCount && ok; ++s) {
                    const int64_t after = totals[size_t(s)] + it.gives[size_t(s)];
                    ok = meets(totals[size_t(s)], it.needs[size_t(s)]) &&
                         meets(after, std::max(need[size_t(s)], it.needs[size_t(s)]));
                    score += __int128(price) * std::clamp<int64_t>(it.gives[size_t(s)], 0, shortfall[size_t(s)]);
                }
                if (!ok || score <= 0) continue;
                if (bestGroup < 0 || score > bestScore ||
                    (score == bestScore && it.place < m.groups[size_t(bestGroup)].items[size_t(bestItem)].place)) {
                    bestGroup = int(k);
                    bestItem = i;
                    bestScore = score;
                }
            }
        }
        if (bestGroup < 0) return set;
        const Item& it = m.groups[size_t(bestGroup)].items[size_t(bestItem)];
        for (int s = 0; s < StatCount; ++s) {
            totals[size_t(s)] += it.gives[size_t(s)];
            need[size_t(s)] = std::max(need[size_t(s)], it.needs[size_t(s)]);
        }
        ++used[size_t(bestGroup)];
        set.push_back({bestGroup, bestItem});
    }
}

}

std::vector<Chosen> startingSet(const Model& m, int64_t work) {
    int64_t top = 1;
    for (const Group& g : m.groups) top = std::max(top, g.items.front().gain);
    std::vector<Chosen> best;
    // Prices of a sixteenth of the best item's part of the goal per point, up to a half.
    for (int64_t sixteenths : {0, 1, 2, 4, 8}) {
        const std::vector<Chosen> set = improvedSet(m, greedySet(m, top * sixteenths / 16), work, false);
        if (keyOf(m, set) > keyOf(m, best)) best = set;
    }
    return best;
}

std::vector<Chosen> improvedSet(const Model& m, const std::vector<Chosen>& set, int64_t work, bool slotOrderMatters) {
    return Improver(m, set, work, slotOrderMatters).run();
}

}
