#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class Table;

// Another item catalogue file, opened to import its rows. The file comes from anywhere, so it
// is treated as hostile: it is opened read-only without following a link, with SQLite's
// defensive settings and tight limits, and it must pass a quick check before a row is read.
// Every failure throws Failure with a Russian reason.
//
// The table is `Shmot` (any letter case) or else the file's only table; the 26 item columns
// are found by name without regard to case, in any order, and further columns are ignored.
// A missing number column is only an error once a row's numbers are asked for.
class ForeignCatalogue {
public:
    static constexpr int NumberCount = 25;  // TrTitul ... Tip, in the item table's order
    using Numbers = std::array<int32_t, NumberCount>;

    static std::unique_ptr<ForeignCatalogue> open(const QString& path);
    ~ForeignCatalogue();
    ForeignCatalogue(const ForeignCatalogue&) = delete;
    ForeignCatalogue& operator=(const ForeignCatalogue&) = delete;

    QString tableName() const { return table_; }
    int RecordCount() const { return count_; }

    // Moves to the next row in the table's own order; false after the last one.
    bool next();
    int RecNo() const { return recNo_; }  // 1-based position of the current row; 0 before the first

    // The current row's name as stored; NULL and empty text both read as the empty name.
    QString name() const { return name_; }
    // The current row's 25 numbers: rounded half to even, a blank (or an empty text) as 0. Any
    // other text, a BLOB, or a value beyond 32 bits is a failure.
    Numbers numbers() const;

private:
    explicit ForeignCatalogue(const QString& path);
    [[noreturn]] void fail(const QString& reason) const;
    [[noreturn]] void failSqlite(int rc) const;
    void harden();
    void check();
    void findTable();
    void mapColumns();
    void prepareRows();

    QString path_;
    QString table_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* rows_ = nullptr;
    std::array<int, NumberCount> numberColumn_{};  // result column of each number, -1 when missing
    int count_ = 0;
    int recNo_ = 0;
    bool done_ = false;
    QString name_;
    std::vector<QString> realNames_;  // the file's spelling of the Name column and the numbers
};

// Stores new rows in the file of an open item catalogue, several to a transaction, because one
// commit per row makes a large import take minutes. A batch is committed once it has been open
// for a quarter of a second and by commit(); a crash loses at most the open batch, never leaves
// a half-written row. The table's rows in memory are re-read by the caller (Table::Refresh).
class CatalogueAppender {
public:
    explicit CatalogueAppender(Table& items);
    ~CatalogueAppender();  // rolls back a batch that was not committed
    CatalogueAppender(const CatalogueAppender&) = delete;
    CatalogueAppender& operator=(const CatalogueAppender&) = delete;

    // Stores one row (name already cut to the column's width). A row the file refuses, such as
    // one that breaks a constraint, is dropped and reported; the batch before it stays open.
    void append(const QString& name, const ForeignCatalogue::Numbers& numbers);
    void commit();
    int stored() const { return stored_; }  // rows committed so far

private:
    [[noreturn]] void fail(int rc) const;
    void begin();

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool open_ = false;
    int64_t batchStarted_ = 0;
    int inBatch_ = 0;
    int stored_ = 0;
};
