/*
 * Turns an SQLite result code into a Russian phrase, looking at the disk only when the code says
 * access was denied.
 */
#include "platform/table/SqliteReason.h"
#include <QFileInfo>
#include <QStorageInfo>
#include <sqlite3.h>

QString readOnlyReason(const QString& path) {
    // A volume that is not valid or not ready falls through to the general wording.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.isReady() && storage.isReadOnly())
        return QStringLiteral("диск доступен только для чтения");
    return QStringLiteral("файл или его папка доступны только для чтения");
}

QString sqliteReason(sqlite3* db, int resultCode) {
    // The low byte is the primary code, so extended codes share its case: SQLITE_IOERR_READ is
    // 266, and 266 & 0xff = 10, SQLITE_IOERR.
    switch (resultCode & 0xff) {
    case SQLITE_NOTADB: return QStringLiteral("это не база данных SQLite");
    case SQLITE_CORRUPT: return QStringLiteral("файл повреждён");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("файл занят другой программой");
    case SQLITE_TOOBIG: return QStringLiteral("в файле слишком большие значения");
    case SQLITE_NOMEM: return QStringLiteral("не хватает памяти");
    case SQLITE_FULL: return QStringLiteral("на диске нет места");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: {
        // The name is null or empty for a temporary or in-memory database, which leaves no folder
        // to look up.
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        return file && *file ? readOnlyReason(QString::fromUtf8(file))
                             : QStringLiteral("файл или его папка доступны только для чтения");
    }
    case SQLITE_CANTOPEN:
        // Also a file in WAL mode whose folder may not be written: SQLite needs its index file there.
        return QStringLiteral("не удаётся открыть файл: нет доступа к нему или к его папке");
    case SQLITE_IOERR: return QStringLiteral("ошибка чтения или записи файла");
    default: {
        // sqlite3_errmsg describes the latest call on the connection, so another call on `db`
        // before this one could replace the message.
        const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
        return QStringLiteral("ошибка SQLite (%1)").arg(QString::fromUtf8(detail));
    }
    }
}
