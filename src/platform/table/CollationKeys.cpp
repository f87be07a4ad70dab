/*
 * Splits the texts into contiguous parts of nearly equal size, computes the sort keys of each part
 * on its own thread where one can be had, and joins the parts in order, so key i belongs to text
 * i. The calling thread does part 0 and the parts no thread could be started for.
 */
#include "platform/table/CollationKeys.h"
#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace {

constexpr size_t kPerThread = 16384;  // below this, starting a thread costs more than it saves

QCollator likeOf(const QCollator& model) {
    QCollator own(model.locale());
    own.setCaseSensitivity(model.caseSensitivity());
    own.setNumericMode(model.numericMode());
    own.setIgnorePunctuation(model.ignorePunctuation());
    return own;
}

}

std::vector<QCollatorSortKey> collationKeys(const QCollator& collator, const std::vector<QString>& texts) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // 40000 texts give 40000 / 16384 = 2 workers if the hardware has two threads; fewer than 32768
    // texts stay on the calling thread.
    const size_t workers = std::clamp<size_t>(texts.size() / kPerThread, 1, std::min<size_t>(hardware, 8));
    std::vector<std::vector<QCollatorSortKey>> parts(workers);
    std::vector<std::exception_ptr> failures(workers);
    auto keyPart = [&](size_t w) {
        // An exception leaving a thread function would end the program, so it is stored here and
        // rethrown by the caller.
        try {
            const QCollator own = likeOf(collator);
            const size_t from = texts.size() * w / workers, to = texts.size() * (w + 1) / workers;
            parts[w].reserve(to - from);
            for (size_t i = from; i < to; ++i) parts[w].push_back(own.sortKey(texts[i]));
        } catch (...) {
            failures[w] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    size_t started = 1;
    try {
        for (; started < workers; ++started) threads.emplace_back(keyPart, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are keyed here.
    }
    keyPart(0);
    for (size_t w = started; w < workers; ++w) keyPart(w);
    // Joined before any rethrow, since destroying a joinable thread terminates the program.
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);

    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (std::vector<QCollatorSortKey>& part : parts) std::move(part.begin(), part.end(), std::back_inserter(keys));
    return keys;
}
