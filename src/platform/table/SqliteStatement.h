#pragma once
#include <QString>
#include <sqlite3.h>

// A prepared statement that is finalised when it goes out of scope.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql) {
        rc_ = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st_, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(st_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    int prepareResult() const { return rc_; }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

// An identifier quoted for SQL, quotes inside it doubled.
inline QString quotedIdentifier(const QString& identifier) {
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
