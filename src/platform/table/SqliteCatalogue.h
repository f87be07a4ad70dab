#pragma once
#include "platform/Failure.h"
#include "platform/table/NameCollation.h"
#include "platform/table/NumberColumn.h"
#include "platform/table/TextColumn.h"
#include <QElapsedTimer>
#include <QMultiHash>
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
    // NameIndex::foldedHash of every row's name.
    std::vector<uint32_t> nameHashes;
};

// A write of a table with unique names found `wanted` already in the file, in another row
// spelled `stored` (letters compared without regard to case): a row another copy of the program
// stored since this one read the file.
class NameTaken : public Failure {
public:
    NameTaken(const QString& message, QString wanted, QString stored)
        : Failure(message), wanted(std::move(wanted)), stored(std::move(stored)) {}
    QString wanted;
    QString stored;
};

// The SQLite side of a catalogue: opening and checking the file, reading every row, and the
// three writes, each one transaction with bound parameters and the fixed column names.
// Every failure throws Failure with a Russian message that names the file.
//
// A write changes only the rows it means to: when the file itself would change or delete others
// as well (a trigger, a REPLACE rule), the transaction is rolled back and the write refused. In a
// table with unique names a write also refuses a name the file holds in another row, whatever
// another copy of the program stored since this one read the file (NameTaken).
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
    // Stores new rows in one transaction and returns the rowids of those stored. A name the file
    // already holds fails before any row is written. When the file refuses a row by a constraint
    // of its own, the rows before it are stored and `refused` is set to its index (else -1); any
    // other failure throws and stores none of them.
    std::vector<int64_t> insertMany(const std::vector<CatalogueRow>& rows, int& refused);
    // Writes the cells in which `after` differs from `before` (the row as this copy read or last
    // wrote it) and returns the row as the file now holds it: the other cells keep what the file
    // has, another copy's changes included. Fails when the row with `rowid` no longer holds the
    // name of `before` or another copy changed one of the cells being written: writing them would
    // undo a change this copy never saw.
    CatalogueRow update(int64_t rowid, const CatalogueRow& before, const CatalogueRow& after);
    // Fails when the row with `rowid` no longer holds `expectedName` (null: a blank name), which
    // means another copy of the program deleted or renamed it.
    void remove(int64_t rowid, const QString& expectedName);

    const QString& path() const { return path_; }

private:
    SqliteCatalogue(const QString& path, const TableSchema& schema);
    [[noreturn]] void failOpen(const QString& reason) const;
    [[noreturn]] void failWrite(int rc) const;
    sqlite3_stmt* statement(sqlite3_stmt*& cache, const QString& sql);
    sqlite3_stmt* insertStatement();
    // What a write's statements did themselves: rows changed, and by how much the table grew.
    struct Written {
        int64_t changes = 0;
        int64_t growth = 0;
    };
    // Runs `body` in one transaction, which is rolled back when the file did more than the body
    // reports.
    void transaction(const std::function<Written()>& body);
    void begin();
    void commit();
    void rollback();
    int64_t rowCount();
    // Whether a rule of the file (ON CONFLICT REPLACE, in the table or a trigger) may delete rows
    // that no change counts: only then is the row count compared around a write, which costs a
    // pass over an index (milliseconds at a million rows). Looked at again whenever the file's
    // schema changes.
    bool mayReplaceRows();
    void bindRow(sqlite3_stmt* st, const CatalogueRow& row, int firstParameter);
    void bindText(sqlite3_stmt* st, int parameter, const QString& text);
    int64_t dataVersion();
    [[noreturn]] void failChangedElsewhere(const QString& name, const QString& what) const;

    // Names inside a write of a table with unique names. While no other connection has written
    // since load(), the rows in memory are the file's and the table has checked them; otherwise
    // the file's names are read once and kept, with this connection's own changes, until another
    // connection writes again.
    void readNamesIfChangedElsewhere();
    void checkNameFree(const QString& name, int64_t exceptRowid);
    void noteName(const QString& name, int64_t rowid, bool added);

    struct StoredName {
        int64_t rowid;
        QString name;
    };
    struct Part;
    void readPart(sqlite3* db, Part& part, const NameCollation* keyNames) const;

    QString path_;
    const TableSchema& schema_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    QElapsedTimer busySince_;  // when the current wait for another connection began
    int64_t loadedVersion_ = -1;
    int64_t replaceSchema_ = -1;  // the schema_version mayReplace_ was found at; -1: not yet
    bool mayReplace_ = true;
    int64_t namesVersion_ = -1;                  // the data_version fileNames_ were read at; -1: none kept
    bool namesInUse_ = false;                    // within the current write, fileNames_ rather than memory decide
    QMultiHash<QString, StoredName> fileNames_;  // case-folded name -> rows holding it
    bool checkOn(sqlite3* db);                   // false when that connection could not look
    void checkOwn();
    std::thread checker_;
    QString damage_;
    bool checkDone_ = false;
    bool checked_ = false;  // the quick check is over
};
