// Importing 100,000 new items into a catalogue of 100,000 through the import panel of the real
// window (offscreen), once from an SQLite file and once from a Paradox table of the same rows;
// the median of five fresh imports each, and the Paradox import's ratio to the SQLite one.
// The reader alone on the Paradox table is timed beside it.
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/Table.h"
#include "support/ParadoxWriter.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// The name looked up after an import and a printed heading spell this number out, so they have to
// change along with it.
constexpr int kRows = 100000;
constexpr int kRounds = 5;

using bench::median;
using bench::mix;

// A few requirements and bonuses a row, the rest blank, as the editor leaves them.
double value(int row, int column, uint32_t salt) {
    // The value depends on nothing but row, column and salt, so the two writers can produce the
    // same rows independently without keeping them in memory. The unsigned arithmetic wraps on
    // overflow.
    const uint32_t h = mix(uint32_t(row) * salt + uint32_t(column) * 7919u);
    if (column == 25) return 1 + h % 10;  // Tip
    // Three hashes in four give 0, which the writers turn into a blank. A hash of 44 divides by 4
    // and gives 14, 45 gives 0, and 60 gives 0 as well because it is a multiple of 30.
    return h % 4 ? 0 : h % 30;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
}

// Creates the table from the item schema and fills it in one transaction. `path` must not already
// hold a table of that name, or the CREATE ends the program.
void writeSqlite(const QString& path, const QString& table, int rows, const QString& prefix, uint32_t salt) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList columns;
    for (const TableColumn& c : TableSchema::items().columns)
        columns << c.name + (c.text ? QStringLiteral(" TEXT") : QStringLiteral(" REAL")) +
                       (c.name == QLatin1String("Name") ? QStringLiteral(" PRIMARY KEY") : QString());
    exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QLatin1Char(','))).toUtf8().constData());
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    // One placeholder for the name and 25 repeated ones for the numbers, bound by position in
    // schema order.
    sqlite3_prepare_v2(db,
                       QStringLiteral("INSERT INTO %1 VALUES (?%2)")
                           .arg(table, QStringLiteral(",?").repeated(25))
                           .toUtf8()
                           .constData(),
                       -1, &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        const QByteArray name = QStringLiteral("%1 %2").arg(prefix).arg(r, 6, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        for (int c = 1; c <= 25; ++c) {
            const double v = value(r, c, salt);
            // Zero is stored as NULL, to match the Paradox rows, whose zero cells are left unset.
            if (v == 0)
                sqlite3_bind_null(st, c + 1);
            else
                sqlite3_bind_double(st, c + 1, v);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Runs one import in a window of its own and returns its milliseconds. The window works on the
// catalogues of the current folder, so the caller must have switched to a fresh copy first.
double importThroughPanel(const QString& foreign) {
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
    w.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Button12")), Qt::LeftButton);
    w.findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(foreign);
    // Looked up before the clock starts, so that searching the widget tree isn't timed.
    auto* confirm = w.findChild<QPushButton*>(QStringLiteral("Button14"));
    QElapsedTimer t;
    t.start();
    // The time ends when the click has been handled; the check below then requires every new row
    // to be there already.
    QTest::mouseClick(confirm, Qt::LeftButton);
    const double ms = t.nsecsElapsed() / 1e6;
    // The last new name and the doubled row count together show that nothing was skipped. A failed
    // import stops the benchmark rather than adding a short time to the median.
    if (!w.itemTable().Locate(u"Name", QStringLiteral("Новинка 099999")) || w.itemTable().RecordCount() != 2 * kRows)
        qFatal("the import of %s did not add the rows", qPrintable(foreign));
    return ms;
}

}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the first window exists; the timing of the reader alone below starts the same
    // program.
    ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER));
    QTemporaryDir dir;
    const QString shmot = dir.filePath(QStringLiteral("Shmot.db"));
    // The catalogue's names begin with a different word from the new rows' names, so no name
    // occurs in both and every foreign row counts as new.
    writeSqlite(shmot, QStringLiteral("Shmot"), kRows, QStringLiteral("Предмет"), 131);
    {
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("Obkast.db")).toUtf8().constData(), &db);
        // The buff table is created without rows, as this benchmark needs none.
        exec(
            db,
            "CREATE TABLE Obkast (Name TEXT, TrS REAL, TrL REAL, TrMt REAL, TrVn REAL, TrZ REAL, TrVz REAL, TrVd REAL, "
            "TrO REAL, DastS REAL, DastL REAL, DastMt REAL, DastVn REAL, DastZ REAL, DastVz REAL, DastVd REAL, DastO "
            "REAL, DastFA REAL, DastFD REAL, DastMA REAL, DastMD REAL, DastHeals REAL, DastPran REAL, Rang REAL, Tip "
            "REAL, Rod REAL, RealName TEXT, DalDey REAL, RadiusDey REAL, TimeDey REAL, TimeRel REAL, TimeRef REAL, "
            "Pictur REAL, Poyasnenie TEXT)");
        sqlite3_close(db);
    }
    // The same new rows in both formats.
    const QString sqliteForeign = dir.filePath(QStringLiteral("Новые.db"));
    // The prefix and the salt 313 must stay the same as in the Paradox writer below, or the two
    // imports would no longer store the same rows.
    writeSqlite(sqliteForeign, QStringLiteral("Shmot"), kRows, QStringLiteral("Новинка"), 313);
    const QString paradoxForeign = dir.filePath(QStringLiteral("Новые-paradox.db"));
    writeParadoxTable(paradoxForeign, paradoxItemFields(), kRows, [](int r) {
        // Field 0 is the name and fields 1 to 25 are the numbers, the same numbering that value()
        // takes.
        ParadoxRow row(26);
        row[0] = QStringLiteral("Новинка %1").arg(r, 6, 10, QLatin1Char('0'));
        // The condition is false for 0, so such a field keeps its default and is written blank.
        for (int c = 1; c <= 25; ++c)
            if (const double v = value(r, c, 313)) row[size_t(c)] = v;
        return row;
    });

    std::vector<double> fromSqlite, fromParadox, readerAlone;
    // Which goes first changes from round to round: the disk's flushes of one import can fall
    // into the next.
    for (int round = 0; round < kRounds; ++round) {
        // Round 0 yields false, true, so SQLite goes first; round 1 yields true, false, and
        // Paradox does.
        for (bool paradox : {round % 2 == 1, round % 2 == 0}) {
            // An import changes the catalogue, so each one gets a new folder with copies of both
            // files.
            QTemporaryDir fresh;
            for (const QString file : {QStringLiteral("Shmot.db"), QStringLiteral("Obkast.db")})
                QFile::copy(dir.filePath(file), fresh.filePath(file));
            QDir::setCurrent(fresh.path());
            (paradox ? fromParadox : fromSqlite)
                .push_back(importThroughPanel(paradox ? paradoxForeign : sqliteForeign));
            // Leaves the folder before `fresh` deletes it at the end of this pass.
            QDir::setCurrent(QDir::tempPath());
        }
        QProcess reader;
        // The output is thrown away, so the figure covers starting the process, reading the table
        // and writing the rows, but no handling of them by the import.
        reader.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        reader.start(ParadoxCatalogue::readerProgram(), {paradoxForeign});
        // -1 waits without a time limit; the default would give up after 30 seconds.
        reader.waitForFinished(-1);
        readerAlone.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = median(fromSqlite), p = median(fromParadox);
    std::printf("import 100,000 new items into 100,000 (median of %d)\n", kRounds);
    std::printf("  from an SQLite file        %9.0f ms\n", s);
    std::printf("  from a Paradox table       %9.0f ms  x%.2f of the SQLite import\n", p, p / s);
    std::printf("  the reader alone on it     %9.0f ms\n", median(readerAlone));
    // With an SQLite median of 400 ms, 790 ms is within the limit and 810 ms is over it. The
    // verdict is only printed: the exit code is 0 either way.
    std::printf(p <= 2 * s ? "the Paradox import is within twice the SQLite import\n"
                           : "THE PARADOX IMPORT TAKES MORE THAN TWICE THE SQLITE IMPORT\n");
    return 0;
}
