/*
 * Opens a catalogue file from outside, SQLite or Paradox, and hands out its records one at a time
 * as a name plus a fixed row of 32-bit numbers. For SQLite, open() restricts the connection,
 * checks the file, picks the table, maps its columns and prepares the row query, in that order,
 * because each step relies on the ones before it. The caller then calls next() until it returns
 * false, and numbers() in between for the current record. Both formats fill the same table name,
 * count and column indexes, so next() and numbers() just branch on paradox_. Refusals are thrown
 * as a Failure that names the file.
 */
#include "platform/table/ForeignCatalogue.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/SqliteReason.h"
#include "platform/table/SqliteStatement.h"
#include "platform/table/Table.h"
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

// Tight enough that a hostile file cannot make a reader allocate or compute much, loose enough
// for any real catalogue (names are 50 characters, there are 26 columns we read).
constexpr int kMaxValueBytes = 1'000'000;
constexpr int kMaxSqlBytes = 100'000;
constexpr int kMaxColumns = 500;
constexpr int kMaxExprDepth = 100;
// Bounds the length of one compiled statement, not the steps it executes, so a table with many
// rows is not affected.
constexpr int kMaxVdbeOps = 250'000;

// Item column 0 is Name, so number i sits at schema column i + 1; callers add the 1 themselves,
// and the index is not checked.
const TableColumn& itemColumn(int i) { return TableSchema::items().columns[size_t(i)]; }

// Strict UTF-8: a name with broken bytes is not silently turned into something else.
bool decodeUtf8(const unsigned char* bytes, int size, QString& out) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(bytes), size));
    // `out` is filled even when this returns false, so a caller to whom the exact spelling matters
    // must look at the result.
    return !decoder.hasError();
}

}

// --- ForeignCatalogue -----------------------------------------------------------------------

ForeignCatalogue::ForeignCatalogue(const QString& path) : path_(path) { numberColumn_.fill(-1); }

// Both calls accept null, so this also works when open() threw halfway. The statement goes first,
// since sqlite3_close_v2 keeps a connection alive while statements on it remain. Closing also ends
// the read transaction begun in check().
ForeignCatalogue::~ForeignCatalogue() {
    sqlite3_finalize(rows_);
    sqlite3_close_v2(db_);
}

// Always throws, and callers rely on it: code after a failed test assumes the test held. The
// two-argument arg() substitutes in one pass, so a "%2" inside the path is left as it is.
void ForeignCatalogue::fail(const QString& reason) const {
    throw Failure(QStringLiteral("Файл \"%1\" не годится для импорта: %2.").arg(path_, reason));
}

void ForeignCatalogue::failSqlite(int rc) const { fail(sqliteReason(db_, rc)); }

// The object is owned from the first line, so a throw in any later step destroys it and releases
// what was opened. `waiting` is used by the Paradox branch alone.
std::unique_ptr<ForeignCatalogue> ForeignCatalogue::open(const QString& path, const std::function<void()>& waiting) {
    std::unique_ptr<ForeignCatalogue> f(new ForeignCatalogue(path));
    if (path.trimmed().isEmpty()) f->fail(QStringLiteral("путь к файлу не указан"));
    const QFileInfo info(path);
    // A link is refused by SQLite too; saying so here gives a clearer reason. Anything but a
    // plain file (a folder, a device, a pipe that would block the program) is refused outright.
    if (info.isSymLink()) f->fail(QStringLiteral("это ссылка, а не сам файл"));
    // Tested after the link, because exists() follows links: a link to a vanished file would
    // otherwise be reported as a missing file.
    if (!info.exists()) f->fail(QStringLiteral("файл не найден"));
    if (!info.isFile()) f->fail(QStringLiteral("это не обычный файл"));
    if (!info.isReadable()) f->fail(QStringLiteral("нет доступа к файлу"));
    // Both kinds of catalogue end in ".db": the header tells them apart.
    if (ParadoxCatalogue::isParadoxFile(path)) {
        f->openParadox(waiting);
        return f;
    }

    // An absolute path never reads as an SQLite URI, whatever the library's build options.
    const QByteArray file = info.absoluteFilePath().toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &f->db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite normally sets the handle even when opening fails, which lets the reason be read from
    // it and leaves the closing to the destructor.
    if (rc != SQLITE_OK) f->failSqlite(rc);
    sqlite3_extended_result_codes(f->db_, 1);
    f->harden();
    f->check();
    f->findTable();
    f->mapColumns();
    f->prepareRows();
    return f;
}

// Must run before the first statement that reads the file, so that the limits already hold while
// its schema is parsed.
void ForeignCatalogue::harden() {
    struct Setting {
        int op;
        int value;
    };
    const Setting settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_DQS_DDL, 0},
        {SQLITE_DBCONFIG_DQS_DML, 0},
    };
    // Each setting is read back through `now`. It starts at -1, which matches no wanted value, so
    // a library that does not apply a setting leads to a refusal rather than to reading on without
    // it.
    for (const Setting& s : settings) {
        int now = -1;
        if (sqlite3_db_config(db_, s.op, s.value, &now) != SQLITE_OK || now != s.value)
            fail(QStringLiteral("не удалось включить защитный режим SQLite"));
    }
    if (sqlite3_enable_load_extension(db_, 0) != SQLITE_OK)
        fail(QStringLiteral("не удалось запретить расширения SQLite"));

    // A longer value is not cut: the statement that meets it fails with SQLITE_TOOBIG, and the
    // import stops with that reason.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlBytes);
    sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, kMaxColumns);
    sqlite3_limit(db_, SQLITE_LIMIT_EXPR_DEPTH, kMaxExprDepth);
    sqlite3_limit(db_, SQLITE_LIMIT_COMPOUND_SELECT, 3);
    sqlite3_limit(db_, SQLITE_LIMIT_VDBE_OP, kMaxVdbeOps);
    sqlite3_limit(db_, SQLITE_LIMIT_FUNCTION_ARG, 8);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100);
    sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, 16);
    sqlite3_limit(db_, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    sqlite3_limit(db_, SQLITE_LIMIT_WORKER_THREADS, 0);

    // query_only stops any write even if something above were bypassed; cell_size_check finds
    // damaged pages before their cells are used.
    for (const char* pragma : {"PRAGMA query_only = 1", "PRAGMA cell_size_check = 1", "PRAGMA mmap_size = 0"}) {
        // With mmap_size = 0 pages come through ordinary reads, so a file that shrinks meanwhile
        // gives an error code instead of a memory fault.
        const int rc = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) failSqlite(rc);
    }
}

void ForeignCatalogue::check() {
    // One read transaction for the check, the count and every row: they all see the same file
    // even if another program writes it meanwhile.
    int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) failSqlite(rc);
    // BEGIN alone takes no snapshot; this first read does. The argument 1 stops the check at the
    // first problem, and an undamaged file yields the single row "ok".
    SqliteStatement check(db_, QStringLiteral("PRAGMA quick_check(1)"));
    if (check.prepareResult() != SQLITE_OK) failSqlite(check.prepareResult());
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) failSqlite(rc);
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!verdict || qstrcmp(verdict, "ok") != 0) fail(QStringLiteral("файл повреждён"));
}

// A table called Shmot in any letter case wins; without one, the sole ordinary table is taken. So
// Shmot beside Log gives Shmot, Items alone gives Items, and Items beside Log is refused as
// ambiguous.
void ForeignCatalogue::findTable() {
    SqliteStatement schema(db_, QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    if (schema.prepareResult() != SQLITE_OK) failSqlite(schema.prepareResult());
    QString shmot;
    bool shmotIsTable = false;
    QStringList tables;
    int rc;
    while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
        QString type, name, sql;
        decodeUtf8(sqlite3_column_text(schema.get(), 0), sqlite3_column_bytes(schema.get(), 0), type);
        decodeUtf8(sqlite3_column_text(schema.get(), 1), sqlite3_column_bytes(schema.get(), 1), name);
        decodeUtf8(sqlite3_column_text(schema.get(), 2), sqlite3_column_bytes(schema.get(), 2), sql);
        if (type == QLatin1String("index")) continue;
        // Only ordinary tables hold rows we read: a view or trigger runs the file's own SQL, a
        // virtual table runs module code, and SQLite's own tables are not catalogues.
        const bool ordinary = type == QLatin1String("table") &&
                              !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) &&
                              sql.simplified().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive);
        // A trigger may share its name with a table, so one called Shmot is passed over. A view or
        // virtual table of that name is remembered and refused below, even if another ordinary
        // table could have been used.
        if (name.compare(QLatin1String("Shmot"), Qt::CaseInsensitive) == 0 && type != QLatin1String("trigger")) {
            shmot = name;
            shmotIsTable = ordinary;
        }
        if (ordinary) tables << name;
    }
    if (rc != SQLITE_DONE) failSqlite(rc);
    if (!shmot.isEmpty()) {
        if (!shmotIsTable) fail(QStringLiteral("%1 в нём — не обычная таблица").arg(shmot));
        table_ = shmot;
        return;
    }
    if (tables.isEmpty()) fail(QStringLiteral("в нём нет ни одной таблицы"));
    if (tables.size() > 1) fail(QStringLiteral("в нём нет таблицы Shmot, а других таблиц несколько"));
    table_ = tables.front();
}

void ForeignCatalogue::mapColumns() {
    SqliteStatement info(db_, QStringLiteral("PRAGMA table_info(%1)").arg(quotedIdentifier(table_)));
    if (info.prepareResult() != SQLITE_OK) failSqlite(info.prepareResult());
    // realNames_[i] is the file's spelling of item column i (0 = Name), empty when missing.
    realNames_.assign(NumberCount + 1, QString());
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        QString name;
        // Field 1 of table_info is the column name. A name that is not valid UTF-8 is skipped,
        // which leaves the column as good as missing.
        if (!decodeUtf8(sqlite3_column_text(info.get(), 1), sqlite3_column_bytes(info.get(), 1), name)) continue;
        for (int i = 0; i <= NumberCount; ++i)
            if (realNames_[size_t(i)].isEmpty() && name.compare(itemColumn(i).name, Qt::CaseInsensitive) == 0)
                realNames_[size_t(i)] = name;
    }
    if (rc != SQLITE_DONE) failSqlite(rc);
    // Name alone is required here. A missing number column is refused later by numbers(), so a
    // table without some of them can still be walked for its names.
    if (realNames_[0].isEmpty()) fail(QStringLiteral("в таблице %1 нет столбца Name").arg(table_));
}

void ForeignCatalogue::prepareRows() {
    {
        SqliteStatement count(db_, QStringLiteral("SELECT count(*) FROM %1").arg(quotedIdentifier(table_)));
        if (count.prepareResult() != SQLITE_OK) failSqlite(count.prepareResult());
        const int rc = sqlite3_step(count.get());
        if (rc != SQLITE_ROW) failSqlite(rc);
        const int64_t n = sqlite3_column_int64(count.get(), 0);
        // count_ is an int, so a larger count is refused before the narrowing below.
        if (n < 0 || n > std::numeric_limits<int>::max()) fail(QStringLiteral("в нём слишком много записей"));
        count_ = int(n);
    }
    QStringList select{quotedIdentifier(realNames_[0])};
    for (int i = 0; i < NumberCount; ++i) {
        const QString& real = realNames_[size_t(i) + 1];
        if (real.isEmpty()) continue;
        // The size before the append is the result index of the column about to be added, with
        // Name at 0. If the first and third number columns exist and the second does not, the
        // indexes become 1, -1, 2.
        numberColumn_[size_t(i)] = int(select.size());
        select << quotedIdentifier(real);
    }
    // NOT INDEXED: the rows come in the table's own order, never in the order of some index.
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 NOT INDEXED").arg(select.join(QLatin1String(", ")), quotedIdentifier(table_));
    const int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &rows_, nullptr);
    if (rc != SQLITE_OK) failSqlite(rc);
}

// recNo_ is 1 on the first record. Once the end is reached, further calls keep returning false.
bool ForeignCatalogue::next() {
    if (done_) return false;
    if (paradox_) return nextParadox();
    const int rc = sqlite3_step(rows_);
    if (rc == SQLITE_DONE) {
        done_ = true;
        name_.clear();
        return false;
    }
    if (rc != SQLITE_ROW) {
        // Set before throwing, because stepping a failed statement again would start the query
        // over from the first row.
        done_ = true;
        failSqlite(rc);
    }
    ++recNo_;
    switch (sqlite3_column_type(rows_, 0)) {
    // NULL and empty text both end as a null QString, so a blank name has one form whichever way
    // the file stores it.
    case SQLITE_NULL: name_ = QString(); break;
    // fail() throws, so this does not run on into the default case. Unlike a step error it leaves
    // done_ unset, so a later next() moves on to the following record.
    case SQLITE_BLOB: fail(QStringLiteral("в записи %1 имя — не текст").arg(recNo_));
    default:
        // Numbers pass here too: SQLite converts them to text, so an integer 42 becomes the name
        // "42".
        if (!decodeUtf8(sqlite3_column_text(rows_, 0), sqlite3_column_bytes(rows_, 0), name_))
            fail(QStringLiteral("в записи %1 имя записано в неверной кодировке").arg(recNo_));
        if (name_.isEmpty()) name_ = QString();
    }
    return true;
}

// Needs a current record, that is, a next() that returned true. The result is all or nothing: one
// missing column or unusable cell throws.
ForeignCatalogue::Numbers ForeignCatalogue::numbers() const {
    if (recNo_ == 0 || done_) fail(QStringLiteral("нет текущей записи"));
    Numbers out{};
    for (int i = 0; i < NumberCount; ++i) {
        const QString& column = itemColumn(i + 1).name;
        const int c = numberColumn_[size_t(i)];
        if (c < 0) fail(QStringLiteral("в таблице %1 нет столбца %2").arg(table_, column));
        // Adds the record and column to a reason and throws; the two readers below count on it not
        // returning.
        const Refusal bad = [&](const QString& what) {
            fail(QStringLiteral("в записи «%1» в столбце %2 %3").arg(name_, column, what));
        };
        const std::optional<int32_t> value = paradox_ ? paradoxNumber(c, bad) : sqliteNumber(c, bad);
        if (!value) bad(QStringLiteral("число не помещается в целое 32-разрядное"));
        out[size_t(i)] = *value;
    }
    return out;
}

// Returns the cell as a whole number, with a blank as 0. An empty result means the number does not
// fit, which numbers() turns into a refusal: 2147483647 is accepted, 2147483648 is not.
std::optional<int32_t> ForeignCatalogue::sqliteNumber(int c, const Refusal& bad) const {
    switch (sqlite3_column_type(rows_, c)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: {
        const int64_t v = sqlite3_column_int64(rows_, c);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) return int32_t(v);
        return std::nullopt;
    }
    case SQLITE_FLOAT: return CellFormat::wholeNumber(sqlite3_column_double(rows_, c));
    case SQLITE_TEXT: {
        // An empty text is how some tools write a blank; any other text is no number.
        QString text;
        decodeUtf8(sqlite3_column_text(rows_, c), sqlite3_column_bytes(rows_, c), text);
        // Text of spaces alone counts as blank, while "12" stored as text is refused. The quoted
        // text is cut to 60 characters to keep the message short.
        if (!text.trimmed().isEmpty()) bad(QStringLiteral("стоит текст «%1», а не число").arg(text.left(60)));
        return 0;
    }
    default: bad(QStringLiteral("стоят двоичные данные, а не число"));
    }
    return std::nullopt;
}

// --- A Paradox table --------------------------------------------------------------------------

void ForeignCatalogue::openParadox(const std::function<void()>& waiting) {
    // The reader's own message is passed through fail(), so that it takes the same form as the
    // SQLite refusals and names the file.
    try {
        paradox_ = ParadoxCatalogue::open(path_, waiting);
    } catch (const Failure& f) {
        fail(f.message());
    }
    // The table name comes from the file name without its last suffix and serves the messages
    // here.
    table_ = QFileInfo(path_).completeBaseName();
    count_ = paradox_->RecordCount();
    paradoxName_ = paradox_->column(u"Name");
    if (paradoxName_ < 0) fail(QStringLiteral("в таблице %1 нет столбца Name").arg(table_));
    // A negative index marks a missing column, the same sign that numbers() tests for SQLite.
    for (int i = 0; i < NumberCount; ++i) numberColumn_[size_t(i)] = paradox_->column(itemColumn(i + 1).name);
}

bool ForeignCatalogue::nextParadox() {
    bool more = false;
    try {
        more = paradox_->next();
    } catch (const Failure& f) {
        // As in next(), the walk ends for good before the error goes out.
        done_ = true;
        fail(f.message());
    }
    if (!more) {
        done_ = true;
        name_.clear();
        return false;
    }
    ++recNo_;
    switch (paradox_->cell(paradoxName_)) {
    case ParadoxCatalogue::Cell::Blank: name_ = QString(); break;
    case ParadoxCatalogue::Cell::Text:
        name_ = paradox_->text(paradoxName_);
        if (name_.isEmpty()) name_ = QString();
        break;
    // Fifteen significant digits hide binary rounding noise: 42.0 becomes "42", and 0.1 + 0.2
    // becomes "0.3".
    case ParadoxCatalogue::Cell::Number: name_ = QString::number(paradox_->number(paradoxName_), 'g', 15); break;
    case ParadoxCatalogue::Cell::Unread: fail(QStringLiteral("в записи %1 имя — не текст").arg(recNo_));
    }
    return true;
}

std::optional<int32_t> ForeignCatalogue::paradoxNumber(int c, const Refusal& bad) const {
    switch (paradox_->cell(c)) {
    case ParadoxCatalogue::Cell::Blank: return 0;
    case ParadoxCatalogue::Cell::Number: {
        const double v = paradox_->number(c);
        // NaN gets its own reason here, since the caller would report an empty result as a number
        // too large for 32 bits.
        if (std::isnan(v)) bad(QStringLiteral("стоит не число"));
        return CellFormat::wholeNumber(v);
    }
    case ParadoxCatalogue::Cell::Text: {
        const QString text = paradox_->text(c);
        if (!text.trimmed().isEmpty()) bad(QStringLiteral("стоит текст «%1», а не число").arg(text.left(60)));
        return 0;
    }
    case ParadoxCatalogue::Cell::Unread:
        bad(QStringLiteral("поле типа «%1», а не число")
                .arg(ParadoxCatalogue::typeName(paradox_->fields()[size_t(c)].type)));
    }
    return std::nullopt;
}
