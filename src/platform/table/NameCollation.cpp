/*
 * Puts table slots in the order of their names under ICU's Russian collation, ties going to the
 * smaller rowid. A full sort turns each name into a binary sort key, sorts runs of keys on several
 * threads and merges the runs into a list of slots. Adding names to a list already in order skips
 * the keys and finds each place by binary search with the collator itself. Both ways must keep the
 * same collation settings and the same tie rule, or a merged list would no longer match a sorted
 * one. Worker threads use their own clones of the one collator, and their exceptions are kept and
 * rethrown on the calling thread.
 */
#include "platform/table/NameCollation.h"
#include "platform/table/TextColumn.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <unicode/ucol.h>

namespace {

constexpr size_t kPerThread = 4096;  // below this, starting a thread costs more than it saves
constexpr size_t kMaxThreads = 16;

UCollator* openCollator() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("ru", &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU: no Russian collation");
    // As QCollator sets it up: normalisation on, letter case ignored, punctuation counted.
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Case is a tertiary difference, so at secondary strength names that differ only in case
    // compare equal and their rowids decide, while accents still count.
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // One check covers all the settings, because an ICU call does nothing when the status it is
    // given already holds a failure.
    if (U_FAILURE(status)) {
        ucol_close(c);
        throw std::runtime_error("ICU: cannot set up the collation");
    }
    return c;
}

struct CloseCollator {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using OwnCollator = std::unique_ptr<UCollator, CloseCollator>;

// Gives a thread a collator of its own with the same settings. A failed clone of whatever cause is
// reported as bad_alloc.
OwnCollator cloneOf(const UCollator* c) {
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    UCollator* copy = ucol_clone(c, &status);
#else
    UCollator* copy = ucol_safeClone(c, nullptr, nullptr, &status);
#endif
    if (U_FAILURE(status) || !copy) throw std::bad_alloc();
    return OwnCollator(copy);
}

using Keyed = NameCollation::Keyed;
// Must equal the 3 words of 8 bytes that keyNames fills, since the bytes kept in `rest` start at
// this offset.
constexpr size_t kPrefix = sizeof(Keyed::prefix);

// Puts the first byte highest, so that comparing two words as integers gives the order of their
// bytes. Short input is filled with zeros: the bytes 2A 05 become 0x2A05000000000000. With n above
// 8 only the first eight bytes are read.
uint64_t bigEndian(const uint8_t* bytes, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? bytes[i] : 0);
    return v;
}

// Runs job(0) .. job(count - 1), on threads where there are any.
void onThreads(size_t count, const std::function<void(size_t)>& job) {
    // A job must not let an exception out: on a started thread, or here while others are unjoined,
    // it would end the program. The callers therefore catch inside the job and store the
    // exception.
    std::vector<std::thread> threads;
    threads.reserve(count);
    size_t started = 1;
    try {
        for (; started < count; ++started) threads.emplace_back(job, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are done here.
    }
    // Part 0 runs on the calling thread, so a count of 1 starts no thread.
    job(0);
    for (size_t w = started; w < count; ++w) job(w);
    for (std::thread& t : threads) t.join();
}

}

NameCollation::NameCollation() : collator_(openCollator()) {}
NameCollation::~NameCollation() { ucol_close(collator_); }

// Returns a negative, zero or positive value. Unlike the sorted lists it has no rowid tie rule, so
// names differing only in case give 0.
int NameCollation::compare(QStringView a, QStringView b) const {
    return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
}

namespace {

// Compares the prefix words first, which settles most pairs without following the `rest` pointer.
// When one key is the beginning of the other the shorter goes first, and equal keys fall back to
// the rowid, looked up by slot.
bool keyedBefore(const Keyed& a, const Keyed& b, const std::vector<int64_t>& rowid) {
    for (size_t i = 0; i < 3; ++i)
        if (a.prefix[i] != b.prefix[i]) return a.prefix[i] < b.prefix[i];
    const int c = std::memcmp(a.rest, b.rest, std::min(a.restLength, b.restLength));
    if (c != 0) return c < 0;
    if (a.restLength != b.restLength) return a.restLength < b.restLength;
    return rowid[size_t(a.slot)] < rowid[size_t(b.slot)];
}

}

// Changes only the slot numbers, not the keys or `inOrder`. A rowid list used afterwards must be
// indexed by the shifted slots.
void NameCollation::Keys::offsetSlots(int by) {
    for (Keyed& k : keyed) k.slot += by;
}

// Moves only the Keyed entries; the bytes they point to stay put. The flag lets the merge take the
// whole part as one run, so later merging must use rowids that order ties the same way.
void NameCollation::Keys::sortInPlace(const std::vector<int64_t>& rowid) {
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return keyedBefore(a, b, rowid); });
    inOrder = true;
}

namespace {

// Keys the names of `count` slots into `out`, the bytes beyond the prefixes into `rest`.
void keyNames(const UCollator* collator, const TextColumn& names, const int* slots, size_t count, Keyed* out,
              std::vector<uint8_t>& rest) {
    const OwnCollator own = cloneOf(collator);
    // Offsets are kept instead of pointers because `rest` may reallocate while it grows.
    std::vector<size_t> restAt(count);
    std::vector<uint8_t> key(64);
    rest.clear();
    rest.reserve(count * 8);
    for (size_t i = 0; i < count; ++i) {
        const QStringView name = names.view(size_t(slots[i]));
        const UChar* text = reinterpret_cast<const UChar*>(name.utf16());
        int32_t length = ucol_getSortKey(own.get(), text, int32_t(name.size()), key.data(), int32_t(key.size()));
        // ICU returns the length the key needs even when the buffer is too small, so one retry is
        // enough. With 64 bytes of room and a key of 90, the buffer grows to 90 and stays that
        // size for the names after it.
        if (size_t(length) > key.size()) {
            key.resize(size_t(length));
            length = ucol_getSortKey(own.get(), text, int32_t(name.size()), key.data(), int32_t(key.size()));
        }
        const size_t bytes = length > 0 ? size_t(length) - 1 : 0;  // without the closing zero
        Keyed& k = out[i];
        k.slot = slots[i];
        // A key of 20 bytes fills two words, and the third takes its last 4 bytes and four zeros.
        // A key of 30 bytes fills all three and leaves 6 bytes for `rest`.
        for (size_t p = 0; p < 3; ++p) k.prefix[p] = bytes > 8 * p ? bigEndian(key.data() + 8 * p, bytes - 8 * p) : 0;
        k.restLength = uint32_t(bytes > kPrefix ? bytes - kPrefix : 0);
        restAt[i] = rest.size();
        rest.insert(rest.end(), key.data() + std::min(bytes, kPrefix), key.data() + bytes);
    }
    // The buffer has its final size now, so pointers into it hold as long as it is neither changed
    // nor freed.
    for (size_t i = 0; i < count; ++i) out[i].rest = rest.data() + restAt[i];
}

}

NameCollation::Keys NameCollation::keys(const TextColumn& names, int first, int count) const {
    Keys k;
    k.keyed.resize(size_t(count));
    std::vector<int> run(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) run[size_t(i)] = first + i;
    keyNames(collator_, names, run.data(), size_t(count), k.keyed.data(), k.rest);
    return k;
}

std::vector<int> NameCollation::sorted(const std::vector<int>& slots, const TextColumn& names,
                                       const std::vector<int64_t>& rowid) const {
    const size_t n = slots.size();
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // 10000 slots give at most 2 workers; fewer than 8192 are keyed on the calling thread alone.
    const size_t workers = std::clamp<size_t>(n / kPerThread, 1, std::min(hardware, kMaxThreads));
    std::vector<Keys> parts(workers);
    std::vector<std::exception_ptr> failures(workers);
    onThreads(workers, [&](size_t w) {
        try {
            // Neighbouring shares meet exactly, whatever the remainder: 10 slots among 3 workers
            // split as 0-3, 3-6 and 6-10, the end excluded.
            const size_t from = n * w / workers, to = n * (w + 1) / workers;
            parts[w].keyed.resize(to - from);
            keyNames(collator_, names, slots.data() + from, to - from, parts[w].keyed.data(), parts[w].rest);
        } catch (...) {
            failures[w] = std::current_exception();
        }
    });
    // All threads are joined by now, so the list can be read without a lock. The failure of the
    // lowest-numbered worker is the one thrown.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return sorted(std::move(parts), rowid);
}

std::vector<int> NameCollation::merged(const std::vector<int>& order, const std::vector<int>& added,
                                       const TextColumn& names, const std::vector<int64_t>& rowid) const {
    // Both `order` and `added` must already be in collation order with ties by rowid; the binary
    // searches and the copying below rely on it.
    const size_t k = added.size();
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // A thread's share: enough halvings to pay for starting it.
    const size_t workers = std::clamp<size_t>(k / 256, 1, std::min(hardware, kMaxThreads));
    // at[j] is the position in `order` before which added[j] goes.
    std::vector<size_t> at(k);
    std::vector<std::exception_ptr> failures(workers);
    onThreads(workers, [&](size_t w) {
        try {
            const OwnCollator own = cloneOf(collator_);
            auto before = [&](int a, int b) {
                const QStringView x = names.view(size_t(a)), y = names.view(size_t(b));
                const UCollationResult c =
                    ucol_strcoll(own.get(), reinterpret_cast<const UChar*>(x.utf16()), int32_t(x.size()),
                                 reinterpret_cast<const UChar*>(y.utf16()), int32_t(y.size()));
                if (c != UCOL_EQUAL) return c == UCOL_LESS;
                // The same tie rule as keyedBefore.
                return rowid[size_t(a)] < rowid[size_t(b)];
            };
            const size_t from = k * w / workers, to = k * (w + 1) / workers;
            auto low = order.begin();
            for (size_t j = from; j < to; ++j) {
                // The search resumes where the last one ended, as a later added name cannot belong
                // earlier.
                low = std::lower_bound(low, order.end(), added[j], before);
                at[j] = size_t(low - order.begin());
            }
        } catch (...) {
            failures[w] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::vector<int> out;
    out.reserve(order.size() + k);
    // With A C E in order and B D added, `at` is 1 and 2, and the loop writes A B, then C D; the
    // tail E follows after it. Added names with the same position simply follow one another.
    size_t from = 0;
    for (size_t j = 0; j < k; ++j) {
        out.insert(out.end(), order.begin() + ptrdiff_t(from), order.begin() + ptrdiff_t(at[j]));
        out.push_back(added[j]);
        from = at[j];
    }
    out.insert(out.end(), order.begin() + ptrdiff_t(from), order.end());
    return out;
}

std::vector<int> NameCollation::sorted(std::vector<Keys> parts, const std::vector<int64_t>& rowid,
                                       size_t spareThreads) const {
    size_t n = 0;
    for (const Keys& part : parts) n += part.keyed.size();
    const size_t hardware =
        std::max<size_t>(1, std::max(1u, std::thread::hardware_concurrency()) - std::min<size_t>(spareThreads, 64));
    const size_t workers = std::clamp<size_t>(n / kPerThread, 1, std::min(hardware, kMaxThreads));
    auto less = [&](const Keyed& a, const Keyed& b) { return keyedBefore(a, b, rowid); };
    std::vector<std::exception_ptr> failures(workers);
    // Stores a job's exception under its worker number. Neither use below runs more jobs than
    // `workers`, so the index stays within `failures`.
    auto guardedJob = [&](auto&& job) {
        return [&, job](size_t w) {
            try {
                job(w);
            } catch (...) {
                failures[w] = std::current_exception();
            }
        };
    };
    auto rethrow = [&] {
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    };

    // The keys stay where the parts hold them. Runs of them, none longer than a worker's
    // share, are each sorted in place (a part in order already is one run as it is); then the
    // runs are merged, the merged order cut by splitters into one stretch per worker, each
    // stretch merged on its own into the slots.
    struct Run {
        Keyed* begin;
        Keyed* end;
    };
    std::vector<Run> runs, unsorted;
    // The share is rounded up: 10001 keys for 2 workers make runs of at most 5001.
    const size_t longest = std::max<size_t>(1, (n + workers - 1) / workers);
    for (Keys& part : parts) {
        Keyed* k = part.keyed.data();
        const size_t size = part.keyed.size();
        if (part.inOrder) {
            if (size) runs.push_back({k, k + size});
            continue;
        }
        for (size_t from = 0; from < size; from += longest) {
            runs.push_back({k + from, k + std::min(size, from + longest)});
            // Both lists point at the same keys, so sorting through `unsorted` also puts the entry
            // in `runs` in order.
            unsorted.push_back(runs.back());
        }
    }
    if (!unsorted.empty()) {
        const size_t sorters = std::min(workers, unsorted.size());
        onThreads(sorters, guardedJob([&](size_t w) {
                      const size_t from = unsorted.size() * w / sorters, to = unsorted.size() * (w + 1) / sorters;
                      for (size_t r = from; r < to; ++r) std::sort(unsorted[r].begin, unsorted[r].end, less);
                  }));
        // The merge needs every run sorted, so a failed sort must stop here.
        rethrow();
    }

    // Splitters from a sample of every run; a run's share of a stretch is found by halving.
    std::vector<Keyed> splitters;
    if (workers > 1) {
        std::vector<Keyed> sample;
        // Aims at about 64 samples per worker: 10000 keys and 2 workers take every 78th key,
        // starting at the 39th of each run. A very short run may give none.
        const size_t every = std::max<size_t>(1, n / (workers * 64));
        for (const Run& run : runs)
            for (const Keyed* k = run.begin + every / 2; k < run.end; k += every) sample.push_back(*k);
        std::sort(sample.begin(), sample.end(), less);
        for (size_t b = 1; b < workers && !sample.empty(); ++b)
            splitters.push_back(sample[sample.size() * b / workers]);
    }
    const size_t stretches = splitters.size() + 1;
    // cut[s][r]: where stretch s begins in run r.
    std::vector<std::vector<const Keyed*>> cut(stretches + 1, std::vector<const Keyed*>(runs.size()));
    // Keys equal to a splitter or after it go to the stretch that begins there, so every key of a
    // stretch precedes those of the next. Splitters ascend, which lets each search start at the
    // previous cut.
    for (size_t r = 0; r < runs.size(); ++r) {
        cut[0][r] = runs[r].begin;
        cut[stretches][r] = runs[r].end;
        for (size_t s = 1; s < stretches; ++s)
            cut[s][r] = std::lower_bound(cut[s - 1][r], static_cast<const Keyed*>(runs[r].end), splitters[s - 1], less);
    }
    // Running totals of the stretch sizes: sizes 5 and 3 give 0, 5, 8. Each stretch writes only
    // its own part of `out`, so the threads need no lock.
    std::vector<size_t> outAt(stretches + 1, 0);
    for (size_t s = 0; s < stretches; ++s) {
        size_t size = 0;
        for (size_t r = 0; r < runs.size(); ++r) size += size_t(cut[s + 1][r] - cut[s][r]);
        outAt[s + 1] = outAt[s] + size;
    }
    std::vector<int> out(n);
    onThreads(stretches, guardedJob([&](size_t s) {
                  // A heap of the runs' heads, the least on top.
                  struct Head {
                      const Keyed* at;
                      const Keyed* end;
                  };
                  // Runs with nothing in this stretch are left out, so each head always points at
                  // a key that can be compared.
                  std::vector<Head> heads;
                  for (size_t r = 0; r < runs.size(); ++r)
                      if (cut[s][r] != cut[s + 1][r]) heads.push_back({cut[s][r], cut[s + 1][r]});
                  auto before = [&](const Head& a, const Head& b) { return less(*a.at, *b.at); };
                  // Restores the heap below i, provided both subtrees are already heaps.
                  auto siftDown = [&](size_t i) {
                      const size_t size = heads.size();
                      for (;;) {
                          size_t least = i;
                          const size_t l = 2 * i + 1, r = l + 1;
                          if (l < size && before(heads[l], heads[least])) least = l;
                          if (r < size && before(heads[r], heads[least])) least = r;
                          if (least == i) return;
                          std::swap(heads[i], heads[least]);
                          i = least;
                      }
                  };
                  // Builds the heap from the last parent up to the root; the leaves need no work.
                  for (size_t i = heads.size() / 2; i-- > 0;) siftDown(i);
                  int* to = out.data() + outAt[s];
                  while (!heads.empty()) {
                      Head& top = heads.front();
                      *to++ = top.at->slot;
                      // A run that is used up gives its place to the last head. If it was the only
                      // one, the heap becomes empty, siftDown returns at once and the loop ends.
                      if (++top.at == top.end) {
                          top = heads.back();
                          heads.pop_back();
                      }
                      siftDown(0);
                  }
              }));
    rethrow();
    return out;
}
