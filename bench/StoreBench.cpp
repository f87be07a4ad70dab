// Times the catalogue store on a generated item catalogue of 100,000 rows: opening it, setting
// the longest list filter and making its first row current, and Locate by name; and compares
// setting the filter with running the same condition as one SQLite query on the same file.
#include "BenchSupport.h"
#include "platform/table/Table.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRows = 100000;
// main() derives a second filter by replacing the text "TrS<=30", so that term must stay spelled
// exactly like this. A change to any condition must be made in kSql too, or the row counts
// compared at the end will differ.
const char* kFilter =
    "(Tip=1 or Tip=10) and TrTitul<=12 and TrStepen<=7 and TrS<=30 and TrL<=5 and TrMt<=0 and TrVn<=10 "
    "and TrZ<=0 and TrVz<=0 and TrVd<=0 and TrO<=0";
// The same condition in SQL: a blank compares as 0 and a cell as its rounded value. SQLite's
// round() takes halves away from zero rather than to even, which makes no difference to whole
// numbers, the only kind generated here.
const char* kSql =
    "SELECT rowid, Name FROM Shmot WHERE (round(ifnull(Tip,0))=1 OR round(ifnull(Tip,0))=10) "
    "AND round(ifnull(TrTitul,0))<=12 AND round(ifnull(TrStepen,0))<=7 AND round(ifnull(TrS,0))<=30 "
    "AND round(ifnull(TrL,0))<=5 AND round(ifnull(TrMt,0))<=0 AND round(ifnull(TrVn,0))<=10 "
    "AND round(ifnull(TrZ,0))<=0 AND round(ifnull(TrVz,0))<=0 AND round(ifnull(TrVd,0))<=0 AND round(ifnull(TrO,0))<=0";

double ms(qint64 ns) { return double(ns) / 1e6; }

// Sorts a copy, so the caller's list is untouched. It needs at least one value; both 41 and 21
// runs have a true middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds the table from the schema, fills it in one transaction and returns `path`, so that the
// call can stand where the path is needed.
QString makeCatalogue(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList cols;
    for (const TableColumn& c : TableSchema::items().columns)
        cols << c.name + (c.text ? (c.name == QLatin1String("Name") ? QStringLiteral(" TEXT PRIMARY KEY")
                                                                    : QStringLiteral(" TEXT"))
                                 : QStringLiteral(" REAL"));
    sqlite3_exec(db,
                 QStringLiteral("CREATE TABLE Shmot (%1)").arg(cols.join(QStringLiteral(", "))).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    QStringList params;
    // The number of placeholders follows the schema, while the binding loop below runs to
    // parameter 26. The two agree as long as the table has a name and 25 numbers.
    for (size_t i = 0; i < TableSchema::items().columns.size(); ++i) params << QStringLiteral("?");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, QStringLiteral("INSERT INTO Shmot VALUES (%1)").arg(params.join(QLatin1Char(','))).toUtf8().constData(), -1,
        &st, nullptr);
    // The fixed seed gives the same catalogue, and so the same number of passing rows, on every
    // run.
    QRandomGenerator rng(2024);
    const QString syllables = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщыэюяABCDEFGH");
    for (int r = 0; r < kRows; ++r) {
        QString name;
        const int len = 6 + rng.bounded(20);
        for (int i = 0; i < len; ++i) name += syllables[rng.bounded(int(syllables.size()))];
        // The row number after a letter makes each name unique, as the primary key demands.
        name += QString::number(r);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        for (int c = 2; c <= 26; ++c) {
            // 0 makes the cell blank, 1 to 4 draw from 0 to 2, and 5 to 7 from 0 to 39. The small
            // values are frequent so that a filter with many upper limits still has rows to pass.
            // The last column draws 1 to 10 instead.
            const int v = rng.bounded(8);
            if (v == 0)
                sqlite3_bind_null(st, c);
            else if (c == 26)
                sqlite3_bind_double(st, c, 1 + rng.bounded(10));
            else
                sqlite3_bind_double(st, c, rng.bounded(v < 5 ? 3 : 40));
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// Prepares, runs and finalizes the query on each call, so all three are in its time. Reading both
// columns of each row makes SQLite deliver the values and not merely count the matches.
int sqliteQuery(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &st, nullptr);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sqlite3_column_int64(st, 0);
        sqlite3_column_text(st, 1);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    const QString path = makeCatalogue(dir.filePath(QStringLiteral("Shmot.db")));
    std::printf("generated %d items in %.0f ms\n", kRows, ms(timer.nsecsElapsed()));

    timer.restart();
    // The table stays open for the rest of the run, and its filter, sort order and current row
    // carry over from one measurement to the next.
    auto table = Table::open(path, TableSchema::items());
    const double openMs = ms(timer.nsecsElapsed());
    std::printf("open (quick check, read, sort):       %8.2f ms  (%d rows)\n", openMs, table->RecordCount());

    // Alternate two texts so that every run really recomputes the filter, as the list does when
    // a stat changes; each run also makes the first passing row current.
    const QString longText = QString::fromLatin1(kFilter);
    QString other = longText;
    other.replace(QStringLiteral("TrS<=30"), QStringLiteral("TrS<=31"));
    std::vector<double> filterTimes, sameTextTimes, sqlTimes;
    int passing = 0;
    // Even runs set the original text and odd runs the changed one, so the first call of each pass
    // always differs from the filter in force.
    for (int i = 0; i < 41; ++i) {
        timer.restart();
        table->setFilter(i % 2 ? other : longText);
        filterTimes.push_back(ms(timer.nsecsElapsed()));
        // Counted on even runs only: the changed text also lets TrS 31 through, and its count
        // could not be compared with the SQL query's.
        if (i % 2 == 0) passing = table->RecordCount();
        timer.restart();
        // The same text a second time shows the cost of setting a filter that is already in force.
        table->setFilter(i % 2 ? other : longText);
        sameTextTimes.push_back(ms(timer.nsecsElapsed()));
    }
    table->setFilter(longText);

    sqlite3* db = nullptr;
    // Opened read-only, because the store still has the same file open.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int sqlRows = 0;
    // The first run also fills SQLite's page cache; the median keeps that slower run from setting
    // the figure.
    for (int i = 0; i < 21; ++i) {
        timer.restart();
        sqlRows = sqliteQuery(db);
        sqlTimes.push_back(ms(timer.nsecsElapsed()));
    }
    sqlite3_close(db);

    const int locates = 100000;
    QStringList names;
    // The filter is lifted so that row numbers reach the whole catalogue and not just the passing
    // rows.
    table->setFiltered(false);
    // 7 shares no factor with 100,000, so each row is taken exactly once but not in neighbouring
    // order: r = 20,000 gives 140,000 and wraps to row 40,000. The upper-case names can be found
    // only if the search ignores case.
    for (int r = 0; r < locates; r += 1) names << table->displayText(r * 7 % table->RecordCount(), 0).toUpper();
    table->setFiltered(true);
    // The searches run with the filter on, yet all must succeed, so Locate also has to find rows
    // that the filter hides.
    table->setFilter(longText);
    timer.restart();
    int found = 0;
    for (const QString& n : names) found += table->Locate(u"Name", n);
    // An average over all calls, unlike the medians elsewhere, since a single lookup is too short
    // to time by itself.
    const double locateNs = double(timer.nsecsElapsed()) / locates;

    const double filterMs = median(filterTimes), sqlMs = median(sqlTimes);
    std::printf("set filter + first row current:       %8.3f ms  (median of %zu, %d rows pass)\n", filterMs,
                filterTimes.size(), passing);
    std::printf("set the same filter text again:       %8.3f ms\n", median(sameTextTimes));
    std::printf("same condition as one SQLite query:   %8.3f ms  (%d rows)\n", sqlMs, sqlRows);
    std::printf("ratio filter / SQLite query:          %8.3f\n", filterMs / sqlMs);
    std::printf("Locate by name:                       %8.3f us per call (%d of %d found)\n", locateNs / 1000, found,
                locates);

    // Every check is made even after one has failed, so one run prints all the failures; any of
    // them turns the exit code into 1.
    bool ok = true;
    // Equal counts show that the filter and the query accept equally many rows; without that,
    // comparing their times would mean little.
    if (passing != sqlRows) {
        std::printf("FAIL: the filter and the query disagree\n");
        ok = false;
    }
    // At 60 frames a second one frame lasts about 16.7 ms.
    if (filterMs >= 16) {
        std::printf("FAIL: setting the filter takes a frame or more\n");
        ok = false;
    }
    if (filterMs >= sqlMs) {
        std::printf("FAIL: setting the filter is not faster than the query\n");
        ok = false;
    }
    if (found != locates) {
        std::printf("FAIL: Locate missed names\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
