/*
 * Turns Paradox tables into SQLite catalogues in two passes, so that a table which cannot be read
 * stops the work before any file changes its name. In the first pass readRows sorts a table's
 * records into rows and refusals, and writeCatalogue puts the rows into a temporary database in
 * the same folder. In the second pass keep saves the table under a spare name and a rename puts
 * the database in its place, one file after another. A Prepared carries a file's state from one
 * pass to the other, and conversionMessage words the results for the player.
 */
#include "platform/table/ParadoxConversion.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/SqliteReason.h"
#include "platform/table/Table.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr int kListedInMessage = 10;  // refused records named in the message itself

// A table whose new catalogue is fully written but has not yet taken its place; until then newFile
// has to be removed on any failure.
struct Prepared {
    CatalogueFile file;
    QString newFile;  // the new catalogue, beside the table until it takes its place
    ParadoxConversion result;
};

// A reason the table cannot become a catalogue; the file's name is put before it.
struct Unreadable {
    QString reason;
};

// The reason is set inside a sentence that ends with its own full stop, so it has to be a phrase
// without one.
[[noreturn]] void failFor(const QString& path, const QString& reason) {
    throw Failure(QStringLiteral("Не удалось открыть каталог \"%1\": это таблица Paradox, и перевести её в новый "
                                 "формат не удалось: %2.")
                      .arg(path, reason));
}

// Names go into the SQL unquoted, so a schema's table and column names must be plain identifiers.
// A text column Name and a number column Price of a unique-name schema give "Name TEXT PRIMARY
// KEY, Price REAL".
QString createTableSql(const TableSchema& schema) {
    QStringList columns;
    for (const TableColumn& c : schema.columns) {
        QString column = c.name + (c.text ? QStringLiteral(" TEXT") : QStringLiteral(" REAL"));
        if (schema.uniqueName && c.name == QLatin1String("Name")) column += QStringLiteral(" PRIMARY KEY");
        columns << column;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, columns.join(QStringLiteral(", ")));
}

QString shownName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("без имени") : QStringLiteral("«%1»").arg(name);
}

// The same types that ParadoxReaderFormat.h lists as decoded by the reader; a type added there has
// to be added here too, or its columns are still turned down.
bool readableType(int type) {
    return type == 0x01 || type == 0x03 || type == 0x04 || type == 0x05 || type == 0x06 || type == 0x16 || type == 0x17;
}

// One record as a catalogue row; an empty result when it is taken, else why not.
QString readRow(const ParadoxCatalogue& table, const TableSchema& schema, const std::vector<int>& field,
                CatalogueRow& row) {
    const size_t columns = schema.columns.size();
    // NaN and a null string stand for a blank cell, and writeCatalogue stores both as NULL.
    row.num.assign(columns, std::numeric_limits<double>::quiet_NaN());
    row.text.assign(columns, QString());
    for (size_t c = 0; c < columns; ++c) {
        const TableColumn& column = schema.columns[c];
        const int f = field[c];
        const ParadoxCatalogue::Cell cell = table.cell(f);
        if (column.text) {
            if (cell == ParadoxCatalogue::Cell::Text) row.text[c] = table.text(f);
            // Fifteen significant digits give back a decimal number as it was typed: 12 becomes
            // "12" and 0.1 becomes "0.1", without the tail of its binary form.
            if (cell == ParadoxCatalogue::Cell::Number) row.text[c] = QString::number(table.number(f), 'g', 15);
            // An empty string becomes a null one, so an empty text and a blank cell end up alike
            // as NULL.
            if (row.text[c].isEmpty()) row.text[c] = QString();
            continue;
        }
        double value = std::numeric_limits<double>::quiet_NaN();
        if (cell == ParadoxCatalogue::Cell::Number) {
            value = table.number(f);
            if (std::isnan(value)) return QStringLiteral("в столбце %1 стоит не число").arg(column.name);
        } else if (cell == ParadoxCatalogue::Cell::Text) {
            // A text field in a number column: blank, or the text of a number.
            const QString text = table.text(f).trimmed();
            // Blank text counts as read and leaves value at NaN. Otherwise the C locale decides,
            // whatever the player's system uses: "2.5" is a number, "2,5" is refused.
            bool ok = text.isEmpty();
            if (!ok) value = QLocale::c().toDouble(text, &ok);
            if (!ok) return QStringLiteral("в столбце %1 стоит текст «%2», а не число").arg(column.name, text.left(60));
        }
        // NaN here means a blank cell, which has no size to check.
        if (!std::isnan(value) && !CellFormat::wholeNumber(value))
            return QStringLiteral("в столбце %1 число %2 не помещается в целое 32-разрядное")
                .arg(column.name, QString::number(value, 'g', 15));
        row.num[c] = value;
    }
    return QString();
}

// Reads every record of the table at `path` into rows of the catalogue, in the table's order.
std::vector<CatalogueRow> readRows(const QString& path, const TableSchema& schema, ParadoxConversion& result) {
    std::vector<CatalogueRow> rows;
    try {
        // The reader never follows a link; a catalogue that is one is read where it points.
        const auto table = ParadoxCatalogue::open(QFileInfo(path).canonicalFilePath());
        // For each schema column, the index of the table's field with that name. Columns are
        // matched by name, so the table may order its fields differently or have extra ones. Names
        // and types are checked before the first record is read.
        std::vector<int> field;
        for (const TableColumn& column : schema.columns) {
            const int f = table->column(column.name);
            if (f < 0) throw Unreadable{QStringLiteral("в таблице нет столбца %1").arg(column.name)};
            const int type = table->fields()[size_t(f)].type;
            if (!readableType(type))
                throw Unreadable{
                    QStringLiteral("столбец %1 — поле типа «%2»").arg(column.name, ParadoxCatalogue::typeName(type))};
            field.push_back(f);
        }
        result.records = table->RecordCount();
        rows.reserve(size_t(result.records));
        QHash<QString, int> names;  // folded name -> the record that has it
        while (table->next()) {
            CatalogueRow row;
            // The row may be half filled when a refusal comes back, but its first column has been
            // read by then unless that column caused it, so the message below can show the name.
            QString refusal = readRow(*table, schema, field, row);
            if (refusal.isEmpty() && schema.uniqueName) {
                // The first column of a schema with unique names has to be the name itself. A
                // blank name folds to an empty key, so a second nameless record is refused as a
                // duplicate.
                const QString key = row.text[0].toCaseFolded();
                const auto seen = names.constFind(key);
                if (seen != names.constEnd())
                    refusal = QStringLiteral("это имя уже есть в записи %1").arg(*seen);
                else
                    names.insert(key, table->RecNo());
            }
            if (!refusal.isEmpty()) {
                // The name and the refusal go in through one arg call, so a "%1" inside a player's
                // text is not mistaken for a place to fill.
                result.refused
                    << QStringLiteral("запись %1 %2: %3").arg(table->RecNo()).arg(shownName(row.text[0]), refusal);
                continue;
            }
            rows.push_back(std::move(row));
        }
    } catch (const Unreadable& u) {
        failFor(path, u.reason);
    } catch (const Failure& f) {
        // The reader's failures carry the bare reason, and here they get the file's name.
        failFor(path, f.message());
    }
    result.taken = int(rows.size());
    return rows;
}

// The journal goes as well, since SQLite may leave one beside a database whose transaction was cut
// short.
void removeDatabase(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Writes the rows into a new SQLite catalogue beside `path`; returns the new file's path.
QString writeCatalogue(const QString& path, const TableSchema& schema, const std::vector<CatalogueRow>& rows) {
    const QFileInfo info(path);
    // The file lies in the table's own folder because rename replaces a file in one step only
    // within one file system.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new-XXXXXX"));
    // The file must outlive this object: from here on it is removed by fail or by
    // convertParadoxCatalogues.
    temp.setAutoRemove(false);
    if (!temp.open()) failFor(path, QStringLiteral("в папке нельзя создать файл (%1)").arg(temp.errorString()));
    const QString newPath = temp.fileName();
    temp.close();
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // The reason is taken first, as it comes from the connection closed next. Finalizing or
    // closing a null pointer does nothing, so this serves at any stage from opening to commit.
    auto fail = [&](int rc) {
        const QString reason = sqliteReason(db, rc);
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
        removeDatabase(newPath);
        failFor(path, QStringLiteral("новый каталог не записан: %1").arg(reason));
    };
    // Without the create flag SQLite opens the empty file made above, which it treats as a new
    // database.
    int rc = sqlite3_open_v2(QFile::encodeName(newPath).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) fail(rc);
    sqlite3_extended_result_codes(db, 1);
    QStringList parameters;
    // SQLite numbers parameters from 1, so three columns give "?1,?2,?3".
    for (size_t c = 0; c < schema.columns.size(); ++c) parameters << QStringLiteral("?%1").arg(c + 1);
    const QByteArray create = createTableSql(schema).toUtf8();
    const QByteArray sql =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(schema.table, parameters.join(QLatin1Char(','))).toUtf8();
    // One transaction holds the table and its rows, which spares a separate commit to disk for
    // every row.
    if ((rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
    if ((rc = sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
    if ((rc = sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr)) != SQLITE_OK) fail(rc);
    for (const CatalogueRow& row : rows) {
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            const int p = int(c) + 1;
            if (schema.columns[c].text) {
                if (row.text[c].isNull()) {
                    sqlite3_bind_null(insert, p);
                } else {
                    const QByteArray utf8 = row.text[c].toUtf8();
                    // SQLite makes its own copy, because utf8 is gone before the statement is
                    // stepped.
                    sqlite3_bind_text(insert, p, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                }
            } else if (std::isnan(row.num[c])) {
                sqlite3_bind_null(insert, p);
            } else {
                sqlite3_bind_double(insert, p, row.num[c]);
            }
        }
        if ((rc = sqlite3_step(insert)) != SQLITE_DONE) fail(rc);
        // A statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Cleared so that a failing commit does not finalize the statement a second time.
    insert = nullptr;
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
    sqlite3_close_v2(db);
    // A temporary file is open to its owner alone; the catalogue should be as accessible as the
    // table was.
    QFile::setPermissions(newPath, info.permissions());
    return newPath;
}

// Sizes are compared first, then contents a mebibyte at a time, so a large table is not held in
// memory whole.
bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
    return true;
}

// Keeps the table under the first free name beside it: a second name for the same file where
// the file system allows, else a copy checked byte for byte.
QString keep(const QString& path) {
    const QFileInfo info(path);
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? QStringLiteral("%1.paradox.%2").arg(info.completeBaseName(), info.suffix())
                   : QStringLiteral("%1.paradox-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        const QString kept = info.absoluteDir().filePath(name);
        // exists follows links and says no for one that points nowhere, so such a name is ruled
        // out separately.
        if (QFileInfo::exists(kept) || QFileInfo(kept).isSymLink()) continue;
        // link refuses a name that is taken, so a file that appeared since the check above is not
        // overwritten; the loop then tries the next number.
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0) return kept;
        if (errno == EEXIST) continue;
        if (QFile::copy(path, kept)) {
            if (sameBytes(path, kept)) return kept;
            QFile::remove(kept);
        }
        failFor(path, QStringLiteral("прежний файл не удалось сохранить под именем %1").arg(name));
    }
    failFor(path, QStringLiteral("для прежнего файла нет свободного имени"));
}

// Flushes the folder's entries, so the rename survives a loss of power. It is a best effort: the
// new catalogue is already in place, and a failure is not reported.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}

std::vector<ParadoxConversion> convertParadoxCatalogues(const std::vector<CatalogueFile>& files) {
    std::vector<Prepared> prepared;
    try {
        for (const CatalogueFile& file : files) {
            if (!ParadoxCatalogue::isParadoxFile(file.path)) continue;
            Prepared p{file, QString(), {}};
            p.result.file = file.path;
            const std::vector<CatalogueRow> rows = readRows(file.path, *file.schema, p.result);
            p.newFile = writeCatalogue(file.path, *file.schema, rows);
            prepared.push_back(std::move(p));
        }
    } catch (...) {
        // Only finished catalogues are listed here; writeCatalogue removes its own file when it
        // fails.
        for (const Prepared& p : prepared) removeDatabase(p.newFile);
        throw;
    }
    // Now the files change places. At every moment the catalogue's name holds either the table
    // or the whole new catalogue, and the table is kept before it is replaced.
    std::vector<ParadoxConversion> done;
    for (size_t i = 0; i < prepared.size(); ++i) {
        Prepared& p = prepared[i];
        try {
            p.result.keptAs = keep(p.file.path);
        } catch (...) {
            // Starts at i: the catalogues before it have already taken their places and are no
            // longer temporary.
            for (size_t j = i; j < prepared.size(); ++j) removeDatabase(prepared[j].newFile);
            throw;
        }
        if (std::rename(QFile::encodeName(p.newFile).constData(), QFile::encodeName(p.file.path).constData()) != 0) {
            // Read before the removals below, which can change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            // The table still stands under its own name, so the spare one is not needed.
            QFile::remove(p.result.keptAs);
            for (size_t j = i; j < prepared.size(); ++j) removeDatabase(prepared[j].newFile);
            failFor(p.file.path, QStringLiteral("новый каталог не встал на место прежнего: %1").arg(reason));
        }
        syncFolder(QFileInfo(p.file.path).absolutePath());
        done.push_back(std::move(p.result));
    }
    return done;
}

QString conversionMessage(const std::vector<ParadoxConversion>& done, QString* details) {
    QStringList parts, all;
    bool cut = false;
    for (const ParadoxConversion& c : done) {
        QString text =
            QStringLiteral("Каталог %1 был таблицей Paradox. Зорвик сделал из него новый каталог %1").arg(c.file);
        if (c.refused.isEmpty()) {
            text += QStringLiteral(" со всеми записями (%1).").arg(c.records);
        } else {
            text += QStringLiteral(" и перенёс в него записей: %1 из %2. Не перенесены:").arg(c.taken).arg(c.records);
            // With 12 refusals the message shows ten and then says that 2 more follow.
            for (int i = 0; i < c.refused.size() && i < kListedInMessage; ++i)
                text += QStringLiteral("\n    ") + c.refused[i];
            if (c.refused.size() > kListedInMessage) {
                text += QStringLiteral("\n    и ещё %1 (весь список ниже)").arg(c.refused.size() - kListedInMessage);
                cut = true;
            }
            // Gathered for every table, cut or not, so once one list is cut the details hold the
            // refusals of all of them.
            for (const QString& line : c.refused) all << c.file + QStringLiteral(", ") + line;
        }
        text += QStringLiteral("\nПрежний файл сохранён без изменений: %1").arg(QDir::toNativeSeparators(c.keptAs));
        parts << text;
    }
    if (details) *details = cut ? all.join(QLatin1Char('\n')) : QString();
    return parts.join(QStringLiteral("\n\n"));
}
