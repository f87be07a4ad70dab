#include "gear/search/GearSearch.h"
#include "gear/search/GearImprove.h"
#include "gear/search/GearModel.h"
#include "gear/search/GearOrder.h"
#include "gear/search/GearPrices.h"
#include "rules/Requirements.h"
#include "rules/SlotChoice.h"
#include "rules/Totals.h"
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>

using namespace gear;

namespace {

// A line c + b x of a group's upper envelope: the most an item of the group adds to the goal
// plus x times what it adds to one stat.
struct Line {
    int64_t c = 0;
    int64_t b = 0;
};

// How far the first look goes.
constexpr int64_t FirstLookNodes = 2000;
// How many sets the improvement of the first set may try, and that of a set found later.
constexpr int64_t ImproveWork = 200000;
constexpr int64_t FoundImproveWork = 20000;
// How far the second step goes with the types that only lend stats last.
constexpr int64_t LendersLastNodes = 100000;
// Searching threads at most.
constexpr int MostThreads = 8;

// The price of a stat in goal points is looked for in steps of 1/LagrangeScale, up to a bound
// that keeps every product within 64 bits (any price gives a valid bound).
constexpr int64_t LagrangeScale = 64;
constexpr int64_t HighestPrice = int64_t(1) << 24;

// The upper envelope, for x >= 0, of the lines of a group's items for one stat, the empty slot
// (0 + 0 x) among them.
std::vector<Line> envelope(const Group& g, int stat) {
    std::vector<Line> lines{{0, 0}};
    for (const Item& it : g.items) lines.push_back({it.gain * LagrangeScale, it.gives[size_t(stat)]});
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.b != b.b ? a.b < b.b : a.c > b.c; });
    std::vector<Line> hull;
    for (const Line& l : lines) {
        if (!hull.empty() && hull.back().b == l.b) continue;  // same slope, lower line
        // The last line is useless when the new one overtakes it no later than it overtakes
        // the one before.
        while (hull.size() >= 2) {
            const Line& l1 = hull[hull.size() - 2];
            const Line& l2 = hull.back();
            if (__int128(l.c - l2.c) * (l2.b - l1.b) >= __int128(l2.b - l.b) * (l1.c - l2.c))
                hull.pop_back();
            else
                break;
        }
        hull.push_back(l);
    }
    // Lines that lead only left of 0.
    size_t first = 0;
    while (first + 1 < hull.size() && hull[first + 1].c >= hull[first].c) ++first;
    hull.erase(hull.begin(), hull.begin() + long(first));
    return hull;
}

// A convex piecewise linear function of whole x >= 0: c + b x from `from` on, up to the next
// piece's `from`.
struct Piece {
    int64_t from = 0;
    int64_t c = 0;
    int64_t b = 0;
};

int64_t ceilDiv(int64_t a, int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0))); }

// The sum of upper envelopes, each times a count, on whole x >= 0. Along an envelope each line
// leads from the first whole x where it overtakes the one before.
std::vector<Piece> pieces(const std::vector<std::pair<const std::vector<Line>*, int64_t>>& parts) {
    Piece first;
    std::vector<Piece> bends;  // from where, and the change to c and b
    for (const auto& [hull, times] : parts) {
        first.c += times * hull->front().c;
        first.b += times * hull->front().b;
        for (size_t i = 1; i < hull->size(); ++i) {
            const Line& l1 = (*hull)[i - 1];
            const Line& l2 = (*hull)[i];
            bends.push_back({ceilDiv(l1.c - l2.c, l2.b - l1.b), times * (l2.c - l1.c), times * (l2.b - l1.b)});
        }
    }
    std::sort(bends.begin(), bends.end(), [](const Piece& a, const Piece& b) { return a.from < b.from; });
    std::vector<Piece> out{first};
    for (const Piece& bend : bends) {
        if (bend.from != out.back().from) out.push_back(out.back());
        out.back().from = bend.from;
        out.back().c += bend.c;
        out.back().b += bend.b;
    }
    return out;
}

// Sorts the first n of a few values, smallest first unless `before` says otherwise; std::sort
// on a short array puzzles the optimiser's bounds warnings.
template <typename T, size_t N, typename Before = std::less<T>>
void sortFew(std::array<T, N>& values, size_t n, Before before = {}) {
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && before(values[j], values[j - 1]); --j) std::swap(values[j - 1], values[j]);
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Best {
    int64_t goal = 0;
    int count = 0;
    Arrangement arrangement{};
    std::vector<Chosen> order;
};

// Whether a set comes before the best one: a larger goal, or fewer items, or, when the slot
// order matters, the earlier items in slot order.
bool keyBetter(int64_t goal, int count, const Arrangement& a, const Best& b, bool slotOrderMatters = true) {
    if (goal != b.goal) return goal > b.goal;
    if (count != b.count) return count < b.count;
    return slotOrderMatters && a < b.arrangement;
}

// Where the search stands in the set it builds: group k, its free slot j, items from `from` on.
struct At {
    int k = 0;
    int j = 0;
    int from = 0;
};

// What the rest of a set may still hold when it is to beat the best one: every free slot's item
// may lose at most `room` of the gain the bound counts for it, so of each later group only the
// items before `end` come into question.
struct Rest {
    int64_t room = 0;
    bool limited = false;
    std::array<int, GroupCount> end{};
};

int32_t clamped(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whether totals (clamped to 32 bits) meet all of an item's needs; without a branch per stat, as
// which stat fails is anyone's guess.
bool packedMet(const std::array<int32_t, StatCount>& totals, const Packed& p) {
    int short_ = 0;
    for (int s = 0; s < StatCount; ++s) short_ |= int(p.needs[size_t(s)] > totals[size_t(s)]);
    return short_ == 0;
}

// What a search works out once from its model and only reads after: per group and item, the
// bounds on what the rest of a set can add. Threads searching one model share it.
struct Tables {
    explicit Tables(const Model& m);

    // Per group k: what the groups from k on add at most, to the goal and to each stat.
    std::vector<int64_t> sufGain;
    std::vector<Stats64> sufReach;
    std::vector<Values64> sufValue;  // the most (or, for a negative weight, the least) per goal value
    // Per group and item index: of the items from that index on, the largest bonus to each stat
    // (0 at least) and the earliest place; of the items before it, the largest bonus and the
    // smallest need.
    std::vector<std::vector<std::array<int32_t, StatCount>>> sufGives;
    std::vector<std::vector<int>> sufPlace;
    std::vector<std::vector<std::array<int32_t, StatCount>>> prefGives;
    std::vector<std::vector<Stats64>> prefNeed;
    // Per group and stat: its envelope, and the sum of the envelopes of the groups from it on,
    // each times its slots.
    std::vector<std::array<std::vector<Piece>, StatCount>> ownEnvelope;
    std::vector<std::array<std::vector<Piece>, StatCount>> sufEnvelope;
    // Per group k: the best gain of each free slot of the groups after k, largest first.
    std::vector<std::vector<int64_t>> laterGains;
    std::vector<int> bySlot;  // the groups in slot order
    // Per group, its items' needs and bonuses side by side in one cache line each, for the
    // loops that test many items against the totals.
    std::vector<std::vector<Packed>> packed;
    std::vector<std::vector<int64_t>> gains;
};

// One choice on the path the search is at: the node, what is left to look at there, and the
// node's share of the whole tree, for the progress estimate.
struct Frame {
    At at;
    int next = 0;             // the next item to try
    bool emptyTried = false;  // the rest of the group left empty is looked at (or being looked at)
    bool givenAway = false;   // what is left after the child looked at went to another thread
    size_t chosen = 0;        // the items chosen on the way to the node
    double from = 0, to = 1;  // the node's share of the tree, split evenly among its children
    double step = 1;
    int child = 0;       // the child looked at
    double counted = 0;  // of the share, what is counted done or went to another thread
};

// What is left of a node for another thread to search: the items chosen on the way to it, where
// the choice goes on from, and its share of the tree.
struct Branch {
    std::vector<Chosen> chosen;
    At at;
    int next = 0;
    bool emptyTried = false;
    double from = 0, to = 1;
};

// What the threads of one search share: the branches waiting for a thread, the best set found so
// far by any of them, and the counts. A thread with nothing to do waits, and the others give it
// what is left at the choice nearest the top of their paths.
struct Shared {
    std::mutex mutex;  // guards what follows up to the atomics
    std::condition_variable wake;
    std::vector<Branch> waiting;
    int idle = 0;  // threads waiting for a branch
    int busy = 0;  // threads searching one
    Best best;
    std::exception_ptr failure;  // what a thread other than the first threw
    // Read at every node, and written seldom: kept apart from the counts written often.
    alignas(64) std::atomic<bool> wanted{false};  // more threads wait than branches do
    std::atomic<uint64_t> version{0};             // rises with every better set
    std::atomic<bool> stop{false};
    alignas(64) std::atomic<int64_t> nodes{0};
    std::atomic<double> done{0};  // the share of the tree searched through
    void want() { wanted.store(idle > int(waiting.size()), std::memory_order_relaxed); }
};

const std::function<void(const GearProgress&)> noProgress;

class Search {
public:
    // With `slotOrderMatters` false the search looks for the best goal and the fewest items only,
    // and takes any of the sets that have both.
    Search(const Model& m, const std::function<void(const GearProgress&)>& progress, const std::atomic<bool>* cancel,
           bool slotOrderMatters = true, GearStart start = GearStart::FromGoodSet)
        : m_(m),
          progress_(progress),
          cancel_(cancel),
          slotOrderMatters_(slotOrderMatters),
          improves_(start == GearStart::FromGoodSet),
          orders_(m),
          tables_(std::make_shared<const Tables>(m)),
          t_(*tables_) {
        prepare();
    }

    // Searches until done, cancelled or, when `nodeLimit` is not 0, past that many nodes. A
    // search limited so tells nothing of its share done when it reports progress.
    bool run(int64_t nodeLimit = 0);
    // Nodes visited before this search, counted in its reports.
    void countFrom(int64_t nodes) { nodesBefore_ = nodes; }
    // The part of the whole work this search is, for its progress reports (of 1000).
    void reportWithin(int from, int to) {
        reportFrom_ = from;
        reportTo_ = to;
    }
    // A set found elsewhere to measure against.
    void measureAgainst(const Best& found);
    // Says that no set has a larger goal than the best one, nor as large a goal with fewer
    // items: only the slot order is left to decide.
    void keyProven() { keyProven_ = true; }
    // Searches with up to `most` threads (the calling one among them), the others joining after
    // `joinAfter` nodes.
    void useThreads(int most, int64_t joinAfter) {
        threadCount_ = most;
        joinAfter_ = joinAfter;
    }
    const Best& best() const { return best_; }
    int64_t nodes() const { return nodes_; }
    // How many threads searched: this one and those that joined it.
    int threads() const { return threadsUsed_; }

private:
    // A search of the branches that `shared` holds, on a thread beside the one that started it.
    Search(const Search& lead, Shared& shared)
        : m_(lead.m_),
          progress_(noProgress),
          cancel_(lead.cancel_),
          slotOrderMatters_(lead.slotOrderMatters_),
          improves_(lead.improves_),
          keyProven_(lead.keyProven_),
          orders_(lead.m_),
          tables_(lead.tables_),
          t_(*tables_) {
        prepare();
        nodeLimit_ = lead.nodeLimit_;
        prices_ = lead.prices_;
        shared_ = &shared;
        pullBest();
    }

    void prepare();
    bool runThreads();
    void startHelpers();
    // Waits for the others' threads, ending their search first with `now`.
    void joinHelpers(bool now);
    // Searches the branches that come its way until there are none and no thread searches.
    void takeBranches();
    void pullBest();
    // Takes the shared best set when another thread has found a better one.
    void catchUp() {
        if (shared_->version.load(std::memory_order_acquire) != seen_) pullBest();
    }
    // Adds what this thread counted done to the shared count.
    void flushDone();
    // Hands what is left at the choice nearest the top of the path to a thread that waits.
    void giveAway();
    // Whether to go on, polled every thousand nodes or so.
    bool keepGoing();
    // Looks at the children of a node from item `i` on, with the rest of the group left empty
    // already looked at or not.
    void explore(At at, int i, bool emptyTried, double from, double to);
    // Counts a share of the tree as searched through, within the choices up to `frame`.
    void countDone(double share, size_t frame);
    void greedyStart();
    void improveFrom(const std::vector<Chosen>& set, int64_t work);
    void improveFound();
    void dfs(At at);
    void tryItem(int k, int j, int i);
    void leaf();
    // Descends to `at` when a set from there can still beat the best one.
    void descendIfPromising(At at, int64_t bound, const Rest* rest = nullptr);

    void push(int k, int i);
    void pop();
    // The most the rest can add to the goal, the goal with the rest added at its best.
    int64_t restGain(At at) const;
    int64_t upperBound(At at) const;
    Rest restAt(At at, int64_t bound) const;
    // The most the rest can add to a stat; `positive` counts bonuses above 0 only, which is the
    // most any part of the set can add.
    int64_t restGives(At at, const Rest& rest, int stat, bool positive) const;
    bool canBeat(int64_t bound, At at) const;
    bool restCanMeetNeeds(At at, const Rest& rest) const;
    bool prefixNotAfterBest(At at) const;
    bool restStaysConsistent(At at, int64_t bound);
    void reportProgress();

    const Model& m_;
    const std::function<void(const GearProgress&)>& progress_;
    const std::atomic<bool>* cancel_;
    bool slotOrderMatters_;
    bool improves_;  // starts from a good set and improves each set found
    bool keyProven_ = false;
    OrderFinder orders_;
    int groups_ = 0;
    int threadCount_ = 1;
    int64_t joinAfter_ = 0;

    std::shared_ptr<const Tables> tables_;
    const Tables& t_;

    // The set being built, as sums.
    Stats64 total_{};
    Stats64 reach_{};
    Stats64 need_{};
    Values64 sums_{};
    int64_t gain_ = 0;
    std::vector<Chosen> chosen_;
    std::vector<Stats64> needStack_;
    // Scratch of restStaysConsistent.
    std::vector<std::vector<int>> allowed_;
    std::vector<std::vector<uint8_t>> reachedScratch_;
    std::vector<std::vector<uint32_t>> pending_;
    std::vector<PricedGroup> priced_;
    std::array<double, StatCount> prices_{};
    bool improving_ = false;

    Best best_;
    int64_t nodes_ = 0;
    int64_t nodeLimit_ = 0;
    int64_t nodesBefore_ = 0;
    bool stopped_ = false;
    // The choices on the path; those of the first few count their share done as they end.
    static constexpr size_t ProgressDepth = 8;
    std::vector<Frame> frames_;
    double done_ = 0;  // beside other threads: what is not added to the shared count yet
    int reported_ = 0;
    int reportFrom_ = 0;
    int reportTo_ = 1000;
    // Searching beside other threads: what they share, and the version of the best set this one
    // knows.
    Shared* shared_ = nullptr;
    uint64_t seen_ = 0;
    // Of the thread that started the search: the others and their searches.
    bool helpersStarted_ = false;
    bool tookBranch_ = false;
    int threadsUsed_ = 1;
    std::vector<std::unique_ptr<Search>> helpers_;
    std::vector<std::thread> threads_;
};

Tables::Tables(const Model& m) {
    const int groups = int(m.groups.size());
    sufGain.assign(size_t(groups) + 1, 0);
    sufReach.assign(size_t(groups) + 1, Stats64{});
    sufValue.assign(size_t(groups) + 1, Values64{});
    sufGives.resize(size_t(groups));
    sufPlace.resize(size_t(groups));
    prefGives.resize(size_t(groups));
    prefNeed.resize(size_t(groups));
    ownEnvelope.resize(size_t(groups));
    sufEnvelope.resize(size_t(groups) + 1);
    for (int s = 0; s < StatCount; ++s) sufEnvelope[size_t(groups)][size_t(s)] = {Piece{}};
    std::array<std::vector<std::pair<const std::vector<Line>*, int64_t>>, StatCount> hullsFrom;
    std::vector<std::array<std::vector<Line>, StatCount>> hulls{size_t(groups)};
    for (int k = groups - 1; k >= 0; --k) {
        const Group& g = m.groups[size_t(k)];
        const size_t n = g.items.size();
        const int64_t cap = g.cap();
        sufGain[size_t(k)] = sufGain[size_t(k) + 1] + cap * std::max<int64_t>(0, g.items.front().gain);
        auto& gives = sufGives[size_t(k)];
        auto& places = sufPlace[size_t(k)];
        gives.assign(n, {});
        places.assign(n, 0);
        std::array<int32_t, StatCount> most{};
        int earliest = std::numeric_limits<int>::max();
        for (size_t i = n; i-- > 0;) {
            for (int s = 0; s < StatCount; ++s)
                most[size_t(s)] = std::max(most[size_t(s)], g.items[i].gives[size_t(s)]);
            earliest = std::min(earliest, g.items[i].place);
            gives[i] = most;
            places[i] = earliest;
        }
        for (int s = 0; s < StatCount; ++s)
            sufReach[size_t(k)][size_t(s)] = sufReach[size_t(k) + 1][size_t(s)] + cap * most[size_t(s)];
        auto& before = prefGives[size_t(k)];
        auto& least = prefNeed[size_t(k)];
        before.assign(n + 1, {});
        least.assign(n + 1, {});
        before[0].fill(std::numeric_limits<int32_t>::min());
        least[0].fill(std::numeric_limits<int64_t>::max());
        for (size_t i = 0; i < n; ++i)
            for (int s = 0; s < StatCount; ++s) {
                before[i + 1][size_t(s)] = std::max(before[i][size_t(s)], g.items[i].gives[size_t(s)]);
                least[i + 1][size_t(s)] = std::min(least[i][size_t(s)], g.items[i].needs[size_t(s)]);
            }
        for (int v = 0; v < GoalValueCount; ++v) {
            int32_t best = 0;
            for (const Item& it : g.items)
                best = m.weight[size_t(v)] >= 0 ? std::max(best, it.values[size_t(v)])
                                                : std::min(best, it.values[size_t(v)]);
            sufValue[size_t(k)][size_t(v)] = sufValue[size_t(k) + 1][size_t(v)] + cap * best;
        }
        for (int s = 0; s < StatCount; ++s) {
            if (m.linear && m.relevant[size_t(s)]) hulls[size_t(k)][size_t(s)] = envelope(g, s);
            const std::vector<Line>& hull = hulls[size_t(k)][size_t(s)];
            ownEnvelope[size_t(k)][size_t(s)] = hull.empty() ? std::vector<Piece>{Piece{}} : pieces({{&hull, 1}});
            if (!hull.empty()) hullsFrom[size_t(s)].push_back({&hull, cap});
            sufEnvelope[size_t(k)][size_t(s)] =
                hullsFrom[size_t(s)].empty() ? std::vector<Piece>{Piece{}} : pieces(hullsFrom[size_t(s)]);
        }
    }
    packed.resize(size_t(groups));
    gains.resize(size_t(groups));
    for (int k = 0; k < groups; ++k)
        for (const Item& it : m.groups[size_t(k)].items) {
            packed[size_t(k)].push_back(packedOf(it));
            gains[size_t(k)].push_back(it.gain);
        }
    bySlot.resize(size_t(groups));
    std::iota(bySlot.begin(), bySlot.end(), 0);
    std::sort(bySlot.begin(), bySlot.end(),
              [&](int a, int b) { return m.groups[size_t(a)].slots.front() < m.groups[size_t(b)].slots.front(); });
    laterGains.assign(size_t(groups) + 1, {});
    for (int k = 0; k < groups; ++k) {
        for (int h = k + 1; h < groups; ++h)
            for (int i = 0; i < m.groups[size_t(h)].cap(); ++i)
                laterGains[size_t(k)].push_back(std::max<int64_t>(0, m.groups[size_t(h)].items.front().gain));
        std::sort(laterGains[size_t(k)].begin(), laterGains[size_t(k)].end(), std::greater<>());
    }
}

void Search::prepare() {
    groups_ = int(m_.groups.size());
    total_ = m_.base;
    reach_ = m_.base;
    need_ = m_.keptNeed;
    gain_ = m_.baseGoal;
    // Wearing nothing more is always a set.
    best_.goal = m_.baseGoal;
    best_.count = 0;
    best_.arrangement.fill(-1);
}

void Search::push(int k, int i) {
    const Item& it = m_.groups[size_t(k)].items[size_t(i)];
    needStack_.push_back(need_);
    for (int s = 0; s < StatCount; ++s) {
        total_[size_t(s)] += it.gives[size_t(s)];
        reach_[size_t(s)] += std::max(0, it.gives[size_t(s)]);
        need_[size_t(s)] = std::max(need_[size_t(s)], it.needs[size_t(s)]);
    }
    for (int v = 0; v < GoalValueCount; ++v) sums_[size_t(v)] += it.values[size_t(v)];
    gain_ += it.gain;
    chosen_.push_back({k, i});
}

void Search::pop() {
    const Chosen c = chosen_.back();
    chosen_.pop_back();
    const Item& it = m_.groups[size_t(c.group)].items[size_t(c.item)];
    for (int s = 0; s < StatCount; ++s) {
        total_[size_t(s)] -= it.gives[size_t(s)];
        reach_[size_t(s)] -= std::max(0, it.gives[size_t(s)]);
    }
    for (int v = 0; v < GoalValueCount; ++v) sums_[size_t(v)] -= it.values[size_t(v)];
    gain_ -= it.gain;
    need_ = needStack_.back();
    needStack_.pop_back();
}

int64_t Search::restGain(At at) const {
    if (at.k == groups_) return 0;
    const Group& g = m_.groups[size_t(at.k)];
    const int64_t left = g.cap() - at.j;
    const int64_t here = left > 0 ? left * std::max<int64_t>(0, g.items[size_t(at.from)].gain) : 0;
    return here + t_.sufGain[size_t(at.k) + 1];
}

int64_t Search::upperBound(At at) const {
    if (m_.linear) return gain_ + restGain(at);
    // Each weighted value at its own best, the others aside: no set does better.
    const Group* g = at.k < groups_ ? &m_.groups[size_t(at.k)] : nullptr;
    const int64_t left = g ? g->cap() - at.j : 0;
    int64_t bound = 0;
    for (int v = 0; v < GoalValueCount; ++v) {
        const int32_t w = m_.weight[size_t(v)];
        if (!w) continue;
        int64_t here = 0;
        if (left > 0)
            for (size_t i = size_t(at.from); i < g->items.size(); ++i) {
                const int32_t d = g->items[i].values[size_t(v)];
                here = w > 0 ? std::max<int64_t>(here, d) : std::min<int64_t>(here, d);
            }
        const int64_t after = at.k < groups_ ? t_.sufValue[size_t(at.k) + 1][size_t(v)] : 0;
        const int64_t inner = m_.inner[size_t(v)] + sums_[size_t(v)] + left * here + after;
        bound += int64_t(w) * m_.valueOf(v, inner);
    }
    return bound;
}

Rest Search::restAt(At at, int64_t bound) const {
    Rest r;
    r.room = bound - best_.goal;
    r.limited = m_.linear;
    if (!r.limited || at.k == groups_) return r;
    for (int h = at.k + 1; h < groups_; ++h) {
        const std::vector<Item>& items = m_.groups[size_t(h)].items;
        const int64_t least = std::max<int64_t>(0, items.front().gain) - r.room;
        r.end[size_t(h)] =
            int(std::partition_point(items.begin(), items.end(), [&](const Item& it) { return it.gain >= least; }) -
                items.begin());
    }
    return r;
}

int64_t Search::restGives(At at, const Rest& rest, int stat, bool positive) const {
    if (at.k == groups_) return 0;
    const Group& g = m_.groups[size_t(at.k)];
    const int64_t left = g.cap() - at.j;
    // This group's remaining slots: any of its later items.
    int64_t sum = left > 0 ? left * t_.sufGives[size_t(at.k)][size_t(at.from)][size_t(stat)] : 0;
    if (!rest.limited) return sum + t_.sufReach[size_t(at.k) + 1][size_t(stat)];
    for (int h = at.k + 1; h < groups_; ++h) {
        const Group& later = m_.groups[size_t(h)];
        int64_t most = t_.prefGives[size_t(h)][size_t(rest.end[size_t(h)])][size_t(stat)];
        // The group may stay empty when its best item is worth no more than the room.
        if (positive || later.items.front().gain <= rest.room) most = std::max<int64_t>(most, 0);
        sum += later.cap() * most;
    }
    return sum;
}

// Whether a set reached from here, with a goal of at most `bound`, can still come before the best
// found so far: a larger goal; or as large with fewer items; or the same number of items and,
// read in slot order, the items chosen so far not after the best set's.
bool Search::canBeat(int64_t bound, At at) const {
    // No set goes past a proven best goal, whatever the bound.
    if (keyProven_) bound = std::min(bound, best_.goal);
    if (bound != best_.goal) return bound > best_.goal;
    const int count = int(chosen_.size());
    if (count > best_.count) return false;
    int fewest = count;
    if (m_.linear && gain_ < best_.goal) {
        // The fewest further items that can make up the difference: the largest gains first,
        // this group's remaining slots merged into the later groups' slots.
        int64_t still = best_.goal - gain_;
        int here = 0;
        int64_t hereGain = 0;
        if (at.k < groups_) {
            const Group& g = m_.groups[size_t(at.k)];
            here = g.cap() - at.j;
            if (here > 0) hereGain = std::max<int64_t>(0, g.items[size_t(at.from)].gain);
        }
        const std::vector<int64_t>& later = t_.laterGains[size_t(std::min(at.k, groups_))];
        size_t next = 0;
        while (still > 0 && (here > 0 || next < later.size())) {
            if (here > 0 && (next == later.size() || hereGain >= later[next])) {
                still -= hereGain;
                --here;
            } else {
                still -= later[next++];
            }
            ++fewest;
        }
    }
    if (fewest != best_.count) return fewest < best_.count;
    return slotOrderMatters_ && prefixNotAfterBest(at);
}

bool Search::prefixNotAfterBest(At at) const {
    // The groups in slot order: each group's items by place, then empty slots. A group not
    // decided yet reads at the earliest as all empty; where the best set's group is empty too,
    // the comparison goes on with the next group.
    std::array<int, 4> places;
    for (int h : t_.bySlot) {
        const Group& g = m_.groups[size_t(h)];
        if (h > at.k) {
            for (ItemSlot slot : g.slots)
                if (best_.arrangement[size_t(slot)] != -1) return true;
            continue;
        }
        size_t n = 0;
        for (const Chosen& c : chosen_)
            if (c.group == h) places[n++] = g.items[size_t(c.item)].place;
        sortFew(places, n);
        if (h == at.k) {
            // The group being filled: the earliest it can read is its places so far joined, when
            // a later item comes earlier than one of them, by as many copies of the earliest later
            // item as the slots and the number of items allow; else followed by empty slots
            // (all empty when nothing is chosen in it yet).
            const int more = std::min(g.cap() - at.j, best_.count - int(chosen_.size()));
            const int earliest = size_t(at.from) < g.items.size() ? t_.sufPlace[size_t(h)][size_t(at.from)]
                                                                  : std::numeric_limits<int>::max();
            if (n > 0 && more > 0 && earliest < places[n - 1]) {
                for (int i = 0; i < more; ++i) places[n++] = earliest;
                sortFew(places, n);
            }
        }
        for (size_t i = 0; i < g.slots.size(); ++i) {
            const int mine = i < n ? places[i] : -1;
            const int theirs = best_.arrangement[size_t(g.slots[i])];
            if (mine != theirs) return mine < theirs;
        }
    }
    return true;
}

// The needs of what is on, and those the rest cannot avoid, must be met at the end by the totals
// with the rest added. Meeting a need the totals fall short of costs goal: for any price x >= 0
// of a point of the stat, no set does better than what is on plus, per free slot, the best of
// (gain + x * bonus), less x times the amount missing.
bool Search::restCanMeetNeeds(At at, const Rest& rest) const {
    if (rest.room < 0) return false;
    Stats64 need = need_;
    if (rest.limited)
        for (int h = at.k + 1; h < groups_; ++h)
            if (m_.groups[size_t(h)].items.front().gain > rest.room)
                for (int s = 0; s < StatCount; ++s)
                    need[size_t(s)] =
                        std::max(need[size_t(s)], t_.prefNeed[size_t(h)][size_t(rest.end[size_t(h)])][size_t(s)]);
    for (int s = 0; s < StatCount; ++s) {
        if (!m_.relevant[size_t(s)] || need[size_t(s)] <= total_[size_t(s)]) continue;
        if (!meets(total_[size_t(s)] + restGives(at, rest, s, false), need[size_t(s)])) return false;
        if (!m_.linear || at.k == groups_) continue;
        const int64_t missing = need[size_t(s)] - total_[size_t(s)];
        const int64_t left = m_.groups[size_t(at.k)].cap() - at.j;
        // The bound is convex in x (on whole x too), so its least value is where it stops
        // falling: walked along the bends of both envelopes, which come in order of x.
        const std::vector<Piece>& here = t_.ownEnvelope[size_t(at.k)][size_t(s)];
        const std::vector<Piece>& after = t_.sufEnvelope[size_t(at.k) + 1][size_t(s)];
        const int64_t times = std::max<int64_t>(left, 0);
        size_t a = 0, h = 0;
        auto bound = [&](int64_t x) {
            return gain_ * LagrangeScale - x * missing + after[a].c + after[a].b * x +
                   times * (here[h].c + here[h].b * x);
        };
        int64_t x = 0;
        int64_t least = 0;
        for (;;) {
            const int64_t slope = after[a].b + times * here[h].b - missing;
            if (slope >= 0) {
                least = bound(x);
                break;
            }
            int64_t next = HighestPrice + 1;
            if (a + 1 < after.size()) next = std::min(next, after[a + 1].from);
            if (times > 0 && h + 1 < here.size()) next = std::min(next, here[h + 1].from);
            if (next > HighestPrice) {
                least = bound(HighestPrice);
                break;
            }
            // Falling up to the bend; past it the new lines may start higher.
            const int64_t before = bound(next - 1);
            while (a + 1 < after.size() && after[a + 1].from <= next) ++a;
            while (times > 0 && h + 1 < here.size() && here[h + 1].from <= next) ++h;
            if (bound(next) >= before) {
                least = before;
                break;
            }
            x = next;
        }
        if (!canBeat(floorDiv(least, LagrangeScale), at)) return false;
    }
    return true;
}

void Search::reportProgress() {
    if (!progress_) return;
    double done = done_;
    int64_t nodes = nodes_;
    if (shared_) {
        flushDone();
        done = shared_->done.load(std::memory_order_relaxed);
        nodes = shared_->nodes.load(std::memory_order_relaxed);
    }
    if (!nodeLimit_) reported_ = std::max(reported_, std::clamp(int(done * 1000), 0, 999));
    progress_({reportFrom_ + reported_ * (reportTo_ - reportFrom_) / 1000, nodesBefore_ + nodes, best_.goal});
}

void Search::descendIfPromising(At at, int64_t bound, const Rest* rest) {
    if (!canBeat(bound, at)) return;
    if (!restCanMeetNeeds(at, rest ? *rest : restAt(at, bound))) return;
    if (!restStaysConsistent(at, bound)) return;
    dfs(at);
}

// When few items can still come into question, check them one by one. Each must be reachable:
// put on after items that are reachable themselves (the items chosen included, which must all
// be reachable), and each must have its needs within what the totals can reach at the end.
// Dropping those that fail lowers what the rest can lend and may lower the bound, so this goes
// round until it settles. A group that must not stay empty and keeps no item ends the branch.
bool Search::restStaysConsistent(At at, int64_t bound) {
    constexpr size_t Few = 8192;
    if (!m_.linear || at.k == groups_) return true;
    const int64_t room = bound - best_.goal;
    allowed_.resize(size_t(groups_));
    size_t total = 0;
    std::array<bool, GroupCount> mayStayEmpty{};
    std::array<int64_t, GroupCount> slots{};
    for (int h = at.k; h < groups_; ++h) {
        const Group& g = m_.groups[size_t(h)];
        std::vector<int>& a = allowed_[size_t(h)];
        a.clear();
        const int first = h == at.k ? at.from : 0;
        slots[size_t(h)] = h == at.k ? g.cap() - at.j : g.cap();
        if (slots[size_t(h)] == 0) {
            mayStayEmpty[size_t(h)] = true;
            continue;
        }
        const int64_t least = std::max<int64_t>(0, g.items[size_t(first)].gain) - room;
        mayStayEmpty[size_t(h)] = least <= 0;
        for (int i = first; i < int(g.items.size()) && g.items[size_t(i)].gain >= least; ++i) {
            a.push_back(i);
            if (++total > Few) return true;
        }
    }
    // With no room at all, every slot whose best item adds to the goal must hold such an item;
    // when those alone already make as many items as the best set has, no other slot may hold
    // one, so nothing there lends a stat.
    // Otherwise the other slots may hold at most as many items as keep the count below the
    // best set's (or at it), and only that many of them lend.
    int64_t lenders = std::numeric_limits<int64_t>::max();
    if (room == 0) {
        int64_t needed = 0;
        for (int h = at.k; h < groups_; ++h)
            if (!mayStayEmpty[size_t(h)]) needed += slots[size_t(h)];
        lenders = best_.count - int64_t(chosen_.size()) - needed;
        if (lenders <= 0)
            for (int h = at.k; h < groups_; ++h)
                if (mayStayEmpty[size_t(h)]) allowed_[size_t(h)].clear();
    }
    // The most `lenders` slots of the groups that may stay empty add to a stat, each slot at
    // its group's largest bonus (0 at least).
    auto fromLenders = [&](const auto& per, int s) {
        std::array<int64_t, ItemSlotCount> each{};
        size_t n = 0;
        for (int h = at.k; h < groups_; ++h)
            if (mayStayEmpty[size_t(h)])
                for (int64_t i = 0; i < slots[size_t(h)]; ++i)
                    each[n++] = std::max<int64_t>(0, per[size_t(h)][size_t(s)]);
        sortFew(each, n, std::greater<>());
        int64_t sum = 0;
        for (size_t i = 0; i < n && int64_t(i) < lenders; ++i) sum += each[i];
        return sum;
    };
    const size_t chosen = chosen_.size();
    for (;;) {
        // What can be reached, grown from the start: the totals before an item goes on can be
        // at most the start's plus the bonuses of what is reached so far, which is counted in
        // as soon as it is reached.
        std::array<bool, ItemSlotCount> on{};
        std::array<std::array<int32_t, StatCount>, GroupCount> most{};
        const bool limited = lenders != std::numeric_limits<int64_t>::max();
        auto reachable = [&] {
            Stats64 any = m_.base;
            for (size_t c = 0; c < chosen; ++c)
                if (on[c]) {
                    const Item& it = m_.groups[size_t(chosen_[c].group)].items[size_t(chosen_[c].item)];
                    for (int s = 0; s < StatCount; ++s) any[size_t(s)] += std::max(0, it.gives[size_t(s)]);
                }
            for (int h = at.k; h < groups_; ++h)
                if (!mayStayEmpty[size_t(h)] || !limited)
                    for (int s = 0; s < StatCount; ++s) any[size_t(s)] += slots[size_t(h)] * most[size_t(h)][size_t(s)];
            if (limited)
                for (int s = 0; s < StatCount; ++s) any[size_t(s)] += fromLenders(most, s);
            return any;
        };
        Stats64 any = m_.base;
        std::array<int32_t, StatCount> anyAt{};
        auto clampAny = [&] {
            for (int s = 0; s < StatCount; ++s) anyAt[size_t(s)] = clamped(any[size_t(s)]);
        };
        clampAny();
        reachedScratch_.resize(size_t(groups_));
        pending_.resize(size_t(groups_));
        for (int h = at.k; h < groups_; ++h) {
            const size_t n = allowed_[size_t(h)].size();
            reachedScratch_[size_t(h)].assign(n, 0);
            pending_[size_t(h)].resize(n);
            std::iota(pending_[size_t(h)].begin(), pending_[size_t(h)].end(), 0u);
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t c = 0; c < chosen; ++c) {
                const Packed& p = t_.packed[size_t(chosen_[c].group)][size_t(chosen_[c].item)];
                if (on[c] || !packedMet(anyAt, p)) continue;
                on[c] = grew = true;
                for (int s = 0; s < StatCount; ++s) any[size_t(s)] += std::max(0, p.gives[size_t(s)]);
                clampAny();
            }
            for (int h = at.k; h < groups_; ++h) {
                const std::vector<int>& a = allowed_[size_t(h)];
                const std::vector<Packed>& packed = t_.packed[size_t(h)];
                // Of the groups that may stay empty, when only a few slots may lend, the best of
                // them count: what they lend is summed anew once this group's items are looked at.
                const bool direct = !mayStayEmpty[size_t(h)] || !limited;
                bool stale = false;
                std::array<int32_t, StatCount>& mostHere = most[size_t(h)];
                // Only the items not reached yet are looked at again.
                std::vector<uint32_t>& pending = pending_[size_t(h)];
                size_t left = 0;
                for (const uint32_t i : pending) {
                    const Packed& p = packed[size_t(a[i])];
                    if (!packedMet(anyAt, p)) {
                        pending[left++] = i;
                        continue;
                    }
                    reachedScratch_[size_t(h)][i] = 1;
                    grew = true;
                    bool more = false;
                    for (int s = 0; s < StatCount; ++s) {
                        const int32_t gives = p.gives[size_t(s)];
                        if (gives <= mostHere[size_t(s)]) continue;
                        if (direct)
                            any[size_t(s)] += slots[size_t(h)] * (int64_t(gives) - mostHere[size_t(s)]);
                        else
                            stale = true;
                        more = true;
                        mostHere[size_t(s)] = gives;
                    }
                    if (more && direct) clampAny();
                }
                pending.resize(left);
                if (stale) {
                    any = reachable();
                    clampAny();
                }
            }
        }
        for (size_t c = 0; c < chosen; ++c)
            if (!on[c]) return false;
        bool dropped = false;
        for (int h = at.k; h < groups_; ++h) {
            std::vector<int>& a = allowed_[size_t(h)];
            size_t keep = 0;
            for (size_t i = 0; i < a.size(); ++i)
                if (reachedScratch_[size_t(h)][i]) a[keep++] = a[i];
            dropped |= keep != a.size();
            a.resize(keep);
        }

        // What the totals can be at the end, and the goal.
        Stats64 end = total_;
        int64_t mostGain = gain_;
        std::array<std::array<int64_t, StatCount>, GroupCount> lent{};
        for (int h = at.k; h < groups_; ++h) {
            if (slots[size_t(h)] == 0) continue;
            const std::vector<int>& a = allowed_[size_t(h)];
            if (a.empty() && !mayStayEmpty[size_t(h)]) return false;
            std::array<int64_t, StatCount> gives;
            gives.fill(mayStayEmpty[size_t(h)] ? 0 : std::numeric_limits<int32_t>::min());
            int64_t gain = mayStayEmpty[size_t(h)] ? 0 : std::numeric_limits<int64_t>::min() / 4;
            const std::vector<Packed>& packed = t_.packed[size_t(h)];
            const std::vector<int64_t>& gains = t_.gains[size_t(h)];
            for (int i : a) {
                const Packed& p = packed[size_t(i)];
                for (int s = 0; s < StatCount; ++s)
                    gives[size_t(s)] = std::max<int64_t>(gives[size_t(s)], p.gives[size_t(s)]);
                gain = std::max(gain, gains[size_t(i)]);
            }
            for (int s = 0; s < StatCount; ++s) {
                lent[size_t(h)][size_t(s)] = gives[size_t(s)];
                if (!mayStayEmpty[size_t(h)] || lenders == std::numeric_limits<int64_t>::max())
                    end[size_t(s)] += slots[size_t(h)] * gives[size_t(s)];
            }
            mostGain += slots[size_t(h)] * gain;
        }
        if (lenders != std::numeric_limits<int64_t>::max())
            for (int s = 0; s < StatCount; ++s) end[size_t(s)] += fromLenders(lent, s);
        if (!canBeat(mostGain, at)) return false;
        for (int s = 0; s < StatCount; ++s)
            if (!meets(end[size_t(s)], need_[size_t(s)])) return false;
        std::array<int32_t, StatCount> endAt{};
        for (int s = 0; s < StatCount; ++s) endAt[size_t(s)] = clamped(end[size_t(s)]);
        for (int h = at.k; h < groups_; ++h) {
            const std::vector<Packed>& packed = t_.packed[size_t(h)];
            std::vector<int>& a = allowed_[size_t(h)];
            const size_t before = a.size();
            std::erase_if(a, [&](int i) { return !packedMet(endAt, packed[size_t(i)]); });
            dropped |= a.size() != before;
        }
        if (!dropped) break;
    }
    priced_.clear();
    for (int h = at.k; h < groups_; ++h)
        priced_.push_back({slots[size_t(h)], mayStayEmpty[size_t(h)], &allowed_[size_t(h)], t_.packed[size_t(h)].data(),
                           t_.gains[size_t(h)].data()});
    return !pricedOut(m_, gain_, total_, need_, priced_, canBeat(best_.goal, at) ? best_.goal - 1 : best_.goal,
                      prices_);
}

void Search::tryItem(int k, int j, int i) {
    const Item& it = m_.groups[size_t(k)].items[size_t(i)];
    const At at{k, j + 1, i};
    // Its own needs must be met before it is on, by what is on and what the rest may lend.
    const int64_t bound = gain_ + it.gain + restGain(at);
    const Rest rest = restAt(at, bound);
    if (rest.limited && rest.room < 0) return;
    for (int s = 0; s < StatCount; ++s)
        if (m_.relevant[size_t(s)] && !meets(reach_[size_t(s)] + restGives(at, rest, s, true), it.needs[size_t(s)]))
            return;
    push(k, i);
    // With a linear goal the bound is the one the rest was taken for.
    descendIfPromising(at, upperBound(at), m_.linear ? &rest : nullptr);
    pop();
}

void Search::dfs(At at) {
    if (stopped_) return;
    if ((++nodes_ & 1023) == 0) {
        if (!keepGoing()) {
            stopped_ = true;
            return;
        }
        reportProgress();
    }
    if (shared_) {
        catchUp();
        if (shared_->wanted.load(std::memory_order_relaxed)) giveAway();
    }
    const auto [k, j, from] = at;
    if (k == groups_) {
        leaf();
        return;
    }
    const Group& g = m_.groups[size_t(k)];
    if (j == g.cap()) {
        dfs({k + 1, 0, 0});
        return;
    }
    // The child's share of the tree: the whole of it at the top.
    double share[2] = {0, 1};
    if (!frames_.empty()) {
        const Frame& up = frames_.back();
        share[0] = up.from + up.step * up.child;
        share[1] = std::min(up.to, share[0] + up.step);
    }
    explore(at, from, false, share[0], share[1]);
}

void Search::explore(At at, int i, bool emptyTried, double from, double to) {
    const int k = at.k, j = at.j;
    const Group& g = m_.groups[size_t(k)];
    const int n = int(g.items.size());
    const size_t f = frames_.size();
    // The children the bound lets through as the search enters, for the progress estimate.
    int children = n - i + (emptyTried ? 0 : 1);
    if (m_.linear && f < ProgressDepth) {
        const auto begin = g.items.begin() + i;
        const auto lending = std::partition_point(begin, g.items.end(), [](const Item& it) { return it.gain > 0; });
        const int64_t short_ = best_.goal - gain_ - t_.sufGain[size_t(k) + 1];
        const int64_t perSlot = short_ <= 0 ? 0 : (short_ + g.cap() - j - 1) / (g.cap() - j);
        auto from_ = [&](auto b, auto e, int64_t least) {
            return int(std::partition_point(b, e, [&](const Item& it) { return it.gain >= least; }) - b);
        };
        children = emptyTried ? from_(begin, g.items.end(), short_)
                              : 1 + from_(begin, lending, perSlot) + from_(lending, g.items.end(), short_);
    }
    Frame frame;
    frame.at = at;
    frame.next = i;
    frame.emptyTried = emptyTried;
    frame.chosen = chosen_.size();
    frame.from = from;
    frame.to = to;
    frame.step = (to - from) / std::max(children, 1);
    frame.child = -1;
    frames_.push_back(frame);
    // Before each child: what is left after it, in case another thread is to have it.
    auto next = [&](int after, bool empty) {
        Frame& fr = frames_[f];
        fr.next = after;
        fr.emptyTried = empty;
        fr.child = std::min(fr.child + 1, std::max(children, 1) - 1);
    };
    auto over = [&] { return stopped_ || frames_[f].givenAway; };
    // Items that add to the goal, the largest first; then the rest of the group left empty;
    // then the items that only lend stats. With a linear goal the bound falls along the list, so
    // the first item that cannot beat the best ends its part of the list.
    if (!emptyTried) {
        for (; i < n && g.items[size_t(i)].gain > 0; ++i) {
            if (m_.linear && gain_ + g.items[size_t(i)].gain * (g.cap() - j) + t_.sufGain[size_t(k) + 1] < best_.goal) {
                while (i < n && g.items[size_t(i)].gain > 0) ++i;
                break;
            }
            next(i + 1, false);
            tryItem(k, j, i);
            if (over()) break;
        }
        if (!over()) {
            next(i, true);
            const At rest{k + 1, 0, 0};
            descendIfPromising(rest, upperBound(rest));
        }
    }
    for (; i < n && !over(); ++i) {
        if (m_.linear && gain_ + g.items[size_t(i)].gain + t_.sufGain[size_t(k) + 1] < best_.goal) break;
        next(i + 1, true);
        tryItem(k, j, i);
    }
    // What is not counted yet of the node's share is done now, unless the search was stopped.
    const Frame& fr = frames_[f];
    if (!stopped_ && f < ProgressDepth) countDone(fr.to - fr.from - fr.counted, f);
    frames_.pop_back();
}

void Search::countDone(double share, size_t frame) {
    if (share <= 0) return;
    for (size_t d = 0; d < frame; ++d) frames_[d].counted += share;
    done_ += share;
}

void Search::flushDone() {
    shared_->done.fetch_add(done_, std::memory_order_relaxed);
    done_ = 0;
}

void Search::leaf() {
    for (int s = 0; s < StatCount; ++s)
        if (!meets(total_[size_t(s)], need_[size_t(s)])) return;
    const int64_t goal = m_.linear ? gain_ : m_.goalOf(sums_);
    const int count = int(chosen_.size());
    if (!keyBetter(goal, count, firstArrangement(m_, chosen_), best_, slotOrderMatters_)) return;
    const std::optional<Placement> p = orders_.find(
        chosen_, [&](const Arrangement& a) { return keyBetter(goal, count, a, best_, slotOrderMatters_); });
    if (!p || !keyBetter(goal, count, p->arrangement, best_, slotOrderMatters_)) return;
    best_.goal = goal;
    best_.count = count;
    best_.arrangement = p->arrangement;
    best_.order = p->order;
    if (shared_) {
        // Made known to the other threads, unless one of them has found a better set meanwhile.
        const std::lock_guard lock(shared_->mutex);
        if (keyBetter(goal, count, best_.arrangement, shared_->best, slotOrderMatters_)) {
            shared_->best = best_;
            shared_->version.fetch_add(1, std::memory_order_release);
        } else {
            best_ = shared_->best;
        }
        seen_ = shared_->version.load(std::memory_order_relaxed);
    }
    if (m_.linear && improves_ && !slotOrderMatters_ && !improving_) improveFound();
}

// A set found on the way is often a change or two from a better one. The improvement puts its
// sets on from the start, so the set being built steps aside meanwhile.
void Search::improveFound() {
    improving_ = true;
    const auto saved = std::tuple(total_, reach_, need_, sums_, gain_, chosen_, needStack_);
    total_ = m_.base;
    reach_ = m_.base;
    need_ = m_.keptNeed;
    sums_ = {};
    gain_ = m_.baseGoal;
    chosen_.clear();
    needStack_.clear();
    improveFrom(best_.order, FoundImproveWork);
    std::tie(total_, reach_, need_, sums_, gain_, chosen_, needStack_) = saved;
    improving_ = false;
}

// A first set to measure against: the one known already, improved a change or two at a time,
// or else a good one to start from.
void Search::greedyStart() {
    improving_ = true;
    improveFrom(best_.order.empty() ? startingSet(m_, ImproveWork) : best_.order, ImproveWork);
    improving_ = false;
}

void Search::improveFrom(const std::vector<Chosen>& set, int64_t work) {
    for (const Chosen& c : improvedSet(m_, set, work, slotOrderMatters_)) push(c.group, c.item);
    if (!chosen_.empty()) leaf();
    while (!chosen_.empty()) pop();
}

void Search::measureAgainst(const Best& found) {
    if (keyBetter(found.goal, found.count, found.arrangement, best_, slotOrderMatters_)) best_ = found;
}

bool Search::run(int64_t nodeLimit) {
    nodeLimit_ = nodeLimit;
    if (cancel_ && cancel_->load()) return false;
    if (groups_ == 0) return true;
    if (m_.linear && improves_) greedyStart();
    if (threadCount_ > 1) return runThreads();
    dfs({0, 0, 0});
    return !stopped_;
}

// The threads start from one branch, the whole tree, which this thread takes; each of the
// others, as long as it has nothing to do, gets what is left at the choice nearest the top of
// some thread's path, the earliest such branch first, so the good sets, and the cuts they bring,
// still come early. This thread reports the progress.
bool Search::runThreads() {
    Shared shared;
    shared.best = best_;
    shared.nodes = nodes_;
    shared.waiting.push_back(Branch{{}, {0, 0, 0}, 0, false, 0, 1});
    shared_ = &shared;
    try {
        if (joinAfter_ <= 0) startHelpers();
        takeBranches();
    } catch (...) {
        joinHelpers(true);
        shared_ = nullptr;
        throw;
    }
    joinHelpers(false);
    for (const auto& helper : helpers_) {
        nodes_ += helper->nodes_;
        threadsUsed_ += helper->tookBranch_;
    }
    helpers_.clear();
    shared_ = nullptr;
    if (shared.failure) std::rethrow_exception(shared.failure);
    stopped_ = shared.stop;
    best_ = shared.best;
    return !stopped_;
}

void Search::startHelpers() {
    helpersStarted_ = true;
    for (int t = 1; t < threadCount_; ++t) {
        try {
            helpers_.push_back(std::unique_ptr<Search>(new Search(*this, *shared_)));
            Search* helper = helpers_.back().get();
            Shared* shared = shared_;
            threads_.emplace_back([helper, shared] {
                try {
                    helper->takeBranches();
                } catch (...) {
                    const std::lock_guard lock(shared->mutex);
                    if (!shared->failure) shared->failure = std::current_exception();
                    shared->stop = true;
                    shared->wake.notify_all();
                }
            });
        } catch (const std::exception&) {
            // No more threads (or memory for them) to be had: those there are take the branches.
            if (helpers_.size() > threads_.size()) helpers_.pop_back();
            return;
        }
    }
}

void Search::joinHelpers(bool now) {
    if (threads_.empty()) return;
    if (now) {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->wake.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void Search::takeBranches() {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->stop || (shared_->waiting.empty() && shared_->busy == 0)) {
            // Stopped, or nothing is left nor can come: the others waiting are through too.
            shared_->wake.notify_all();
            return;
        }
        if (shared_->waiting.empty()) {
            ++shared_->idle;
            shared_->want();
            // The reporting thread wakes now and then to report.
            if (progress_) {
                shared_->wake.wait_for(lock, std::chrono::milliseconds(50));
                lock.unlock();
                catchUp();
                reportProgress();
                lock.lock();
            } else {
                shared_->wake.wait(lock);
            }
            --shared_->idle;
            shared_->want();
            continue;
        }
        // The earliest branch in the tree first.
        const auto earliest = std::min_element(shared_->waiting.begin(), shared_->waiting.end(),
                                               [](const Branch& a, const Branch& b) { return a.from < b.from; });
        const Branch branch = std::move(*earliest);
        shared_->waiting.erase(earliest);
        shared_->want();
        ++shared_->busy;
        tookBranch_ = true;
        lock.unlock();
        catchUp();
        for (const Chosen& c : branch.chosen) push(c.group, c.item);
        explore(branch.at, branch.next, branch.emptyTried, branch.from, branch.to);
        while (!chosen_.empty()) pop();
        flushDone();
        lock.lock();
        --shared_->busy;
        if (stopped_) shared_->stop = true;
    }
}

void Search::giveAway() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->idle <= int(shared_->waiting.size())) return;
    for (size_t f = 0; f < frames_.size(); ++f) {
        Frame& fr = frames_[f];
        const int n = int(m_.groups[size_t(fr.at.k)].items.size());
        if (fr.givenAway || (fr.emptyTried && fr.next >= n)) continue;
        Branch b{{chosen_.begin(), chosen_.begin() + long(fr.chosen)}, fr.at, fr.next, fr.emptyTried,
                 std::min(fr.to, fr.from + fr.step * (fr.child + 1)),  fr.to};
        fr.givenAway = true;
        fr.to = b.from;
        for (size_t d = 0; d < f; ++d) frames_[d].counted += b.to - b.from;
        shared_->waiting.push_back(std::move(b));
        shared_->want();
        shared_->wake.notify_one();
        return;
    }
}

void Search::pullBest() {
    const std::lock_guard lock(shared_->mutex);
    best_ = shared_->best;
    seen_ = shared_->version.load(std::memory_order_relaxed);
}

bool Search::keepGoing() {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
    if (!shared_) return !nodeLimit_ || nodes_ <= nodeLimit_;
    if (threadCount_ > 1 && !helpersStarted_ && nodes_ >= joinAfter_) startHelpers();
    flushDone();
    const int64_t all = shared_->nodes.fetch_add(1024, std::memory_order_relaxed) + 1024;
    if (nodeLimit_ && all > nodeLimit_) shared_->stop = true;
    return !shared_->stop.load(std::memory_order_relaxed);
}

}

bool hasAnythingToShow(const SlotNumbers& n) {
    if (n.TrTitul || n.TrStepen || n.DastHeals || n.DastPran) return true;
    for (int s = 0; s < StatCount; ++s)
        if (n.TrStats[size_t(s)] || n.DastStats[size_t(s)]) return true;
    for (int v = 0; v < CombatCount; ++v)
        if (n.DastCombat[size_t(v)]) return true;
    return false;
}

std::optional<Character> wearInOrder(Character c, const std::vector<SlotContent>& items) {
    for (const SlotContent& item : items) {
        if (!hasAnythingToShow(item.numbers) ||
            !meetsRequirements(item.numbers, c.Titul, c.Stepen, computeTotals(c).total))
            return std::nullopt;
        const std::optional<ItemSlot> slot = slotForItem(c, item.tip);
        if (!slot) return std::nullopt;
        c.items[size_t(*slot)] = Slot(item);
        if (!unmetItems(c, computeTotals(c).total).empty()) return std::nullopt;
    }
    return c;
}

namespace {

// The groups that add to the goal first, each part in slot order: the others only lend stats,
// and which of them a set needs shows once the items that need the stats are chosen.
Model addingFirst(Model m) {
    std::stable_partition(m.groups.begin(), m.groups.end(), [](const Group& g) { return g.items.front().gain > 0; });
    return m;
}

// The same set in the terms of another model of the problem: its items by their candidates.
std::optional<Best> carried(const Best& b, const Model& from, const Model& to) {
    Best out = b;
    for (Chosen& c : out.order) {
        const Item& it = from.groups[size_t(c.group)].items[size_t(c.item)];
        const int type = from.groups[size_t(c.group)].type;
        bool found = false;
        for (size_t g = 0; g < to.groups.size() && !found; ++g) {
            if (to.groups[g].type != type) continue;
            const std::vector<Item>& items = to.groups[g].items;
            for (size_t i = 0; i < items.size() && !found; ++i)
                if (items[i].candidate == it.candidate) {
                    c = {int(g), int(i)};
                    found = true;
                }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

// Runs a search on up to `threads.most` threads, measured against `seed` when there is one, and
// reporting within `share` of the whole work: gives whether it went through and its best set,
// and counts its nodes and threads in `out`.
bool runCounted(Search& s, const std::optional<Best>& seed, GearThreads threads, std::pair<int, int> share,
                int64_t nodeLimit, GearOutcome& out, Best& best) {
    s.useThreads(threads.most, threads.joinAfter);
    if (seed) s.measureAgainst(*seed);
    s.countFrom(out.nodes);
    s.reportWithin(share.first, share.second);
    const bool through = s.run(nodeLimit);
    out.nodes += s.nodes();
    out.threads = std::max(out.threads, s.threads());
    best = s.best();
    return through;
}

// A short look in slot order, where the items that lend stats come between those that add to
// the goal, often finds a good set early; the full search then decides the groups that add to
// the goal first. Gives the best set and whether the search went through, and counts the nodes
// and threads in `out`.
bool searchBoth(const Model& inSlotOrder, const Model& ordered, const std::optional<Best>& seed, bool slotOrderMatters,
                GearStart start, GearThreads threads, const std::function<void(const GearProgress&)>& progress,
                const std::atomic<bool>* cancel, std::pair<int, int> share, GearOutcome& out, Best& best) {
    Search first(inSlotOrder, progress, cancel, slotOrderMatters, start);
    first.countFrom(out.nodes);
    first.reportWithin(share.first, share.first);
    if (seed)
        if (const std::optional<Best> here = carried(*seed, ordered, inSlotOrder)) first.measureAgainst(*here);
    if (start == GearStart::FromGoodSet) first.run(FirstLookNodes);
    out.nodes += first.nodes();
    Search search(ordered, progress, cancel, slotOrderMatters, start);
    return runCounted(search, carried(first.best(), inSlotOrder, ordered), threads, share, 0, out, best);
}

}

GearOutcome findBestGear(const GearProblem& problem, const std::function<void(const GearProgress&)>& progress,
                         const std::atomic<bool>* cancel, GearStart start, GearThreads threads) {
    if (threads.most <= 0) threads.most = std::clamp(int(std::thread::hardware_concurrency()), 1, MostThreads);
    GearOutcome out;
    const Model m = buildModel(problem);
    out.startFails = m.startFails;
    out.puttableFirst = m.puttableFirst;
    out.considered = m.considered;
    out.goal = m.baseGoal;
    if (m.startFails) return out;

    // First the best goal and the fewest items for it, among fewer candidates: an item that
    // another dominates from a later place goes too, which changes at most which of the best
    // sets comes first in slot order. The slot order of the sets does not matter yet, so the
    // types of one slot go first: their needs are known early, and the types of several slots,
    // where most choices are, come where the needs rule out most. Then, with the goal and the
    // count known, only sets that come earlier in slot order are looked for.
    // Among the types of as many slots, those whose best item leads the next choice (an empty
    // slot among them) by most come first, then those that lead the fourth by most: a branch
    // that passes over the best there spends that much of the room for the goal at once, so the
    // bound ends it sooner.
    const Model coarse = coarsened(m);
    Model coarseOrdered = addingFirst(coarse);
    auto lead = [](const Group& g, size_t over) {
        const int64_t next = over < g.items.size() ? std::max<int64_t>(0, g.items[over].gain) : 0;
        return g.items.front().gain - next;
    };
    std::stable_sort(coarseOrdered.groups.begin(), coarseOrdered.groups.end(), [&](const Group& a, const Group& b) {
        const bool adds = a.items.front().gain > 0;
        if (adds != (b.items.front().gain > 0)) return adds;
        if (a.cap() != b.cap()) return a.cap() < b.cap();
        if (!adds) return false;
        if (lead(a, 1) != lead(b, 1)) return lead(a, 1) > lead(b, 1);
        return lead(a, 3) > lead(b, 3);
    });
    Best best;
    bool through =
        searchBoth(coarse, coarseOrdered, std::nullopt, false, start, threads, progress, cancel, {0, 800}, out, best);
    const Model* in = &coarseOrdered;
    Model second;
    if (through) {
        // The types that add to the goal, and those the set found fills, in slot order; then the
        // types that only lend stats and that set leaves empty. While such a type is open it
        // reads as empty there, as that set does, so the slot order still compares the types
        // after it; a type it fills does stop the comparison, so it is decided at its place.
        second = m;
        std::stable_partition(second.groups.begin(), second.groups.end(), [&](const Group& g) {
            if (g.items.front().gain > 0) return true;
            for (ItemSlot slot : g.slots)
                if (best.arrangement[size_t(slot)] != -1) return true;
            return false;
        });
        // Some sets are proven first far sooner in plain slot order, where a type the first set
        // leaves empty stays empty while the slots before it read as that set's; the search with
        // the lenders last gets a node limit before that one takes over.
        const bool same = std::equal(second.groups.begin(), second.groups.end(), m.groups.begin(),
                                     [](const Group& a, const Group& b) { return a.type == b.type; });
        auto search = [&](const Model& model, int64_t nodeLimit) {
            const std::optional<Best> seed = carried(best, *in, model);
            if (!seed) return;
            Search s(model, progress, cancel, true, start);
            s.keyProven();
            through = runCounted(s, seed, threads, {800, nodeLimit ? 800 : 1000}, nodeLimit, out, best);
            in = &model;
        };
        search(second, same ? 0 : LendersLastNodes);
        if (!through && !same) search(m, 0);
    }
    out.cancelled = !through;
    out.goal = best.goal;
    // The order to put the set on, worked out from the set alone in the plain model: threads,
    // and the steps before, may reach the same set by other ways, with other orders that work.
    if (const std::optional<Best> plain = carried(best, *in, m)) {
        best = *plain;
        in = &m;
        std::vector<Chosen> set = best.order;
        std::sort(set.begin(), set.end(), [](const Chosen& a, const Chosen& b) {
            return std::tie(a.group, a.item) < std::tie(b.group, b.item);
        });
        OrderFinder orders(m);
        if (const std::optional<Placement> p = orders.find(set, [](const Arrangement&) { return true; }))
            best.order = p->order;
    }
    std::vector<int> used(in->groups.size(), 0);
    for (const Chosen& c : best.order) {
        const Group& g = in->groups[size_t(c.group)];
        out.steps.push_back({g.slots[size_t(used[size_t(c.group)]++)], g.items[size_t(c.item)].candidate});
    }
    return out;
}
