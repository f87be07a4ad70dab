#include "platform/table/SqliteCatalogue.h"
#include "platform/Failure.h"
#include "platform/table/NameIndex.h"
#include "platform/table/SqliteReason.h"
#include "platform/table/SqliteStatement.h"
#include "platform/table/Table.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <sqlite3.h>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr uint64_t kRowsPerPart = 4096;  // a smaller table is read on one connection
constexpr size_t kMaxParts = 16;
constexpr size_t kPartsPerReader = 4;

// Waiting for another copy's transaction: SQLite's own wait sleeps ever longer, up to 100 ms a
// time, and a copy that writes row after row leaves the file free only for moments between its
// transactions, which such long sleeps mostly miss. Looking again every millisecond for the same
// two seconds takes its turn in one of those moments.
int waitBriefly(void* since, int attempt) {
    auto* timer = static_cast<QElapsedTimer*>(since);
    if (attempt == 0) timer->start();
    if (timer->elapsed() >= kBusyTimeoutMs) return 0;
    sqlite3_sleep(1);
    return 1;
}

QString fromSqlite(const unsigned char* text, int bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// A number column written as text by some outside tool: an empty text is a blank, a plain
// number is that number, anything else is an error.
bool numberFromText(const QString& text, double& value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);  // "nan" and "inf" are words, not numbers
}

// A number cell as the program reads it: false for a value that is no number. The cell is
// taken as a value once, which spares the row's bounds and error checks of each column call.
bool numberValue(sqlite3_value* cell, double& value) {
    value = std::numeric_limits<double>::quiet_NaN();
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: value = double(sqlite3_value_int64(cell)); return true;
    case SQLITE_FLOAT: value = sqlite3_value_double(cell); return true;
    case SQLITE_TEXT: return numberFromText(fromSqlite(sqlite3_value_text(cell), sqlite3_value_bytes(cell)), value);
    default: return false;
    }
}

bool numberCell(sqlite3_stmt* st, int i, double& value) { return numberValue(sqlite3_column_value(st, i), value); }

QString textCell(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return QString();
    return fromSqlite(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i));
}

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool sameText(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }

QString folded(const QString& name) { return name.toCaseFolded(); }

}

SqliteCatalogue::SqliteCatalogue(const QString& path, const TableSchema& schema) : path_(path), schema_(schema) {}

SqliteCatalogue::~SqliteCatalogue() {
    if (checker_.joinable()) checker_.join();
    sqlite3_finalize(insert_);
    sqlite3_finalize(select_);
    sqlite3_finalize(remove_);
    sqlite3_finalize(count_);
    sqlite3_close_v2(db_);
}

void SqliteCatalogue::failOpen(const QString& reason) const {
    throw Failure(QStringLiteral("Не удалось открыть каталог \"%1\": %2.").arg(path_, reason));
}

std::unique_ptr<SqliteCatalogue> SqliteCatalogue::open(const QString& path, const TableSchema& schema) {
    // Without SQLite's memory statistics, whose one lock every allocation takes, the
    // connections that read a catalogue side by side do not wait on each other. Too late once
    // SQLite is in use, which does no harm.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    // A heap gives back what is freed at its top once that passes a mebibyte. Left to itself,
    // glibc raises the threshold as large blocks are freed, and after a large catalogue the
    // reading threads' heaps kept tens of megabytes no longer used.
    static const int trimmed = mallopt(M_TRIM_THRESHOLD, 1 << 20);
    (void)trimmed;
    std::unique_ptr<SqliteCatalogue> c(new SqliteCatalogue(path, schema));
    const QFileInfo info(path);
    if (!info.exists()) c->failOpen(QStringLiteral("файл не найден"));
    if (info.isDir()) c->failOpen(QStringLiteral("это папка, а не файл"));
    if (!info.isReadable()) c->failOpen(QStringLiteral("нет доступа к файлу"));

    // No SQLITE_OPEN_CREATE: a catalogue file is never made here. A write-protected file opens
    // for reading only, and then every write fails with a clear message. A connection is only
    // ever used by the thread that opened it, so it needs no lock of its own.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &c->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) c->failOpen(sqliteReason(nullptr, rc));
    sqlite3_busy_handler(c->db_, waitBriefly, &c->busySince_);
    // A large import touches most pages of the name index in every batch; a cache that holds
    // them keeps SQLite from spilling and re-reading them.
    sqlite3_exec(c->db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    sqlite3_extended_result_codes(c->db_, 1);

    auto reasonFor = [&](int code) { return sqliteReason(c->db_, code); };

    {
        SqliteStatement find(
            c->db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
        if (find.prepareResult() != SQLITE_OK) c->failOpen(reasonFor(find.prepareResult()));
        const QByteArray table = schema.table.toUtf8();
        sqlite3_bind_text(find.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(find.get());
        if (rc == SQLITE_DONE) c->failOpen(QStringLiteral("в файле нет таблицы %1").arg(schema.table));
        if (rc != SQLITE_ROW) c->failOpen(reasonFor(rc));
    }
    {
        SqliteStatement info(c->db_, QStringLiteral("PRAGMA table_info(%1)").arg(quotedIdentifier(schema.table)));
        if (info.prepareResult() != SQLITE_OK) c->failOpen(reasonFor(info.prepareResult()));
        QSet<QString> present;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
            present.insert(
                fromSqlite(sqlite3_column_text(info.get(), 1), sqlite3_column_bytes(info.get(), 1)).toLower());
        if (rc != SQLITE_DONE) c->failOpen(reasonFor(rc));
        for (const TableColumn& col : schema.columns)
            if (!present.contains(col.name.toLower()))
                c->failOpen(QStringLiteral("в таблице %1 нет столбца %2").arg(schema.table, col.name));
    }
    {
        SqliteStatement rowid(c->db_,
                              QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quotedIdentifier(schema.table)));
        if (rowid.prepareResult() != SQLITE_OK)
            c->failOpen(
                QStringLiteral("таблица %1 создана без rowid, такой каталог не поддерживается").arg(schema.table));
    }
    return c;
}

// One stretch of rowids read on one connection, and how that went.
struct SqliteCatalogue::Part {
    int64_t from = 0, to = 0;  // rowids, both included
    CatalogueRows rows;
    int rc = -1;  // -1 until read; then SQLITE_OK, or what failed: `failure` or SQLite's reason
    QString failure;
    NameCollation::Keys keys;
};

void SqliteCatalogue::readPart(sqlite3* db, Part& part, const NameCollation* keyNames) const {
    part.rc = SQLITE_OK;
    part.failure.clear();
    const size_t columns = schema_.columns.size();
    QStringList names;
    for (const TableColumn& col : schema_.columns) names << quotedIdentifier(col.name);
    SqliteStatement select(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid")
                                   .arg(names.join(QLatin1String(", ")), quotedIdentifier(schema_.table)));
    if (select.prepareResult() != SQLITE_OK) {
        part.rc = select.prepareResult();
        return;
    }
    CatalogueRows& rows = part.rows;
    rows = CatalogueRows();
    rows.num.resize(columns);
    rows.text.resize(columns);
    sqlite3_stmt* st = select.get();
    sqlite3_bind_int64(st, 1, part.from);
    sqlite3_bind_int64(st, 2, part.to);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        rows.rowid.push_back(sqlite3_column_int64(st, 0));
        for (size_t c = 0; c < columns; ++c) {
            const int i = int(c) + 1;
            sqlite3_value* cell = sqlite3_column_value(st, i);
            const int type = sqlite3_value_type(cell);
            if (schema_.columns[c].text) {
                if (type == SQLITE_NULL)
                    rows.text[c].pushBlank();
                else
                    rows.text[c].pushUtf8(reinterpret_cast<const char*>(sqlite3_value_text(cell)),
                                          sqlite3_value_bytes(cell));
                continue;
            }
            if (type == SQLITE_NULL) {
                rows.num[c].pushBlank();
                continue;
            }
            double value;
            if (!numberValue(cell, value)) {
                const size_t nameColumn = 0;
                const QString name = schema_.columns[nameColumn].text && !rows.text[nameColumn].empty()
                                         ? rows.text[nameColumn].text(rows.text[nameColumn].size() - 1)
                                         : QString();
                part.rc = SQLITE_MISMATCH;
                part.failure =
                    QStringLiteral("в записи «%1» в столбце %2 стоит не число").arg(name, schema_.columns[c].name);
                return;
            }
            rows.num[c].push_back(value);
        }
    }
    if (rc != SQLITE_DONE) {
        part.rc = rc;
        return;
    }
    // The names' hashes and keys are worked out here, beside the other parts' reading: the
    // table then only places the hashes and merges the sorted keys.
    rows.nameHashes.resize(rows.rowid.size());
    for (size_t r = 0; r < rows.rowid.size(); ++r) rows.nameHashes[r] = NameIndex::foldedHash(rows.text[0].view(r));
    if (keyNames) {
        part.keys = keyNames->keys(rows.text[0], 0, int(rows.rowid.size()));
        part.keys.sortInPlace(rows.rowid);
    }
}

CatalogueRows SqliteCatalogue::load(const NameCollation* keyNames) {
    const size_t columns = schema_.columns.size();
    // Taken before the rows: a commit by another copy while they are read then shows as a
    // change at the next look, at worst one re-read too many, never one missed.
    const int64_t version = dataVersion();
    auto fail = [&](const QString& reason) {
        throw Failure(QStringLiteral("Не удалось прочитать каталог \"%1\": %2.").arg(path_, reason));
    };

    // The read transaction: once this connection holds the file for reading, no other copy can
    // commit until it ends (the rollback journal), so the other connections read what it sees.
    struct ReadTransaction {
        sqlite3* db;
        ~ReadTransaction() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    };
    int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(sqliteReason(db_, rc));
    ReadTransaction transaction{db_};
    int64_t first = 0, last = -1;
    bool wal = false;
    {
        // Each end by itself, which SQLite finds without reading the table.
        auto end = [&](const char* function, int64_t& to) {
            SqliteStatement bound(db_, QStringLiteral("SELECT %1(rowid) FROM %2")
                                           .arg(QLatin1String(function), quotedIdentifier(schema_.table)));
            if (bound.prepareResult() != SQLITE_OK) fail(sqliteReason(db_, bound.prepareResult()));
            rc = sqlite3_step(bound.get());
            if (rc != SQLITE_ROW) fail(sqliteReason(db_, rc));
            if (sqlite3_column_type(bound.get(), 0) != SQLITE_NULL) to = sqlite3_column_int64(bound.get(), 0);
        };
        end("min", first);
        end("max", last);
        SqliteStatement mode(db_, QStringLiteral("PRAGMA journal_mode"));
        if (mode.prepareResult() == SQLITE_OK && sqlite3_step(mode.get()) == SQLITE_ROW)
            wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") == 0;
    }

    // A write-ahead log lets other copies commit meanwhile, and each connection would see its
    // own moment: such a file is read on this connection alone.
    const uint64_t span = last >= first ? uint64_t(last) - uint64_t(first) + 1 : 0;
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // One thread stays for the file's check.
    const size_t readers =
        wal ? 1
            : size_t(std::clamp<uint64_t>(span / kRowsPerPart, 1,
                                          std::min<size_t>(std::max<size_t>(1, hardware - 1), kMaxParts)));
    // Several parts a reader, each reader taking the next part left: one that starts late, or
    // that the machine's other work holds up, reads fewer of them.
    const size_t parts =
        readers == 1 ? 1 : size_t(std::min<uint64_t>(readers * kPartsPerReader, span / (kRowsPerPart / 4)));
    std::vector<Part> read(parts);
    for (size_t p = 0; p < parts; ++p) {
        read[p].from = p == 0 ? std::numeric_limits<int64_t>::min() : int64_t(uint64_t(first) + span * p / parts);
        read[p].to = p + 1 == parts ? std::numeric_limits<int64_t>::max()
                                    : int64_t(uint64_t(first) + span * (p + 1) / parts) - 1;
    }

    std::atomic<size_t> next{0};
    auto readParts = [&](sqlite3* db) {
        for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) readPart(db, read[p], keyNames);
    };
    // A reader that cannot open the file takes no part. It reads the file mapped, as the check
    // does: no page cache to fill, and the read transaction on the first connection keeps every
    // copy of the program from changing or shortening the file under the mapping.
    auto readOnOwnConnection = [&] {
        sqlite3* own = nullptr;
        if (sqlite3_open_v2(path_.toUtf8().constData(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK) {
            sqlite3_exec(own, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
            readParts(own);
        }
        sqlite3_close_v2(own);
    };
    // The file's check: a large file's beside the reading and what follows it, a small one's
    // here and now.
    if (!checked_ && !checker_.joinable()) {
        if (parts > 1) {
            try {
                checker_ = std::thread([this] { checkOwn(); });
            } catch (const std::system_error&) {
                // No thread to be had: finishCheck() checks here.
            }
        } else {
            checkOn(db_);
        }
    }
    std::vector<std::thread> threads;
    try {
        for (size_t r = 1; r < readers; ++r) threads.emplace_back(readOnOwnConnection);
    } catch (const std::system_error&) {
        // No thread to be had: the parts are read by those there are.
    }
    readParts(db_);
    for (std::thread& t : threads) t.join();
    // A part another connection could not read (it waited on a writer) is read again here,
    // where the file is held already; then the parts in order.
    for (size_t p = 0; p < parts; ++p)
        if (read[p].rc != SQLITE_OK && read[p].failure.isEmpty()) readPart(db_, read[p], keyNames);
    for (const Part& part : read) {
        if (part.failure.isEmpty() && part.rc == SQLITE_OK) continue;
        // A damaged file is told as damaged, whatever the reading met first.
        if (!checked_) finishCheck();
        if (!part.failure.isEmpty()) fail(part.failure);
        fail(sqliteReason(db_, part.rc));
    }

    if (parts == 1) {
        loadedVersion_ = version;
        if (keyNames) read[0].rows.nameKeys.push_back(std::move(read[0].keys));
        return std::move(read[0].rows);
    }
    // The parts joined, each column at its final width from the start, the columns side by side.
    CatalogueRows rows;
    rows.num.resize(columns);
    rows.text.resize(columns);
    size_t total = 0;
    for (const Part& part : read) total += part.rows.rowid.size();
    rows.rowid.reserve(total);
    rows.nameHashes.reserve(total);
    for (Part& part : read) {
        if (keyNames) {
            part.keys.offsetSlots(int(rows.rowid.size()));
            rows.nameKeys.push_back(std::move(part.keys));
        }
        rows.rowid.insert(rows.rowid.end(), part.rows.rowid.begin(), part.rows.rowid.end());
        rows.nameHashes.insert(rows.nameHashes.end(), part.rows.nameHashes.begin(), part.rows.nameHashes.end());
    }
    auto join = [&](size_t c) {
        if (schema_.columns[c].text) {
            size_t chars = 0;
            for (const Part& part : read) chars += part.rows.text[c].characters();
            rows.text[c].reserve(total, chars);
            for (const Part& part : read) rows.text[c].append(part.rows.text[c]);
            return;
        }
        NumberColumn::Width width = NumberColumn::Width::Int8;
        for (const Part& part : read) width = std::max(width, part.rows.num[c].width());
        rows.num[c].reserveAs(width, total);
        for (const Part& part : read) rows.num[c].append(part.rows.num[c]);
    };
    const size_t joiners = std::min(readers, columns);
    std::vector<std::thread> joining;
    auto joinEvery = [&](size_t first) {
        for (size_t c = first; c < columns; c += joiners) join(c);
    };
    size_t started = 1;
    try {
        for (; started < joiners; ++started) joining.emplace_back(joinEvery, started);
    } catch (const std::system_error&) {}
    joinEvery(0);
    for (size_t j = started; j < joiners; ++j) joinEvery(j);
    for (std::thread& t : joining) t.join();
    loadedVersion_ = version;
    // The rows in memory are the file's again.
    fileNames_.clear();
    namesVersion_ = -1;
    return rows;
}

bool SqliteCatalogue::checkOn(sqlite3* db) {
    SqliteStatement st(db, QStringLiteral("PRAGMA quick_check"));
    int r = st.prepareResult();
    if (r == SQLITE_OK) r = sqlite3_step(st.get());
    if (r == SQLITE_ROW) {
        const QString verdict = fromSqlite(sqlite3_column_text(st.get(), 0), sqlite3_column_bytes(st.get(), 0));
        if (verdict != QLatin1String("ok")) damage_ = QStringLiteral("файл повреждён (%1)").arg(verdict.left(200));
    } else if (db == db_ || !(r == SQLITE_BUSY || r == SQLITE_LOCKED || r == SQLITE_CANTOPEN)) {
        damage_ = sqliteReason(db, r);
    } else {
        return false;  // this connection could not look: the program's own will
    }
    checkDone_ = true;
    return true;
}

void SqliteCatalogue::checkOwn() {
    sqlite3* own = nullptr;
    if (sqlite3_open_v2(path_.toUtf8().constData(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        // The check reads every page once: mapped, they are not copied into a page cache, and
        // the reading beside it has the memory to itself (a tenth off a large file's open).
        // While the check runs this connection holds the file's shared lock, so no copy of the
        // program can change or shorten the file under the mapping.
        sqlite3_exec(own, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        checkOn(own);
    }
    sqlite3_close_v2(own);
}

void SqliteCatalogue::finishCheck() {
    if (checker_.joinable()) checker_.join();
    if (checked_) return;
    if (!checkDone_) checkOn(db_);
    checked_ = true;
    if (!damage_.isEmpty()) failOpen(std::exchange(damage_, QString()));
}

int64_t SqliteCatalogue::dataVersion() {
    SqliteStatement st(db_, QStringLiteral("PRAGMA data_version"));
    if (st.prepareResult() != SQLITE_OK || sqlite3_step(st.get()) != SQLITE_ROW) return -2;
    return sqlite3_column_int64(st.get(), 0);
}

bool SqliteCatalogue::changedElsewhere() {
    const int64_t v = dataVersion();
    return v < 0 || v != loadedVersion_;
}

void SqliteCatalogue::failWrite(int rc) const {
    QString reason;
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        reason =
            QStringLiteral("файл занят другой копией программы или другой программой. Попробуйте ещё раз чуть позже");
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: reason = readOnlyReason(path_); break;
    case SQLITE_FULL: reason = QStringLiteral("на диске нет места"); break;
    case SQLITE_CONSTRAINT:
        reason = QStringLiteral("запись с таким именем уже есть (её могла добавить другая копия программы)");
        break;
    case SQLITE_IOERR:
        // A journal that cannot be made in a write-protected folder shows up as an I/O error.
        if (sqlite3_system_errno(db_) == EACCES || sqlite3_system_errno(db_) == EROFS ||
            sqlite3_system_errno(db_) == EPERM)
            reason = readOnlyReason(path_);
        else
            reason = sqliteReason(db_, rc);
        break;
    default: reason = sqliteReason(db_, rc); break;
    }
    throw Failure(QStringLiteral("Не удалось сохранить изменение в каталоге \"%1\": %2. Изменение не записано.")
                      .arg(path_, reason));
}

sqlite3_stmt* SqliteCatalogue::statement(sqlite3_stmt*& cache, const QString& sql) {
    if (!cache) {
        const int rc =
            sqlite3_prepare_v3(db_, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &cache, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(cache);
            cache = nullptr;
            failWrite(rc);
        }
    }
    sqlite3_reset(cache);
    sqlite3_clear_bindings(cache);
    return cache;
}

void SqliteCatalogue::begin() {
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) failWrite(rc);
}

void SqliteCatalogue::rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteCatalogue::commit() {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) failWrite(rc);
}

void SqliteCatalogue::bindText(sqlite3_stmt* st, int parameter, const QString& text) {
    if (text.isNull()) {
        sqlite3_bind_null(st, parameter);
        return;
    }
    // SQLite converts the UTF-16 itself, without a copy of ours in between.
    sqlite3_bind_text16(st, parameter, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void SqliteCatalogue::bindRow(sqlite3_stmt* st, const CatalogueRow& row, int firstParameter) {
    for (size_t c = 0; c < schema_.columns.size(); ++c) {
        const int p = firstParameter + int(c);
        const TableColumn& col = schema_.columns[c];
        if (col.text)
            bindText(st, p, row.text[c]);
        else if (std::isnan(row.num[c]))
            sqlite3_bind_null(st, p);
        else
            sqlite3_bind_double(st, p, row.num[c]);
    }
}

int64_t SqliteCatalogue::rowCount() {
    sqlite3_stmt* st =
        statement(count_, QStringLiteral("SELECT count(*) FROM %1").arg(quotedIdentifier(schema_.table)));
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) failWrite(rc);
    const int64_t n = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return n;
}

bool SqliteCatalogue::mayReplaceRows() {
    SqliteStatement version(db_, QStringLiteral("PRAGMA schema_version"));
    if (version.prepareResult() != SQLITE_OK || sqlite3_step(version.get()) != SQLITE_ROW) return true;
    const int64_t now = sqlite3_column_int64(version.get(), 0);
    if (now == replaceSchema_) return mayReplace_;
    // Any mention of the word, in a name or a text as well, counts: a needless count at worst.
    SqliteStatement rules(db_, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%replace%'"));
    if (rules.prepareResult() != SQLITE_OK || sqlite3_step(rules.get()) != SQLITE_ROW) return true;
    mayReplace_ = sqlite3_column_int64(rules.get(), 0) != 0;
    replaceSchema_ = now;
    return mayReplace_;
}

void SqliteCatalogue::transaction(const std::function<Written()>& body) {
    begin();
    try {
        namesInUse_ = false;
        if (schema_.uniqueName) readNamesIfChangedElsewhere();
        // Triggers' changes count in the total; rows a REPLACE rule deletes show only in the count.
        const int64_t changesBefore = sqlite3_total_changes64(db_);
        const bool counted = mayReplaceRows();
        const int64_t rowsBefore = counted ? rowCount() : 0;
        const Written written = body();
        if (sqlite3_total_changes64(db_) - changesBefore != written.changes ||
            (counted && rowCount() - rowsBefore != written.growth))
            throw Failure(QStringLiteral("Не удалось сохранить изменение в каталоге \"%1\": правило, заданное в "
                                         "самом файле (например, триггер), изменило бы или удалило бы и другие "
                                         "записи. Изменение отменено, каталог оставлен как был.")
                              .arg(path_));
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

void SqliteCatalogue::readNamesIfChangedElsewhere() {
    const int64_t version = dataVersion();
    if (version >= 0 && version == loadedVersion_) return;
    namesInUse_ = true;
    if (version >= 0 && version == namesVersion_) return;
    fileNames_.clear();
    namesVersion_ = -1;
    SqliteStatement select(db_, QStringLiteral("SELECT rowid, %1 FROM %2")
                                    .arg(quotedIdentifier(schema_.columns[0].name), quotedIdentifier(schema_.table)));
    if (select.prepareResult() != SQLITE_OK) failWrite(select.prepareResult());
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const QString name = textCell(select.get(), 1);
        fileNames_.insert(folded(name), StoredName{sqlite3_column_int64(select.get(), 0), name});
    }
    if (rc != SQLITE_DONE) failWrite(rc);
    namesVersion_ = version;
}

void SqliteCatalogue::checkNameFree(const QString& name, int64_t exceptRowid) {
    if (!namesInUse_) return;
    const QString key = folded(name);
    for (auto it = fileNames_.constFind(key); it != fileNames_.cend() && it.key() == key; ++it)
        if (it->rowid != exceptRowid)
            throw NameTaken(
                QStringLiteral("В каталоге \"%1\" уже есть запись с именем «%2» (%3).").arg(path_, name, it->name),
                name, it->name);
}

// Keeps the names read from the file in step with a committed write of this connection.
void SqliteCatalogue::noteName(const QString& name, int64_t rowid, bool added) {
    if (namesVersion_ < 0) return;
    const QString key = folded(name);
    if (added) {
        fileNames_.insert(key, StoredName{rowid, name});
        return;
    }
    for (auto it = fileNames_.find(key); it != fileNames_.end() && it.key() == key; ++it)
        if (it->rowid == rowid) {
            fileNames_.erase(it);
            return;
        }
}

sqlite3_stmt* SqliteCatalogue::insertStatement() {
    QStringList names, params;
    for (size_t c = 0; c < schema_.columns.size(); ++c) {
        names << quotedIdentifier(schema_.columns[c].name);
        params << QStringLiteral("?%1").arg(c + 1);
    }
    return statement(insert_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quotedIdentifier(schema_.table), names.join(QLatin1String(", ")),
                                       params.join(QLatin1String(", "))));
}

int64_t SqliteCatalogue::insert(const CatalogueRow& row) {
    sqlite3_stmt* st = insertStatement();
    int64_t rowid = 0;
    transaction([&] {
        if (schema_.uniqueName) checkNameFree(row.text[0], -1);
        bindRow(st, row, 1);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) failWrite(rc);
        // A catalogue made by hand may drop a row quietly (ON CONFLICT IGNORE, a trigger).
        if (sqlite3_changes(db_) != 1)
            throw Failure(QStringLiteral("Каталог \"%1\" не принял запись «%2».").arg(path_, row.text[0]));
        rowid = sqlite3_last_insert_rowid(db_);
        return Written{1, 1};
    });
    if (schema_.uniqueName) noteName(row.text[0], rowid, true);
    return rowid;
}

std::vector<int64_t> SqliteCatalogue::insertMany(const std::vector<CatalogueRow>& rows, int& refused) {
    sqlite3_stmt* st = insertStatement();
    std::vector<int64_t> rowids;
    rowids.reserve(rows.size());
    refused = -1;
    transaction([&] {
        if (schema_.uniqueName)
            for (const CatalogueRow& row : rows) checkNameFree(row.text[0], -1);
        for (const CatalogueRow& row : rows) {
            bindRow(st, row, 1);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            // A constraint failure undoes that one statement only: the rows before it stay.
            if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc == SQLITE_DONE && sqlite3_changes(db_) != 1)) {
                refused = int(rowids.size());
                break;
            }
            if (rc != SQLITE_DONE) failWrite(rc);
            rowids.push_back(sqlite3_last_insert_rowid(db_));
        }
        return Written{int64_t(rowids.size()), int64_t(rowids.size())};
    });
    if (schema_.uniqueName)
        for (size_t i = 0; i < rowids.size(); ++i) noteName(rows[i].text[0], rowids[i], true);
    return rowids;
}

void SqliteCatalogue::failChangedElsewhere(const QString& name, const QString& what) const {
    throw Failure(QStringLiteral("Запись «%1» в каталоге \"%2\" была изменена или удалена другой копией программы, "
                                 "поэтому %3.")
                      .arg(name, path_, what));
}

CatalogueRow SqliteCatalogue::update(int64_t rowid, const CatalogueRow& before, const CatalogueRow& after) {
    const size_t n = schema_.columns.size();
    std::vector<size_t> changed;
    for (size_t c = 0; c < n; ++c)
        if (schema_.columns[c].text ? !sameText(before.text[c], after.text[c])
                                    : !sameNumber(before.num[c], after.num[c]))
            changed.push_back(c);
    QStringList names;
    for (const TableColumn& col : schema_.columns) names << quotedIdentifier(col.name);
    sqlite3_stmt* select =
        statement(select_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                               .arg(names.join(QLatin1String(", ")), quotedIdentifier(schema_.table)));
    const QString& name = before.text[0];
    const QString notWritten = QStringLiteral("изменение не записано. Отмените правку, чтобы перечитать каталог");
    CatalogueRow stored = after;
    transaction([&] {
        if (schema_.uniqueName && !sameText(before.text[0], after.text[0])) checkNameFree(after.text[0], rowid);
        // The row as the file holds it now: it must still be the row this copy read, and every
        // cell about to be written must still hold what this copy saw there.
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() { sqlite3_reset(st); }
        } reset{select};
        sqlite3_bind_int64(select, 1, rowid);
        int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) failChangedElsewhere(name, notWritten);
        if (rc != SQLITE_ROW) failWrite(rc);
        if (!sameText(textCell(select, 0), name)) failChangedElsewhere(name, notWritten);
        for (size_t c = 0; c < n; ++c) {
            const bool writing = std::find(changed.begin(), changed.end(), c) != changed.end();
            if (schema_.columns[c].text) {
                const QString now = textCell(select, int(c));
                if (writing && !sameText(now, before.text[c])) failChangedElsewhere(name, notWritten);
                if (!writing) stored.text[c] = now;
            } else {
                double now;
                const bool readable = numberCell(select, int(c), now);
                if (writing && (!readable || !sameNumber(now, before.num[c]))) failChangedElsewhere(name, notWritten);
                if (!writing && readable) stored.num[c] = now;
            }
        }
        if (changed.empty()) return Written{};

        QStringList sets;
        for (size_t k = 0; k < changed.size(); ++k)
            sets << QStringLiteral("%1 = ?%2").arg(quotedIdentifier(schema_.columns[changed[k]].name)).arg(k + 1);
        SqliteStatement write(db_, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                       .arg(quotedIdentifier(schema_.table), sets.join(QLatin1String(", ")))
                                       .arg(changed.size() + 1));
        if (write.prepareResult() != SQLITE_OK) failWrite(write.prepareResult());
        for (size_t k = 0; k < changed.size(); ++k) {
            const size_t c = changed[k];
            const int p = int(k) + 1;
            if (schema_.columns[c].text)
                bindText(write.get(), p, after.text[c]);
            else if (std::isnan(after.num[c]))
                sqlite3_bind_null(write.get(), p);
            else
                sqlite3_bind_double(write.get(), p, after.num[c]);
        }
        sqlite3_bind_int64(write.get(), int(changed.size()) + 1, rowid);
        rc = sqlite3_step(write.get());
        if (rc != SQLITE_DONE) failWrite(rc);
        if (sqlite3_changes(db_) != 1) failChangedElsewhere(name, notWritten);
        return Written{1, 0};
    });
    if (schema_.uniqueName && !sameText(before.text[0], after.text[0])) {
        noteName(before.text[0], rowid, false);
        noteName(after.text[0], rowid, true);
    }
    return stored;
}

void SqliteCatalogue::remove(int64_t rowid, const QString& expectedName) {
    sqlite3_stmt* st =
        statement(remove_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1 AND %2 IS ?2")
                               .arg(quotedIdentifier(schema_.table), quotedIdentifier(schema_.columns[0].name)));
    transaction([&] {
        sqlite3_bind_int64(st, 1, rowid);
        bindText(st, 2, expectedName);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) failWrite(rc);
        if (sqlite3_changes(db_) == 0)
            failChangedElsewhere(expectedName, QStringLiteral("она не удалена. Обновите каталог и повторите"));
        return Written{1, -1};
    });
    if (schema_.uniqueName) noteName(expectedName, rowid, false);
}
