#pragma once
#include "platform/table/NameCollation.h"
#include "platform/table/NumberColumn.h"
#include "platform/table/TextColumn.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TableSchema;
struct sqlite3;
struct sqlite3_stmt;

// One row's values, indexed by column: num[c] for a number column (NaN for a blank), text[c]
// for a text column (a null QString for a blank).
struct CatalogueRow {
    std::vector<double> num;
    std::vector<QString> text;
};

// Rows as read from the file, column by column.
struct CatalogueRows {
    std::vector<int64_t> rowid;
    std::vector<NumberColumn> num;  // [column]; empty for text columns
    std::vector<TextColumn> text;   // [column]; empty for number columns
    // The sort keys of the names, in parts, when load() was asked for them.
    std::vector<NameCollation::Keys> nameKeys;
};

// The SQLite side of a catalogue: opening and checking the file, reading every row, and the
// three writes, each one transaction with bound parameters and the fixed column names.
// Every failure throws Failure with a Russian message that names the file.
class SqliteCatalogue {
public:
    static std::unique_ptr<SqliteCatalogue> open(const QString& path, const TableSchema& schema);
    ~SqliteCatalogue();

    // Reads every row in rowid order, a large table in parts on several connections side by
    // side within one read transaction. The first load also starts the file's check (quick
    // check), a large file's on a connection of its own that goes on after the load returns:
    // finishCheck() waits for it and fails when the file is damaged.
    // With `keyNames`, the names' sort keys come too, each part's keyed where it was read.
    CatalogueRows load(const NameCollation* keyNames = nullptr);
    void finishCheck();
    // Whether another connection committed a change since the last load().
    bool changedElsewhere();

    int64_t insert(const CatalogueRow& row);
    // Stores new rows in one transaction and returns the rowids of those stored. When the file
    // refuses a row by a constraint of its own, the rows before it are stored and `refused` is
    // set to its index (else -1); any other failure throws and stores none of them.
    std::vector<int64_t> insertMany(const std::vector<CatalogueRow>& rows, int& refused);
    // Both fail when the row with `rowid` no longer holds `expectedName` (null: a blank name),
    // which means another copy of the program deleted or renamed it.
    void update(int64_t rowid, const QString& expectedName, const CatalogueRow& row);
    void remove(int64_t rowid, const QString& expectedName);

    const QString& path() const { return path_; }

private:
    SqliteCatalogue(const QString& path, const TableSchema& schema);
    [[noreturn]] void failOpen(const QString& reason) const;
    [[noreturn]] void failWrite(int rc) const;
    sqlite3_stmt* statement(sqlite3_stmt*& cache, const QString& sql);
    sqlite3_stmt* insertStatement();
    // Runs `body`, which returns how many rows it wrote itself, in one transaction.
    void transaction(const std::function<int64_t()>& body);
    void begin();
    void commit();
    void rollback();
    void bindRow(sqlite3_stmt* st, const CatalogueRow& row, int firstParameter);
    void bindText(sqlite3_stmt* st, int parameter, const QString& text);
    int64_t dataVersion();
    struct Part;
    void readPart(sqlite3* db, Part& part, const NameCollation* keyNames) const;

    QString path_;
    const TableSchema& schema_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    static constexpr int64_t kReadAgain = -3;  // no data_version: the next look re-reads
    int64_t loadedVersion_ = -1;
    bool checkOn(sqlite3* db);  // false when that connection could not look
    void checkOwn();
    std::thread checker_;
    QString damage_;
    bool checkDone_ = false;
    bool checked_ = false;  // the quick check is over
};
