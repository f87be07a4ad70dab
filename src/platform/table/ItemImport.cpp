#include "platform/table/ItemImport.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/ForeignCatalogue.h"
#include "platform/table/NameIndex.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {
constexpr int kBatchMs = 1000;        // how long a batch of new rows may stay open
constexpr size_t kBatchRows = 50000;  // and how many it may hold, to bound the memory it takes

// The foreign rows, read on a thread of their own, so that the next rows are read while the
// names are looked up and a batch is stored. Each row's numbers are read with it; a failure to
// read them counts only for a row that is added, as when they were read when needed. A failure
// to read a row comes after every row before it.
class ForeignReader {
public:
    struct Row {
        int recNo = 0;
        QString name;
        ForeignCatalogue::Numbers numbers{};
        QString numbersFailure;  // why the row's numbers cannot be read
    };

    // `waiting` is called every few milliseconds while no row has come.
    ForeignReader(const QString& path, std::function<void()> waiting) : path_(path), waiting_(std::move(waiting)) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the rows are read here, a chunk at a time.
        }
    }
    ~ForeignReader() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ForeignReader(const ForeignReader&) = delete;
    ForeignReader& operator=(const ForeignReader&) = delete;

    // The foreign table's row count, once it is open; an open that failed throws.
    int count() {
        if (!thread_.joinable()) {
            if (!foreign_) foreign_ = ForeignCatalogue::open(path_, waiting_);
            return foreign_->RecordCount();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wait(lock, [&] { return opened_ || finished_; });
        if (!opened_ && failure_) std::rethrow_exception(failure_);
        return count_;
    }
    // The next row, false after the last.
    bool next(Row& row) {
        if (at_ == current_.size()) {
            current_.clear();
            at_ = 0;
            if (!thread_.joinable()) {
                if (finished_) return false;
                finished_ = !fill(current_);
            } else {
                std::unique_lock<std::mutex> lock(mutex_);
                wait(lock, [&] { return !chunks_.empty() || finished_; });
                if (chunks_.empty()) {
                    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
                    return false;
                }
                current_ = std::move(chunks_.front());
                chunks_.pop_front();
                lock.unlock();
                changed_.notify_all();
            }
            if (current_.empty()) return false;
        }
        row = std::move(current_[at_++]);
        return true;
    }

private:
    static constexpr size_t kChunk = 4096;
    static constexpr size_t kChunksAhead = 4;
    static constexpr std::chrono::milliseconds kWaitSlice{20};

    // Waits for `ready` on the caller's thread, giving `waiting_` its turns (the reader process
    // of a Paradox table may be silent for a while, and a window must go on painting).
    template <class Ready>
    void wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!changed_.wait_for(lock, kWaitSlice, ready)) {
            if (!waiting_) continue;
            lock.unlock();
            waiting_();
            lock.lock();
        }
    }

    // Reads up to a chunk of rows; false when the table has ended. A failure throws.
    bool fill(std::vector<Row>& chunk) {
        chunk.reserve(kChunk);
        while (chunk.size() < kChunk) {
            if (!foreign_->next()) return false;
            Row row;
            row.recNo = foreign_->RecNo();
            row.name = foreign_->name();
            try {
                row.numbers = foreign_->numbers();
            } catch (const Failure& f) {
                row.numbersFailure = f.message();
            }
            chunk.push_back(std::move(row));
        }
        return true;
    }
    void run() {
        std::vector<Row>& chunk = reading_;
        std::exception_ptr failure;
        bool more = true;
        try {
            // While the source is silent (a Paradox table's reader process thinking), the rows
            // read so far are handed over, and a reader told to stop stops.
            foreign_ = ForeignCatalogue::open(path_, [this] {
                if (!reading_.empty()) publish(reading_);
                const std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) throw Stopped{};
            });
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                count_ = foreign_->RecordCount();
                opened_ = true;
            }
            changed_.notify_all();
            while (more) {
                more = fill(chunk);
                if (!publish(chunk)) return;
            }
        } catch (const Stopped&) {
            return;
        } catch (...) {
            failure = std::current_exception();
            publish(chunk);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = failure;
            finished_ = true;
        }
        changed_.notify_all();
    }
    // Hands a chunk over, waiting while enough are ahead; false when told to stop.
    bool publish(std::vector<Row>& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return chunks_.size() < kChunksAhead || stop_; });
        if (stop_) return false;
        if (!chunk.empty()) chunks_.push_back(std::move(chunk));
        chunk = std::vector<Row>();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    const QString path_;
    const std::function<void()> waiting_;
    struct Stopped {};
    std::unique_ptr<ForeignCatalogue> foreign_;  // used by the reading thread alone
    std::vector<Row> reading_;                   // the chunk being read, by the reading thread
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Row>> chunks_;
    bool opened_ = false, finished_ = false, stop_ = false;
    int count_ = 0;
    std::exception_ptr failure_;
    std::vector<Row> current_;  // the chunk being taken row by row
    size_t at_ = 0;
};

}

ImportOutcome importItems(Table& items, const QString& path, const ImportProgress& progress) {
    ImportOutcome out;
    // New rows are stored a batch at a time, each batch one transaction: one commit per row
    // would make a large import take minutes, and a crash loses at most the open batch. A batch
    // is written on a thread of its own while the next is read; the table takes its rows once
    // it is in the file.
    std::vector<CatalogueRow> batch;
    std::vector<int> batchPositions;  // where each row of the batch stands in the foreign table
    // Names of the open batch, which the table learns of only when the batch is stored, by
    // their folded hash.
    std::unordered_multimap<uint32_t, size_t> inBatch;
    QElapsedTimer batchAge;
    int count = 0;
    struct Writing {
        bool active = false;
        std::vector<CatalogueRow> rows;
        std::vector<int> positions;
        std::unordered_multimap<uint32_t, QString> names;  // for the reading to know them meanwhile
        std::future<Table::Stored> stored;
    } writing;
    bool writeFailed = false;  // then the rows read since were never to be read
    auto finishWriting = [&] {
        if (!writing.active) return;
        writing.active = false;
        writing.names.clear();
        Table::Stored stored;
        try {
            stored = writing.stored.get();
        } catch (...) {
            writeFailed = true;
            throw;
        }
        QString refusal;
        const int added = items.takeStored(std::move(writing.rows), stored, &refusal);
        out.added += added;
        if (!refusal.isEmpty()) {
            // The import ends just before the row the catalogue refused, as if each row had
            // been stored alone.
            writeFailed = true;
            out.handled = writing.positions[size_t(added)] - 1;
            if (progress) progress(out.handled, count, QString());
            throw Failure(refusal);
        }
    };
    auto store = [&] {
        if (batch.empty()) return;
        finishWriting();  // one batch in the file at a time
        writing.rows.swap(batch);
        writing.positions.swap(batchPositions);
        batch.clear();
        batchPositions.clear();
        for (const auto& [hash, at] : inBatch) writing.names.emplace(hash, writing.rows[at].text[0]);
        inBatch.clear();
        // Each name is known to be new: the reading looked it up in the table and in both batches.
        auto write = [&items, rows = &writing.rows] { return items.storeInFile(*rows, true); };
        try {
            writing.stored = std::async(std::launch::async, write);
        } catch (const std::system_error&) {
            writing.stored = std::async(std::launch::deferred, write);  // no thread: written when taken
        }
        writing.active = true;
    };
    // The new rows take their places in the catalogue's order once, at the end.
    Table::BulkAppend bulk(items);
    try {
        // Another copy of the program may have added names since the catalogue was read.
        items.Refresh();
        // While no row comes (a Paradox table's reader process may be slow to answer), the
        // caller is told the last row again so that a window keeps painting.
        int lastRecNo = 0;
        QString lastName;
        ForeignReader foreign(path, [&] {
            if (progress) progress(lastRecNo, count, lastName);
        });
        out.count = count = foreign.count();
        items.reserveRows(size_t(count));
        if (progress) progress(0, out.count, QString());
        const int width = items.schema().columns[0].width;
        const int columns = items.columnCount();
        ForeignReader::Row read;
        while (foreign.next(read)) {
            // The name is compared as it would be stored, so a long name whose first 50
            // characters are already there counts as present instead of being refused.
            // A name another tool stored uncut in the catalogue is recognised as it is.
            const QString& full = read.name;
            const QString name = CellFormat::cutToWidth(full, width);
            const uint32_t key = NameIndex::foldedHash(name);
            bool present = false;
            for (auto [it, end] = inBatch.equal_range(key); it != end && !present; ++it)
                present = NameIndex::sameFolded(batch[it->second].text[0], name);
            for (auto [it, end] = writing.names.equal_range(key); it != end && !present; ++it)
                present = NameIndex::sameFolded(it->second, name);
            present =
                present || items.Locate(u"Name", name) || (name.size() != full.size() && items.Locate(u"Name", full));
            if (!present) {
                if (!read.numbersFailure.isEmpty()) throw Failure(read.numbersFailure);
                CatalogueRow row;
                row.num.assign(size_t(columns), std::numeric_limits<double>::quiet_NaN());
                row.text.assign(size_t(columns), QString());
                row.text[0] = name;
                // The foreign numbers come in the catalogue's own column order, zeros included.
                for (int i = 0; i < ForeignCatalogue::NumberCount; ++i)
                    row.num[size_t(i) + 1] = double(read.numbers[size_t(i)]);
                if (batch.empty()) batchAge.start();
                inBatch.emplace(key, batch.size());
                batch.push_back(std::move(row));
                batchPositions.push_back(read.recNo);
            }
            ++out.handled;
            lastRecNo = read.recNo;
            lastName = full;
            if (progress) progress(read.recNo, out.count, full);
            if (!batch.empty() && (batchAge.elapsed() >= kBatchMs || batch.size() >= kBatchRows)) store();
        }
        store();
        finishWriting();
    } catch (const Failure& f) {
        out.failure = f.message();
    } catch (const std::bad_alloc&) {
        out.failure = QStringLiteral("не хватает памяти");
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
    }
    if (!out.failure.isEmpty()) {
        // Whatever was read before the failure is stored all the same; after a batch the
        // catalogue did not take, nothing more.
        try {
            if (!writeFailed) store();
            finishWriting();
        } catch (const std::exception&) {}
    }
    try {
        bulk.finish();
    } catch (const std::bad_alloc&) {
        if (out.failure.isEmpty()) out.failure = QStringLiteral("не хватает памяти");
    }
    return out;
}
