#include "gear/search/GearOrder.h"
#include <algorithm>

namespace gear {

Arrangement firstArrangement(const Model& m, const std::vector<Chosen>& set) {
    Arrangement a;
    a.fill(-1);
    for (size_t g = 0; g < m.groups.size(); ++g) {
        std::vector<int> places;
        for (const Chosen& c : set)
            if (c.group == int(g)) places.push_back(m.groups[g].items[size_t(c.item)].place);
        std::sort(places.begin(), places.end());
        for (size_t i = 0; i < places.size(); ++i) a[size_t(m.groups[g].slots[i])] = places[i];
    }
    return a;
}

Arrangement OrderFinder::arrangementOf(const std::vector<int>& order) const {
    Arrangement a;
    a.fill(-1);
    std::vector<int> used(m_.groups.size(), 0);
    for (int i : order) {
        const int g = groups_[size_t(i)];
        a[size_t(m_.groups[size_t(g)].slots[size_t(used[size_t(g)]++)])] = items_[size_t(i)]->place;
    }
    return a;
}

bool OrderFinder::extend(uint32_t mask, const Stats64& totals, const Stats64& need, std::vector<int>& order) {
    if (mask == full_) return true;
    // Which items are on decides the totals and needs, so a state that led nowhere once leads
    // nowhere again.
    if (seen_[mask] == stamp_) return false;
    seen_[mask] = stamp_;
    for (size_t i = 0; i < items_.size(); ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) || (before_[i] >= 0 && !(mask & (1u << before_[i])))) continue;
        const Item& it = *items_[i];
        Stats64 after = totals, needAfter = need;
        bool ok = true;
        for (int s = 0; s < StatCount && ok; ++s) {
            after[size_t(s)] += it.gives[size_t(s)];
            needAfter[size_t(s)] = std::max(need[size_t(s)], it.needs[size_t(s)]);
            ok = meets(totals[size_t(s)], it.needs[size_t(s)]) && meets(after[size_t(s)], needAfter[size_t(s)]);
        }
        if (!ok) continue;
        order.push_back(int(i));
        if (extend(mask | bit, after, needAfter, order)) return true;
        order.pop_back();
    }
    return false;
}

bool OrderFinder::feasible(const std::vector<int>& before, std::vector<int>& order) {
    before_ = before;
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    order.clear();
    return extend(0, m_.base, m_.keptNeed, order);
}

std::optional<Placement> OrderFinder::find(const std::vector<Chosen>& set,
                                           const std::function<bool(const Arrangement&)>& worth) {
    const size_t n = set.size();
    items_.clear();
    groups_.clear();
    for (const Chosen& c : set) {
        items_.push_back(&m_.groups[size_t(c.group)].items[size_t(c.item)]);
        groups_.push_back(c.group);
    }
    full_ = n == 32 ? ~0u : (1u << n) - 1;
    if (seen_.size() < (size_t(1) << n)) seen_.assign(size_t(1) << n, 0u);
    auto placement = [&](const Arrangement& a, const std::vector<int>& order) {
        Placement p;
        p.arrangement = a;
        for (int i : order) p.order.push_back(set[size_t(i)]);
        return p;
    };

    // Any order at all, copies of one row going on one after another.
    std::vector<int> before(n, -1);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            if (set[j] == set[i]) before[i] = int(j);
    std::vector<int> order;
    if (!feasible(before, order)) return std::nullopt;
    const Arrangement found = arrangementOf(order);
    const std::vector<int> foundOrder = order;
    if (found == firstArrangement(m_, set)) return placement(found, foundOrder);

    // The types of several slots with different items: each order of their items among the
    // slots is an arrangement. Tried from the first on, each with its items going on in that
    // order, up to the arrangement already found.
    std::vector<std::vector<std::vector<int>>> perms;  // per such type, its orders of set indices
    for (size_t g = 0; g < m_.groups.size(); ++g) {
        std::vector<int> members;
        for (size_t i = 0; i < n; ++i)
            if (set[i].group == int(g)) members.push_back(int(i));
        if (members.size() < 2) continue;
        auto byPlace = [&](int a, int b) { return items_[size_t(a)]->place < items_[size_t(b)]->place; };
        std::sort(members.begin(), members.end(), byPlace);
        std::vector<std::vector<int>> orders;
        do orders.push_back(members);
        while (std::next_permutation(members.begin(), members.end(), byPlace));
        if (orders.size() > 1) perms.push_back(std::move(orders));
    }
    std::vector<size_t> pick(perms.size(), 0);
    for (;;) {
        std::vector<int> chain(n, -1);
        std::vector<int> fixed;  // an order that puts each type's items on in the picked order
        for (size_t t = 0; t < perms.size(); ++t) {
            const std::vector<int>& p = perms[t][pick[t]];
            for (size_t i = 1; i < p.size(); ++i) chain[size_t(p[i])] = p[i - 1];
            fixed.insert(fixed.end(), p.begin(), p.end());
        }
        // The other items keep their copies in a row.
        for (size_t i = 0; i < n; ++i)
            if (std::find(fixed.begin(), fixed.end(), int(i)) == fixed.end()) {
                fixed.push_back(int(i));
                chain[i] = before[i];
            }
        const Arrangement a = arrangementOf(fixed);
        if (a >= found || !worth(a)) break;
        if (feasible(chain, order)) return placement(a, order);
        // The next pick: the last type's order advances first, as later slots weigh less.
        size_t t = perms.size();
        while (t > 0 && ++pick[t - 1] == perms[t - 1].size()) pick[--t] = 0;
        if (t == 0) break;
    }
    return placement(found, foundOrder);
}

}
