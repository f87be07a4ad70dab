// Times the user's actions in the real window under the offscreen platform, on generated
// catalogues of 1,000, 10,000 and 100,000 items (and 10,000 buffs), and compares each with
// the same data work done the plainest way: the list conditions as plain SQLite queries on the
// same files.
#include "app/MainWindow.h"
#include "builds/BuildFiles.h"
#include "builds/history/CharacterHistory.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "sheet/Sheet.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kBuffs = 10000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
}

QString createTable(const TableSchema& schema) {
    QStringList cols;
    for (const TableColumn& c : schema.columns) {
        QString type = c.text ? QStringLiteral("TEXT") : QStringLiteral("REAL");
        if (schema.uniqueName && c.name == QLatin1String("Name")) type += QStringLiteral(" PRIMARY KEY");
        cols << c.name + QLatin1Char(' ') + type;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, cols.join(QStringLiteral(", ")));
}

// Rows with a few requirements and bonuses each, most cells blank as the editor leaves them.
void fill(sqlite3* db, const TableSchema& schema, int rows,
          const std::function<double(int row, const QString& column)>& value,
          const std::function<QString(int row)>& name) {
    exec(db, createTable(schema));
    exec(db, QStringLiteral("BEGIN"));
    QStringList marks;
    for (size_t i = 0; i < schema.columns.size(); ++i) marks << QStringLiteral("?");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       QStringLiteral("INSERT INTO %1 VALUES (%2)")
                           .arg(schema.table, marks.join(QLatin1Char(',')))
                           .toUtf8()
                           .constData(),
                       -1, &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            const TableColumn& col = schema.columns[c];
            if (col.text) {
                const QByteArray text = (col.name == QLatin1String("Name") ? name(r) : QString()).toUtf8();
                if (text.isEmpty())
                    sqlite3_bind_null(st, int(c) + 1);
                else
                    sqlite3_bind_text(st, int(c) + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                continue;
            }
            const double v = value(r, col.name);
            if (v == 0)
                sqlite3_bind_null(st, int(c) + 1);
            else
                sqlite3_bind_double(st, int(c) + 1, v);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, QStringLiteral("COMMIT"));
}

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// Three chained items: the ring gives the L the boots need, the boots the Z the belt needs.
double chainValue(int row, const QString& column) {
    static const std::map<std::pair<int, QString>, double> cells = {
        {{0, QStringLiteral("Tip")}, 10}, {{0, QStringLiteral("TrS")}, 1},   {{0, QStringLiteral("DastL")}, 500},
        {{1, QStringLiteral("Tip")}, 9},  {{1, QStringLiteral("TrL")}, 500}, {{1, QStringLiteral("DastZ")}, 500},
        {{2, QStringLiteral("Tip")}, 7},  {{2, QStringLiteral("TrZ")}, 500}, {{2, QStringLiteral("DastO")}, 1},
    };
    auto it = cells.find({row, column});
    return it == cells.end() ? 0 : it->second;
}

void makeCatalogues(const QString& dir, int items) {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dir).filePath(QStringLiteral("Shmot.db")).toUtf8().constData(), &db);
    fill(
        db, TableSchema::items(), items,
        [](int r, const QString& col) -> double {
            if (r < 3) return chainValue(r, col);
            const uint32_t h = mix(uint32_t(r) * 131 + uint32_t(qHash(col)));
            if (col == QLatin1String("Tip")) return 1 + h % 10;
            if (col.startsWith(QLatin1String("TrTitul")) || col.startsWith(QLatin1String("TrStepen")))
                return h % 3 ? 0 : 1 + h % 59;
            if (col.startsWith(QLatin1String("Tr"))) return h % 4 ? 0 : h % 40;
            return h % 5 ? 0 : int(h % 21) - 3;
        },
        [](int r) {
            if (r < 3) return QStringLiteral("Цепь %1").arg(QChar(u'А' + r));
            return QStringLiteral("Предмет %1").arg(r, 6, 10, QLatin1Char('0'));
        });
    sqlite3_close(db);
    sqlite3_open(QDir(dir).filePath(QStringLiteral("Obkast.db")).toUtf8().constData(), &db);
    fill(
        db, TableSchema::buffs(), kBuffs,
        [](int r, const QString& col) -> double {
            const uint32_t h = mix(uint32_t(r) * 977 + uint32_t(qHash(col)));
            if (col == QLatin1String("Tip")) return 1 + h % 2;
            if (col == QLatin1String("Rang")) return 1 + h % 15;
            if (col == QLatin1String("Rod")) return h % 40;
            if (col.startsWith(QLatin1String("Tr"))) return r == 0 || h % 4 ? 0 : h % 30;
            if (col.startsWith(QLatin1String("Dast"))) return h % 4 ? 0 : 1 + h % 20;
            return 0;
        },
        [](int r) { return QStringLiteral("Обкаст %1").arg(r, 5, 10, QLatin1Char('0')); });
    sqlite3_close(db);
}

// The two list conditions of one recomputation, as plain SQLite queries: a blank reads 0.
double plainQueries(const QString& dir, const MainWindow& w) {
    static const QString items = QStringLiteral("Shmot.db"), buffs = QStringLiteral("Obkast.db");
    auto sqlOf = [](QString filter) {
        // The filter language is a subset of SQL once blanks read as 0.
        static const QRegularExpression column(QStringLiteral("\\b(Tip|Tr[A-Za-z]+)\\b"));
        filter.replace(column, QStringLiteral("ifnull(\\1,0)"));
        return filter;
    };
    double total = 0;
    for (const auto& [file, table, filter] : {std::tuple{items, QStringLiteral("Shmot"), w.itemTable().filter()},
                                              std::tuple{buffs, QStringLiteral("Obkast"), w.buffTable().filter()}}) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QDir(dir).filePath(file).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const QString sql = QStringLiteral("SELECT rowid, Name FROM %1 WHERE %2").arg(table, sqlOf(filter));
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
            while (sqlite3_step(st) == SQLITE_ROW) sqlite3_column_text(st, 1);
            sqlite3_finalize(st);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        sqlite3_close(db);
        total += median(times);
    }
    return total;
}

// A foreign catalogue of `rows` new items, and the same rows stored the plainest way: one bare
// SQLite insert in one transaction into a copy of the catalogue.
void makeForeign(const QString& path, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    fill(
        db, TableSchema::items(), rows,
        [](int r, const QString& col) -> double {
            const uint32_t h = mix(uint32_t(r) * 313 + uint32_t(qHash(col)));
            if (col == QLatin1String("Tip")) return 1 + h % 10;
            return h % 4 ? 0 : h % 30;
        },
        [](int r) { return QStringLiteral("Новинка %1").arg(r, 6, 10, QLatin1Char('0')); });
    sqlite3_close(db);
}

double bareInsert(const QString& catalogue, const QString& foreign) {
    sqlite3* db = nullptr;
    sqlite3_open(catalogue.toUtf8().constData(), &db);
    exec(db, QStringLiteral("ATTACH '%1' AS f").arg(foreign));
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM f.Shmot", -1, &read, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO main.Shmot VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                       &write, nullptr);
    QElapsedTimer t;
    t.start();
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < 26; ++c) sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        if (sqlite3_step(write) != SQLITE_DONE) qFatal("bare insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(write);
    }
    exec(db, QStringLiteral("COMMIT"));
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
    return ms;
}

struct Row {
    QString action;
    std::map<int, std::pair<double, double>> byItems;  // items -> (median ms, ratio)
};

template <typename T>
T* find(MainWindow& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s", name);
    return found;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

void choose(MainWindow& w, const QString& name) {
    auto* list = find<QListView>(w, "DBLookupListBox1");
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, list->modelColumn());
        if (list->model()->data(index).toString() == name) {
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return;
        }
    }
    qFatal("%s not listed", qPrintable(name));
}

double timed(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return t.nsecsElapsed() / 1e6;
}

// One import of `foreign` through the panel of a new window on the catalogues in the current
// folder; its time in ms.
double importThroughPanel(const QString& foreign) {
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
    find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    click(find<QPushButton>(w, "Button12"));
    find<QLineEdit>(w, "Edit4")->setText(foreign);
    const int before = w.itemTable().Locate(u"Name", QStringLiteral("Новинка 000000"));
    const double ms = timed([&] { click(find<QPushButton>(w, "Button14")); });
    if (before || !w.itemTable().Locate(u"Name", QStringLiteral("Новинка 099999")))
        qFatal("the import did not add the rows");
    click(find<QPushButton>(w, "Button13"));
    return ms;
}

// Undo and redo of the character, on their own: a run of the player's actions in the shown
// window `w` (levels typed, spinner steps, the chain of three put on and taken off by the sweep,
// a buff cast), then every step undone and redone again through the entries of the build menu,
// each timed in ms. Both lists are bounded by the requirements for the run, as in the slowest
// spinner step, and their marks put back after it.
struct UndoRedoTimes {
    std::vector<double> undo, redo;
};
UndoRedoTimes timeUndoRedo(MainWindow& w) {
    auto child = [&w](const char* name) {
        auto* found = w.findChild<QObject*>(QString::fromLatin1(name));
        if (!found) qFatal("no %s", name);
        return found;
    };
    auto widget = [&](const char* name) { return qobject_cast<QWidget*>(child(name)); };
    auto action = [&](const char* name) { return qobject_cast<QAction*>(child(name)); };
    auto click = [](QWidget* at) { QTest::mouseClick(at, Qt::LeftButton, {}, at->rect().center()); };
    auto* sheet = w.findChild<Sheet*>();
    auto* items = qobject_cast<QListView*>(widget("DBLookupListBox1"));
    auto putOn = [&](const QString& name) {
        for (int row = 0; row < items->model()->rowCount(); ++row) {
            const QModelIndex index = items->model()->index(row, items->modelColumn());
            if (index.data().toString() != name) continue;
            items->scrollTo(index);
            QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(index).center());
            click(widget("Nadet"));
            return;
        }
        qFatal("%s not listed", qPrintable(name));
    };
    auto spin = [&](int direction) {
        QWidget* s = widget("UpDownS");
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, direction > 0 ? 3 : s->height() - 3));
    };
    auto* suitable = action("N22");
    auto* foreign = action("N23");
    const bool suitableWas = suitable->isChecked(), foreignWas = foreign->isChecked();
    if (!suitableWas) suitable->trigger();
    if (foreignWas) foreign->trigger();

    const Character start = sheet->character();
    int steps = 0;
    auto stepped = [&, last = start]() mutable {
        if (!(sheet->character() == last)) ++steps;
        last = sheet->character();
    };
    for (int round = 0; round < 6; ++round) {
        qobject_cast<QLineEdit*>(widget("Edit1"))->setText(QString::number(30 + round));
        stepped();
        qobject_cast<QLineEdit*>(widget("Edit2"))->setText(QString::number(20 + round));
        stepped();
        spin(1);
        stepped();
        for (const char* name : {"Цепь А", "Цепь Б", "Цепь В"}) {
            putOn(QString::fromUtf8(name));
            stepped();
        }
        if (QWidget* cast = widget("Kastanut"); !cast->isHidden()) click(cast);
        stepped();
        click(widget("Kol1"));  // the boots and the belt come off with the ring
        stepped();
        spin(-1);
        stepped();
    }
    const Character end = sheet->character();

    UndoRedoTimes times;
    QAction* undo = action("Undo");
    QAction* redo = action("Redo");
    for (int i = 0; i < steps; ++i) times.undo.push_back(timed([&] { undo->trigger(); }));
    if (!(sheet->character() == start)) qFatal("undoing every step did not bring back the start");
    for (int i = 0; i < steps; ++i) times.redo.push_back(timed([&] { redo->trigger(); }));
    if (!(sheet->character() == end) || redo->isEnabled()) qFatal("redoing every step did not bring back the end");

    if (suitable->isChecked() != suitableWas) suitable->trigger();
    if (foreign->isChecked() != foreignWas) foreign->trigger();
    return times;
}

// The heap one step of the undo history takes, in bytes, over 1,000 steps of a character that
// wears fourteen items and ten buffs: a step that only moves numbers (a level, a stat point),
// and a step that puts on an item never worn before, whose slot content the history then keeps.
struct HistoryStepBytes {
    double numbersOnly, newItem;
};
HistoryStepBytes historyBytesPerStep() {
    constexpr int steps = 1000;
    auto content = [](int n) {
        SlotContent c{QStringLiteral("Предмет %1 с длинным именем").arg(n, 6, 10, QLatin1Char('0')), 10, {}};
        c.numbers.DastStats.fill(n % 7);
        c.numbers.TrStats.fill(n % 11);
        return c;
    };
    Character worn;
    worn.Titul = worn.Stepen = 40;
    for (int i = 0; i < ItemSlotCount; ++i) worn.items[i] = Slot(content(i));
    for (int i = 0; i < BuffSlotCount; ++i) worn.buffs[i] = Slot(content(100 + i));
    auto measure = [&](bool newItem) {
        const size_t before = mallinfo2().uordblks;
        CharacterHistory history;
        Character now = worn;
        for (int i = 0; i < steps; ++i) {
            Character next = now;
            if (newItem)
                next.items[Kol1] = Slot(content(1000 + i));
            else
                next.OwnStats[S] = i + 1;
            history.record(now, next);
            now = next;
        }
        return (double(mallinfo2().uordblks) - double(before)) / steps;
    };
    return {measure(false), measure(true)};
}
// Builds at this catalogue size: pasting a build that names every slot, opening one from a
// file, comparing with one, and a spinner step while the comparison window follows. Each is
// timed `repeats` times and handed to `record(action, times)`. The window is left reset.
void benchBuilds(MainWindow& w, const QString& dir, int repeats,
                 const std::function<void(const QString&, const std::vector<double>&)>& record) {
    // Two builds that wear every slot, with other items, levels and stats: the first and the
    // second item of each type, ten buffs each.
    Table& items = w.itemTable();
    const int tipColumn = items.columnIndex(u"Tip"), nameColumn = items.columnIndex(u"Name");
    std::map<int, QStringList> byType;
    for (int row = 0; row < items.RecordCount(); ++row) {
        QStringList& names = byType[int(items.cell(row, tipColumn).toDouble())];
        if (names.size() < 2) names << items.cell(row, nameColumn).toString();
    }
    const std::pair<const char*, int> slotTypes[] = {
        {"Шлем", 1},      {"Амулет", 2},    {"Щит", 4},       {"Тело", 3},      {"Перчатки", 5},
        {"Пояс", 7},      {"Браслет 1", 6}, {"Браслет 2", 6}, {"Кольцо 1", 10}, {"Кольцо 2", 10},
        {"Кольцо 3", 10}, {"Кольцо 4", 10}, {"Штаны", 8},     {"Сапоги", 9}};
    QStringList texts;
    for (int b = 0; b < 2; ++b) {
        const int level = b ? 35 : 59, own = b ? 60 : 200;
        QString text = QStringLiteral("Зорвик: сборка 1\nТитул: %1\nСтепень: %2\n").arg(level).arg(level - 10);
        for (const char* stat : {"Сила", "Ловкость", "Меткость", "Выносливость", "Земля", "Воздух", "Вода", "Огонь"})
            text += QStringLiteral("%1: %2\n").arg(QString::fromUtf8(stat)).arg(own);
        for (auto [key, tip] : slotTypes)
            text += QString::fromUtf8(key) + QStringLiteral(": ") + byType[tip].value(b) + u'\n';
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("Мутатор %1: Обкаст %2\n").arg(i + 1).arg(10 * b + i, 5, 10, QLatin1Char('0'));
        texts << text;
    }
    QStringList files;
    for (int b = 0; b < 2; ++b) {
        files << QDir(dir).filePath(QStringLiteral("bench%1.zorvik").arg(b));
        QFile f(files.back());
        const QByteArray bytes = texts[b].toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the build");
    }
    auto* edit1 = find<QLineEdit>(w, "Edit1");
    auto check = [&](int b) {
        if (edit1->text() != (b ? QLatin1String("35") : QLatin1String("59"))) qFatal("the build was not applied");
    };

    // A build whose items come off shows its message as a recorded one instead of a box.
    Boxes::setRecordErrors(true);
    std::vector<double> pastes, opens, compares, steps;
    // The first build pasted, the second opened: each replaces the other's character, so every
    // slot, stat and level changes.
    QGuiApplication::clipboard()->setText(texts[0]);
    for (int i = 0; i < repeats; ++i) {
        pastes.push_back(timed([&] { find<QAction>(w, "PasteBuild")->trigger(); }));
        check(0);
        BuildFiles::queueChoice(files[1]);
        opens.push_back(timed([&] { find<QAction>(w, "OpenBuild")->trigger(); }));
        check(1);
    }
    click(find<QPushButton>(w, "BtReset"));
    find<QAction>(w, "CompareBuild")->trigger();
    QWidget* compare = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("CompareWindow")) compare = top;
    if (!compare) qFatal("no comparison window");
    auto* fromClipboard = compare->findChild<QPushButton*>(QStringLiteral("CompareFromClipboard"));
    auto* spinner = find<QWidget>(w, "UpDownS");
    for (int i = 0; i < repeats; ++i) {
        QGuiApplication::clipboard()->setText(texts[i % 2]);
        compares.push_back(timed([&] {
            click(fromClipboard);
            compare->repaint();
        }));
        steps.push_back(timed([&] {
            QTest::mouseClick(spinner, Qt::LeftButton, {},
                              QPoint(spinner->width() / 2, i % 2 ? spinner->height() - 3 : 3));
            compare->repaint();
        }));
    }
    if (!Boxes::takeRecordedErrors().isEmpty()) qFatal("a build action failed");
    Boxes::setRecordErrors(false);
    compare->close();
    click(find<QPushButton>(w, "BtReset"));
    record(QStringLiteral("paste a build (14 items, 10 buffs)"), pastes);
    record(QStringLiteral("open a build file"), opens);
    record(QStringLiteral("compare with a build"), compares);
    record(QStringLiteral("spinner step, comparison open"), steps);
}

}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // One preset to load, in the preset file beside this program; whatever was there comes back.
    const QString presets = QCoreApplication::applicationDirPath() + QStringLiteral("/sl.ini");
    QFile::remove(presets + QStringLiteral(".bench-saved"));
    const bool hadPresets = QFile::rename(presets, presets + QStringLiteral(".bench-saved"));
    {
        QFile f(presets);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(presets));
        f.write("[Bench]\r\nTitul=30\r\nStepen=20\r\nS=10\r\nl=5\r\nMt=0\r\nVn=0\r\nZ=7\r\nVz=0\r\nVd=0\r\nO=0\r\n");
    }
    const int repeats = 15;
    std::vector<Row> rows;
    auto record = [&](const QString& action, int items, const std::vector<double>& times, double baseline) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.action == action; });
        if (it == rows.end()) {
            rows.push_back({action, {}});
            it = rows.end() - 1;
        }
        const double m = median(times);
        it->byItems[items] = {m, baseline > 0 ? m / baseline : 0};
    };

    for (int items : {1000, 10000, 100000}) {
        QTemporaryDir dir;
        makeCatalogues(dir.path(), items);
        QDir::setCurrent(dir.path());

        std::vector<double> startup;
        for (int i = 0; i < 5; ++i) startup.push_back(timed([] { MainWindow w; }));
        MainWindow w;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
        record(QStringLiteral("start-up (open both, reset)"), items, startup, 0);

        auto* spinner = find<QWidget>(w, "UpDownS");
        auto step = [&](int direction) {
            QTest::mouseClick(spinner, Qt::LeftButton, {},
                              QPoint(spinner->width() / 2, direction > 0 ? 3 : spinner->height() - 3));
        };
        auto* n22 = find<QAction>(w, "N22");
        auto* n23 = find<QAction>(w, "N23");
        for (bool heavy : {false, true}) {
            // Light: neither list bounded by the character; heavy: both bounded by every requirement.
            if (n22->isChecked() != heavy) n22->trigger();
            if (n23->isChecked() == heavy) n23->trigger();
            std::vector<double> steps;
            for (int i = 0; i < repeats; ++i) steps.push_back(timed([&] { step(i % 2 ? -1 : 1); }));
            const double baseline = plainQueries(dir.path(), w);
            record(heavy ? QStringLiteral("spinner step, both lists by requirements")
                         : QStringLiteral("spinner step, no requirement filters"),
                   items, steps, baseline);
        }

        // Items: put on the chain of three, take it off with one click on the ring.
        std::vector<double> puts, offs;
        step(1);  // own S 1 lets the ring on
        auto* nadet = find<QPushButton>(w, "Nadet");
        auto* ring = find<QPushButton>(w, "Kol1");
        for (int i = 0; i < repeats; ++i) {
            for (const char* name : {"Цепь А", "Цепь Б", "Цепь В"}) {
                choose(w, QString::fromUtf8(name));
                puts.push_back(timed([&] { click(nadet); }));
            }
            offs.push_back(timed([&] { click(ring); }));
            if (find<QPushButton>(w, "Sapogi")->isEnabledTo(&w)) qFatal("the chain did not come off");
        }
        record(QStringLiteral("put on an item"), items, puts, plainQueries(dir.path(), w));
        record(QStringLiteral("take off a chain of three (one click)"), items, offs, 3 * plainQueries(dir.path(), w));

        // Buffs: cast the buff shown, remove it again.
        std::vector<double> casts, removes;
        auto* kastanut = find<QPushButton>(w, "Kastanut");
        auto* mut1 = find<QPushButton>(w, "Mut1");
        if (!n23->isChecked()) n23->trigger();
        for (int i = 0; i < repeats; ++i) {
            casts.push_back(timed([&] { click(kastanut); }));
            if (mut1->isHidden()) qFatal("nothing was cast");
            removes.push_back(timed([&] { click(mut1); }));
        }
        record(QStringLiteral("cast a buff"), items, casts, plainQueries(dir.path(), w));
        record(QStringLiteral("remove a buff"), items, removes, plainQueries(dir.path(), w));

        std::vector<double> resets;
        auto* reset = find<QPushButton>(w, "BtReset");
        for (int i = 0; i < 5; ++i) {
            // From a planned character: levels, stats, a worn chain and a cast buff.
            find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("30"));
            find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("20"));
            step(1);
            for (const char* name : {"Цепь А", "Цепь Б", "Цепь В"}) {
                choose(w, QString::fromUtf8(name));
                click(nadet);
            }
            click(kastanut);
            resets.push_back(timed([&] { click(reset); }));
        }
        record(QStringLiteral("reset (\"Сброс\")"), items, resets, 12 * plainQueries(dir.path(), w));

        // Loading a preset: a reset, then the levels and own stats.
        std::vector<double> loads;
        auto* presetMenu = find<QMenu>(w, "SLMenu");
        for (int i = 0; i < 5; ++i) {
            step(1);
            QAction* entry = nullptr;
            for (QAction* a : presetMenu->actions())
                if (a->text() == QLatin1String("Bench")) entry = a;
            if (!entry) qFatal("the preset is not in the menu");
            loads.push_back(timed([&] { entry->trigger(); }));
            if (find<QLineEdit>(w, "Edit1")->text() != QLatin1String("30")) qFatal("the preset did not load");
            click(reset);
        }
        record(QStringLiteral("load a preset"), items, loads, 14 * plainQueries(dir.path(), w));

        const UndoRedoTimes undoRedo = timeUndoRedo(w);
        record(QStringLiteral("undo a step"), items, undoRedo.undo, plainQueries(dir.path(), w));
        record(QStringLiteral("redo a step"), items, undoRedo.redo, plainQueries(dir.path(), w));
        benchBuilds(w, dir.path(), repeats,
                    [&](const QString& action, const std::vector<double>& times) { record(action, items, times, 0); });

        // The item grid: scrolling, a cell typed and stored with Enter, and a list filter
        // change while the grid is shown; each with the grid repainted.
        auto* pages = find<QTabWidget>(w, "PageControl1");
        auto* grid = find<QTableView>(w, "DBGrid1");
        pages->setCurrentIndex(1);
        std::vector<double> scrolls, edits, filters;
        QScrollBar* bar = grid->verticalScrollBar();
        for (int i = 0; i < 30; ++i) {
            const int to = (i * 7919) % std::max(1, bar->maximum());
            scrolls.push_back(timed([&] {
                bar->setValue(to);
                grid->viewport()->repaint();
            }));
        }
        record(QStringLiteral("scroll the item grid"), items, scrolls, 0);
        for (int i = 0; i < 15; ++i) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 20));
            edits.push_back(timed([&] {
                grid->edit(grid->currentIndex());
                auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (!editor) qFatal("no cell editor");
                editor->setText(QString::number(i + 1));
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QApplication::sendEvent(editor, &enter);
                grid->viewport()->repaint();
            }));
            if (w.itemTable().State() != TableState::Browse) qFatal("the cell was not stored");
        }
        record(QStringLiteral("type a grid cell and store it (Enter)"), items, edits, 0);
        // A key that reaches the grid itself rather than a cell editor: the first key after a
        // click on the cell already current, while the editor waits out the double-click time.
        // The key matches no cell of its column, so a search would read them all; every row is
        // shown.
        w.itemTable().setFiltered(false);
        if (grid->model()->rowCount() != items) qFatal("the grid does not show every row");
        const int doubleClick = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(20);
        for (const auto& [column, action] : {std::pair{20, QStringLiteral("a key reaching the grid, number column")},
                                             std::pair{0, QStringLiteral("a key reaching the grid, name column")}}) {
            std::vector<double> keys;
            // Whatever editor a click asked for opens after the double-click time; it goes
            // without a change, and the grid settles before the next click.
            auto closeEditor = [&] {
                QTest::qWait(40);
                if (QWidget* editor = QApplication::focusWidget(); editor && editor != grid)
                    QTest::keyClick(editor, Qt::Key_Escape);
                QTest::qWait(10);
            };
            for (int i = 0; i < 15; ++i) {
                grid->setFocus();
                const QModelIndex cell = grid->model()->index(grid->currentIndex().row(), column);
                const QPoint at = grid->visualRect(cell).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                closeEditor();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                keys.push_back(timed([&] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
                    QApplication::sendEvent(grid, &press);
                    QApplication::sendEvent(grid, &release);
                    grid->viewport()->repaint();
                }));
                if (QApplication::focusWidget() != grid) qFatal("the key opened a cell editor");
                closeEditor();
                if (w.itemTable().State() != TableState::Browse) qFatal("the key changed the row");
            }
            record(action, items, keys, 0);
        }
        QApplication::setDoubleClickInterval(doubleClick);
        w.itemTable().setFiltered(true);
        auto* rings = find<QAction>(w, "N15");
        for (int i = 0; i < 10; ++i)
            filters.push_back(timed([&] {
                rings->trigger();
                grid->viewport()->repaint();
            }));
        record(QStringLiteral("list filter change, grid shown"), items, filters, plainQueries(dir.path(), w) / 2);
        pages->setCurrentIndex(0);

        if (items == 100000) {
            // Importing 100,000 new items through the import panel, each time into a fresh
            // copy of the catalogue in a window of its own, and the same rows inserted bare.
            const QString foreign = QDir(dir.path()).filePath(QStringLiteral("Новые.db"));
            makeForeign(foreign, 100000);
            std::vector<double> imports, inserts;
            for (int round = 0; round < 3; ++round) {
                QTemporaryDir fresh;
                for (const QString file : {QStringLiteral("Shmot.db"), QStringLiteral("Obkast.db")})
                    QFile::copy(QDir(dir.path()).filePath(file), QDir(fresh.path()).filePath(file));
                const QString copy = QDir(fresh.path()).filePath(QStringLiteral("Копия.db"));
                QFile::copy(QDir(dir.path()).filePath(QStringLiteral("Shmot.db")), copy);
                QDir::setCurrent(fresh.path());
                imports.push_back(importThroughPanel(foreign));
                inserts.push_back(bareInsert(copy, foreign));
            }
            record(QStringLiteral("import 100,000 new items"), items, imports, median(inserts));
        }
        QDir::setCurrent(QDir::tempPath());
    }

    std::printf("%-44s %28s %28s %28s\n", "action (median ms, ratio to plain SQLite)", "1,000 items", "10,000 items",
                "100,000 items");
    bool withinFrame = true;
    for (const Row& r : rows) {
        std::printf("%s", r.action.leftJustified(44).toUtf8().constData());
        for (int items : {1000, 10000, 100000}) {
            if (!r.byItems.count(items)) {
                std::printf(" %28s", "");
                continue;
            }
            const auto [ms, ratio] = r.byItems.at(items);
            if (ratio > 0)
                std::printf(" %14.2f ms  x%-9.2f", ms, ratio);
            else
                std::printf(" %14.2f ms  %-10s", ms, "");
            if (items == 100000 && !r.action.startsWith(QLatin1String("start-up")) &&
                !r.action.startsWith(QLatin1String("import")) && ms > 16)
                withinFrame = false;
        }
        std::printf("\n");
    }
    const HistoryStepBytes stepBytes = historyBytesPerStep();
    std::printf("undo history: %.0f bytes a step that moves numbers, %.0f bytes a step that puts on a new item\n",
                stepBytes.numbersOnly, stepBytes.newItem);
    std::printf(withinFrame ? "every action within one frame (16 ms) at 100,000 items\n"
                            : "SOME ACTION TAKES LONGER THAN ONE FRAME at 100,000 items\n");
    QFile::remove(presets);
    if (hadPresets) QFile::rename(presets + QStringLiteral(".bench-saved"), presets);
    return 0;
}
