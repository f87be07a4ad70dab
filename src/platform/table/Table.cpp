#include "platform/table/Table.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/FilterExpression.h"
#include "platform/table/NameCollation.h"
#include "platform/table/NameIndex.h"
#include "platform/table/SqliteCatalogue.h"
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
constexpr int kNoRow = -1;
constexpr int kPendingNewRow = -2;  // slot identity of the row being inserted

TableColumn text(const char* name, int width) { return {QString::fromLatin1(name), true, width}; }
TableColumn number(const char* name) { return {QString::fromLatin1(name), false, 0}; }

constexpr size_t kParallelFrom = 16384;  // rows from which indexing the names gets a thread
// About how many comparisons cost as much as keying one name anew (measured: 1,000,000 names
// placed among 1,000,000 by halving take about as long as sorting the two million from their
// keys); placing by halving is chosen while it is the cheaper.
constexpr size_t kSearchedPerKeyed = 10;
constexpr uint32_t kNotInOrder = 0xffffffffu;

// A large table's reading and sorting leave much freed memory behind; give it back.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

[[noreturn]] void failNameUsed(const QString& file, const QString& name, const QString& stored) {
    throw Failure(QStringLiteral("В каталоге \"%1\" уже есть запись с именем «%2» (%3). Запись не сохранена: "
                                 "измените имя.")
                      .arg(file, name, stored));
}

[[noreturn]] void failNamesUsed(const QString& file, const QString& name) {
    throw Failure(
        QStringLiteral("В каталоге \"%1\" уже есть запись с именем «%2». Записи не сохранены.").arg(file, name));
}

}

const TableSchema& TableSchema::items() {
    static const TableSchema schema = [] {
        TableSchema s;
        s.table = QStringLiteral("Shmot");
        s.sortedByName = true;
        s.uniqueName = true;
        s.columns.push_back(text("Name", 50));
        for (const char* c :
             {"TrTitul", "TrStepen", "TrS",    "TrL",    "TrMt",      "TrVn",     "TrZ",    "TrVz",   "TrVd",
              "TrO",     "DastS",    "DastL",  "DastMt", "DastVn",    "DastZ",    "DastVz", "DastVd", "DastO",
              "DastFA",  "DastFD",   "DastMA", "DastMD", "DastHeals", "DastPran", "Tip"})
            s.columns.push_back(number(c));
        return s;
    }();
    return schema;
}

const TableSchema& TableSchema::buffs() {
    static const TableSchema schema = [] {
        TableSchema s;
        s.table = QStringLiteral("Obkast");
        s.columns.push_back(text("Name", 50));
        for (const char* c :
             {"TrS",    "TrL",    "TrMt",      "TrVn",     "TrZ",    "TrVz",   "TrVd",  "TrO",    "DastS",
              "DastL",  "DastMt", "DastVn",    "DastZ",    "DastVz", "DastVd", "DastO", "DastFA", "DastFD",
              "DastMA", "DastMD", "DastHeals", "DastPran", "Rang",   "Tip",    "Rod"})
            s.columns.push_back(number(c));
        s.columns.push_back(text("RealName", 50));
        for (const char* c : {"DalDey", "RadiusDey", "TimeDey", "TimeRel", "TimeRef", "Pictur"})
            s.columns.push_back(number(c));
        s.columns.push_back(text("Poyasnenie", 60));
        return s;
    }();
    return schema;
}

// Rows live in slots that never move while the table is open (a deleted row leaves a dead slot
// until the next re-read); `order` lists the live slots in the table's order and `visible` the
// slots the filter lets through, in that order.
//
// A new filter does not lay out `visible` at once: until something asks for more than the
// current row, only the first passing row is found, which a cascade of refreshes that sets
// the filter several times in a row (its signals held) can afford at every step.
struct Table::Impl {
    const TableSchema* schema = nullptr;
    std::unique_ptr<SqliteCatalogue> store;
    std::unique_ptr<NameCollation> collation;  // the name order, for the item table

    std::vector<int64_t> rowid;
    std::vector<NumberColumn> num;  // [column], by slot; empty for text columns
    std::vector<TextColumn> text;   // [column], by slot; empty for number columns
    std::vector<uint8_t> alive;
    mutable std::vector<uint8_t> passes;  // [slot], valid while passesValid
    mutable bool passesValid = false;
    mutable uint64_t evaluations = 0;
    std::vector<int> order;
    mutable std::vector<uint32_t> rank;  // [slot]: its place in `order`, kNotInOrder for none
    mutable bool rankValid = false;
    mutable std::vector<int> visible;  // as last laid out, which is all of it unless visibleStale
    mutable bool visibleStale = false;
    int staleFirst = -1;        // while visibleStale: the slot of the first passing row, -1 for none
    std::vector<int> unplaced;  // stored and named, not yet in `order`
    bool bulk = false;          // a BulkAppend is running
    NameIndex byName;           // the names, column 0

    uint64_t revision = 0;
    QString unreadPath;  // the file of a table whose rows are still being read

    QString filterText;
    FilterExpression filter;
    bool filtered = true;

    int current = kNoRow;  // visible index; visible.size() while a new row is pending
    TableState state = TableState::Browse;
    CatalogueRow pending;
    bool written = false;
    int editSlot = -1;  // the slot being changed in Edit state
    int slotBeforeInsert = -1;

    // What notify() compares against.
    mutable bool rowsDirty = false;
    bool currentDirty = false;
    std::vector<int> changedRows;
    int notifiedCurrent = kNoRow;
    int notifiedSlot = kNoRow;
    TableState notifiedState = TableState::Browse;
    bool held = false;  // a notification waits for the signal hold to end

    size_t slots() const { return rowid.size(); }
    int columns() const { return int(schema->columns.size()); }
    bool filterActive() const { return filtered && !filter.isEmpty(); }
    int visibleCount() const {
        ensureVisible();
        return int(visible.size()) + (state == TableState::Insert ? 1 : 0);
    }

    bool isPending(int row) const {
        if (row < 0) return false;
        if (state == TableState::Insert) return row == int(visible.size());
        return state == TableState::Edit && row == current;
    }
    int slotOf(int row) const {
        if (visibleStale) {
            if (row == 0 && row == current) return staleFirst;
            ensureVisible();
        }
        return row >= 0 && row < int(visible.size()) ? visible[size_t(row)] : -1;
    }
    int currentIdentity() const {
        if (current < 0) return kNoRow;
        if (state == TableState::Insert && current == int(visible.size())) return kPendingNewRow;
        return slotOf(current);
    }

    double numberAt(int row, int column) const {
        if (isPending(row)) return pending.num[size_t(column)];
        const int slot = slotOf(row);
        return slot < 0 ? kBlank : num[size_t(column)].at(size_t(slot));
    }
    QString textAt(int row, int column) const {
        if (isPending(row)) return pending.text[size_t(column)];
        const int slot = slotOf(row);
        return slot < 0 ? QString() : text[size_t(column)].text(size_t(slot));
    }
    QString nameOf(int slot) const { return text[0].text(size_t(slot)); }

    // Table order: Name by Russian collation without regard to case (ties by rowid) for the
    // item table, rowid for the buff table.
    bool before(int a, int b) const {
        if (schema->sortedByName) {
            const int c = collation->compare(text[0].view(size_t(a)), text[0].view(size_t(b)));
            if (c != 0) return c < 0;
        }
        return rowid[size_t(a)] < rowid[size_t(b)];
    }

    CatalogueRow blankRow() const {
        CatalogueRow r;
        r.num.assign(size_t(columns()), kBlank);
        r.text.assign(size_t(columns()), QString());
        return r;
    }
    CatalogueRow rowOf(int slot) const {
        CatalogueRow r = blankRow();
        for (int c = 0; c < columns(); ++c) {
            if (schema->columns[size_t(c)].text)
                r.text[size_t(c)] = text[size_t(c)].text(size_t(slot));
            else
                r.num[size_t(c)] = num[size_t(c)].at(size_t(slot));
        }
        return r;
    }

    // The number columns as the filter reads them, from slot `from` on.
    std::vector<FilterExpression::Values> columnValues(size_t from = 0) const {
        std::vector<FilterExpression::Values> v(static_cast<size_t>(columns()));
        for (int c = 0; c < columns(); ++c) {
            if (schema->columns[size_t(c)].text) continue;
            const NumberColumn& col = num[size_t(c)];
            const auto* base = static_cast<const char*>(col.data());
            switch (col.width()) {
            case NumberColumn::Width::Int8: v[size_t(c)] = {FilterExpression::Values::Int8, base + from}; break;
            case NumberColumn::Width::Int16:
                v[size_t(c)] = {FilterExpression::Values::Int16, base + from * sizeof(int16_t)};
                break;
            case NumberColumn::Width::Int32:
                v[size_t(c)] = {FilterExpression::Values::Int32, base + from * sizeof(int32_t)};
                break;
            case NumberColumn::Width::Double:
                v[size_t(c)] = {FilterExpression::Values::Double, base + from * sizeof(double)};
                break;
            }
        }
        return v;
    }
    bool slotPasses(int slot) const {
        return filter.matches([&](int c) { return num[size_t(c)].at(size_t(slot)); });
    }
    void ensurePasses() const {
        if (passesValid) return;
        passes.assign(slots(), 1);
        filter.evaluate(columnValues(), slots(), passes.data());
        passesValid = true;
        ++evaluations;
    }
    void ensureRank() const {
        if (rankValid && rank.size() == slots()) return;
        rank.assign(slots(), kNotInOrder);
        for (size_t i = 0; i < order.size(); ++i) rank[size_t(order[i])] = uint32_t(i);
        rankValid = true;
    }
    void rebuildVisible() const {
        visibleStale = false;
        std::vector<int> v;
        if (filterActive()) {
            ensurePasses();
            size_t passing = 0;
            for (uint8_t p : passes) passing += p;
            v.reserve(std::min(passing, order.size()));
            if (passing * 2 > order.size()) {
                for (int s : order)
                    if (passes[size_t(s)]) v.push_back(s);
            } else {
                // Few pass: mark their places in the order and read those out, rather than
                // looking up every row of the order.
                ensureRank();
                std::vector<uint64_t> marks((order.size() + 63) / 64);
                const size_t n = slots();
                size_t s = 0;
                for (; s + 8 <= n; s += 8) {
                    uint64_t word;
                    std::memcpy(&word, passes.data() + s, 8);
                    while (word) {
                        const int byte = std::countr_zero(word) / 8;
                        const uint32_t at = rank[s + size_t(byte)];
                        if (at != kNotInOrder) marks[at / 64] |= uint64_t(1) << (at % 64);
                        word &= ~(uint64_t(0xff) << (byte * 8));
                    }
                }
                for (; s < n; ++s)
                    if (passes[s] && rank[s] != kNotInOrder) marks[rank[s] / 64] |= uint64_t(1) << (rank[s] % 64);
                for (size_t w = 0; w < marks.size(); ++w)
                    for (uint64_t m = marks[w]; m; m &= m - 1) v.push_back(order[w * 64 + size_t(std::countr_zero(m))]);
            }
        } else {
            v = order;
        }
        if (v != visible) {
            visible.swap(v);
            rowsDirty = true;
        }
    }
    void ensureVisible() const {
        if (visibleStale) rebuildVisible();
    }
    // The filter or the switch changed: the first passing row becomes current, the rest is laid
    // out when asked for. The first rows are tried one by one; when none of them passes, the
    // whole filter is worked out.
    void refilter() {
        constexpr size_t kTried = 256;
        int first = -1;
        if (!filterActive()) {
            if (!order.empty()) first = order[0];
        } else if (passesValid) {
            for (int s : order)
                if (passes[size_t(s)]) {
                    first = s;
                    break;
                }
        } else {
            const size_t tried = std::min(order.size(), kTried);
            size_t i = 0;
            while (i < tried && !slotPasses(order[i])) ++i;
            if (i < tried) {
                first = order[i];
            } else if (tried < order.size()) {
                ensurePasses();
                for (; i < order.size(); ++i)
                    if (passes[size_t(order[i])]) {
                        first = order[i];
                        break;
                    }
            }
        }
        visibleStale = true;
        staleFirst = first;
        current = first < 0 ? kNoRow : 0;
    }
    // Where `slot` stands (or would stand) among the visible rows.
    int visiblePlace(int slot) const {
        ensureVisible();
        auto it = std::lower_bound(visible.begin(), visible.end(), slot, [&](int a, int b) { return before(a, b); });
        return int(it - visible.begin());
    }
    // Makes the row at the place of `slot` current: the row itself when it is visible, else the
    // one after it, else the last row.
    void makeCurrentAt(int slot) {
        ensureVisible();
        if (visible.empty()) {
            current = kNoRow;
            return;
        }
        current = std::min(visiblePlace(slot), int(visible.size()) - 1);
    }
    void firstCurrent() {
        if (visibleStale) {
            current = staleFirst < 0 ? kNoRow : 0;
            return;
        }
        current = visible.empty() ? kNoRow : 0;
    }

    int addSlot(int64_t id, const CatalogueRow& row) {
        const int slot = int(slots());
        rowid.push_back(id);
        for (int c = 0; c < columns(); ++c) {
            if (schema->columns[size_t(c)].text)
                text[size_t(c)].push_back(row.text[size_t(c)]);
            else
                num[size_t(c)].push_back(row.num[size_t(c)]);
        }
        alive.push_back(1);
        passes.push_back(0);
        if (passesValid) passes.back() = slotPasses(slot);
        byName.insert(slot);
        order.insert(std::upper_bound(order.begin(), order.end(), slot, [&](int a, int b) { return before(a, b); }),
                     slot);
        rankValid = false;
        return slot;
    }
    void unlinkFromOrder(int slot) {
        auto it = std::find(order.begin(), order.end(), slot);
        if (it != order.end()) order.erase(it);
        rankValid = false;
        byName.remove(slot);
    }

    // Puts the stored rows not yet in `order` in their places: a few by searching, many by
    // sorting the whole table anew from the names' keys.
    void placeUnplaced() {
        if (unplaced.empty()) return;
        const size_t from = size_t(*std::min_element(unplaced.begin(), unplaced.end()));
        if (passesValid) {
            // The new slots follow every other, so the filter looks at them alone.
            passes.resize(slots(), 0);
            if (filter.isEmpty())
                std::fill(passes.begin() + ptrdiff_t(from), passes.end(), uint8_t(1));
            else
                filter.evaluate(columnValues(from), slots() - from, passes.data() + from);
        }
        const size_t n = order.size(), k = unplaced.size();
        if (!schema->sortedByName) {
            std::sort(unplaced.begin(), unplaced.end(), [&](int a, int b) { return before(a, b); });
            const auto middle = order.insert(order.end(), unplaced.begin(), unplaced.end());
            std::inplace_merge(order.begin(), middle, order.end(), [&](int a, int b) { return before(a, b); });
        } else if (k * size_t(std::bit_width(n + 1)) <= kSearchedPerKeyed * (n + k)) {
            // The new rows sorted among themselves, each one's place then found by halving: the
            // cost follows the new rows, hardly the table.
            if (k >= kParallelFrom)
                unplaced = collation->sorted(unplaced, text[0], rowid);
            else
                std::sort(unplaced.begin(), unplaced.end(), [&](int a, int b) { return before(a, b); });
            order = collation->merged(order, unplaced, text[0], rowid);
        } else {
            order.insert(order.end(), unplaced.begin(), unplaced.end());
            order = collation->sorted(order, text[0], rowid);
        }
        unplaced.clear();
        rankValid = false;
    }

    void adopt(CatalogueRows&& rows) {
        ++revision;
        rowid = std::move(rows.rowid);
        num = std::move(rows.num);
        text = std::move(rows.text);
        alive.assign(slots(), 1);
        passesValid = false;
        unplaced.clear();
        visibleStale = false;
        rankValid = false;
        order.resize(slots());
        std::iota(order.begin(), order.end(), 0);
        // The names are sorted and indexed side by side.
        std::exception_ptr indexFailure;
        std::thread indexing;
        auto index = [&] {
            try {
                byName.build(text[0], alive, rows.nameHashes);
            } catch (...) {
                indexFailure = std::current_exception();
            }
        };
        if (schema->uniqueName && schema->sortedByName && slots() > kParallelFrom) {
            try {
                indexing = std::thread(index);
            } catch (const std::system_error&) {}
        }
        if (schema->sortedByName) {
            try {
                // The index and the file's check go on meanwhile, each on a thread of its own.
                order = rows.nameKeys.empty() ? collation->sorted(order, text[0], rowid)
                                              : collation->sorted(std::move(rows.nameKeys), rowid, 2);
            } catch (...) {
                if (indexing.joinable()) indexing.join();
                throw;
            }
        }
        if (indexing.joinable())
            indexing.join();
        else
            index();
        if (indexFailure) std::rethrow_exception(indexFailure);
        rowsDirty = true;
        releaseFreedMemory();
    }

    [[noreturn]] void failNoColumn(QStringView name) const {
        throw Failure(QStringLiteral("В таблице %1 нет столбца «%2».").arg(schema->table, name.toString()));
    }
};

namespace {
int holdDepth = 0;
std::vector<QPointer<Table>> holding;  // the tables whose signals wait for the hold to end
}

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

Table::SignalHold::SignalHold() { ++holdDepth; }

Table::SignalHold::~SignalHold() {
    if (--holdDepth > 0) return;
    // A view that fails to follow must not end the program from a destructor; it follows at
    // the table's next notification.
    try {
        flushHeldSignals();
    } catch (...) {}
}

void Table::flushHeldSignals() {
    const int depth = std::exchange(holdDepth, 0);
    struct Restore {
        int depth;
        ~Restore() { holdDepth = depth; }
    } restore{depth};
    while (!holding.empty()) {
        std::vector<QPointer<Table>> tables;
        tables.swap(holding);
        for (const QPointer<Table>& t : tables) {
            if (!t) continue;
            t->d->held = false;
            t->notify();
        }
    }
}

std::unique_ptr<Table> Table::open(const QString& path, const TableSchema& schema) {
    std::unique_ptr<Table> t(new Table);
    t->d->schema = &schema;
    if (schema.sortedByName) t->d->collation = std::make_unique<NameCollation>();
    t->d->store = SqliteCatalogue::open(path, schema);
    t->d->adopt(t->d->store->load(t->d->collation.get()));
    t->d->store->finishCheck();
    t->d->rebuildVisible();
    t->d->firstCurrent();
    t->d->rowsDirty = false;
    t->d->notifiedCurrent = t->d->current;
    t->d->notifiedSlot = t->d->currentIdentity();
    return t;
}

std::unique_ptr<Table> Table::unread(const QString& path, const TableSchema& schema) {
    std::unique_ptr<Table> t(new Table);
    t->d->schema = &schema;
    t->d->unreadPath = path;
    t->d->num.resize(schema.columns.size());  // every column there, none with a row
    t->d->text.resize(schema.columns.size());
    return t;
}

void Table::takeRowsOf(std::unique_ptr<Table> read) {
    if (d->store || d->state != TableState::Browse || read->d->schema != d->schema)
        throw std::logic_error("rows taken by a table that is not unread");
    std::unique_ptr<Impl> was = std::exchange(d, std::move(read->d));
    read->d = std::move(was);
    // What the views set meanwhile stays; what they were told is where notify() starts from.
    std::swap(d->filterText, read->d->filterText);
    std::swap(d->filter, read->d->filter);
    std::swap(d->filtered, read->d->filtered);
    d->notifiedCurrent = read->d->notifiedCurrent;
    d->notifiedSlot = read->d->notifiedSlot;
    d->notifiedState = read->d->notifiedState;
    d->held = read->d->held;
    d->passesValid = false;
    d->visibleStale = false;
    d->visible.clear();
    d->rebuildVisible();
    d->firstCurrent();
    d->rowsDirty = true;
    d->currentDirty = true;
    notify();
}

std::pair<std::unique_ptr<Table>, std::unique_ptr<Table>> Table::openPair(const QString& firstPath,
                                                                          const TableSchema& first,
                                                                          const QString& secondPath,
                                                                          const TableSchema& second, QThread* home) {
    std::unique_ptr<Table> a, b;
    std::exception_ptr aFailure, bFailure;
    QThread* here = QThread::currentThread();
    if (!home) home = here;
    auto openSecond = [&] {
        try {
            b = open(secondPath, second);
            b->moveToThread(home);  // made on the worker, it lives where its opener does
        } catch (...) {
            bFailure = std::current_exception();
        }
    };
    std::thread worker;
    try {
        worker = std::thread(openSecond);
    } catch (const std::system_error&) {}
    try {
        a = open(firstPath, first);
        if (home != here) a->moveToThread(home);
    } catch (...) {
        aFailure = std::current_exception();
    }
    if (worker.joinable())
        worker.join();
    else
        openSecond();
    if (aFailure) std::rethrow_exception(aFailure);
    if (bFailure) std::rethrow_exception(bFailure);
    return {std::move(a), std::move(b)};
}

const TableSchema& Table::schema() const { return *d->schema; }
QString Table::fileName() const { return d->store ? d->store->path() : d->unreadPath; }
int Table::columnCount() const { return d->columns(); }

int Table::columnIndex(QStringView name) const {
    for (int c = 0; c < d->columns(); ++c)
        if (d->schema->columns[size_t(c)].name.compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

Field Table::FieldByName(QStringView name) {
    const int c = columnIndex(name);
    if (c < 0) d->failNoColumn(name);
    return Field(this, c);
}

void Table::notify() {
    if (holdDepth > 0) {
        if (!d->held) {
            d->held = true;
            holding.push_back(this);
        }
        return;
    }
    d->ensureVisible();
    const bool reset = d->rowsDirty;
    std::vector<int> changed;
    changed.swap(d->changedRows);
    const int identity = d->currentIdentity();
    const bool currentMoved =
        d->currentDirty || reset || d->current != d->notifiedCurrent || identity != d->notifiedSlot;
    const bool stateMoved = d->state != d->notifiedState;
    d->rowsDirty = false;
    d->currentDirty = false;
    d->notifiedCurrent = d->current;
    d->notifiedSlot = identity;
    d->notifiedState = d->state;

    if (reset) {
        Q_EMIT rowsReset();
    } else {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (int row : changed)
            if (row >= 0 && row < d->visibleCount()) Q_EMIT rowChanged(row);
    }
    if (stateMoved) Q_EMIT stateChanged();
    if (currentMoved) Q_EMIT currentChanged();
}

// --- many rows at once -----------------------------------------------------------------------

int Table::appendRows(std::vector<CatalogueRow> rows, QString* refusal) {
    settle();
    const Stored stored = storeInFile(rows);
    return takeStored(std::move(rows), stored, refusal);
}

Table::Stored Table::storeInFile(std::vector<CatalogueRow>& rows, bool namesChecked) const {
    if (d->state != TableState::Browse) throw std::logic_error("rows stored while a row is pending");
    Stored stored;
    if (rows.empty()) return stored;
    // The names of the rows among themselves: by folded hash, each name folded once.
    std::unordered_multimap<uint32_t, size_t> names;
    if (d->schema->uniqueName) names.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        CatalogueRow& row = rows[i];
        for (int c = 0; c < d->columns(); ++c) {
            const TableColumn& col = d->schema->columns[size_t(c)];
            if (col.text) row.text[size_t(c)] = CellFormat::cutToWidth(row.text[size_t(c)], col.width);
        }
        if (!d->schema->uniqueName || namesChecked) continue;
        const QString& name = row.text[0];
        const uint32_t hash = NameIndex::foldedHash(name);
        bool twice = false;
        for (auto [it, end] = names.equal_range(hash); it != end && !twice; ++it)
            twice = NameIndex::sameFolded(rows[it->second].text[0], name);
        if (twice || d->byName.contains(name)) failNamesUsed(fileName(), name);
        names.emplace(hash, i);
    }
    try {
        stored.ids = d->store->insertMany(rows, stored.refused);  // throws, leaving everything as it was
    } catch (const NameTaken& taken) {
        failNamesUsed(fileName(), taken.wanted);  // another copy stored the name meanwhile
    }
    return stored;
}

int Table::takeStored(std::vector<CatalogueRow> rows, const Stored& stored, QString* refusal) {
    const std::vector<int64_t>& ids = stored.ids;
    const int first = int(d->slots());
    ++d->revision;
    for (size_t i = 0; i < ids.size(); ++i) {
        const int slot = int(d->slots());
        d->rowid.push_back(ids[i]);
        for (int c = 0; c < d->columns(); ++c) {
            if (d->schema->columns[size_t(c)].text)
                d->text[size_t(c)].push_back(rows[i].text[size_t(c)]);
            else
                d->num[size_t(c)].push_back(rows[i].num[size_t(c)]);
        }
        d->alive.push_back(1);
        d->unplaced.push_back(slot);
    }
    d->byName.insertRange(first, int(ids.size()));
    if (!d->bulk) placeAppended();
    if (stored.refused >= 0) {
        const QString message = QStringLiteral("Каталог \"%1\" не принял запись «%2».")
                                    .arg(fileName(), rows[size_t(stored.refused)].text[0]);
        if (!refusal) throw Failure(message);
        *refusal = message;
    }
    return int(ids.size());
}

void Table::reserveRows(size_t rows) {
    const size_t total = d->slots() + rows;
    d->rowid.reserve(total);
    d->alive.reserve(total);
    for (int c = 0; c < d->columns(); ++c) {
        if (d->schema->columns[size_t(c)].text)
            d->text[size_t(c)].reserve(total, d->text[size_t(c)].characters());
        else
            d->num[size_t(c)].reserve(total);
    }
}

void Table::placeAppended() {
    if (d->unplaced.empty()) return;
    d->ensureVisible();
    const int currentSlot = d->currentIdentity();
    d->placeUnplaced();
    d->rebuildVisible();
    if (currentSlot >= 0)
        d->makeCurrentAt(currentSlot);
    else if (d->current == kNoRow)
        d->firstCurrent();
    d->currentDirty = true;
    notify();
}

Table::BulkAppend::BulkAppend(Table& table) : table_(&table) { table.d->bulk = true; }

Table::BulkAppend::~BulkAppend() {
    // finish() failing here (memory) leaves the rows stored but unplaced until the next read.
    try {
        finish();
    } catch (...) {}
}

void Table::BulkAppend::finish() {
    if (!table_ || !table_->d->bulk) return;
    table_->d->bulk = false;
    table_->placeAppended();
}

// --- filter ---------------------------------------------------------------------------------

void Table::setFilter(const QString& text) {
    settle();
    if (text != d->filterText) {
        FilterExpression compiled = FilterExpression::parse(text, [this](QStringView name) {
            const int c = columnIndex(name);
            if (c < 0) return -1;
            return d->schema->columns[size_t(c)].text ? -2 : c;
        });
        d->filterText = text;
        d->filter = std::move(compiled);
        d->passesValid = false;
        if (d->filtered) d->refilter();
    } else if (d->filtered) {
        d->firstCurrent();
    }
    notify();
}

QString Table::filter() const { return d->filterText; }
uint64_t Table::filterEvaluations() const { return d->evaluations; }

void Table::setFiltered(bool on) {
    settle();
    d->filtered = on;
    d->refilter();
    notify();
}

bool Table::filtered() const { return d->filtered; }

// --- pending row ----------------------------------------------------------------------------

void Table::Insert() {
    settle();
    d->ensureVisible();
    d->slotBeforeInsert = d->slotOf(d->current);
    d->pending = d->blankRow();
    d->written = false;
    d->state = TableState::Insert;
    d->current = int(d->visible.size());
    d->rowsDirty = true;
    notify();
}

void Table::Edit() {
    if (d->state != TableState::Browse) return;
    if (d->current < 0) {
        Insert();
        return;
    }
    d->editSlot = d->slotOf(d->current);
    d->pending = d->rowOf(d->editSlot);
    d->written = false;
    d->state = TableState::Edit;
    notify();
}

void Table::Post() {
    if (d->state == TableState::Browse) return;
    // Text is cut to its width where it is written into the pending row; a longer text that
    // another tool stored and nobody touched is written back as it is.
    const CatalogueRow row = d->pending;
    const bool inserting = d->state == TableState::Insert;
    if (d->schema->uniqueName) {
        const QString& name = row.text[0];
        for (int slot : d->byName.values(name))
            if (inserting || slot != d->editSlot) failNameUsed(fileName(), name, d->nameOf(slot));
    }

    int slot;
    if (inserting) {
        int64_t id = 0;
        try {
            id = d->store->insert(row);  // throws, leaving everything as it was
        } catch (const NameTaken& taken) {
            failNameUsed(fileName(), taken.wanted, taken.stored);  // another copy stored the name meanwhile
        }
        slot = d->addSlot(id, row);
    } else {
        slot = d->editSlot;
        const QString oldName = d->nameOf(slot);
        CatalogueRow stored;
        try {
            // Only the cells changed since Edit are written; the others come back as the file
            // holds them, with whatever another copy changed there.
            stored = d->store->update(d->rowid[size_t(slot)], d->rowOf(slot), row);
        } catch (const NameTaken& taken) {
            failNameUsed(fileName(), taken.wanted, taken.stored);
        }
        const bool moved = d->schema->sortedByName && row.text[0] != oldName;
        d->byName.remove(slot);
        if (moved) d->order.erase(std::find(d->order.begin(), d->order.end(), slot));
        if (moved) d->rankValid = false;
        for (int c = 0; c < d->columns(); ++c) {
            if (d->schema->columns[size_t(c)].text)
                d->text[size_t(c)][size_t(slot)] = stored.text[size_t(c)];
            else
                d->num[size_t(c)][size_t(slot)] = stored.num[size_t(c)];
        }
        if (moved)
            d->order.insert(
                std::upper_bound(d->order.begin(), d->order.end(), slot, [&](int a, int b) { return d->before(a, b); }),
                slot);
        d->byName.insert(slot);
        if (d->passesValid) d->passes[size_t(slot)] = d->slotPasses(slot);
    }
    ++d->revision;
    d->state = TableState::Browse;
    d->written = false;
    d->editSlot = -1;
    const int rowBefore = d->current;
    d->rebuildVisible();
    if (inserting) d->rowsDirty = true;  // the pending row became a stored one
    d->makeCurrentAt(slot);
    if (!d->rowsDirty) d->changedRows.push_back(rowBefore);
    d->currentDirty = true;
    notify();
}

void Table::Cancel() {
    if (d->state == TableState::Browse) return;
    d->ensureVisible();
    if (d->state == TableState::Insert) {
        d->state = TableState::Browse;
        d->rowsDirty = true;
        auto it = std::find(d->visible.begin(), d->visible.end(), d->slotBeforeInsert);
        if (it != d->visible.end())
            d->current = int(it - d->visible.begin());
        else
            d->current = d->visible.empty() ? kNoRow : int(d->visible.size()) - 1;
    } else {
        d->state = TableState::Browse;
        if (d->written) {
            d->changedRows.push_back(d->current);
            d->currentDirty = true;
        }
    }
    d->written = false;
    d->editSlot = -1;
    notify();
}

void Table::Delete() {
    if (d->state == TableState::Insert) {
        Cancel();
        return;
    }
    if (d->current < 0)
        throw Failure(QStringLiteral("В каталоге \"%1\" нет текущей записи: удалять нечего.").arg(fileName()));
    const int slot = d->slotOf(d->current);
    d->store->remove(d->rowid[size_t(slot)], d->nameOf(slot));
    ++d->revision;
    d->state = TableState::Browse;
    d->written = false;
    d->editSlot = -1;
    d->unlinkFromOrder(slot);
    d->alive[size_t(slot)] = 0;
    for (auto& column : d->text)
        if (!column.empty()) column[size_t(slot)] = QString();
    const int place = d->current;
    d->rebuildVisible();
    d->current = d->visible.empty() ? kNoRow : std::min(place, int(d->visible.size()) - 1);
    d->currentDirty = true;
    notify();
}

void Table::Refresh() {
    settle();
    if (!d->store->changedElsewhere()) {
        notify();
        return;
    }
    const int oldSlot = d->slotOf(d->current);
    const int64_t oldRowid = oldSlot >= 0 ? d->rowid[size_t(oldSlot)] : -1;
    const int place = d->current;
    d->adopt(d->store->load(d->collation.get()));
    d->visible.clear();
    d->rebuildVisible();
    d->rowsDirty = true;
    d->current = kNoRow;
    for (size_t i = 0; i < d->visible.size(); ++i)
        if (d->rowid[size_t(d->visible[i])] == oldRowid) d->current = int(i);
    if (d->current < 0 && !d->visible.empty()) d->current = std::clamp(place, 0, int(d->visible.size()) - 1);
    notify();
}

void Table::settle() {
    if (d->state == TableState::Browse) return;
    if (d->written)
        Post();
    else
        Cancel();
}

bool Table::pendingWritten() const { return d->written; }
TableState Table::State() const { return d->state; }

// --- searching and moving -------------------------------------------------------------------

bool Table::Locate(QStringView column, const QVariant& value) {
    settle();
    const int c = columnIndex(column);
    if (c < 0) d->failNoColumn(column);
    const TableColumn& col = d->schema->columns[size_t(c)];
    if (col.text) {
        const QString wanted = value.isNull() ? QString() : value.toString();
        if (c == 0) return d->byName.contains(wanted);
        const TextColumn& texts = d->text[size_t(c)];
        for (size_t s = 0; s < d->slots(); ++s)
            if (d->alive[s] && texts.view(s).compare(wanted, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    const NumberColumn& nums = d->num[size_t(c)];
    if (value.isNull()) {
        for (size_t s = 0; s < d->slots(); ++s)
            if (d->alive[s] && std::isnan(nums.at(s))) return true;
        return false;
    }
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!ok) return false;
    for (size_t s = 0; s < d->slots(); ++s)
        if (d->alive[s] && nums.at(s) == wanted) return true;
    return false;
}

std::optional<CatalogueRow> Table::rowByName(QStringView name) const {
    const std::vector<int> slots = d->byName.values(name);
    if (slots.empty()) return std::nullopt;
    if (slots.size() == 1) return d->rowOf(slots.front());
    // A name several rows share: the first of them in the table's order.
    d->ensureRank();
    return d->rowOf(*std::min_element(slots.begin(), slots.end(),
                                      [&](int a, int b) { return d->rank[size_t(a)] < d->rank[size_t(b)]; }));
}

void Table::First() { setCurrentRow(0); }

void Table::MoveBy(int n) {
    if (d->current < 0) return;
    const int64_t target = std::clamp<int64_t>(int64_t(d->current) + n, 0, d->visibleCount() - 1);
    setCurrentRow(int(target));
}

int Table::RecNo() const { return d->current + 1; }
int Table::RecordCount() const { return d->visibleCount(); }
int Table::currentRow() const { return d->current; }
bool Table::isPendingRow(int row) const { return d->isPending(row); }

void Table::setCurrentRow(int row) {
    if (row == d->current || row < 0 || row >= d->visibleCount()) return;
    if (d->state != TableState::Browse) {
        // Settling may move rows (a new row takes its sorted place), so aim at the row itself.
        const int target = d->slotOf(row);
        settle();
        auto it = std::find(d->visible.begin(), d->visible.end(), target);
        if (it == d->visible.end()) return;
        row = int(it - d->visible.begin());
    }
    d->current = row;
    notify();
}

// --- copies ---------------------------------------------------------------------------------

TableRows Table::copyRows(bool visibleOnly) const {
    TableRows r;
    if (visibleOnly) d->ensureVisible();  // the visible rows may be laid out only when asked for
    const std::vector<int>& rows = visibleOnly ? d->visible : d->order;
    r.rows = rows;
    r.places.reserve(rows.size());
    // The visible rows are a part of the order, in the same order.
    for (size_t i = 0, place = 0; i < rows.size(); ++i) {
        while (d->order[place] != rows[i]) ++place;
        r.places.push_back(int(place));
    }
    // Whole columns copy at memory speed, and picking the rows out is left to the reader. Fresh
    // memory is slow to touch the first time, so a few threads share the columns out; the table
    // does not change meanwhile, as this thread waits for them.
    r.text = d->text;
    r.num.resize(d->num.size());
    constexpr size_t Helpers = 4;
    std::vector<std::thread> helpers;
    for (size_t h = 0; h < Helpers; ++h)
        helpers.emplace_back([&, h] {
            for (size_t c = h; c < d->num.size(); c += Helpers) r.num[c] = d->num[c];
        });
    for (std::thread& t : helpers) t.join();
    return r;
}

uint64_t Table::revision() const { return d->revision; }

// --- cells ----------------------------------------------------------------------------------

QVariant Table::cell(int row, int column) const {
    if (column < 0 || column >= d->columns()) return QVariant();
    if (d->schema->columns[size_t(column)].text) {
        const QString t = d->textAt(row, column);
        return t.isNull() ? QVariant() : QVariant(t);
    }
    const double v = d->numberAt(row, column);
    return std::isnan(v) ? QVariant() : QVariant(v);
}

QString Table::displayText(int row, int column) const {
    if (column < 0 || column >= d->columns()) return QString();
    if (d->schema->columns[size_t(column)].text) return d->textAt(row, column);
    return CellFormat::shownNumber(d->numberAt(row, column));
}

void Table::setCellFromText(int row, int column, const QString& text) {
    if (column < 0 || column >= d->columns()) throw Failure(QStringLiteral("Нет такого столбца."));
    const TableColumn& col = d->schema->columns[size_t(column)];
    double value = kBlank;
    if (!col.text) {
        const auto parsed = CellFormat::parseNumber(text);
        if (!parsed) throw Failure(QStringLiteral("«%1» — это не число (столбец %2).").arg(text, col.name));
        // Every number is read back as a whole 32-bit one: a number past that would fail every
        // later reading of the row, so it is refused here, where it is typed.
        if (!std::isnan(*parsed) && !CellFormat::wholeNumber(*parsed))
            throw Failure(QStringLiteral("«%1» — слишком большое по модулю число (столбец %2): допустимы целые "
                                         "от -2147483648 до 2147483647.")
                              .arg(text, col.name));
        value = *parsed;
    }
    if (row < 0 || row >= d->visibleCount())
        throw Failure(QStringLiteral("В каталоге \"%1\" нет такой записи: значение не записано.").arg(fileName()));
    // Settling a pending row on the way may move the rows; the value goes to the row it was
    // typed into, wherever that now stands, and is never lost without a word.
    const int target = d->state == TableState::Insert && d->isPending(row) ? kPendingNewRow : d->slotOf(row);
    setCurrentRow(row);
    if (d->currentIdentity() != target)
        throw Failure(
            QStringLiteral("Запись каталога \"%1\" больше не показана: значение не записано.").arg(fileName()));
    Edit();
    Field f(this, column);
    if (col.text)
        f.setString(text);
    else
        f.setNumber(value);
}

// --- Field ----------------------------------------------------------------------------------

int32_t Field::AsInteger() const {
    const Table::Impl& d = *table_->d;
    if (d.current < 0 || d.schema->columns[size_t(column_)].text) {
        if (d.current >= 0) {
            // A text column read as a number: its text must be a whole number.
            const QString t = d.textAt(d.current, column_);
            if (t.trimmed().isEmpty()) return 0;
            const auto v = CellFormat::parseNumber(t);
            if (v) {
                if (const auto w = CellFormat::wholeNumber(*v)) return *w;
            }
            throw Failure(QStringLiteral("«%1» — это не целое число.").arg(t));
        }
        return 0;
    }
    const double v = d.numberAt(d.current, column_);
    if (const auto w = CellFormat::wholeNumber(v)) return *w;
    throw Failure(QStringLiteral("В каталоге \"%1\" у записи «%2» в столбце %3 стоит число %4, которое не помещается "
                                 "в целое 32-разрядное.")
                      .arg(table_->fileName(), d.textAt(d.current, 0), d.schema->columns[size_t(column_)].name,
                           CellFormat::shownNumber(v)));
}

QString Field::AsString() const {
    const Table::Impl& d = *table_->d;
    if (d.current < 0) return QString();
    return table_->displayText(d.current, column_);
}

bool Field::IsNull() const {
    const Table::Impl& d = *table_->d;
    if (d.current < 0) return true;
    if (d.schema->columns[size_t(column_)].text) return d.textAt(d.current, column_).isNull();
    return std::isnan(d.numberAt(d.current, column_));
}

namespace {
[[noreturn]] void failNotPending(const Table& t) {
    throw Failure(
        QStringLiteral("Запись каталога \"%1\" не открыта для изменения: значение не записано.").arg(t.fileName()));
}
}

void Field::setInteger(int32_t value) {
    Table::Impl& d = *table_->d;
    if (d.schema->columns[size_t(column_)].text)
        setString(QString::number(value));
    else
        setNumber(double(value));
}

void Field::setNumber(double value) {
    Table::Impl& d = *table_->d;
    if (d.state == TableState::Browse) failNotPending(*table_);
    const TableColumn& col = d.schema->columns[size_t(column_)];
    if (col.text) {
        setString(CellFormat::shownNumber(value));
        return;
    }
    if (std::isinf(value)) throw Failure(QStringLiteral("Слишком большое число для столбца %1.").arg(col.name));
    d.pending.num[size_t(column_)] = value;
    d.written = true;
    d.changedRows.push_back(d.current);
    d.currentDirty = true;
    table_->notify();
}

void Field::setString(const QString& value) {
    Table::Impl& d = *table_->d;
    if (d.state == TableState::Browse) failNotPending(*table_);
    const TableColumn& col = d.schema->columns[size_t(column_)];
    if (!col.text) {
        const auto parsed = CellFormat::parseNumber(value);
        if (!parsed) throw Failure(QStringLiteral("«%1» — это не число (столбец %2).").arg(value, col.name));
        setNumber(*parsed);
        return;
    }
    d.pending.text[size_t(column_)] = value.isEmpty() ? QString() : CellFormat::cutToWidth(value, col.width);
    d.written = true;
    d.changedRows.push_back(d.current);
    d.currentDirty = true;
    table_->notify();
}

void Field::setNull() {
    Table::Impl& d = *table_->d;
    if (d.schema->columns[size_t(column_)].text)
        setString(QString());
    else
        setNumber(kBlank);
}
