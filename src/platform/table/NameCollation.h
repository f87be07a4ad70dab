#pragma once
#include <QStringView>
#include <cstdint>
#include <vector>

class TextColumn;
struct UCollator;

// The order of the item catalogue's names: Russian collation without regard to letter case,
// the order QCollator(QLocale::Russian) with Qt::CaseInsensitive gives. Built on ICU directly,
// for its sort keys: sorting a million names by their keys' bytes costs a small part of
// comparing them one pair at a time.
class NameCollation {
public:
    NameCollation();
    ~NameCollation();
    NameCollation(const NameCollation&) = delete;
    NameCollation& operator=(const NameCollation&) = delete;

    // The sort keys of a run of names, each with its slot. The first bytes are kept apart from
    // the rest: they decide nearly every comparison without touching memory elsewhere.
    struct Keyed {
        uint64_t prefix[3] = {0, 0, 0};
        const uint8_t* rest = nullptr;
        uint32_t restLength = 0;
        int32_t slot = 0;
    };
    struct Keys {
        std::vector<Keyed> keyed;
        std::vector<uint8_t> rest;  // what `rest` points into
        bool inOrder = false;       // sorted already, by sortInPlace()
        void offsetSlots(int by);
        // Sorts the keys as sorted() orders them, equal names by `rowid` of their slots, so
        // that sorted() only merges them.
        void sortInPlace(const std::vector<int64_t>& rowid);
    };

    int compare(QStringView a, QStringView b) const;
    // The keys of the names of slots first .. first + count - 1; safe on any thread.
    Keys keys(const TextColumn& names, int first, int count) const;
    // The slots of all keyed names in the names' order, equal names by `rowid`; many are
    // sorted on several threads, leaving `spareThreads` of the processor's to other work.
    std::vector<int> sorted(std::vector<Keys> parts, const std::vector<int64_t>& rowid, size_t spareThreads = 0) const;
    // `slots` in the order of their names in `names`, keyed on several threads.
    std::vector<int> sorted(const std::vector<int>& slots, const TextColumn& names,
                            const std::vector<int64_t>& rowid) const;
    // Both runs of slots, each in the names' order, as one: the places of `added` in `order`
    // are found by halving, on several threads when there are many.
    std::vector<int> merged(const std::vector<int>& order, const std::vector<int>& added, const TextColumn& names,
                            const std::vector<int64_t>& rowid) const;

private:
    UCollator* collator_ = nullptr;
};
