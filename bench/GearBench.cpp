// Times the gear search on the sample catalogue and on generated catalogues of 10,000 and
// 100,000 items, for a few characters and goals, and the copy of the rows the window makes
// before handing them to the search.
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
#include <sqlite3.h>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// Rows shaped like the window benchmark's: a type each, a level requirement on a third of them,
// each stat required by a quarter (up to 39), each bonus given by a fifth (-3 to 17).
TableRows generated(int count) {
    const TableSchema& schema = TableSchema::items();
    TableRows rows;
    const size_t columns = schema.columns.size();
    rows.num.resize(columns);
    rows.text.resize(columns);
    for (int r = 0; r < count; ++r) {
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

double timeSearch(const GearProblem& p, int repeats, GearOutcome& out) {
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        out = findBestGear(p);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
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
        {"ФА", GearGoal::single(GoalFA)},
        {"Сила", GearGoal::single(GoalS)},
        {"сумма с весами", weighted},
    };
    const std::vector<Hero> heroes = {
        evenly("1/1, ничего не вложено", 1), evenly("10/10, статы поровну", 10), lopsided("20/20, статы в два", 20),
        evenly("30/30, статы поровну", 30),  evenly("59/59, статы поровну", 59),
    };

    std::printf("%-10s %-28s %-16s %10s %8s %10s %6s\n", "catalogue", "character", "goal", "median ms", "items",
                "nodes", "set");
    auto run = [&](const char* name, const TableRows& rows, int repeats) {
        const std::vector<GearCandidate> candidates = gearCandidates(rows, TableSchema::items());
        for (const Hero& h : heroes)
            for (const Goal& g : goals) {
                GearProblem p;
                p.start.Titul = h.titul;
                p.start.Stepen = h.stepen;
                p.start.OwnStats = h.own;
                p.candidates = candidates;
                p.goal = g.goal;
                GearOutcome out;
                const double ms = timeSearch(p, repeats, out);
                std::printf("%-10s %-28s %-16s %10.2f %8d %10lld %6d\n", name, h.what, g.what, ms, out.considered,
                            static_cast<long long>(out.nodes), int(out.steps.size()));
                std::fflush(stdout);
            }
    };
    run("sample", sample->copyRows(false), 21);
    run("10,000", generated(10000), 5);
    const TableRows big = generated(100000);
    run("100,000", big, 3);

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
        for (size_t r = 0; r < big.places.size(); ++r) {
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
