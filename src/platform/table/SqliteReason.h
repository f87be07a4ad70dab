#pragma once
#include <QString>

struct sqlite3;

// Why an SQLite call failed, in words for the player: the common result codes in Russian,
// anything rarer as SQLite's own message after a Russian lead.
QString sqliteReason(sqlite3* db, int resultCode);
