// Times the item grid in the real window under the offscreen platform on a generated catalogue
// of 100,000 items: showing the editor page, scrolling, editing a cell with Enter, and a filter
// change on the main page followed by the grid's redraw. Each figure is the median of its runs
// and includes a synchronous repaint of what is on screen.
#include "app/MainWindow.h"
#include "catalogue/CatalogueGrid.h"
#include "platform/table/Table.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// Row indices run from 0 to 99,999, so the six-digit padding used for the names keeps them all the
// same length.
constexpr int kItems = 100000;

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
}

// Writes the two catalogue files that the window later picks up from the current folder. The item
// table gets every column of the schema, but the insert fills five of them and the rest stay NULL;
// the buff table gets a single row.
void makeCatalogues(const QString& dir) {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dir).filePath(QStringLiteral("Shmot.db")).toUtf8().constData(), &db);
    QString create = QStringLiteral("CREATE TABLE Shmot (Name TEXT PRIMARY KEY");
    for (const TableColumn& c : TableSchema::items().columns)
        if (c.name != QLatin1String("Name")) create += QStringLiteral(", %1 REAL").arg(c.name);
    exec(db, (create + QStringLiteral(")")).toUtf8().constData());
    // One transaction holds all the inserts. Without it SQLite would commit each row by itself,
    // and generating the catalogue would take far longer.
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Shmot(Name, Tip, TrTitul, TrS, DastS) VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kItems; ++i) {
        const QByteArray name = QStringLiteral("Вещь %1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, because `name` is destroyed at the
        // end of each pass.
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // The values cycle with the row number, so every run sees the same catalogue. Row 25 gets
        // Tip 6, TrTitul 26, TrS 25 and DastS 4.
        sqlite3_bind_double(st, 2, 1 + i % 10);
        sqlite3_bind_double(st, 3, 1 + i % 59);
        sqlite3_bind_double(st, 4, i % 40);
        sqlite3_bind_double(st, 5, i % 7);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // The statement has to be finalized before the close: sqlite3_close refuses a connection that
    // still has one.
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);

    sqlite3_open(QDir(dir).filePath(QStringLiteral("Obkast.db")).toUtf8().constData(), &db);
    create = QStringLiteral("CREATE TABLE Obkast (Name TEXT");
    for (const TableColumn& c : TableSchema::buffs().columns)
        if (c.name != QLatin1String("Name")) create += QStringLiteral(", %1 %2").arg(c.name, c.text ? QStringLiteral("TEXT") : QStringLiteral("REAL"));
    exec(db, (create + QStringLiteral(")")).toUtf8().constData());
    exec(db, "INSERT INTO Obkast(Name, Tip) VALUES ('Порох', 1)");
    sqlite3_close(db);
}

// Takes its own copy, so the caller's runs stay in the order they were made. The list must not be
// empty; with an even count the upper of the two middle values is returned, index 25 of 50 sorted
// runs.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Only what `action` finishes before it returns is counted. Work it leaves in the event queue
// falls outside the figure, which is why the actions call repaint() themselves.
double timeMs(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return double(t.nsecsElapsed()) / 1e6;
}

void report(const char* what, const std::vector<double>& runs) {
    std::printf("%-52s median %7.2f ms   max %7.2f ms   (%zu runs)\n", what, median(runs),
                *std::max_element(runs.begin(), runs.end()), runs.size());
}

}

int main(int argc, char** argv) {
    // QApplication chooses its platform plugin while it is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    makeCatalogues(dir.path());
    // The window is given no path, so the folder must be current, with both files written, before
    // it is constructed.
    QDir::setCurrent(dir.path());

    QElapsedTimer opening;
    opening.start();
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
    std::printf("window with %d items opened in %.0f ms\n", kItems, double(opening.elapsed()));

    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* grid = w.findChild<CatalogueGrid*>(QStringLiteral("DBGrid1"));
    // A single run, since the page can be shown for the first time only once; median and maximum
    // are therefore the same number.
    report("show the editor page with the grid", {timeMs([&] {
               pages->setCurrentIndex(1);
               // repaint() paints before it returns, whereas update() would only queue a paint
               // that the timer never sees.
               grid->viewport()->repaint();
           })});

    std::vector<double> scrolls;
    QScrollBar* bar = grid->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        // Steps of 7919 wrapped at the bar's range make far jumps instead of a smooth scroll: with
        // a maximum of 90,000, run 12 goes to 95,028 - 90,000 = 5,028. The lower bound of 1 avoids
        // a division by zero when there is nothing to scroll.
        const int to = (i * 7919) % std::max(1, bar->maximum());
        scrolls.push_back(timeMs([&] {
            bar->setValue(to);
            grid->viewport()->repaint();
        }));
    }
    report("scroll the grid to another place", scrolls);

    std::vector<double> pages_;
    for (int i = 0; i < 50; ++i)
        pages_.push_back(timeMs([&] {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            // sendEvent delivers the key directly and returns after it was handled, so the page
            // move is inside the timed part.
            QApplication::sendEvent(grid, &down);
            grid->viewport()->repaint();
        }));
    report("Page Down in the grid", pages_);

    std::vector<double> edits;
    const int column = grid->gridColumn(u"DastFA");
    for (int i = 0; i < 50; ++i) {
        edits.push_back(timeMs([&] {
            grid->setFocus();
            // Keeps the row that is current and changes only the column, so the edit begins where
            // the earlier key presses left the grid.
            grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
            grid->edit(grid->currentIndex());
            // The editor is reached as the widget holding the focus, so the grid needs the focus
            // before edit() is called. Going on without an editor would time an edit that never
            // took place.
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!editor) qFatal("no cell editor");
            // The number differs from run to run, so no run types the value that the run before it
            // typed.
            editor->setText(QString::number(i + 1));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
            grid->viewport()->repaint();
        }));
        // Checked outside the timed part: any state but Browse means Enter did not finish the
        // edit, and the figure would be meaningless.
        if (grid->table().State() != TableState::Browse) qFatal("the edit was not stored");
    }
    report("edit a cell and store it with Enter", edits);

    // A filter change made from the main page's list menu redraws the grid.
    std::vector<double> filters;
    QAction* rings = w.findChild<QAction*>(QStringLiteral("N15"));
    for (int i = 0; i < 20; ++i)
        filters.push_back(timeMs([&] {
            rings->trigger();
            grid->viewport()->repaint();
        }));
    report("filter change on the main page, grid redrawn", filters);

    // The same change with the grid's page not shown, for comparison: what the store and the
    // main page's controls take alone.
    pages->setCurrentIndex(0);
    std::vector<double> alone;
    // No repaint here, unlike the loop above, so the two medians can be set against each other.
    for (int i = 0; i < 20; ++i) alone.push_back(timeMs([&] { rings->trigger(); }));
    report("the same filter change, editor page not shown", alone);
    return 0;
}
