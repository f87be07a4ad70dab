#include "platform/table/Table.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/CollationKeys.h"
#include "platform/table/FilterExpression.h"
#include "platform/table/SqliteCatalogue.h"
#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QMultiHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace {

constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
constexpr int kNoRow = -1;
constexpr int kPendingNewRow = -2;  // slot identity of the row being inserted

TableColumn text(const char* name, int width) { return {QString::fromLatin1(name), true, width}; }
TableColumn number(const char* name) { return {QString::fromLatin1(name), false, 0}; }

QString folded(const QString& name) { return name.toCaseFolded(); }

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
struct Table::Impl {
    const TableSchema* schema = nullptr;
    std::unique_ptr<SqliteCatalogue> store;
    QCollator collator{QLocale(QLocale::Russian)};

    std::vector<int64_t> rowid;
    std::vector<std::vector<double>> num;    // [column][slot]
    std::vector<std::vector<QString>> text;  // [column][slot]
    std::vector<uint8_t> alive;
    std::vector<uint8_t> passes;  // [slot], valid while passesValid
    bool passesValid = false;
    std::vector<int> order;
    std::vector<int> visible;
    QMultiHash<QString, int> byName;  // case-folded Name -> slot, for unique-name tables

    uint64_t revision = 0;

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
    bool rowsDirty = false;
    bool currentDirty = false;
    std::vector<int> changedRows;
    int notifiedCurrent = kNoRow;
    int notifiedSlot = kNoRow;
    TableState notifiedState = TableState::Browse;

    size_t slots() const { return rowid.size(); }
    int columns() const { return int(schema->columns.size()); }
    bool filterActive() const { return filtered && !filter.isEmpty(); }
    int visibleCount() const { return int(visible.size()) + (state == TableState::Insert ? 1 : 0); }

    bool isPending(int row) const {
        if (row < 0) return false;
        if (state == TableState::Insert) return row == int(visible.size());
        return state == TableState::Edit && row == current;
    }
    int slotOf(int row) const { return row >= 0 && row < int(visible.size()) ? visible[size_t(row)] : -1; }
    int currentIdentity() const {
        if (current < 0) return kNoRow;
        if (state == TableState::Insert && current == int(visible.size())) return kPendingNewRow;
        return slotOf(current);
    }

    double numberAt(int row, int column) const {
        if (isPending(row)) return pending.num[size_t(column)];
        const int slot = slotOf(row);
        return slot < 0 ? kBlank : num[size_t(column)][size_t(slot)];
    }
    QString textAt(int row, int column) const {
        if (isPending(row)) return pending.text[size_t(column)];
        const int slot = slotOf(row);
        return slot < 0 ? QString() : text[size_t(column)][size_t(slot)];
    }
    QString nameOf(int slot) const { return text[0][size_t(slot)]; }

    // Table order: Name by Russian collation without regard to case (ties by rowid) for the
    // item table, rowid for the buff table.
    bool before(int a, int b) const {
        if (schema->sortedByName) {
            const int c = collator.compare(nameOf(a), nameOf(b));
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
                r.text[size_t(c)] = text[size_t(c)][size_t(slot)];
            else
                r.num[size_t(c)] = num[size_t(c)][size_t(slot)];
        }
        return r;
    }

    std::vector<const double*> columnPointers() const {
        std::vector<const double*> p(size_t(columns()), nullptr);
        for (int c = 0; c < columns(); ++c)
            if (!schema->columns[size_t(c)].text) p[size_t(c)] = num[size_t(c)].data();
        return p;
    }
    bool slotPasses(int slot) const {
        return filter.matches([&](int c) { return num[size_t(c)][size_t(slot)]; });
    }
    void ensurePasses() {
        if (passesValid) return;
        passes.assign(slots(), 1);
        filter.evaluate(columnPointers(), slots(), passes.data());
        passesValid = true;
    }
    void rebuildVisible() {
        std::vector<int> v;
        v.reserve(order.size());
        if (filterActive()) {
            ensurePasses();
            for (int s : order)
                if (passes[size_t(s)]) v.push_back(s);
        } else {
            v = order;
        }
        if (v != visible) {
            visible.swap(v);
            rowsDirty = true;
        }
    }
    // Where `slot` stands (or would stand) among the visible rows.
    int visiblePlace(int slot) const {
        auto it = std::lower_bound(visible.begin(), visible.end(), slot, [&](int a, int b) { return before(a, b); });
        return int(it - visible.begin());
    }
    // Makes the row at the place of `slot` current: the row itself when it is visible, else the
    // one after it, else the last row.
    void makeCurrentAt(int slot) {
        if (visible.empty()) {
            current = kNoRow;
            return;
        }
        current = std::min(visiblePlace(slot), int(visible.size()) - 1);
    }
    void firstCurrent() { current = visible.empty() ? kNoRow : 0; }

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
        if (schema->uniqueName) byName.insert(folded(nameOf(slot)), slot);
        order.insert(std::upper_bound(order.begin(), order.end(), slot, [&](int a, int b) { return before(a, b); }),
                     slot);
        return slot;
    }
    void unlinkFromOrder(int slot) {
        auto it = std::find(order.begin(), order.end(), slot);
        if (it != order.end()) order.erase(it);
        if (schema->uniqueName) byName.remove(folded(nameOf(slot)), slot);
    }

    void adopt(CatalogueRows&& rows) {
        ++revision;
        rowid = std::move(rows.rowid);
        num = std::move(rows.num);
        text = std::move(rows.text);
        alive.assign(slots(), 1);
        passesValid = false;
        byName.clear();
        order.resize(slots());
        std::iota(order.begin(), order.end(), 0);
        if (schema->sortedByName) {
            // One sort key per name is much cheaper than collating at every comparison.
            const std::vector<QCollatorSortKey> keys = collationKeys(collator, text[0]);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const int c = keys[size_t(a)].compare(keys[size_t(b)]);
                return c != 0 ? c < 0 : rowid[size_t(a)] < rowid[size_t(b)];
            });
        }
        if (schema->uniqueName) {
            byName.reserve(qsizetype(slots()));
            for (size_t s = 0; s < slots(); ++s) byName.insert(folded(text[0][s]), int(s));
        }
        rowsDirty = true;
    }

    [[noreturn]] void failNoColumn(QStringView name) const {
        throw Failure(QStringLiteral("В таблице %1 нет столбца «%2».").arg(schema->table, name.toString()));
    }
};

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

std::unique_ptr<Table> Table::open(const QString& path, const TableSchema& schema) {
    std::unique_ptr<Table> t(new Table);
    t->d->schema = &schema;
    t->d->collator.setCaseSensitivity(Qt::CaseInsensitive);
    t->d->store = SqliteCatalogue::open(path, schema);
    t->d->adopt(t->d->store->load());
    t->d->rebuildVisible();
    t->d->firstCurrent();
    t->d->rowsDirty = false;
    t->d->notifiedCurrent = t->d->current;
    t->d->notifiedSlot = t->d->currentIdentity();
    return t;
}

const TableSchema& Table::schema() const { return *d->schema; }
QString Table::fileName() const { return d->store->path(); }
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
    if (rows.empty()) return 0;
    QSet<QString> names;
    for (CatalogueRow& row : rows) {
        for (int c = 0; c < d->columns(); ++c) {
            const TableColumn& col = d->schema->columns[size_t(c)];
            if (col.text) row.text[size_t(c)] = CellFormat::cutToWidth(row.text[size_t(c)], col.width);
        }
        if (!d->schema->uniqueName) continue;
        const QString key = folded(row.text[0]);
        if (d->byName.contains(key) || names.contains(key))
            throw Failure(QStringLiteral("В каталоге \"%1\" уже есть запись с именем «%2». Записи не сохранены.")
                              .arg(fileName(), row.text[0]));
        names.insert(key);
    }
    int refused = -1;
    const std::vector<int64_t> ids = d->store->insertMany(rows, refused);  // throws, leaving everything as it was
    ++d->revision;

    const int currentSlot = d->currentIdentity();
    std::vector<int> added;
    added.reserve(rows.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const int slot = int(d->slots());
        d->rowid.push_back(ids[i]);
        for (int c = 0; c < d->columns(); ++c) {
            if (d->schema->columns[size_t(c)].text)
                d->text[size_t(c)].push_back(std::move(rows[i].text[size_t(c)]));
            else
                d->num[size_t(c)].push_back(rows[i].num[size_t(c)]);
        }
        d->alive.push_back(1);
        if (d->schema->uniqueName) d->byName.insert(folded(d->nameOf(slot)), slot);
        added.push_back(slot);
    }
    // Sorting the new rows by key and merging them in costs far less than placing each alone.
    if (d->schema->sortedByName) {
        std::vector<QString> names;
        names.reserve(added.size());
        for (int slot : added) names.push_back(d->nameOf(slot));
        const std::vector<QCollatorSortKey> keys = collationKeys(d->collator, names);
        std::vector<size_t> byKey(added.size());
        std::iota(byKey.begin(), byKey.end(), size_t(0));
        std::stable_sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<int> sorted;
        sorted.reserve(added.size());
        for (size_t k : byKey) sorted.push_back(added[k]);
        added.swap(sorted);
    }
    const auto middle = d->order.insert(d->order.end(), added.begin(), added.end());
    std::inplace_merge(d->order.begin(), middle, d->order.end(), [&](int a, int b) { return d->before(a, b); });
    d->passesValid = false;
    d->rebuildVisible();
    if (currentSlot >= 0)
        d->makeCurrentAt(currentSlot);
    else if (d->current == kNoRow)
        d->firstCurrent();
    d->currentDirty = true;
    notify();
    if (refused >= 0) {
        const QString message =
            QStringLiteral("Каталог \"%1\" не принял запись «%2».").arg(fileName(), rows[size_t(refused)].text[0]);
        if (!refusal) throw Failure(message);
        *refusal = message;
    }
    return int(added.size());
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
        if (d->filtered) d->rebuildVisible();
    }
    if (d->filtered) d->firstCurrent();
    notify();
}

QString Table::filter() const { return d->filterText; }

void Table::setFiltered(bool on) {
    settle();
    d->filtered = on;
    d->rebuildVisible();
    d->firstCurrent();
    notify();
}

bool Table::filtered() const { return d->filtered; }

// --- pending row ----------------------------------------------------------------------------

void Table::Insert() {
    settle();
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
        for (int slot : d->byName.values(folded(name)))
            if (inserting || slot != d->editSlot)
                throw Failure(
                    QStringLiteral("В каталоге \"%1\" уже есть запись с именем «%2» (%3). Запись не сохранена: "
                                   "измените имя.")
                        .arg(fileName(), name, d->nameOf(slot)));
    }

    int slot;
    if (inserting) {
        const int64_t id = d->store->insert(row);  // throws, leaving everything as it was
        slot = d->addSlot(id, row);
    } else {
        slot = d->editSlot;
        const QString oldName = d->nameOf(slot);
        d->store->update(d->rowid[size_t(slot)], oldName, row);
        const bool moved = d->schema->sortedByName && row.text[0] != oldName;
        if (d->schema->uniqueName) d->byName.remove(folded(oldName), slot);
        if (moved) d->order.erase(std::find(d->order.begin(), d->order.end(), slot));
        for (int c = 0; c < d->columns(); ++c) {
            if (d->schema->columns[size_t(c)].text)
                d->text[size_t(c)][size_t(slot)] = row.text[size_t(c)];
            else
                d->num[size_t(c)][size_t(slot)] = row.num[size_t(c)];
        }
        if (moved)
            d->order.insert(
                std::upper_bound(d->order.begin(), d->order.end(), slot, [&](int a, int b) { return d->before(a, b); }),
                slot);
        if (d->schema->uniqueName) d->byName.insert(folded(d->nameOf(slot)), slot);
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
    d->adopt(d->store->load());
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
        if (c == 0 && d->schema->uniqueName) return d->byName.contains(folded(wanted));
        const auto& texts = d->text[size_t(c)];
        for (int s : d->order)
            if (texts[size_t(s)].compare(wanted, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    const auto& nums = d->num[size_t(c)];
    if (value.isNull()) {
        for (int s : d->order)
            if (std::isnan(nums[size_t(s)])) return true;
        return false;
    }
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!ok) return false;
    for (int s : d->order)
        if (nums[size_t(s)] == wanted) return true;
    return false;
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
    setCurrentRow(row);
    if (d->current != row) return;  // settling refused or moved the row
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
