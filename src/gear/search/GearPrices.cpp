#include "gear/search/GearPrices.h"
#include <algorithm>
#include <cmath>

namespace gear {
namespace {

// Prices are in steps of 1/Scale of a goal point, at most HighestPrice steps, so that every
// product stays far within 128 bits.
constexpr int64_t Scale = 64;
constexpr double HighestPrice = double(int64_t(1) << 30);
constexpr int Rounds = 8;

}

bool pricedOut(const Model& m, int64_t gain, const Stats64& total, const Stats64& need,
               const std::vector<PricedGroup>& rest, int64_t target, std::array<double, StatCount>& prices) {
    std::array<int, StatCount> short_{};
    int n = 0;
    for (int s = 0; s < StatCount; ++s)
        if (m.relevant[size_t(s)] && need[size_t(s)] > total[size_t(s)]) short_[size_t(n++)] = s;
    // With no stat short, the bound at no prices is the plain one, which the caller knows.
    if (n == 0) return false;
    std::array<double, StatCount> price{};
    for (int d = 0; d < n; ++d) price[size_t(d)] = prices[size_t(short_[size_t(d)])];
    for (int round = 0; round < Rounds; ++round) {
        std::array<int64_t, StatCount> x{};
        int64_t highest = 0;
        for (int d = 0; d < n; ++d) {
            x[size_t(d)] = int64_t(std::floor(price[size_t(d)] * Scale));
            highest = std::max(highest, x[size_t(d)]);
        }
        // A part of the goal stays within 2^51 steps and a bonus within 2^31, so with prices up
        // to 2^27 steps an item's value at these prices fits 64 bits.
        const bool narrow = highest <= (int64_t(1) << 27);
        // The bound at these prices, and how it changes with each price.
        __int128 f = __int128(gain) * Scale;
        std::array<int64_t, StatCount> slope{};
        for (int d = 0; d < n; ++d) {
            const int s = short_[size_t(d)];
            f -= __int128(x[size_t(d)]) * (need[size_t(s)] - total[size_t(s)]);
            slope[size_t(d)] = total[size_t(s)] - need[size_t(s)];
        }
        for (const PricedGroup& g : rest) {
            if (g.slots == 0) continue;
            bool any = g.mayStayEmpty;
            __int128 best = 0;
            const Packed* arg = nullptr;
            auto scan = [&](auto zero) {
                using Sum = decltype(zero);
                Sum most = 0;
                for (int i : *g.items) {
                    const Packed& it = g.packed[size_t(i)];
                    Sum v = Sum(g.gains[size_t(i)]) * Scale;
                    for (int d = 0; d < n; ++d) v += Sum(x[size_t(d)]) * it.gives[size_t(short_[size_t(d)])];
                    if (!any || v > most) {
                        most = v;
                        arg = &it;
                        any = true;
                    }
                }
                best = most;
            };
            if (narrow)
                scan(int64_t(0));
            else
                scan(__int128(0));
            if (!any) return true;
            f += g.slots * best;
            if (arg)
                for (int d = 0; d < n; ++d) slope[size_t(d)] += g.slots * arg->gives[size_t(short_[size_t(d)])];
        }
        // Rounded down to a whole goal point.
        __int128 bound = f / Scale;
        if (bound * Scale > f) --bound;
        if (bound <= target) {
            for (int d = 0; d < n; ++d) prices[size_t(short_[size_t(d)])] = price[size_t(d)];
            return true;
        }
        // A step against the slope, as long as would bring a linear bound to the target.
        double norm = 0;
        for (int d = 0; d < n; ++d) norm += double(slope[size_t(d)]) * double(slope[size_t(d)]);
        if (norm == 0) return false;
        const double step = (double(f) / Scale - double(target)) / norm;
        bool moved = false;
        for (int d = 0; d < n; ++d) {
            const double next = std::clamp(price[size_t(d)] - step * double(slope[size_t(d)]), 0.0, HighestPrice);
            moved |= next != price[size_t(d)];
            price[size_t(d)] = next;
        }
        if (!moved) return false;
    }
    return false;
}

}
