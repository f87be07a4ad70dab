// Times the import of a foreign catalogue of 100,000 new items into a catalogue of 100,000
// items, and in the same run a bare SQLite insert of the same rows in one transaction into a
// copy of the same catalogue; prints both and their ratio.
#include "editor/ImportPanel.h"
#include "platform/table/Table.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

namespace {

// Size of both catalogues; after an import the check in main() expects exactly twice this many
// rows.
constexpr int kRows = 100000;

struct Row {
    QByteArray name;
    // In schema order after the name: index 0 is the second column of the table and index 24 the
    // last.
    std::vector<double> numbers;  // 25, NaN for a blank
};

// The same seed gives the same rows on every run. Names are unique because each ends in its row
// number and no generated letter is a digit, so two rows can't end in the same number.
std::vector<Row> makeRows(const char* prefix, quint32 seed) {
    QRandomGenerator rng(seed);
    const QString letters = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщыэюяABCDEFGH");
    std::vector<Row> rows(kRows);
    for (int r = 0; r < kRows; ++r) {
        QString name = QString::fromLatin1(prefix);
        // Between 6 and 25 letters, before the row number is added.
        const int len = 6 + rng.bounded(20);
        for (int i = 0; i < len; ++i) name += letters[rng.bounded(int(letters.size()))];
        name += QString::number(r);
        rows[size_t(r)].name = name.toUtf8();
        rows[size_t(r)].numbers.resize(25);
        for (int c = 0; c < 25; ++c) {
            // One draw from 0 to 7 decides the kind of cell: 0 leaves it blank, 1 to 4 give a
            // small value from 0 to 2, and 5 to 7 give one from 0 to 39. The last column takes 1
            // to 10 instead whenever it isn't blank.
            const int v = rng.bounded(8);
            rows[size_t(r)].numbers[size_t(c)] = v == 0 ? std::nan("") : c == 24 ? 1 + rng.bounded(10) : rng.bounded(v < 5 ? 3 : 40);
        }
    }
    return rows;
}

// Accepts SQLITE_DONE as well as SQLITE_OK, because a finished insert step reports DONE. Anything
// else ends the program with exit code 1.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Writes `rows` into the Shmot table of `path` (made when missing) in one transaction; with
// `create`, makes the table first. Returns the time of the inserting transaction alone.
qint64 insertRows(const QString& path, const std::vector<Row>& rows, bool create) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    if (create) {
        QStringList cols;
        for (const TableColumn& c : TableSchema::items().columns)
            cols << c.name + (c.text ? QStringLiteral(" TEXT PRIMARY KEY") : QStringLiteral(" REAL"));
        check(sqlite3_exec(db, QStringLiteral("CREATE TABLE Shmot (%1)").arg(cols.join(QStringLiteral(", "))).toUtf8().constData(),
                           nullptr, nullptr, nullptr), db);
    }
    // Started after the file was opened and the table made, so neither counts; preparing the
    // statement does.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    // The insert names no columns, so the 26 values must come in the table's own order: the name,
    // then the 25 numbers.
    check(sqlite3_prepare_v2(db, "INSERT INTO Shmot VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr), db);
    // IMMEDIATE takes the write lock here rather than at the first insert.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (const Row& r : rows) {
        sqlite3_bind_text(st, 1, r.name.constData(), int(r.name.size()), SQLITE_TRANSIENT);
        for (int c = 0; c < 25; ++c) {
            const double v = r.numbers[size_t(c)];
            // Parameters count from 1 and the name has the first, hence c + 2. A blank must be
            // bound as NULL explicitly, because sqlite3_reset keeps old bindings and the previous
            // row's number would be stored again.
            if (std::isnan(v)) sqlite3_bind_null(st, c + 2);
            else sqlite3_bind_double(st, c + 2, v);
        }
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    // Read after the COMMIT, so writing the transaction out to the file is part of the time.
    const qint64 ns = t.nsecsElapsed();
    sqlite3_close(db);
    return ns;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("Original.db"));
    const QString foreign = dir.filePath(QStringLiteral("Foreign.db"));
    const std::vector<Row> own = makeRows("", 2024);
    const std::vector<Row> added = makeRows("Новый ", 7);
    // The time returned is ignored here; this call and the next only prepare the files that every
    // round starts from.
    insertRows(original, own, true);
    insertRows(foreign, added, true);

    // Interleaved rounds on fresh copies, medians reported: the machine may be busy.
    constexpr int kRounds = 3;
    std::vector<double> whole, rows, bare;
    int reports = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString catalogue = dir.filePath(QStringLiteral("Shmot%1.db").arg(round));
        const QString copy = dir.filePath(QStringLiteral("Bare%1.db").arg(round));
        // QFile::copy does not overwrite an existing file, so each round has names of its own.
        // Both copies start from the same content, which keeps the two timings comparable.
        QFile::copy(original, catalogue);
        QFile::copy(original, copy);

        auto items = Table::open(catalogue, TableSchema::items());
        // The import runs with a list filter in force.
        items->setFilter(QStringLiteral("(Tip=1 or Tip=10) and TrTitul<=12"));
        int lastRecNo = 0;
        bool ordered = true;
        qint64 lastRowNs = 0;  // when the last foreign row had been handled
        reports = 0;
        QElapsedTimer t;
        t.start();
        const ImportOutcome outcome = importItems(*items, foreign, [&](int recNo, int count, const QString&) {
            // Progress must start at 0 or go up by exactly one: 0, 1, 2 passes, while 0, 2 clears
            // the flag for good, since 2 is not 0 + 1.
            ordered = ordered && (recNo == 0 || recNo == lastRecNo + 1);
            lastRecNo = recNo;
            ++reports;
            // The report for the last row splits the total into the handling of the rows and what
            // follows it.
            if (recNo == count) lastRowNs = t.nsecsElapsed();
        });
        const qint64 importNs = t.nsecsElapsed();
        // With the filter on, RecordCount() would count just the rows that pass it, and the
        // comparison with 2 * kRows would fail.
        items->setFiltered(false);
        if (!outcome.failure.isEmpty() || outcome.added != kRows || items->RecordCount() != 2 * kRows || !ordered) {
            std::fprintf(stderr, "import went wrong: %s, %d added, %d rows\n", qPrintable(outcome.failure), outcome.added,
                         items->RecordCount());
            return 1;
        }
        whole.push_back(ms(importNs));
        rows.push_back(ms(lastRowNs));
        // The copy already has its table, so `create` is false and the same foreign rows go
        // straight in.
        bare.push_back(ms(insertRows(copy, added, false)));
    }
    // Each median is taken separately, so the w - r printed below is a difference of two medians
    // and need not match any single round.
    const double w = median(whole), r = median(rows), b = median(bare);
    std::printf("import of %d new items into %d: %.1f ms (median of %d; %d progress reports)\n", kRows, kRows, w, kRounds, reports);
    std::printf("  reading, checking and storing the rows: %.1f ms; last commit and re-reading the catalogue: %.1f ms\n", r, w - r);
    std::printf("bare SQLite insert of the same rows in one transaction: %.1f ms\n", b);
    std::printf("ratio import / bare insert: %.2f (without the re-read: %.2f)\n", w / b, r / b);
    return 0;
}
