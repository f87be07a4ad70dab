// Times casting and removing a buff in the real window under the offscreen platform, with
// 100,000 items and 10,000 buffs, and compares each with the bare filter scans that one
// recomputation of the sheet cannot avoid: setting the item list's and the buff list's filter
// texts on the same tables. Fails when an action takes a frame (16 ms) or more.
#include "app/MainWindow.h"
#include "platform/table/Table.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kBuffs = 10000;
// An odd count gives the median a true middle sample.
constexpr int kRepeats = 31;

// Needs at least one value; the callers here pass kRepeats of them.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the action once on the calling thread and returns milliseconds. Work the action only posts
// to the event loop is not counted, which is why painting is timed by a separate call.
double timed(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return double(t.nsecsElapsed()) / 1e6;
}

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// A catalogue of `rows` rows; `value` gives each number cell (0 is written as a blank).
void makeCatalogue(const QString& path, const TableSchema& schema, int rows, const char* namePrefix,
                   const std::function<double(uint32_t hash, const QString& column)>& value) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) qFatal("cannot create %s", qPrintable(path));
    QStringList columns, marks;
    for (const TableColumn& c : schema.columns) {
        QString type = c.text ? QStringLiteral("TEXT") : QStringLiteral("REAL");
        if (schema.uniqueName && c.name == QLatin1String("Name")) type += QStringLiteral(" PRIMARY KEY");
        columns << c.name + QLatin1Char(' ') + type;
        marks << QStringLiteral("?");
    }
    const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, columns.join(QStringLiteral(", ")));
    sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr);
    // One transaction around the inserts spares SQLite a commit for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(schema.table, marks.join(QLatin1Char(',')));
    sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            const TableColumn& col = schema.columns[c];
            const int at = int(c) + 1;
            if (col.text) {
                // Only Name is filled among the text columns. The row number after the prefix
                // keeps names distinct, as the primary key requires.
                if (col.name != QLatin1String("Name")) { sqlite3_bind_null(st, at); continue; }
                const QByteArray name = (QString::fromUtf8(namePrefix) + QString::number(r)).toUtf8();
                sqlite3_bind_text(st, at, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                continue;
            }
            // The multiplication binds before the xor and wraps at 32 bits. As the multiplier is
            // odd, different rows give different hashes within a column.
            const double v = value(mix(uint32_t(r) * 2654435761u ^ uint32_t(qHash(col.name))), col.name);
            // Every parameter is bound again for each row, blanks included, because sqlite3_reset
            // does not clear the previous row's values.
            if (v == 0) sqlite3_bind_null(st, at);
            else sqlite3_bind_double(st, at, v);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

template <typename T>
T* find(MainWindow& w, const char* name) {
    // Looks the control up by object name and type, so renaming it in the window ends the run
    // here. The window keeps ownership.
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s", name);
    return found;
}

// The press and release are delivered before mouseClick returns, so slots connected directly run
// inside the timed span.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// A text that passes the same rows but differs, so the table really scans again.
QString variant(const QString& text) {
    // Each generated row has a Tip of at least 1, so the added condition holds for all of them.
    // The parentheses keep a text containing "or" together as one operand of the "and".
    return text.isEmpty() ? QStringLiteral("Tip>-1000000 or Tip<=-1000000") : QStringLiteral("(") + text + QStringLiteral(") and Tip>-1000000");
}

// The bare scans of one recomputation: both lists' filter texts set afresh on their tables.
double bareScans(MainWindow& w) {
    Table& items = w.itemTable();
    Table& buffs = w.buffTable();
    // Copies are taken first because the loop overwrites both filters.
    const QString itemText = items.filter(), buffText = buffs.filter();
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        // Even passes set the original text and odd ones the variant, so after the first pass the
        // text differs from the one before it. The first sets what is already there, one sample
        // the median absorbs.
        const bool odd = i % 2;
        times.push_back(timed([&] {
            items.setFilter(odd ? variant(itemText) : itemText);
            buffs.setFilter(odd ? variant(buffText) : buffText);
        }));
    }
    // Puts the original filters back whatever the parity of kRepeats, so the next round starts
    // from the window's own texts.
    items.setFilter(itemText);
    buffs.setFilter(buffText);
    return median(times);
}

}

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    makeCatalogue(dir.filePath(QStringLiteral("Shmot.db")), TableSchema::items(), kItems, "Предмет ",
                  [](uint32_t h, const QString& col) -> double {
                      if (col == QLatin1String("Tip")) return 1 + h % 10;
                      // Tested before the general "Tr" case, which would also match these names
                      // and give them other odds and another range.
                      if (col.startsWith(QLatin1String("TrTitul")) || col.startsWith(QLatin1String("TrStepen"))) return h % 3 ? 0 : 1 + h % 59;
                      if (col.startsWith(QLatin1String("Tr"))) return h % 4 ? 0 : h % 40;
                      return h % 5 ? 0 : int(h % 21) - 3;
                  });
    makeCatalogue(dir.filePath(QStringLiteral("Obkast.db")), TableSchema::buffs(), kBuffs, "Обкаст ",
                  [](uint32_t h, const QString& col) -> double {
                      if (col == QLatin1String("Tip")) return 1 + h % 2;
                      if (col == QLatin1String("Rang")) return 1 + h % 15;
                      if (col == QLatin1String("Rod")) return h % 40;
                      if (col.startsWith(QLatin1String("Tr"))) return h % 4 ? 0 : h % 30;
                      // Has to stand before the general "Dast" line, which would leave this bonus
                      // blank in about three rows of four.
                      if (col == QLatin1String("DastS")) return 5;  // every cast changes the totals
                      if (col.startsWith(QLatin1String("Dast"))) return h % 4 ? 0 : 1 + h % 20;
                      return 0;
                  });
    const QString previous = QDir::currentPath();
    // The window is given no path; the folder with the two catalogues is made current before it is
    // built. The block below destroys the window before the old folder is restored and the
    // temporary one deleted.
    QDir::setCurrent(dir.path());
    bool ok = true;
    {
        MainWindow w;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
        auto* n22 = find<QAction>(w, "N22");
        auto* n23 = find<QAction>(w, "N23");
        auto* kastanut = find<QPushButton>(w, "Kastanut");
        auto* mut1 = find<QPushButton>(w, "Mut1");

        std::printf("%d items, %d buffs; median of %d, ms\n", kItems, kBuffs, kRepeats);
        std::printf("%-46s %10s %10s %12s %10s\n", "", "action", "+ paint", "bare scans", "ratio");
        // Light: the lists filtered by kind only. Heavy: both lists bounded by every requirement,
        // so each cast changes both texts; the buff shown is then one the character can cast.
        for (bool heavy : {false, true}) {
            // Triggering toggles a checkable action, so it is done only when the state is wrong.
            // The light round ends with N22 off and N23 on, the heavy round the other way about.
            if (n22->isChecked() != heavy) n22->trigger();
            if (n23->isChecked() == heavy) n23->trigger();
            std::vector<double> casts, removes, castPaints, removePaints;
            for (int i = 0; i < kRepeats; ++i) {
                if (kastanut->isHidden()) qFatal("the button is hidden");
                // A pass casts one buff and removes it again, so all passes start from the same
                // state. Mut1 is the witness: it must be shown after the cast and hidden after the
                // removal, or the timings would describe clicks that did nothing.
                casts.push_back(timed([&] { click(kastanut); }));
                // Handles the events the click left pending, painting among them, so that their
                // cost is kept apart from the action's.
                castPaints.push_back(timed([&] { QCoreApplication::processEvents(); }));
                if (mut1->isHidden()) qFatal("nothing was cast");
                removes.push_back(timed([&] { click(mut1); }));
                removePaints.push_back(timed([&] { QCoreApplication::processEvents(); }));
                if (!mut1->isHidden()) qFatal("nothing was removed");
            }
            // Measured while this round's filters are still in force, so the scans use the same
            // kind of texts as the actions they are compared with.
            const double scans = bareScans(w);
            const char* what = heavy ? "lists bounded by requirements" : "lists by kind only";
            // The tuples hold pointers, so the loop does not copy the sample vectors.
            for (auto [action, times, paints] : {std::tuple{"cast a buff", &casts, &castPaints},
                                                  std::tuple{"remove a buff", &removes, &removePaints}}) {
                const double m = median(*times), p = median(*paints);
                std::printf("%-46s %10.2f %10.2f %12.2f %9.2fx\n",
                            (QString::fromLatin1(action) + QStringLiteral(", ") + QString::fromLatin1(what)).toUtf8().constData(),
                            m, m + p, scans, m / scans);
                // The limit applies to action and painting together: 9 ms and 7.5 ms make 16.5 and
                // fail. The printed ratio uses the action alone, so 6 ms against scans of 4 ms
                // shows 1.50x. Once false, ok stays false, but the remaining rows are still
                // printed.
                if (m + p >= 16) ok = false;
            }
        }
    }
    QDir::setCurrent(previous);
    std::printf(ok ? "every cast and removal answers within one frame (16 ms)\n"
                   : "FAIL: a cast or a removal takes a frame (16 ms) or more\n");
    // The exit code lets a script or test runner see a missed limit without reading the table.
    return ok ? 0 : 1;
}
