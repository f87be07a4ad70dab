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
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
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
constexpr size_t kPrefix = sizeof(Keyed::prefix);

uint64_t bigEndian(const uint8_t* bytes, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? bytes[i] : 0);
    return v;
}

// Runs job(0) .. job(count - 1), on threads where there are any.
void onThreads(size_t count, const std::function<void(size_t)>& job) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    size_t started = 1;
    try {
        for (; started < count; ++started) threads.emplace_back(job, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are done here.
    }
    job(0);
    for (size_t w = started; w < count; ++w) job(w);
    for (std::thread& t : threads) t.join();
}

}

NameCollation::NameCollation() : collator_(openCollator()) {}
NameCollation::~NameCollation() { ucol_close(collator_); }

int NameCollation::compare(QStringView a, QStringView b) const {
    return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
}

void NameCollation::Keys::offsetSlots(int by) {
    for (Keyed& k : keyed) k.slot += by;
}

namespace {

// Keys the names of `count` slots into `out`, the bytes beyond the prefixes into `rest`.
void keyNames(const UCollator* collator, const TextColumn& names, const int* slots, size_t count, Keyed* out,
              std::vector<uint8_t>& rest) {
    const OwnCollator own = cloneOf(collator);
    std::vector<size_t> restAt(count);
    std::vector<uint8_t> key(64);
    rest.clear();
    rest.reserve(count * 8);
    for (size_t i = 0; i < count; ++i) {
        const QStringView name = names.view(size_t(slots[i]));
        const UChar* text = reinterpret_cast<const UChar*>(name.utf16());
        int32_t length = ucol_getSortKey(own.get(), text, int32_t(name.size()), key.data(), int32_t(key.size()));
        if (size_t(length) > key.size()) {
            key.resize(size_t(length));
            length = ucol_getSortKey(own.get(), text, int32_t(name.size()), key.data(), int32_t(key.size()));
        }
        const size_t bytes = length > 0 ? size_t(length) - 1 : 0;  // without the closing zero
        Keyed& k = out[i];
        k.slot = slots[i];
        for (size_t p = 0; p < 3; ++p) k.prefix[p] = bytes > 8 * p ? bigEndian(key.data() + 8 * p, bytes - 8 * p) : 0;
        k.restLength = uint32_t(bytes > kPrefix ? bytes - kPrefix : 0);
        restAt[i] = rest.size();
        rest.insert(rest.end(), key.data() + std::min(bytes, kPrefix), key.data() + bytes);
    }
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
    const size_t workers = std::clamp<size_t>(n / kPerThread, 1, std::min(hardware, kMaxThreads));
    std::vector<Keys> parts(workers);
    std::vector<std::exception_ptr> failures(workers);
    onThreads(workers, [&](size_t w) {
        try {
            const size_t from = n * w / workers, to = n * (w + 1) / workers;
            parts[w].keyed.resize(to - from);
            keyNames(collator_, names, slots.data() + from, to - from, parts[w].keyed.data(), parts[w].rest);
        } catch (...) {
            failures[w] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return sorted(std::move(parts), rowid);
}

std::vector<int> NameCollation::sorted(std::vector<Keys> parts, const std::vector<int64_t>& rowid,
                                       size_t spareThreads) const {
    size_t n = 0;
    for (const Keys& part : parts) n += part.keyed.size();
    const size_t hardware =
        std::max<size_t>(1, std::max(1u, std::thread::hardware_concurrency()) - std::min<size_t>(spareThreads, 64));
    const size_t workers = std::clamp<size_t>(n / kPerThread, 1, std::min(hardware, kMaxThreads));
    auto less = [&](const Keyed& a, const Keyed& b) {
        for (size_t i = 0; i < 3; ++i)
            if (a.prefix[i] != b.prefix[i]) return a.prefix[i] < b.prefix[i];
        const int c = std::memcmp(a.rest, b.rest, std::min(a.restLength, b.restLength));
        if (c != 0) return c < 0;
        if (a.restLength != b.restLength) return a.restLength < b.restLength;
        return rowid[size_t(a.slot)] < rowid[size_t(b.slot)];
    };
    // Every key at one place; the rests stay where the parts keep them.
    std::vector<Keyed> keyed;
    if (parts.size() == 1) {
        keyed.swap(parts[0].keyed);
    } else {
        keyed.reserve(n);
        for (const Keys& part : parts) keyed.insert(keyed.end(), part.keyed.begin(), part.keyed.end());
    }
    std::vector<std::exception_ptr> failures(workers);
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

    if (workers > 1) {
        // A sample sort: splitters from a sample of the keys cut them into one bucket per
        // worker, every key of a bucket before every key of the next; each worker sorts one.
        std::vector<Keyed> sample;
        const size_t every = std::max<size_t>(1, n / (workers * 64));
        for (size_t i = every / 2; i < n; i += every) sample.push_back(keyed[i]);
        std::sort(sample.begin(), sample.end(), less);
        std::vector<Keyed> splitters;
        for (size_t b = 1; b < workers; ++b) splitters.push_back(sample[sample.size() * b / workers]);
        std::vector<uint8_t> bucket(n);
        std::vector<std::vector<size_t>> counts(workers, std::vector<size_t>(workers, 0));
        onThreads(workers, guardedJob([&](size_t w) {
                      const size_t from = n * w / workers, to = n * (w + 1) / workers;
                      for (size_t i = from; i < to; ++i) {
                          const size_t b = size_t(std::upper_bound(splitters.begin(), splitters.end(), keyed[i], less) -
                                                  splitters.begin());
                          bucket[i] = uint8_t(b);
                          ++counts[w][b];
                      }
                  }));
        rethrow();
        std::vector<size_t> bucketStart(workers + 1, 0);
        std::vector<std::vector<size_t>> at(workers, std::vector<size_t>(workers, 0));  // [worker][bucket]
        for (size_t b = 0; b < workers; ++b) {
            size_t next = bucketStart[b];
            for (size_t w = 0; w < workers; ++w) {
                at[w][b] = next;
                next += counts[w][b];
            }
            bucketStart[b + 1] = next;
        }
        std::vector<Keyed> spread(n);
        onThreads(workers, guardedJob([&](size_t w) {
                      const size_t from = n * w / workers, to = n * (w + 1) / workers;
                      std::vector<size_t>& place = at[w];
                      for (size_t i = from; i < to; ++i) spread[place[bucket[i]]++] = keyed[i];
                  }));
        rethrow();
        onThreads(workers, guardedJob([&](size_t b) {
                      std::sort(spread.begin() + ptrdiff_t(bucketStart[b]),
                                spread.begin() + ptrdiff_t(bucketStart[b + 1]), less);
                  }));
        rethrow();
        keyed.swap(spread);
    } else {
        std::sort(keyed.begin(), keyed.end(), less);
    }
    std::vector<int> out;
    out.reserve(n);
    for (const Keyed& k : keyed) out.push_back(k.slot);
    return out;
}
