/*
 * Builds small database files from a table schema and reads them back as plain strings for
 * comparison. Text from insert goes into the rows of make, which creates the table and then runs
 * them all in one transaction. query opens its own read-only connection, so it sees what is stored
 * in the file, not what a Table holds in memory.
 */
#pragma once
// Tiny catalogue files for the store's tests, written with SQLite directly as an outside tool
// would write them.
#include "platform/table/Table.h"
#include "support/Fixture.h"
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <initializer_list>
#include <sqlite3.h>
#include <utility>

namespace testfiles {

// Has no closing semicolon; make adds it.
inline QString schemaSql(const TableSchema& schema) {
    QStringList cols;
    for (const TableColumn& c : schema.columns) {
        QString def = c.name + (c.text ? QStringLiteral(" TEXT") : QStringLiteral(" REAL"));
        if (schema.uniqueName && c.name == QLatin1String("Name")) def += QStringLiteral(" PRIMARY KEY");
        cols << def;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, cols.join(QStringLiteral(", ")));
}

// Cells are joined by | and rows by line breaks; no rows give an empty string. A statement that
// fails to compile returns its error text, so a comparison shows the cause.
inline QString query(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << (sqlite3_column_type(st, i) == SQLITE_NULL
                            ? QStringLiteral("NULL")
                            : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            out << row.join(QLatin1Char('|'));
        }
    } else {
        out << QStringLiteral("ERROR %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // The statement must go first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out.join(QLatin1Char('\n'));
}

using Cells = std::initializer_list<std::pair<const char*, double>>;

// Doubles quotes on a copy: it's becomes 'it''s'.
inline QString sqlText(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

inline QString insert(const QString& table, const QString& name, Cells cells) {
    QStringList cols{QStringLiteral("Name")}, vals{sqlText(name)};
    for (const auto& [c, v] : cells) {
        cols << QString::fromLatin1(c);
        // 17 significant digits bring a double back exactly.
        vals << QString::number(v, 'g', 17);
    }
    // One arg call with three values, so a %1 inside a name is not substituted again.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
        .arg(table, cols.join(QLatin1Char(',')), vals.join(QLatin1Char(',')));
}

// Writes a catalogue file of `schema` holding `rows` (INSERT statements).
inline QString make(const QString& path, const TableSchema& schema, const QStringList& rows = {}) {
    // CREATE TABLE would fail on a leftover file that already has the table.
    QFile::remove(path);
    runSql(path, schemaSql(schema) + QStringLiteral(";BEGIN;") + rows.join(QString()) + QStringLiteral("COMMIT;"));
    return path;
}

// The visible Name column, in order.
inline QStringList names(const Table& t) {
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r) out << t.displayText(r, 0);
    return out;
}

}
