#pragma once
#include <QString>

struct sqlite3;

// Why an SQLite call failed, in words for the player: the common result codes in Russian,
// anything rarer as SQLite's own message after a Russian lead.
QString sqliteReason(sqlite3* db, int resultCode);

// Why the catalogue at `path` cannot be written when SQLite finds it read-only: a disk mounted
// read-only is named as such, whatever the rights of the file and its folder say.
QString readOnlyReason(const QString& path);
