/*
 * Finds table rows by name with linear probing over 64-bit buckets, folding names as they are
 * hashed or compared. build() must come first, since it sets the column the later calls read names
 * from. insert() and remove() work out a row's hash from its present name, so a name may change
 * only while its slot is out of the index. At least half of the buckets stay empty, which is what
 * ends a probe, and growing reuses the hashes kept in the buckets without reading a name.
 */
#include "platform/table/NameIndex.h"
#include "platform/table/TextColumn.h"
#include <QString>
#include <array>
#include <bit>

namespace {

// Below this every UTF-16 unit folds to one unit on its own (Latin, Greek, Cyrillic), as
// checked when the table is made; a text with anything else is folded whole by Qt.
constexpr char16_t kTableEnd = 0x0530;

// `to` is a fold only where `alone` is true; elsewhere it holds the unit itself, so `alone` has to
// be asked first.
struct FoldTable {
    std::array<char16_t, kTableEnd> to{};
    std::array<bool, kTableEnd> alone{};
    FoldTable() {
        for (char16_t u = 0; u < kTableEnd; ++u) {
            const QString f = QString(QChar(u)).toCaseFolded();
            alone[u] = f.size() == 1;
            to[u] = alone[u] ? char16_t(f[0].unicode()) : u;
        }
    }
};

const FoldTable& fold() {
    static const FoldTable table;
    return table;
}

// True when the table can fold the text unit by unit, leaving its length as it is. The range test
// comes first because it keeps the array index in bounds.
bool simple(QStringView text) {
    const FoldTable& t = fold();
    for (QChar c : text)
        if (c.unicode() >= kTableEnd || !t.alone[c.unicode()]) return false;
    return true;
}

// The shifts bring upper bits down, because a bucket is picked by the low bits of the result.
uint32_t mixed(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return uint32_t(h);
}

// Must step through the units exactly as the table branch of foldedHash() does: equal names may
// take different branches and still need one hash.
uint32_t hashUnits(QStringView folded) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (QChar c : folded) h = (h ^ c.unicode()) * 0x100000001b3ULL;
    return mixed(h);
}

// The cast drops the hash: 0x0000ABCD00000005 gives slot 4.
constexpr uint32_t slotOf(uint64_t bucket) { return uint32_t(bucket) - 1; }

}

bool NameIndex::sameFolded(QStringView a, QStringView b) {
    if (simple(a) && simple(b)) {
        if (a.size() != b.size()) return false;
        const FoldTable& t = fold();
        for (qsizetype i = 0; i < a.size(); ++i)
            if (t.to[a[i].unicode()] != t.to[b[i].unicode()]) return false;
        return true;
    }
    // One simple side is not enough: the Kelvin sign U+212A lies beyond the table yet folds to the
    // same k as a plain K.
    return a.toString().toCaseFolded() == b.toString().toCaseFolded();
}

uint32_t NameIndex::foldedHash(QStringView text) {
    if (!simple(text)) return hashUnits(text.toString().toCaseFolded());
    const FoldTable& t = fold();
    uint64_t h = 0xcbf29ce484222325ULL;
    for (QChar c : text) h = (h ^ t.to[c.unicode()]) * 0x100000001b3ULL;
    return mixed(h);
}

void NameIndex::reserve(size_t rows) {
    // A power of two lets `& mask` stand for a remainder: 20 rows ask for 40 buckets and get 64.
    size_t wanted = std::bit_ceil(std::max<size_t>(16, rows * 2));
    if (wanted <= buckets_.size()) return;
    std::vector<uint64_t> old;
    old.swap(buckets_);
    buckets_.assign(wanted, 0);
    const size_t mask = buckets_.size() - 1;
    for (uint64_t b : old) {
        if (!b) continue;
        size_t i = size_t(b >> 32) & mask;
        while (buckets_[i]) i = (i + 1) & mask;
        buckets_[i] = b;
    }
}

void NameIndex::grow() { reserve(buckets_.size()); }

void NameIndex::build(const TextColumn& names, const std::vector<uint8_t>& alive, const std::vector<uint32_t>& known) {
    names_ = &names;
    buckets_.clear();
    count_ = 0;
    const size_t n = names.size();
    reserve(n);
    // The hashes first, then the buckets: a bucket a few rows ahead is fetched while this one
    // is filled, so the scattered writes do not wait on memory one by one.
    std::vector<uint32_t> worked;
    if (known.size() != n) {
        worked.resize(n);
        for (size_t s = 0; s < n; ++s)
            if (alive[s]) worked[s] = foldedHash(names.view(s));
    }
    const std::vector<uint32_t>& hashes = known.size() == n ? known : worked;
    const size_t mask = buckets_.size() - 1;
    constexpr size_t kAhead = 16;
    for (size_t s = 0; s < n; ++s) {
        if (s + kAhead < n) __builtin_prefetch(&buckets_[hashes[s + kAhead] & mask], 1);
        if (!alive[s]) continue;
        size_t i = hashes[s] & mask;
        while (buckets_[i]) i = (i + 1) & mask;
        buckets_[i] = uint64_t(hashes[s]) << 32 | (uint64_t(uint32_t(s)) + 1);
        ++count_;
    }
}

// Neither makes room nor looks whether the slot is there already, so callers grow first and index
// a slot once.
void NameIndex::place(uint32_t hash, int slot) {
    const size_t mask = buckets_.size() - 1;
    size_t i = size_t(hash) & mask;
    while (buckets_[i]) i = (i + 1) & mask;
    buckets_[i] = uint64_t(hash) << 32 | (uint64_t(uint32_t(slot)) + 1);
    ++count_;
}

void NameIndex::insert(int slot) {
    // With 16 buckets the eighth name still fits; the ninth doubles them.
    if ((count_ + 1) * 2 > buckets_.size()) grow();
    place(foldedHash(names_->view(size_t(slot))), slot);
}

void NameIndex::insertRange(int first, int count) {
    if (count <= 0) return;
    // Room for the whole run comes first, since the mask below holds only while the buckets are
    // not resized.
    reserve(count_ + size_t(count));
    // As in build(): the hashes first, the buckets fetched a little ahead.
    std::vector<uint32_t> hashes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) hashes[size_t(i)] = foldedHash(names_->view(size_t(first + i)));
    const size_t mask = buckets_.size() - 1;
    constexpr int kAhead = 16;
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(&buckets_[hashes[size_t(i + kAhead)] & mask], 1);
        place(hashes[size_t(i)], first + i);
    }
}

void NameIndex::remove(int slot) {
    if (buckets_.empty()) return;
    const uint64_t hash = foldedHash(names_->view(size_t(slot)));
    const size_t mask = buckets_.size() - 1;
    size_t i = size_t(hash) & mask;
    const uint64_t wanted = hash << 32 | (uint64_t(uint32_t(slot)) + 1);
    while (buckets_[i] && buckets_[i] != wanted) i = (i + 1) & mask;
    // The slot is not indexed under its present name, so there is nothing to take out.
    if (!buckets_[i]) return;
    // Backward shift: later entries of the run move up, so no lookup ever stops short.
    size_t hole = i;
    // With 16 buckets and the hole at 14, an entry at 1 whose home is 15 stays, as its probe
    // starts past the hole; one whose home is 14 moves.
    for (size_t j = (i + 1) & mask; buckets_[j]; j = (j + 1) & mask) {
        const size_t home = size_t(buckets_[j] >> 32) & mask;
        // The entry at j may fill the hole when its home is not in (hole, j], cyclically.
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            buckets_[hole] = buckets_[j];
            hole = j;
        }
    }
    buckets_[hole] = 0;
    --count_;
}

// `f` gets each matching slot and returns false to stop. Names are compared only when the full
// hash agrees, and still have to be, as different names can share a hash.
template <typename F>
void NameIndex::forEach(QStringView name, uint32_t hash, F f) const {
    if (buckets_.empty()) return;
    const size_t mask = buckets_.size() - 1;
    for (size_t i = size_t(hash) & mask; buckets_[i]; i = (i + 1) & mask) {
        const uint64_t b = buckets_[i];
        if (uint32_t(b >> 32) != hash) continue;
        const uint32_t slot = slotOf(b);
        if (sameFolded(names_->view(slot), name) && !f(int(slot))) return;
    }
}

bool NameIndex::contains(QStringView name) const {
    bool found = false;
    forEach(name, foldedHash(name), [&](int) {
        found = true;
        return false;
    });
    return found;
}

std::vector<int> NameIndex::values(QStringView name) const {
    std::vector<int> slots;
    forEach(name, foldedHash(name), [&](int slot) {
        slots.push_back(slot);
        return true;
    });
    return slots;
}
