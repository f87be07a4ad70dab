#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class ParadoxCatalogue;
class Table;

// Another item catalogue file, opened to import its rows. The file comes from anywhere, so it
// is treated as hostile: it is opened read-only without following a link, with SQLite's
// defensive settings and tight limits, and it must pass a quick check before a row is read.
// Every failure throws Failure with a Russian reason.
//
// The table is `Shmot` (any letter case) or else the file's only table; the 26 item columns
// are found by name without regard to case, in any order, and further columns are ignored.
// A missing number column is only an error once a row's numbers are asked for.
//
// A file whose header is a Paradox table's is read through ParadoxCatalogue instead, with the
// same columns, cells and failures; `waiting` is called while its reader has nothing new.
class ForeignCatalogue {
public:
    static constexpr int NumberCount = 25;  // TrTitul ... Tip, in the item table's order
    using Numbers = std::array<int32_t, NumberCount>;

    static std::unique_ptr<ForeignCatalogue> open(const QString& path, const std::function<void()>& waiting = {});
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
    void openParadox(const std::function<void()>& waiting);
    bool nextParadox();
    // One number cell of the current row; none when it does not fit in 32 bits. `bad` throws.
    using Refusal = std::function<void(const QString& what)>;
    std::optional<int32_t> sqliteNumber(int column, const Refusal& bad) const;
    std::optional<int32_t> paradoxNumber(int column, const Refusal& bad) const;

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
    std::unique_ptr<ParadoxCatalogue> paradox_;
    int paradoxName_ = -1;  // the Name field; numberColumn_ holds the number fields
};
