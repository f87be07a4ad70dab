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

    int compare(QStringView a, QStringView b) const;
    // `slots` in the order of their names in `names`, equal names by `rowid`. Many slots are
    // keyed and sorted on several threads.
    std::vector<int> sorted(const std::vector<int>& slots, const TextColumn& names,
                            const std::vector<int64_t>& rowid) const;

private:
    UCollator* collator_ = nullptr;
};
