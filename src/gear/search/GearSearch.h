#pragma once
#include "gear/search/GearGoal.h"
#include "rules/Character.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The exact search for the best set of items for a goal.
//
// A set is at most one item per empty item slot of the start, each in a slot of its type (one
// catalogue row may fill several slots of its type), that can be put on one after another as
// the window puts items on: the levels and every total before the item is on meet its
// requirements, it goes into the first empty slot of its type, and the requirement sweep that
// follows takes nothing off, neither the new item nor any other. The best set has the largest
// goal; among equals the one with fewer items; among those the one whose items, read in the
// sweep's slot order (an empty slot before any item), come first by their place in the
// catalogue's name order.

// One catalogue row that may be put on, as putting on copies it into a slot.
struct GearCandidate {
    int place = 0;  // the row's place in the catalogue's name order
    SlotContent content;
};

struct GearProblem {
    // What stays as it is: the levels, the own stats, the cast buffs and the items worn in it.
    // Its empty item slots are the ones to fill.
    Character start;
    std::vector<GearCandidate> candidates;
    GearGoal goal;
};

// One item of the set: the slot putting on fills and the candidate that goes there.
struct GearStep {
    ItemSlot slot = Helm;
    int candidate = 0;  // index into GearProblem::candidates
    friend bool operator==(const GearStep&, const GearStep&) = default;
};

struct GearOutcome {
    // Cancelled before the search was through: the set is the best one found so far, which can
    // be put on but is not proven best.
    bool cancelled = false;
    // The items of the start would not all stay on as they are: no set keeps them.
    bool startFails = false;
    // The best set, in the order to put it on; empty when nothing beats wearing nothing more.
    std::vector<GearStep> steps;
    int64_t goal = 0;  // the goal with the set on
    // How many candidates can be put on first, straight onto the start: 0 means nothing can
    // be put on at all.
    int puttableFirst = 0;
    // The candidates left after setting aside those that can never be worn, that add nothing
    // and those that another item of their type dominates.
    int considered = 0;
    int64_t nodes = 0;  // search nodes visited
    int threads = 1;    // the most threads that searched at once
};

// How far a search has come, reported now and then while it runs.
struct GearProgress {
    int permille = 0;      // a rising estimate of the share of the work done, 0..1000
    int64_t nodes = 0;     // search nodes visited so far
    int64_t bestGoal = 0;  // the goal of the best set found so far
};

// Where the search starts: from a good set made greedily and improved (and improving each set it
// finds), which lets the bounds cut early; or from nothing, which finds the same best set more
// slowly and makes the search itself find it, not only prove it.
enum class GearStart { FromGoodSet, FromNothing };

// How many threads search: a search starts on the calling thread, and the others join it once it
// has visited `joinAfter` nodes, which most searches never do.
struct GearThreads {
    int most = 0;  // 0: as many as the processor runs at once, up to eight
    int64_t joinAfter = 1000;
};

// Finds the best set; the set found, and the order to put it on, are the same with any number of
// threads. `progress` (when given) is called from the calling thread every thousand nodes or so;
// `cancel` (when given) is polled, and a set cancel ends the search soon with `cancelled`.
GearOutcome findBestGear(const GearProblem& problem, const std::function<void(const GearProgress&)>& progress = {},
                         const std::atomic<bool>* cancel = nullptr, GearStart start = GearStart::FromGoodSet,
                         GearThreads threads = {});

// Whether the window offers "Надеть" for an item with these numbers: it has some requirement or
// some bonus to show.
bool hasAnythingToShow(const SlotNumbers& n);

// Puts `items` on one after another as the window does: each needs its requirements met by the
// levels and totals before it is on, something to show and an empty slot of its type; after
// each the requirement sweep runs. Gives the character after the last one, or nothing when one
// cannot be put on or the sweep takes anything off on the way.
std::optional<Character> wearInOrder(Character c, const std::vector<SlotContent>& items);
