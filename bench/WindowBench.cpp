// Times what the player waits for, in the real window under the offscreen platform, on generated
// catalogues of 1,000 to 1,000,000 items (and 10,000 buffs): each action from the event that
// starts it until the window has handled every event it caused, laid itself out and painted,
// with the event loop running and the processor's caches disturbed between two runs; start-up
// as a fresh process until its first frame.
//
// Beside each action stand two baselines for the data work it made: the floor, a plain C++ loop
// over the same numbers once for every evaluation of a list filter the program made, and the
// same evaluations as plain SQLite queries on the same files with the program's page cache.
//
// A new case is one timeAction() call: a name, what brings the window to where the action starts
// (not timed) and the action itself.
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "builds/BuildFiles.h"
#include "builds/history/CharacterHistory.h"
#include "platform/table/ItemImport.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "sheet/Sheet.h"
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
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

using namespace bench;

namespace {

struct Options {
    std::vector<int> sizes = {1000, 10000, 100000, 1000000};
    int repeats = 15;
    bool imports = true;
    bool startup = true;
    bool actions = true;
    QString only;  // when set, only the actions whose names hold it are timed
};

// --- the plainest ways -------------------------------------------------------------------------

// The numbers of one catalogue table as whole numbers, column by column, a blank read as 0.
struct PlainTable {
    QString file;
    const TableSchema* schema = nullptr;
    std::vector<std::vector<int32_t>> columns;
    size_t rows = 0;
};

PlainTable readPlain(const QString& file, const TableSchema& schema) {
    PlainTable t;
    t.file = file;
    t.schema = &schema;
    t.columns.resize(schema.columns.size());
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList names;
    for (const TableColumn& c : schema.columns) names << c.name;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), schema.table).toUtf8().constData(),
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (size_t c = 0; c < schema.columns.size(); ++c)
            if (!schema.columns[c].text) t.columns[c].push_back(int32_t(sqlite3_column_int64(st, int(c))));
        ++t.rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t;
}

// A list filter as the plain loop checks it: every term must hold, a term being a value range of
// one column or, for a group "(Tip=1 or Tip=3)", a set of small values.
struct PlainTerm {
    const int32_t* values = nullptr;
    int64_t lo = INT64_MIN, hi = INT64_MAX;
    uint64_t set = 0;  // used when not 0
};

std::vector<PlainTerm> plainTerms(const PlainTable& t, const QString& filter) {
    static const QRegularExpression comparison(QStringLiteral("^\\s*(\\w+)\\s*(<=|<|>|=)\\s*(-?\\d+)\\s*$"));
    auto column = [&](const QString& name) -> const int32_t* {
        for (size_t c = 0; c < t.schema->columns.size(); ++c)
            if (t.schema->columns[c].name.compare(name, Qt::CaseInsensitive) == 0) return t.columns[c].data();
        qFatal("no column %s", qPrintable(name));
    };
    std::vector<PlainTerm> terms;
    for (QString part : filter.split(QStringLiteral(" and "))) {
        part = part.trimmed();
        PlainTerm term;
        if (part.startsWith(u'(')) {
            for (const QString& alt : part.mid(1, part.size() - 2).split(QStringLiteral(" or "))) {
                const auto m = comparison.match(alt);
                if (!m.hasMatch() || m.captured(2) != QLatin1String("=") || m.captured(3).toInt() < 0 ||
                    m.captured(3).toInt() > 63)
                    qFatal("unexpected group in %s", qPrintable(filter));
                term.values = column(m.captured(1));
                term.set |= uint64_t(1) << m.captured(3).toInt();
            }
        } else {
            const auto m = comparison.match(part);
            if (!m.hasMatch()) qFatal("unexpected term in %s", qPrintable(filter));
            term.values = column(m.captured(1));
            const int64_t n = m.captured(3).toLongLong();
            const QString op = m.captured(2);
            if (op == QLatin1String("<="))
                term.hi = n;
            else if (op == QLatin1String("<"))
                term.hi = n - 1;
            else if (op == QLatin1String(">"))
                term.lo = n + 1;
            else
                term.lo = term.hi = n;
        }
        terms.push_back(term);
    }
    return terms;
}

bool holds(const PlainTerm& t, uint32_t row) {
    const int32_t x = t.values[row];
    return t.set ? x >= 0 && x < 64 && ((t.set >> x) & 1) : x >= t.lo && x <= t.hi;
}

// One evaluation the plain way: a loop over the rows that keeps the indices of those passing,
// either leaving a row at its first failed term or checking every term without a branch.
size_t plainEvaluation(const std::vector<PlainTerm>& terms, size_t rows, std::vector<uint32_t>& passing,
                       bool branchless) {
    passing.clear();
    for (uint32_t i = 0; i < rows; ++i) {
        bool pass = true;
        if (branchless) {
            for (const PlainTerm& t : terms) pass &= holds(t, i);
        } else {
            for (const PlainTerm& t : terms)
                if (!holds(t, i)) {
                    pass = false;
                    break;
                }
        }
        if (pass) passing.push_back(i);
    }
    return passing.size();
}

// The same condition in SQL, without wrapping the columns: a comparison that a blank (which
// reads 0) passes lets NULL through with IS NOT 0.
QString plainSql(const QString& table, const QString& filter) {
    static const QRegularExpression comparison(QStringLiteral("(\\w+)\\s*(<=|<|>|=)\\s*(-?\\d+)"));
    QString where;
    qsizetype at = 0;
    for (auto it = comparison.globalMatch(filter); it.hasNext();) {
        const auto m = it.next();
        where += filter.mid(at, m.capturedStart() - at);
        const int64_t n = m.captured(3).toLongLong();
        const QString op = m.captured(2);
        const bool blankPasses = op == QLatin1String("<=")  ? 0 <= n
                                 : op == QLatin1String("<") ? 0 < n
                                 : op == QLatin1String(">") ? 0 > n
                                                            : n == 0;
        where += blankPasses ? QStringLiteral("(%1) IS NOT 0").arg(m.captured(0)) : m.captured(0);
        at = m.capturedEnd();
    }
    where += filter.mid(at);
    return QStringLiteral("SELECT rowid, Name FROM %1%2").arg(table, where.isEmpty() ? QString() : " WHERE " + where);
}

struct Baselines {
    double floor = 0;  // ms per evaluation
    double sql = 0;
    size_t passing = 0;
};

// Both baselines of one filter of one table, each the median of several runs with the caches
// disturbed before each, as the program's runs are.
Baselines measureBaselines(const PlainTable& t, const QString& filter) {
    static std::map<std::pair<QString, QString>, Baselines> known;
    const auto key = std::make_pair(t.file, filter);
    if (auto it = known.find(key); it != known.end()) return it->second;
    Baselines b;
    const std::vector<PlainTerm> terms = plainTerms(t, filter);
    std::vector<uint32_t> passing;
    passing.reserve(t.rows);
    std::vector<double> floors, sqls;
    // The floor is the faster of the two loops.
    for (bool branchless : {false, true}) {
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            disturbCaches();
            const int64_t start = monotonicNs();
            b.passing = plainEvaluation(terms, t.rows, passing, branchless);
            runs.push_back((monotonicNs() - start) / 1e6);
        }
        floors.push_back(median(runs));
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(t.file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    exec(db, QStringLiteral("PRAGMA cache_size = -65536"));  // as the program's connection
    const QByteArray sql = plainSql(t.schema->table, filter).toUtf8();
    for (int i = 0; i < 6; ++i) {
        if (i > 0) disturbCaches();  // the first run fills SQLite's cache
        const int64_t start = monotonicNs();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(db));
        size_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sqlite3_column_text(st, 1);
            ++n;
        }
        sqlite3_finalize(st);
        if (i > 0) sqls.push_back((monotonicNs() - start) / 1e6);
        if (n != b.passing) qFatal("SQL and the plain loop disagree on %s", sql.constData());
    }
    sqlite3_close(db);
    b.floor = *std::min_element(floors.begin(), floors.end());
    b.sql = median(sqls);
    known[key] = b;
    return b;
}

// --- the results -------------------------------------------------------------------------------

struct Figures {
    double ms = 0;
    double floor = -1;  // -1: no list evaluated, so no baseline
    double sql = -1;
    double evaluations = 0;  // item and buff list evaluations per run
};

struct Results {
    std::vector<QString> actions;
    std::map<QString, std::map<int, Figures>> figures;
    std::map<int, double> bytesPerItem;
    void add(const QString& action, int items, const Figures& f) {
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
        figures[action][items] = f;
    }
};

// --- the harness -------------------------------------------------------------------------------

// Runs the event loop until nothing is left to do: posted events, layouts, due timers, paints.
void settle() {
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    for (int i = 0; i < 200 && loop->processEvents(QEventLoop::AllEvents); ++i) {}
}

class Harness {
public:
    Harness(MainWindow& w, int items, const QString& dir, Results& results, int repeats, const QString& only)
        : w_(w), items_(items), results_(results), repeats_(repeats), only_(only) {
        plainItems_ = readPlain(QDir(dir).filePath(QStringLiteral("Shmot.db")), TableSchema::items());
        plainBuffs_ = readPlain(QDir(dir).filePath(QStringLiteral("Obkast.db")), TableSchema::buffs());
    }

    // Times `action` `repeats` times (0: the default). Before each run `setup(run)` brings the
    // window to where the action starts, then the event loop runs until it is idle and the
    // caches are disturbed; the time runs from the action until the event loop is idle again,
    // the window laid out and painted.
    Figures timeAction(const QString& name, const std::function<void(int run)>& setup,
                       const std::function<void(int run)>& action, int repeats = 0) {
        if (!name.contains(only_)) {
            // Not timed, but done (once, or as often as the case asks), for the window to be
            // where the next case expects it.
            for (int run = 0; run < std::max(1, repeats); ++run) {
                if (setup) setup(run);
                action(run);
            }
            settle();
            return {};
        }
        if (repeats <= 0) repeats = repeats_;
        std::vector<double> times, settling;
        uint64_t evaluations[2] = {0, 0};
        for (int run = 0; run < repeats; ++run) {
            if (setup) setup(run);
            settle();
            disturbCaches();
            const uint64_t before[2] = {w_.itemTable().filterEvaluations(), w_.buffTable().filterEvaluations()};
            const int64_t start = monotonicNs();
            action(run);
            const int64_t acted = monotonicNs();
            settle();
            const int64_t end = monotonicNs();
            times.push_back((end - start) / 1e6);
            settling.push_back((end - acted) / 1e6);
            evaluations[0] += w_.itemTable().filterEvaluations() - before[0];
            evaluations[1] += w_.buffTable().filterEvaluations() - before[1];
        }
        Figures f;
        f.ms = median(times);
        const double itemRuns = double(evaluations[0]) / repeats, buffRuns = double(evaluations[1]) / repeats;
        f.evaluations = itemRuns + buffRuns;
        if (f.evaluations > 0) {
            // Both baselines for the filters the lists hold after the action.
            const Baselines items = measureBaselines(plainItems_, w_.itemTable().filter());
            const Baselines buffs = measureBaselines(plainBuffs_, w_.buffTable().filter());
            f.floor = itemRuns * items.floor + buffRuns * buffs.floor;
            f.sql = itemRuns * items.sql + buffRuns * buffs.sql;
        }
        results_.add(name, items_, f);
        std::fprintf(stderr, "  %-44s %9.2f ms (%5.2f after the action's return)", qPrintable(name), f.ms,
                     median(settling));
        if (f.floor >= 0)
            std::fprintf(stderr, "   floor %7.2f ms  SQLite %8.2f ms  (%.1f evaluations)", f.floor, f.sql,
                         f.evaluations);
        std::fprintf(stderr, "\n");
        return f;
    }

private:
    MainWindow& w_;
    int items_;
    Results& results_;
    int repeats_;
    QString only_;
    PlainTable plainItems_, plainBuffs_;
};

template <typename T>
T* find(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s", name);
    return found;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Clicks the entry `name` of the item list, found by halving: the list is in collation order.
void choose(MainWindow& w, const QString& name) {
    auto* list = find<QListView>(w, "DBLookupListBox1");
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QAbstractItemModel* model = list->model();
    int lo = 0, hi = model->rowCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (collator.compare(model->index(mid, list->modelColumn()).data().toString(), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const QModelIndex index = model->index(lo, list->modelColumn());
    if (!index.isValid() || index.data().toString() != name) qFatal("%s not listed", qPrintable(name));
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// --- start-up ----------------------------------------------------------------------------------

struct Startup {
    double ms = 0;
    long beforeKb = 0, afterKb = 0, peakKb = 0;
};

// The program started afresh in `dir` until its first frame, as the median of `runs` processes
// after one more that is not counted (the first start after the catalogues were written finds
// the machine still busy with them).
Startup startupInFreshProcess(const QString& dir, int runs) {
    std::vector<double> times;
    Startup s;
    for (int i = -1; i < runs; ++i) {
        QProcess child;
        child.setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int64_t start = monotonicNs();
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zorvik_bench_startup"), {});
        if (!child.waitForFinished(120000)) qFatal("start-up did not finish");
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4) qFatal("start-up printed no frame time");
        if (i >= 0) times.push_back((fields[0].toLongLong() - start) / 1e6);
        s.beforeKb = fields[1].toLong();
        s.afterKb = fields[2].toLong();
        s.peakKb = fields[3].toLong();
    }
    s.ms = median(times);
    return s;
}

// --- the import --------------------------------------------------------------------------------

// One import of `foreign` through the panel of a new window on the catalogues of the current
// folder, from the click on "Подтвердить" until the import has ended and the window is painted.
double importThroughPanel(const QString& foreign, int rows) {
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
    find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    click(find<QPushButton>(w, "Button12"));
    find<QLineEdit>(w, "Edit4")->setText(foreign);
    settle();
    const QString first = foreignName(0, rows), last = foreignName(rows - 1, rows);
    const bool before = w.itemTable().Locate(u"Name", first);
    disturbCaches();
    const int64_t start = monotonicNs();
    click(find<QPushButton>(w, "Button14"));
    settle();
    const double ms = (monotonicNs() - start) / 1e6;
    if (before || !w.itemTable().Locate(u"Name", last)) qFatal("the import did not add the rows");
    click(find<QPushButton>(w, "Button13"));
    return ms;
}

// The same rows stored the plainest way: one bare SQLite insert in one transaction, with the
// program's page cache.
double bareInsert(const QString& catalogue, const QString& foreign) {
    sqlite3* db = nullptr;
    sqlite3_open(catalogue.toUtf8().constData(), &db);
    exec(db, QStringLiteral("PRAGMA cache_size = -65536"));
    exec(db, QStringLiteral("ATTACH '%1' AS f").arg(foreign));
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM f.Shmot", -1, &read, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO main.Shmot VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                       &write, nullptr);
    disturbCaches();
    const int64_t start = monotonicNs();
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < 26; ++c) sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        if (sqlite3_step(write) != SQLITE_DONE) qFatal("bare insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(write);
    }
    exec(db, QStringLiteral("COMMIT"));
    const double ms = (monotonicNs() - start) / 1e6;
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
    return ms;
}

// Imports of `rows` new items, each into a fresh copy of the catalogues in `dir`, against bare
// inserts of the same rows into copies.
void benchImport(const QString& dir, int items, int rows, int rounds, Results& results, const QString& name) {
    const QString foreign = QDir(dir).filePath(QStringLiteral("Новые.db"));
    makeForeign(foreign, rows);
    std::vector<double> imports, inserts;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir fresh;
        for (const QString file : {QStringLiteral("Shmot.db"), QStringLiteral("Obkast.db")})
            QFile::copy(QDir(dir).filePath(file), QDir(fresh.path()).filePath(file));
        const QString copy = QDir(fresh.path()).filePath(QStringLiteral("Копия.db"));
        QFile::copy(QDir(dir).filePath(QStringLiteral("Shmot.db")), copy);
        QDir::setCurrent(fresh.path());
        imports.push_back(importThroughPanel(foreign, rows));
        inserts.push_back(bareInsert(copy, foreign));
        QDir::setCurrent(dir);
    }
    Figures f;
    f.ms = median(imports);
    f.sql = median(inserts);
    results.add(name, items, f);
    std::fprintf(stderr, "  %-44s %9.2f ms   bare SQLite insert %8.2f ms\n", qPrintable(name), f.ms, f.sql);
    QFile::remove(foreign);
}

// Undo and redo: a run of the player's actions in the shown window `w` (levels typed, spinner
// steps, the chain of three put on and taken off by the sweep, a buff cast), then every step
// undone and redone again through the entries of the build menu. Both lists are bounded by the
// requirements for the run, as in the slowest spinner step, and their marks put back after it.
void benchUndoRedo(MainWindow& w, Harness& h) {
    auto* sheet = w.findChild<Sheet*>();
    auto* suitable = find<QAction>(w, "N22");
    auto* foreign = find<QAction>(w, "N23");
    const bool suitableWas = suitable->isChecked(), foreignWas = foreign->isChecked();
    if (!suitableWas) suitable->trigger();
    if (foreignWas) foreign->trigger();
    auto* spinner = find<QWidget>(w, "UpDownS");
    auto spin = [&](int direction) {
        QTest::mouseClick(spinner, Qt::LeftButton, {},
                          QPoint(spinner->width() / 2, direction > 0 ? 3 : spinner->height() - 3));
    };

    const Character start = sheet->character();
    int steps = 0;
    auto stepped = [&, last = start]() mutable {
        if (!(sheet->character() == last)) ++steps;
        last = sheet->character();
    };
    for (int round = 0; round < 6; ++round) {
        find<QLineEdit>(w, "Edit1")->setText(QString::number(30 + round));
        stepped();
        find<QLineEdit>(w, "Edit2")->setText(QString::number(20 + round));
        stepped();
        spin(1);
        stepped();
        for (const char* name : {"Цепь А", "Цепь Б", "Цепь В"}) {
            choose(w, QString::fromUtf8(name));
            click(find<QPushButton>(w, "Nadet"));
            stepped();
        }
        if (auto* cast = find<QPushButton>(w, "Kastanut"); !cast->isHidden()) click(cast);
        stepped();
        click(find<QPushButton>(w, "Kol1"));  // the boots and the belt come off with the ring
        stepped();
        spin(-1);
        stepped();
    }
    const Character end = sheet->character();

    QAction* undo = find<QAction>(w, "Undo");
    QAction* redo = find<QAction>(w, "Redo");
    h.timeAction(
        QStringLiteral("undo a step"), {}, [&](int) { undo->trigger(); }, steps);
    if (!(sheet->character() == start)) qFatal("undoing every step did not bring back the start");
    h.timeAction(
        QStringLiteral("redo a step"), {}, [&](int) { redo->trigger(); }, steps);
    if (!(sheet->character() == end) || redo->isEnabled()) qFatal("redoing every step did not bring back the end");

    if (suitable->isChecked() != suitableWas) suitable->trigger();
    if (foreign->isChecked() != foreignWas) foreign->trigger();
    click(find<QPushButton>(w, "BtReset"));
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

// Builds at this catalogue size: pasting a build that names every slot over another, opening
// one from a file, comparing with one, and a spinner step while the comparison window follows.
// The window is left reset.
void benchBuilds(MainWindow& w, const QString& dir, Harness& h) {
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
    auto* paste = find<QAction>(w, "PasteBuild");
    auto* open = find<QAction>(w, "OpenBuild");
    auto pasteFirst = [&] {
        QGuiApplication::clipboard()->setText(texts[0]);
        paste->trigger();
    };
    auto openSecond = [&] {
        BuildFiles::queueChoice(files[1]);
        open->trigger();
    };

    // A build whose items come off shows its message as a recorded one instead of a box. Each
    // build replaces the other's character, so every slot, stat and level changes.
    Boxes::setRecordErrors(true);
    h.timeAction(
        QStringLiteral("paste a build (14 items, 10 buffs)"), [&](int) { openSecond(); }, [&](int) { pasteFirst(); });
    if (edit1->text() != QLatin1String("59")) qFatal("the build was not pasted");
    h.timeAction(
        QStringLiteral("open a build file"), [&](int) { pasteFirst(); }, [&](int) { openSecond(); });
    if (edit1->text() != QLatin1String("35")) qFatal("the build was not opened");

    click(find<QPushButton>(w, "BtReset"));
    find<QAction>(w, "CompareBuild")->trigger();
    QWidget* compare = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("CompareWindow")) compare = top;
    if (!compare) qFatal("no comparison window");
    auto* fromClipboard = compare->findChild<QPushButton*>(QStringLiteral("CompareFromClipboard"));
    auto* spinner = find<QWidget>(w, "UpDownS");
    h.timeAction(
        QStringLiteral("compare with a build"), [&](int run) { QGuiApplication::clipboard()->setText(texts[run % 2]); },
        [&](int) { click(fromClipboard); });
    h.timeAction(QStringLiteral("spinner step, comparison open"), {}, [&](int run) {
        QTest::mouseClick(spinner, Qt::LeftButton, {},
                          QPoint(spinner->width() / 2, run % 2 ? spinner->height() - 3 : 3));
    });
    if (!Boxes::takeRecordedErrors().isEmpty()) qFatal("a build action failed");
    Boxes::setRecordErrors(false);
    compare->close();
    // The main window takes the focus back, as it would for the player closing the comparison.
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) qWarning("window not active");
    click(find<QPushButton>(w, "BtReset"));
}

// A key that reaches the item grid itself rather than a cell editor: the first key after a
// click on the cell already current, while the editor waits out the double-click time. The key
// matches no cell of its column, so a search would read them all; every row is shown.
void benchGridKeys(MainWindow& w, QTableView* grid, int items, Harness& h) {
    w.itemTable().setFiltered(false);
    settle();
    if (grid->model()->rowCount() != items) qFatal("the grid does not show every row");
    const int doubleClick = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(20);
    // Whatever editor a click asked for opens after the double-click time; it goes without a
    // change, and the grid settles before the next click.
    auto closeEditor = [&] {
        QTest::qWait(40);
        if (QWidget* editor = QApplication::focusWidget(); editor && editor != grid)
            QTest::keyClick(editor, Qt::Key_Escape);
        QTest::qWait(10);
    };
    for (const auto& [column, action] : {std::pair{20, QStringLiteral("a key reaching the grid, number column")},
                                         std::pair{0, QStringLiteral("a key reaching the grid, name column")}}) {
        h.timeAction(
            action,
            [&, column = column](int) {
                closeEditor();
                grid->setFocus();
                const QModelIndex cell = grid->model()->index(std::max(0, grid->currentIndex().row()), column);
                const QPoint at = grid->visualRect(cell).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                closeEditor();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            },
            [&](int) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
                QApplication::sendEvent(grid, &press);
                QApplication::sendEvent(grid, &release);
            });
        closeEditor();
        if (w.itemTable().State() != TableState::Browse) qFatal("the key changed the row");
    }
    QApplication::setDoubleClickInterval(doubleClick);
    w.itemTable().setFiltered(true);
    settle();
}

// --- the window's actions ----------------------------------------------------------------------

void benchWindow(const QTemporaryDir& dir, int items, const Options& options, Results& results) {
    if (options.startup) {
        const Startup s = startupInFreshProcess(dir.path(), items >= 1000000 ? 5 : 11);
        Figures f;
        f.ms = s.ms;
        results.add(QStringLiteral("start-up to the first frame (fresh process)"), items, f);
        results.bytesPerItem[items] = double(s.afterKb - s.beforeKb) * 1024 / items;
        std::fprintf(stderr, "  %-44s %9.2f ms   resident %ld KiB before the window, %ld after (peak %ld)\n",
                     "start-up to the first frame", s.ms, s.beforeKb, s.afterKb, s.peakKb);
    }

    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qWarning("window not exposed");
    settle();
    Harness h(w, items, dir.path(), results, options.repeats, options.only);

    auto* spinner = find<QWidget>(w, "UpDownS");
    auto step = [&](int direction) {
        QTest::mouseClick(spinner, Qt::LeftButton, {},
                          QPoint(spinner->width() / 2, direction > 0 ? 3 : spinner->height() - 3));
    };
    auto* n22 = find<QAction>(w, "N22");
    auto* n23 = find<QAction>(w, "N23");
    // Light: neither list bounded by the character; heavy: both bounded by every requirement.
    auto bounded = [&](bool heavy) {
        if (n22->isChecked() != heavy) n22->trigger();
        if (n23->isChecked() == heavy) n23->trigger();
    };
    bounded(false);
    h.timeAction(QStringLiteral("spinner step, no requirement filters"), {}, [&](int run) { step(run % 2 ? -1 : 1); });
    bounded(true);
    h.timeAction(QStringLiteral("spinner step, both lists by requirements"), {},
                 [&](int run) { step(run % 2 ? -1 : 1); });

    // Items: the chain of three put on one by one, and taken off with one click on the ring.
    step(1);  // own S 1 lets the ring on
    auto* nadet = find<QPushButton>(w, "Nadet");
    auto* ring = find<QPushButton>(w, "Kol1");
    auto* boots = find<QPushButton>(w, "Sapogi");
    const QStringList chain = {QStringLiteral("Цепь А"), QStringLiteral("Цепь Б"), QStringLiteral("Цепь В")};
    auto wearChain = [&] {
        for (const QString& name : chain) {
            choose(w, name);
            click(nadet);
        }
        if (!boots->isEnabledTo(&w)) qFatal("the chain did not go on");
    };
    h.timeAction(
        QStringLiteral("put on an item"),
        [&](int run) {
            if (run % 3 == 0 && ring->isEnabledTo(&w)) click(ring);
            choose(w, chain[run % 3]);
        },
        [&](int) { click(nadet); });
    h.timeAction(
        QStringLiteral("take off a chain of three (one click)"),
        [&](int) {
            if (ring->isEnabledTo(&w)) click(ring);
            wearChain();
        },
        [&](int) { click(ring); });
    if (boots->isEnabledTo(&w)) qFatal("the chain did not come off");

    // Buffs: cast the buff shown, remove it again.
    auto* kastanut = find<QPushButton>(w, "Kastanut");
    auto* mut1 = find<QPushButton>(w, "Mut1");
    if (!n23->isChecked()) n23->trigger();
    h.timeAction(
        QStringLiteral("cast a buff"),
        [&](int) {
            if (!mut1->isHidden()) click(mut1);
        },
        [&](int) { click(kastanut); });
    if (mut1->isHidden()) qFatal("nothing was cast");
    h.timeAction(
        QStringLiteral("remove a buff"),
        [&](int) {
            if (mut1->isHidden()) click(kastanut);
        },
        [&](int) { click(mut1); });

    // "Сброс" from a planned character: levels, stats, a worn chain and a cast buff.
    auto* reset = find<QPushButton>(w, "BtReset");
    h.timeAction(
        QStringLiteral("reset (\"Сброс\")"),
        [&](int) {
            find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("30"));
            find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("20"));
            step(1);
            wearChain();
            click(kastanut);
        },
        [&](int) { click(reset); });

    // Loading a preset: a reset, then the levels and own stats.
    QAction* entry = nullptr;
    for (QAction* a : find<QMenu>(w, "SLMenu")->actions())
        if (a->text() == QLatin1String("Bench")) entry = a;
    if (!entry) qFatal("the preset is not in the menu");
    h.timeAction(
        QStringLiteral("load a preset"),
        [&](int) {
            click(reset);
            step(1);
        },
        [&](int) { entry->trigger(); });
    if (find<QLineEdit>(w, "Edit1")->text() != QLatin1String("30")) qFatal("the preset did not load");
    click(reset);

    benchUndoRedo(w, h);
    benchBuilds(w, dir.path(), h);

    // The item grid: scrolling, a cell typed and stored with Enter, a list filter change while
    // the grid is shown.
    auto* pages = find<QTabWidget>(w, "PageControl1");
    auto* grid = find<QTableView>(w, "DBGrid1");
    pages->setCurrentIndex(1);
    settle();
    QScrollBar* bar = grid->verticalScrollBar();
    h.timeAction(QStringLiteral("scroll the item grid"), {},
                 [&](int run) { bar->setValue(int((int64_t(run) * 7919) % std::max(1, bar->maximum()))); });
    h.timeAction(
        QStringLiteral("type a grid cell and store it (Enter)"),
        [&](int) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(std::max(0, grid->currentIndex().row()), 20));
        },
        [&](int run) {
            grid->edit(grid->currentIndex());
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!editor) qFatal("no cell editor");
            editor->setText(QString::number(run + 1));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
        });
    if (w.itemTable().State() != TableState::Browse) qFatal("the cell was not stored");
    benchGridKeys(w, grid, items, h);
    auto* rings = find<QAction>(w, "N15");
    h.timeAction(QStringLiteral("list filter change, grid shown"), {}, [&](int) { rings->trigger(); });
    pages->setCurrentIndex(0);
    settle();
}

// The import's batches at the store: 200,000 new items (four batches) imported into a copy of
// the catalogue, each batch timed from the progress of the rows, and what follows the last row
// read (the last batch stored, every new row placed in the table's order); medians of three
// imports.
void benchBatches(const QString& dir, int items, Results& results) {
    const QString foreign = QDir(dir).filePath(QStringLiteral("Партии.db"));
    constexpr int rows = 200000, batch = 50000;
    makeForeign(foreign, rows);
    std::vector<double> batches, placings;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir fresh;
        const QString copy = QDir(fresh.path()).filePath(QStringLiteral("Shmot.db"));
        QFile::copy(QDir(dir).filePath(QStringLiteral("Shmot.db")), copy);
        auto table = Table::open(copy, TableSchema::items());
        std::vector<int64_t> at;
        disturbCaches();
        const ImportOutcome outcome = importItems(*table, foreign, [&](int recNo, int, const QString&) {
            if (recNo > 0 && recNo % batch == 0) at.push_back(monotonicNs());
        });
        const int64_t end = monotonicNs();
        if (!outcome.failure.isEmpty() || outcome.added != rows) qFatal("the batches were not imported");
        // The first batch waits for nothing written before it; the last is written after its
        // rows were read, with the placing.
        for (size_t i = 1; i + 1 < at.size(); ++i) batches.push_back((at[i] - at[i - 1]) / 1e6);
        placings.push_back((end - at.back()) / 1e6);
    }
    Figures f;
    f.ms = median(batches);
    results.add(QStringLiteral("import, one batch of 50,000 at the store"), items, f);
    f.ms = median(placings);
    results.add(QStringLiteral("import, after the last row: stored, placed"), items, f);
    std::fprintf(stderr, "  %-44s %9.2f ms\n  %-44s %9.2f ms\n", "one import batch of 50,000 (store)", median(batches),
                 "after the last row: stored, placed (store)", median(placings));
    QFile::remove(foreign);
}

void benchImports(const QString& dir, int items, Results& results) {
    benchBatches(dir, items, results);
    benchImport(dir, items, 50000, 3, results, QStringLiteral("import one batch (50,000 new items)"));
    benchImport(dir, items, 100000, 3, results, QStringLiteral("import 100,000 new items"));
    if (items >= 1000000) benchImport(dir, items, 1000000, 3, results, QStringLiteral("import 1,000,000 new items"));
}

QString sizeName(int items) { return QLocale(QLocale::English).toString(items); }

void report(const Options& options, const Results& results) {
    std::printf(
        "\nmedian ms with the paint; [floor: plain C++ loop over the same numbers | plain SQLite], "
        "for the imports [bare SQLite insert]\n");
    std::printf("%-46s", "action");
    for (int items : options.sizes) std::printf(" %34s", qPrintable(sizeName(items) + QStringLiteral(" items")));
    std::printf("\n");
    for (const QString& action : results.actions) {
        std::printf("%s", qPrintable(action.leftJustified(46)));
        for (int items : options.sizes) {
            const auto& byItems = results.figures.at(action);
            auto it = byItems.find(items);
            QString cell;
            if (it != byItems.end()) {
                const Figures& f = it->second;
                cell = QString::number(f.ms, 'f', f.ms < 100 ? 2 : 0);
                if (f.floor >= 0)
                    cell += QStringLiteral(" [%1 | %2]").arg(f.floor, 0, 'f', 2).arg(f.sql, 0, 'f', 1);
                else if (f.sql >= 0)
                    cell += QStringLiteral(" [%1]").arg(f.sql, 0, 'f', 0);
            }
            std::printf(" %34s", qPrintable(cell));
        }
        std::printf("\n");
    }
    for (const auto& [items, bytes] : results.bytesPerItem)
        std::printf("resident memory of the started program at %s items: %.0f bytes per item\n",
                    qPrintable(sizeName(items)), bytes);

    // The targets.
    auto at = [&](const QString& action, int items) -> const Figures* {
        auto a = results.figures.find(action);
        if (a == results.figures.end()) return nullptr;
        auto f = a->second.find(items);
        return f == a->second.end() ? nullptr : &f->second;
    };
    std::printf("\n");
    for (int items : {100000, 1000000}) {
        for (const QString& action : results.actions) {
            if (action.startsWith(QLatin1String("start-up")) || action.startsWith(QLatin1String("import"))) continue;
            const Figures* f = at(action, items);
            if (!f) continue;
            if (items == 1000000 && f->ms > 16)
                std::printf("over one frame at %s items: %s %.2f ms\n", qPrintable(sizeName(items)), qPrintable(action),
                            f->ms);
            if (f->floor > 0 && f->ms > 3 * f->floor)
                std::printf("over 3 times the floor at %s items: %s %.2f ms, floor %.2f ms (x%.1f)\n",
                            qPrintable(sizeName(items)), qPrintable(action), f->ms, f->floor, f->ms / f->floor);
        }
    }
    const QString startup = QStringLiteral("start-up to the first frame (fresh process)");
    if (const Figures* f = at(startup, 100000); f && f->ms > 120)
        std::printf("start-up over 120 ms at 100,000 items: %.0f ms\n", f->ms);
    if (const Figures* f = at(startup, 1000000); f && f->ms > 1000)
        std::printf("start-up over 1 s at 1,000,000 items: %.0f ms\n", f->ms);
    if (auto it = results.bytesPerItem.find(1000000); it != results.bytesPerItem.end() && it->second > 300)
        std::printf("over 300 bytes per item at 1,000,000 items: %.0f\n", it->second);
    if (const Figures* f = at(QStringLiteral("import 1,000,000 new items"), 1000000); f && f->ms > 2 * f->sql)
        std::printf("import of 1,000,000 items over twice the bare insert: %.0f ms against %.0f ms\n", f->ms, f->sql);
    const Figures* small = at(QStringLiteral("import, one batch of 50,000 at the store"), options.sizes.front());
    const Figures* large = at(QStringLiteral("import, one batch of 50,000 at the store"), options.sizes.back());
    if (small && large)
        std::printf("one import batch of 50,000: %.0f ms at %s items, %.0f ms at %s\n", small->ms,
                    qPrintable(sizeName(options.sizes.front())), large->ms, qPrintable(sizeName(options.sizes.back())));
}

Options parse(const QStringList& args) {
    Options o;
    for (const QString& a : args.mid(1)) {
        if (a.startsWith(QLatin1String("--sizes="))) {
            o.sizes.clear();
            for (const QString& s : a.mid(8).split(u',')) o.sizes.push_back(s.toInt());
        } else if (a.startsWith(QLatin1String("--repeats="))) {
            o.repeats = a.mid(10).toInt();
        } else if (a.startsWith(QLatin1String("--only="))) {
            o.only = a.mid(7);
        } else if (a == QLatin1String("--no-import")) {
            o.imports = false;
        } else if (a == QLatin1String("--no-startup")) {
            o.startup = false;
        } else if (a == QLatin1String("--no-actions")) {
            o.actions = false;
        } else if (a.startsWith(QLatin1String("--make-foreign="))) {
            // A foreign catalogue of new items only, for profiling an import: --make-foreign=PATH,ROWS
            const QStringList parts = a.mid(15).split(u',');
            makeForeign(parts.value(0), parts.value(1).toInt());
            std::exit(0);
        } else if (a.startsWith(QLatin1String("--make="))) {
            // Only the catalogues, in a folder of one's own, for profiling: --make=DIR,ITEMS
            const QStringList parts = a.mid(7).split(u',');
            QDir().mkpath(parts.value(0));
            makeCatalogues(parts.value(0), parts.value(1).toInt());
            std::exit(0);
        } else {
            qFatal(
                "usage: zorvik_bench [--sizes=1000,100000] [--repeats=15] [--no-import] [--no-startup] [--no-actions] "
                "[--only=TEXT] [--make=DIR,ITEMS] [--make-foreign=PATH,ROWS]");
        }
    }
    return o;
}

}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options options = parse(app.arguments());
    // One preset to load, in the preset file beside this program; whatever was there comes back.
    const QString presets = QCoreApplication::applicationDirPath() + QStringLiteral("/sl.ini");
    QFile::remove(presets + QStringLiteral(".bench-saved"));
    const bool hadPresets = QFile::rename(presets, presets + QStringLiteral(".bench-saved"));
    {
        QFile f(presets);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(presets));
        f.write("[Bench]\r\nTitul=30\r\nStepen=20\r\nS=10\r\nl=5\r\nMt=0\r\nVn=0\r\nZ=7\r\nVz=0\r\nVd=0\r\nO=0\r\n");
    }
    Results results;
    for (int items : options.sizes) {
        std::fprintf(stderr, "%d items:\n", items);
        QTemporaryDir dir;
        makeCatalogues(dir.path(), items);
        QDir::setCurrent(dir.path());
        if (options.actions) benchWindow(dir, items, options, results);
        if (options.imports) benchImports(dir.path(), items, results);
        QDir::setCurrent(QDir::tempPath());
    }
    report(options, results);
    const HistoryStepBytes stepBytes = historyBytesPerStep();
    std::printf("undo history: %.0f bytes a step that moves numbers, %.0f bytes a step that puts on a new item\n",
                stepBytes.numbersOnly, stepBytes.newItem);
    QFile::remove(presets);
    if (hadPresets) QFile::rename(presets + QStringLiteral(".bench-saved"), presets);
    return 0;
}
