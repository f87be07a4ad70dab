#pragma once
#include "platform/table/NumberColumn.h"
#include "platform/table/TextColumn.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The catalogue store: one table of an SQLite catalogue file read into memory, with a cursor
// (the current row), one pending row, a textual filter and the operations the program needs.
//
// Rows are read at open and at Refresh(). Every write is one SQLite transaction, and the rows in
// memory change only after the commit succeeded: a failed write leaves the file and the rows as
// they were and the pending row pending. Another running copy may share the file: a stored row
// writes only the cells changed since Edit, names stay unique in the file whatever the other
// copy stored, and a write the file would extend to other rows (a trigger) is refused. Every
// failure throws Failure with a Russian message.
//
// "Visible rows" are the rows the filter lets through (all rows while filtering is off), in the
// table's order, followed by the pending new row while one is being inserted.

struct CatalogueRow;  // platform/table/SqliteCatalogue.h

struct TableColumn {
    QString name;
    bool text = false;  // TEXT column; every other column is REAL
    int width = 0;      // characters kept of a written text; 0 for numbers
};

struct TableSchema {
    QString table;                     // "Shmot" or "Obkast"
    std::vector<TableColumn> columns;  // the first is Name, the text each row is known by
    bool sortedByName = false;         // Shmot: Name order by Russian collation, case-insensitive
    bool uniqueName = false;           // Shmot: Name unique without regard to letter case

    static const TableSchema& items();  // Shmot.db: 26 columns
    static const TableSchema& buffs();  // Obkast.db: 34 columns
};

enum class TableState { Browse, Edit, Insert };

// A copy of rows for work away from the table (another thread). The columns are copied whole,
// as the table keeps them (num[c] for a number column, text[c] for a text column, each read by a
// row's slot); `rows` lists the slots of the rows copied, in the table's order, and `places`
// gives each one's place among all rows in that order.
struct TableRows {
    std::vector<int> rows;
    std::vector<int> places;
    std::vector<NumberColumn> num;
    std::vector<TextColumn> text;
};

class Table;

// One column of the current row (or of the pending row while there is one).
class Field {
public:
    Field(Table* table, int column) : table_(table), column_(column) {}
    int32_t AsInteger() const;  // rounded half to even; blank and no current row read 0
    QString AsString() const;   // text, or the shown form of a number; blank reads empty
    bool IsNull() const;
    void setInteger(int32_t value);        // only into the pending row, else Failure
    void setString(const QString& value);  // cut at the column's width; empty text is a blank
    void setNumber(double value);          // a number column; NaN writes a blank
    void setNull();
    int column() const { return column_; }

private:
    Table* table_;
    int column_;
};

class Table : public QObject {
    Q_OBJECT
public:
    // Opens `path` (which must exist: a catalogue file is never created) and reads its rows.
    // Fails with a message naming the file and the reason: missing, not SQLite, damaged (quick
    // check), or without the table or one of its columns.
    static std::unique_ptr<Table> open(const QString& path, const TableSchema& schema);
    // Opens two tables side by side, the second on a thread of its own, and fails as opening
    // the first and then the second would: with the first one's reason when both fail. The
    // tables belong to the thread `home` (none: the calling thread's).
    static std::pair<std::unique_ptr<Table>, std::unique_ptr<Table>> openPair(const QString& firstPath,
                                                                              const TableSchema& first,
                                                                              const QString& secondPath,
                                                                              const TableSchema& second,
                                                                              QThread* home = nullptr);
    // A table of `schema` whose rows are being read elsewhere (by open() on another thread):
    // views can be made on it meanwhile; it has no rows and must not be written until
    // takeRowsOf() gives it those of the table read. Its file name is `path`.
    static std::unique_ptr<Table> unread(const QString& path, const TableSchema& schema);
    // Takes the file and the rows of `read` (a table open() made of the same file and schema),
    // keeping this table's filter, and tells the views: the first row is current.
    void takeRowsOf(std::unique_ptr<Table> read);
    ~Table() override;

    const TableSchema& schema() const;
    QString fileName() const;

    int columnCount() const;
    // Column lookup without regard to letter case; -1 when missing.
    int columnIndex(QStringView name) const;
    // Like columnIndex, but asking for a missing column is a Failure.
    Field FieldByName(QStringView name);

    // Filter text and filtering switch. Setting the filter settles a pending row, checks a
    // changed text (an invalid one fails and leaves the old text and rows), keeps it and, with
    // filtering on, makes the first passing row current, also when the text is unchanged.
    void setFilter(const QString& text);
    QString filter() const;
    // How many times the filter has been evaluated over every row since the table was opened:
    // what the benchmark compares with other ways of doing the same work.
    uint64_t filterEvaluations() const;
    void setFiltered(bool on);  // settles, applies or lifts the filter, first visible row current
    bool filtered() const;

    void Insert();   // settles, then starts a blank pending new row and makes it current
    void Edit();     // opens the current row for change; with no current row it inserts
    void Post();     // stores the pending row; no pending row: nothing happens
    void Cancel();   // drops the pending row
    void Delete();   // deletes the current row (or drops a pending new row); none: Failure
    void Refresh();  // settles, re-reads the file, keeps the current row where it can
    void settle();   // posts a pending row with written cells, cancels an untouched one

    // Stores many new rows at once, as one transaction: each row holds a value for every
    // column (CatalogueRow, indexed by column), texts are cut at their widths. In the item
    // table a name that is already there, or twice in `rows`, fails before anything is
    // written. When the file refuses a row by a constraint of its own, the rows before it are
    // stored and the refusal is a Failure, or, with `refusal` given, its message is put there
    // instead. Returns how many rows were stored; the current row stays where it was.
    int appendRows(std::vector<CatalogueRow> rows, QString* refusal = nullptr);
    // appendRows in its two steps, for an import that stores one batch while it reads the
    // next: storeInFile cuts the texts, checks the names and writes the rows to the file, and
    // may run on another thread while this one only reads the table (Locate, the views);
    // takeStored then puts the stored rows into memory, on the table's own thread. No row may
    // be pending meanwhile.
    struct Stored {
        std::vector<int64_t> ids;  // of the rows stored, in order
        int refused = -1;          // the row the file refused, or -1
    };
    // With `namesChecked` the caller has made sure already that no name is in the table or twice
    // in `rows`.
    Stored storeInFile(std::vector<CatalogueRow>& rows, bool namesChecked = false) const;
    int takeStored(std::vector<CatalogueRow> rows, const Stored& stored, QString* refusal = nullptr);
    // Room for up to `rows` more rows, made before a large append so that no batch of it pays
    // for moving what the table holds. Until rows fill it, the room is address space only.
    void reserveRows(size_t rows);

    // While one lives, appendRows stores its rows and knows their names (Locate finds them),
    // but puts them in the table's order, and tells the views, only at finish(): a long
    // import's batches then cost the same whatever the size of the table.
    class BulkAppend {
    public:
        explicit BulkAppend(Table& table);
        ~BulkAppend();
        BulkAppend(const BulkAppend&) = delete;
        BulkAppend& operator=(const BulkAppend&) = delete;
        void finish();

    private:
        QPointer<Table> table_;
    };

    // While one lives, every table holds back its signals; when the outermost ends, each table
    // that changed meanwhile tells its views once what changed in all. A long cascade of
    // changes then lays out its lists once. flushHeldSignals() lets them out at once: before a
    // box shows the window, so that it shows the window as it is.
    class SignalHold {
    public:
        SignalHold();
        ~SignalHold();
        SignalHold(const SignalHold&) = delete;
        SignalHold& operator=(const SignalHold&) = delete;
    };
    static void flushHeldSignals();

    // Whether any row (whatever the filter) has `value` in `column`, text compared without regard
    // to letter case. O(1) for the item table's Name.
    bool Locate(QStringView column, const QVariant& value);
    // The stored values of the row Locate finds by Name (the first in the table's order, letter
    // case aside, whatever the filter); none when there is none. Moves and settles nothing, so
    // a build can be read while the lists keep their rows.
    std::optional<CatalogueRow> rowByName(QStringView name) const;

    void First();
    void MoveBy(int n);
    int RecNo() const;        // 1-based position of the current visible row; 0 when none
    int RecordCount() const;  // visible rows
    TableState State() const;
    bool pendingWritten() const;  // a cell was written since Insert/Edit

    // The stored rows in the table's order: all of them, or only the visible ones. A row being
    // edited counts with its stored values, a new row being inserted not at all.
    TableRows copyRows(bool visibleOnly) const;
    // Changes whenever a stored row changes, comes or goes; not with the filter or the cursor.
    uint64_t revision() const;

    // Access for views. Visible row indices run from 0 to RecordCount()-1.
    int currentRow() const;                          // -1 when there is no current row
    bool isPendingRow(int row) const;                // the row shows the pending row's values
    void setCurrentRow(int row);                     // settles first when the row changes
    QVariant cell(int row, int column) const;        // double, QString or null QVariant
    QString displayText(int row, int column) const;  // as shown in grids and labels
    // Writes one cell as a grid does: opens `row` for change first (making it current), storing
    // a pending row on the way. Numbers are parsed from text in the system's locale; a text that
    // is no number, or a row that is gone, is a Failure: a value is never dropped without one.
    void setCellFromText(int row, int column, const QString& text);

Q_SIGNALS:
    void rowsReset();          // the set of visible rows changed
    void rowChanged(int row);  // one visible row's values changed
    void currentChanged();     // another row is current (or the current row's values changed)
    void stateChanged();       // browse / edit / insert

private:
    Table();
    void notify();         // emits what the last operation changed
    void placeAppended();  // the rows appendRows stored, into the table's order
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Field;
};
