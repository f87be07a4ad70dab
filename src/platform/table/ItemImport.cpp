#include "platform/table/ItemImport.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/ForeignCatalogue.h"
#include "platform/table/NameIndex.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include <QElapsedTimer>
#include <exception>
#include <limits>
#include <new>
#include <unordered_map>

namespace {
constexpr int kBatchMs = 1000;        // how long a batch of new rows may stay open
constexpr size_t kBatchRows = 50000;  // and how many it may hold, to bound the memory it takes
}

ImportOutcome importItems(Table& items, const QString& path, const ImportProgress& progress) {
    ImportOutcome out;
    // New rows are stored a batch at a time, each batch one transaction: one commit per row
    // would make a large import take minutes, and a crash loses at most the open batch.
    std::vector<CatalogueRow> batch;
    std::vector<int> batchPositions;  // where each row of the batch stands in the foreign table
    QElapsedTimer batchAge;
    int count = 0;
    auto store = [&] {
        if (batch.empty()) return;
        std::vector<CatalogueRow> rows;
        rows.swap(batch);
        std::vector<int> positions;
        positions.swap(batchPositions);
        QString refusal;
        const int stored = items.appendRows(std::move(rows), &refusal);
        out.added += stored;
        if (!refusal.isEmpty()) {
            // The import ends just before the row the catalogue refused, as if each row had
            // been stored alone.
            out.handled = positions[size_t(stored)] - 1;
            if (progress) progress(out.handled, count, QString());
            throw Failure(refusal);
        }
    };
    // The new rows take their places in the catalogue's order once, at the end.
    Table::BulkAppend bulk(items);
    try {
        // Another copy of the program may have added names since the catalogue was read.
        items.Refresh();
        // A Paradox table comes from a reader process; while it has nothing new, the caller
        // is told the last row again so that a window keeps painting.
        int lastRecNo = 0;
        QString lastName;
        const auto foreign = ForeignCatalogue::open(path, [&] {
            if (progress) progress(lastRecNo, count, lastName);
        });
        out.count = count = foreign->RecordCount();
        if (progress) progress(0, out.count, QString());
        const int width = items.schema().columns[0].width;
        const int columns = items.columnCount();
        // Names of the open batch, which the table learns of only when the batch is stored, by
        // their folded hash.
        std::unordered_multimap<uint32_t, size_t> inBatch;
        while (foreign->next()) {
            // The name is compared as it would be stored, so a long name whose first 50
            // characters are already there counts as present instead of being refused.
            // A name another tool stored uncut in the catalogue is recognised as it is.
            const QString full = foreign->name();
            const QString name = CellFormat::cutToWidth(full, width);
            const uint32_t key = NameIndex::foldedHash(name);
            bool present = false;
            for (auto [it, end] = inBatch.equal_range(key); it != end && !present; ++it)
                present = NameIndex::sameFolded(batch[it->second].text[0], name);
            present =
                present || items.Locate(u"Name", name) || (name.size() != full.size() && items.Locate(u"Name", full));
            if (!present) {
                const ForeignCatalogue::Numbers numbers = foreign->numbers();
                CatalogueRow row;
                row.num.assign(size_t(columns), std::numeric_limits<double>::quiet_NaN());
                row.text.assign(size_t(columns), QString());
                row.text[0] = name;
                // The foreign numbers come in the catalogue's own column order, zeros included.
                for (int i = 0; i < ForeignCatalogue::NumberCount; ++i)
                    row.num[size_t(i) + 1] = double(numbers[size_t(i)]);
                if (batch.empty()) batchAge.start();
                inBatch.emplace(key, batch.size());
                batch.push_back(std::move(row));
                batchPositions.push_back(foreign->RecNo());
            }
            ++out.handled;
            lastRecNo = foreign->RecNo();
            lastName = full;
            if (progress) progress(lastRecNo, out.count, full);
            if (!batch.empty() && (batchAge.elapsed() >= kBatchMs || batch.size() >= kBatchRows)) {
                store();
                inBatch.clear();
            }
        }
        store();
    } catch (const Failure& f) {
        out.failure = f.message();
    } catch (const std::bad_alloc&) {
        out.failure = QStringLiteral("не хватает памяти");
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
    }
    if (!out.failure.isEmpty()) {
        // Whatever was read before the failure is stored all the same.
        try {
            store();
        } catch (const Failure&) {}
    }
    try {
        bulk.finish();
    } catch (const std::bad_alloc&) {
        if (out.failure.isEmpty()) out.failure = QStringLiteral("не хватает памяти");
    }
    return out;
}
