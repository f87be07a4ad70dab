// Times the gear search on the sample catalogue and on generated catalogues of 10,000 and
// 100,000 items, for a few characters and goals, and the copy of the rows the window makes
// before handing them to the search. Two kinds of generated catalogue: items shaped like the
// sample's (a level and a school each, needs and bonuses growing with the level), and the
// window benchmark's rows, whose needs and bonuses fall on any stat at random. A search that
// runs past its limit is cancelled and shown as such.
#include "BenchSupport.h"
#include "gear/search/GearCandidates.h"
#include "gear/search/GearSearch.h"
#include "platform/table/Table.h"
#include "rules/LevelRules.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

using bench::median;
using bench::mix;

// Rows shaped like the window benchmark's: a type each, a level requirement on a third of them,
// each stat required by a quarter (up to 39), each bonus given by a fifth (-3 to 17).
TableRows scattered(int count) {
    const TableSchema& schema = TableSchema::items();
    TableRows rows;
    const size_t columns = schema.columns.size();
    rows.num.resize(columns);
    rows.text.resize(columns);
    for (int r = 0; r < count; ++r) {
        rows.rows.push_back(r);
        rows.places.push_back(r);
        for (size_t c = 0; c < columns; ++c) {
            const QString& col = schema.columns[c].name;
            if (schema.columns[c].text) {
                rows.text[c].push_back(QStringLiteral("Предмет %1").arg(r, 6, 10, QLatin1Char('0')));
                continue;
            }
            const uint32_t h = mix(uint32_t(r) * 131 + uint32_t(c) * 7919);
            double v;
            if (col == QLatin1String("Tip"))
                v = 1 + h % 10;
            else if (col == QLatin1String("TrTitul") || col == QLatin1String("TrStepen"))
                v = h % 3 ? 0 : 1 + h % 59;
            else if (col.startsWith(QLatin1String("Tr")))
                v = h % 4 ? 0 : h % 40;
            else
                v = h % 5 ? 0 : int(h % 21) - 3;
            rows.num[c].push_back(v == 0 ? std::nan("") : v);
        }
    }
    return rows;
}

// Rows like the sample catalogue's: each item has a level and a school; a warrior's item needs
// that title level and strength (sometimes dexterity or stamina) about twice the level, a mage's
// the degree level and one or two elements; the bonuses grow with the level, now and then one is
// negative.
TableRows lifelike(int count) {
    const TableSchema& schema = TableSchema::items();
    TableRows rows;
    const size_t columns = schema.columns.size();
    std::vector<std::vector<double>> cells(columns, std::vector<double>(size_t(count), std::nan("")));
    rows.num.resize(columns);
    rows.text.resize(columns);
    auto col = [&](const char* name) {
        for (size_t c = 0; c < columns; ++c)
            if (schema.columns[c].name == QLatin1String(name)) return c;
        qFatal("no column");
    };
    for (int r = 0; r < count; ++r) {
        rows.rows.push_back(r);
        rows.places.push_back(r);
        rows.text[0].push_back(QStringLiteral("Предмет %1").arg(r, 6, 10, QLatin1Char('0')));
        uint32_t h = mix(uint32_t(r) * 2654435761u + 17);
        auto next = [&](uint32_t n) {
            h = mix(h + 0x9e3779b9u);
            return h % n;
        };
        auto set = [&](const char* name, double v) {
            if (v != 0) cells[col(name)][size_t(r)] = v;
        };
        const int tip = 1 + int(next(10));
        const int level = 1 + int(next(59));
        const bool warrior = next(2) == 0;
        auto around = [&](double v) { return std::round(v * (0.8 + 0.4 * double(next(1000)) / 1000.0)); };
        set("Tip", tip);
        set(warrior ? "TrTitul" : "TrStepen", level);
        if (next(6) == 0) set(warrior ? "TrStepen" : "TrTitul", level / 2);
        static const char* const body[] = {"S", "L", "Mt", "Vn"};
        static const char* const mind[] = {"Z", "Vz", "Vd", "O"};
        const char* const* stats = warrior ? body : mind;
        const int main = warrior ? (next(3) ? 0 : 1 + int(next(3))) : int(next(4));
        set((QByteArray("Tr") + stats[main]).constData(), around(2.0 * level));
        if (next(3) == 0) set((QByteArray("Tr") + stats[(main + 1 + next(3)) % 4]).constData(), around(1.2 * level));
        if (next(2) == 0) set((QByteArray("Dast") + stats[main]).constData(), std::max(1.0, around(level / 6.0)));
        if (next(8) == 0)
            set((QByteArray("Dast") + (warrior ? mind : body)[next(4)]).constData(),
                -std::max(1.0, around(level / 10.0)));
        const bool guard = tip == 1 || tip == 3 || tip == 4 || tip == 8 || tip == 9;
        if (warrior)
            set(guard ? "DastFD" : "DastFA", std::max(1.0, around(level / (guard ? 1.5 : 4.0))));
        else
            set(guard ? "DastMD" : "DastMA", std::max(1.0, around(level / (guard ? 1.5 : 4.0))));
        if (next(3) == 0) set(warrior ? "DastHeals" : "DastPran", around(level * 1.5));
    }
    for (size_t c = 0; c < columns; ++c)
        if (!schema.columns[c].text)
            for (double v : cells[c]) rows.num[c].push_back(v);
    return rows;
}

// The sample catalogue as the program lays it out.
std::unique_ptr<Table> sampleTable(const QTemporaryDir& dir) {
    QFile sql(QStringLiteral(ZORVIK_DATA_DIR "/Shmot.sql"));
    if (!sql.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(sql.fileName()));
    const QString path = dir.filePath(QStringLiteral("Shmot.db"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.readAll().constData(), nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
    sqlite3_close(db);
    return Table::open(path, TableSchema::items());
}

struct Hero {
    const char* what;
    int titul;
    int stepen;
    StatValues own;
};

// Each pool spread evenly over its four stats, or all of it into the first two.
Hero evenly(const char* what, int level) {
    const FreePools pools = freePools(level, level, {});
    const int32_t t = pools.titul / 4, s = pools.stepen / 4;
    return {what, level, level, {t, t, t, t, s, s, s, s}};
}
Hero lopsided(const char* what, int level) {
    const FreePools pools = freePools(level, level, {});
    return {what, level, level, {pools.titul / 2, pools.titul / 2, 0, 0, pools.stepen, 0, 0, 0}};
}

struct Goal {
    const char* what;
    GearGoal goal;
};

struct Timing {
    double ms = 0;
    bool cancelled = false;
    GearOutcome out;
};

// The median of `repeats` searches with up to `threads` threads (0: as the window searches), each
// cancelled after `limitMs`.
Timing timeSearch(const GearProblem& p, int repeats, double limitMs, int threads) {
    std::vector<double> ms;
    Timing t;
    for (int i = 0; i < repeats && !t.cancelled; ++i) {
        std::atomic<bool> cancel{false};
        QElapsedTimer clock;
        clock.start();
        t.out = findBestGear(
            p, [&](const GearProgress&) { cancel = cancel || double(clock.nsecsElapsed()) / 1e6 > limitMs; }, &cancel,
            GearStart::FromGoodSet, GearThreads{threads});
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        t.cancelled = t.out.cancelled;
    }
    t.ms = median(ms);
    return t;
}

}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::unique_ptr<Table> sample = sampleTable(dir);

    GearGoal weighted;
    weighted.weights[GoalFA] = 2;
    weighted.weights[GoalFD] = 1;
    weighted.weights[GoalMD] = 1;
    weighted.weights[GoalHeals] = 1;
    const std::vector<Goal> goals = {
        {"FA", GearGoal::single(GoalFA)},
        {"S total", GearGoal::single(GoalS)},
        {"weighted sum", weighted},
    };
    const std::vector<Hero> heroes = {
        evenly("1/1, spread evenly", 1), evenly("5/5, spread evenly", 5),    evenly("10/10, spread evenly", 10),
        lopsided("20/20, into two", 20), evenly("30/30, spread evenly", 30), evenly("59/59, spread evenly", 59),
    };

    std::printf("%-19s %-26s %-15s %12s %7s %10s %7s %4s\n", "catalogue", "character", "goal", "median ms", "items",
                "nodes", "threads", "set");
    // "--only=TEXT" runs the searches whose catalogue, character and goal, joined by spaces,
    // contain TEXT, and skips the copy; "--threads=N" searches with up to N threads (0: as the
    // window does).
    QString only;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--only=")) only = QString::fromUtf8(argv[i] + 7);
        if (QByteArray(argv[i]).startsWith("--threads=")) threads = std::max(0, QByteArray(argv[i] + 10).toInt());
    }
    auto wanted = [&](const char* name, const Hero& h, const Goal& g) {
        return only.isEmpty() || QStringLiteral("%1 %2 %3")
                                     .arg(QString::fromUtf8(name), QString::fromUtf8(h.what), QString::fromUtf8(g.what))
                                     .contains(only);
    };
    auto run = [&](const char* name, const std::function<TableRows()>& make, int repeats, double limitMs) {
        bool any = false;
        for (const Hero& h : heroes)
            for (const Goal& g : goals) any |= wanted(name, h, g);
        if (!any) return;
        const std::vector<GearCandidate> candidates = gearCandidates(make(), TableSchema::items());
        for (const Hero& h : heroes)
            for (const Goal& g : goals) {
                if (!wanted(name, h, g)) continue;
                GearProblem p;
                p.start.Titul = h.titul;
                p.start.Stepen = h.stepen;
                p.start.OwnStats = h.own;
                p.candidates = candidates;
                p.goal = g.goal;
                const Timing t = timeSearch(p, repeats, limitMs, threads);
                char ms[32];
                if (t.cancelled)
                    std::snprintf(ms, sizeof ms, "> %.0f s", limitMs / 1000);
                else
                    std::snprintf(ms, sizeof ms, "%.2f", t.ms);
                std::printf("%-19s %-26s %-15s %12s %7d %10lld %7d %4d\n", name, h.what, g.what, ms, t.out.considered,
                            static_cast<long long>(t.out.nodes), t.out.threads, int(t.out.steps.size()));
                std::fflush(stdout);
            }
    };
    // "copy" as the argument times only the copy of the rows.
    const bool all = argc < 2 || QByteArray(argv[1]) != "copy";
    const TableRows big = scattered(100000);
    if (all) {
        run(
            "sample", [&] { return sample->copyRows(false); }, 21, 1000);
        run(
            "10,000 like sample", [] { return lifelike(10000); }, 3, 10000);
        run(
            "100,000 like sample", [] { return lifelike(100000); }, 1, 30000);
        run(
            "10,000 scattered", [] { return scattered(10000); }, 3, 10000);
        run(
            "100,000 scattered", [&] { return big; }, 1, 30000);
    }
    if (!only.isEmpty()) return 0;

    // What the window does on its own thread before the search starts.
    std::vector<double> copy, read;
    {
        QTemporaryDir bigDir;
        const QString path = bigDir.filePath(QStringLiteral("Shmot.db"));
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        QStringList cols;
        for (const TableColumn& c : TableSchema::items().columns)
            cols << c.name + (c.text ? QStringLiteral(" TEXT") : QStringLiteral(" REAL")) +
                        (c.name == QLatin1String("Name") ? QStringLiteral(" PRIMARY KEY") : QString());
        sqlite3_exec(db, QStringLiteral("CREATE TABLE Shmot (%1); BEGIN").arg(cols.join(u',')).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        QStringList marks;
        for (size_t c = 0; c < big.num.size(); ++c) marks << QStringLiteral("?");
        sqlite3_prepare_v2(db,
                           QStringLiteral("INSERT INTO Shmot VALUES (%1)").arg(marks.join(u',')).toUtf8().constData(),
                           -1, &st, nullptr);
        for (size_t r = 0; r < big.rows.size(); ++r) {
            for (size_t c = 0; c < big.num.size(); ++c) {
                if (TableSchema::items().columns[c].text) {
                    const QByteArray t = big.text[c][r].toUtf8();
                    sqlite3_bind_text(st, int(c) + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                } else if (std::isnan(big.num[c][r])) {
                    sqlite3_bind_null(st, int(c) + 1);
                } else {
                    sqlite3_bind_double(st, int(c) + 1, big.num[c][r]);
                }
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::unique_ptr<Table> table = Table::open(path, TableSchema::items());
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const TableRows rows = table->copyRows(false);
            copy.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            const std::vector<GearCandidate> c = gearCandidates(rows, TableSchema::items());
            read.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("\n100,000 items: copy of the rows (window's thread) %.1f ms, reading them as candidates %.1f ms\n",
                median(copy), median(read));
    return 0;
}
