#pragma once
#include <QStringView>
#include <cstdint>
#include <vector>

class TextColumn;

// The rows of a table by name without regard to letter case (names equal once case-folded as
// QString::toCaseFolded folds them): slots in an open-addressing hash keyed by the folded name.
// The folded name is worked out from the stored one whenever it is needed, so the index keeps
// no second copy of the names; it costs eight bytes a bucket, at most two buckets a row.
class NameIndex {
public:
    // Indexes every live slot of `names` (alive[slot] != 0), which the index reads from then on;
    // `known`, when it holds every slot's foldedHash already, spares working them out.
    void build(const TextColumn& names, const std::vector<uint8_t>& alive, const std::vector<uint32_t>& known = {});
    void reserve(size_t rows);
    void insert(int slot);  // the slot's name as `names` holds it now
    void insertRange(int first, int count);
    void remove(int slot);  // likewise, before the name changes or the slot dies
    bool contains(QStringView name) const;
    // The slots holding `name`, without regard to case.
    std::vector<int> values(QStringView name) const;

    // Whether two texts are equal once case-folded; and a hash that agrees with it.
    static bool sameFolded(QStringView a, QStringView b);
    static uint32_t foldedHash(QStringView text);

private:
    template <typename F>
    void forEach(QStringView name, uint32_t hash, F f) const;
    void grow();
    void place(uint32_t hash, int slot);

    const TextColumn* names_ = nullptr;
    std::vector<uint64_t> buckets_;  // hash << 32 | slot + 1, 0 for an empty bucket
    size_t count_ = 0;
};
