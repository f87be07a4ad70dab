/*
 * Builds SQLite catalogues whose contents look random but are computed from row numbers and column
 * names, and supplies the clock, memory and cache helpers used around them. makeCatalogues and
 * makeForeign hand a schema and two callbacks to fill, which creates the table and inserts the
 * rows in one transaction, asking one callback for numbers and the other for names. Numbers come
 * from mix over the row and a hash of the column name; names come from the row number permuted
 * with stepFor, which keeps them distinct.
 */
#include "BenchSupport.h"
#include "platform/table/Table.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <ctime>
#include <functional>
#include <numeric>
#include <sqlite3.h>

namespace bench {

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

namespace {

// A permutation of 0..n-1: row r gets the name number r * step mod n.
uint64_t stepFor(uint64_t n) {
    // The walk visits each number once only if step and n share no factor. With n = 10, rows 0 to
    // 3 get 0, 3, 6 and 9. Adding 2 keeps step odd.
    uint64_t step = 1000003;
    while (n > 1 && std::gcd(step, n) != 1) step += 2;
    return step;
}

const char* const kNouns[] = {"Шлем",   "Амулет", "Щит",  "Кольчуга", "Перчатки", "Браслет", "Пояс",    "Штаны",
                              "Сапоги", "Кольцо", "Роба", "Мантия",   "Клинок",   "Посох",   "Накидка", "Венец"};
const char* const kOf[] = {"силы", "ловкости", "меткости", "выносливости", "земли", "воздуха", "воды", "огня",
                           "тьмы", "света",    "бури",     "льда",         "грома", "ярости",  "духа", "мудрости"};

QString createTable(const TableSchema& schema) {
    QStringList cols;
    for (const TableColumn& c : schema.columns) {
        QString type = c.text ? QStringLiteral("TEXT") : QStringLiteral("REAL");
        // Where the name is the key, a repeated name makes the insert fail and fill stop the
        // process, so name callbacks must return distinct names.
        if (schema.uniqueName && c.name == QLatin1String("Name")) type += QStringLiteral(" PRIMARY KEY");
        cols << c.name + QLatin1Char(' ') + type;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, cols.join(QStringLiteral(", ")));
}

// Rows of `schema`: value(row, column) for the numbers (0 is a blank), name(row) for the names.
void fill(sqlite3* db, const TableSchema& schema, int rows, const std::function<double(int, int)>& value,
          const std::function<QString(int)>& name) {
    exec(db, createTable(schema));
    exec(db, QStringLiteral("BEGIN"));
    QStringList marks;
    for (size_t i = 0; i < schema.columns.size(); ++i) marks << QStringLiteral("?");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(schema.table, marks.join(u',')).toUtf8().constData(), -1,
        &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            if (schema.columns[c].text) {
                // Only column 0 gets a name; other text columns stay blank. SQLITE_TRANSIENT makes
                // SQLite copy the bytes, which die at the end of this block.
                const QByteArray text = (c == 0 ? name(r) : QString()).toUtf8();
                if (text.isEmpty())
                    sqlite3_bind_null(st, int(c) + 1);
                else
                    sqlite3_bind_text(st, int(c) + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                continue;
            }
            const double v = value(r, int(c));
            // Blanks are bound explicitly because sqlite3_reset keeps the old bindings: a skipped
            // cell would repeat the previous row's value.
            if (v == 0)
                sqlite3_bind_null(st, int(c) + 1);
            else
                sqlite3_bind_double(st, int(c) + 1, v);
        }
        if (sqlite3_step(st) != SQLITE_DONE) qFatal("generating: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, QStringLiteral("COMMIT"));
}

std::vector<QString> columnNames(const TableSchema& schema) {
    std::vector<QString> names;
    for (const TableColumn& c : schema.columns) names.push_back(c.name);
    return names;
}

// The chain of three: the ring gives the L the boots need, the boots the Z the belt needs.
double chainValue(int row, const QString& column) {
    struct Cell {
        int row;
        const char* column;
        double value;
    };
    // Each need equals the bonus before it, 500, so a row's need is met only once the previous
    // bonus counts. Columns not listed return 0 and become blanks.
    static const Cell cells[] = {{0, "Tip", 10},    {0, "TrS", 1}, {0, "DastL", 500}, {1, "Tip", 9},  {1, "TrL", 500},
                                 {1, "DastZ", 500}, {2, "Tip", 7}, {2, "TrZ", 500},   {2, "DastO", 1}};
    for (const Cell& c : cells)
        if (c.row == row && column == QLatin1String(c.column)) return c.value;
    return 0;
}

}

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
}

void makeCatalogues(const QString& dir, int items) {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dir).filePath(QStringLiteral("Shmot.db")).toUtf8().constData(), &db);
    const std::vector<QString> itemColumns = columnNames(TableSchema::items());
    std::vector<uint32_t> itemSeeds;
    for (const QString& c : itemColumns) itemSeeds.push_back(uint32_t(qHash(c)));
    // Three rows belong to the chain, so the permutation covers items - 3 names. The minimum of 1
    // keeps the modulus below from being zero.
    const uint64_t generated = uint64_t(std::max(1, items - 3)), step = stepFor(generated);
    fill(
        db, TableSchema::items(), items,
        [&](int r, int c) -> double {
            const QString& col = itemColumns[size_t(c)];
            if (r < 3) return chainValue(r, col);
            const uint32_t h = mix(uint32_t(r) * 131 + itemSeeds[size_t(c)]);
            if (col == QLatin1String("Tip")) return 1 + h % 10;
            // This test must precede the plain "Tr" one, which these names would also match.
            if (col.startsWith(QLatin1String("TrTitul")) || col.startsWith(QLatin1String("TrStepen")))
                return h % 3 ? 0 : 1 + h % 59;
            // A cell is filled only when h is a multiple of 4, so the values are 0, 4, ... 36: h =
            // 84 gives 4. A 0 becomes a blank too.
            if (col.startsWith(QLatin1String("Tr"))) return h % 4 ? 0 : h % 40;
            // The cast comes before the subtraction because h is unsigned and 1 - 3 would wrap to
            // a huge number. The range is -3 to 17.
            return h % 5 ? 0 : int(h % 21) - 3;
        },
        [&](int r) {
            if (r < 3) return QStringLiteral("Цепь %1").arg(QChar(u'А' + r));
            // The product needs 64 bits: row 100,000 times the step is about 10^11. The id then
            // splits into noun, second word and number, so id 1000 is noun 8, word 14 and number
            // 4, "Сапоги духа 4".
            const uint64_t id = uint64_t(r - 3) * step % generated;
            return QStringLiteral("%1 %2 %3")
                .arg(QString::fromUtf8(kNouns[id % 16]), QString::fromUtf8(kOf[id / 16 % 16]))
                .arg(id / 256 + 1);
        });
    sqlite3_close(db);

    sqlite3_open(QDir(dir).filePath(QStringLiteral("Obkast.db")).toUtf8().constData(), &db);
    const std::vector<QString> buffColumns = columnNames(TableSchema::buffs());
    fill(
        db, TableSchema::buffs(), kBuffs,
        [&](int r, int c) -> double {
            const QString& col = buffColumns[size_t(c)];
            const uint32_t h = mix(uint32_t(r) * 977 + uint32_t(qHash(col)));
            if (col == QLatin1String("Tip")) return 1 + h % 2;
            if (col == QLatin1String("Rang")) return 1 + h % 15;
            if (col == QLatin1String("Rod")) return h % 40;
            // Row 0 has no requirements at all, so at least one buff is open to any character.
            if (col.startsWith(QLatin1String("Tr"))) return r == 0 || h % 4 ? 0 : h % 30;
            if (col.startsWith(QLatin1String("Dast"))) return h % 4 ? 0 : 1 + h % 20;
            return 0;
        },
        [](int r) { return QStringLiteral("Обкаст %1").arg((r * 7919) % kBuffs, 5, 10, QLatin1Char('0')); });
    sqlite3_close(db);
}

// Recomputes the name makeForeign stored for a row, provided `rows` is the same count; another
// count changes the permutation. Id 20 gives "Новинка земли 2".
QString foreignName(int row, int rows) {
    const uint64_t n = uint64_t(std::max(1, rows)), id = uint64_t(row) * stepFor(n) % n;
    return QStringLiteral("Новинка %1 %2").arg(QString::fromUtf8(kOf[id % 16])).arg(id / 16 + 1);
}

void makeForeign(const QString& path, int rows) {
    // An old file would still hold its table, and CREATE TABLE would then stop the process.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const std::vector<QString> columns = columnNames(TableSchema::items());
    fill(
        db, TableSchema::items(), rows,
        [&](int r, int c) -> double {
            const uint32_t h = mix(uint32_t(r) * 313 + uint32_t(qHash(columns[size_t(c)])));
            if (columns[size_t(c)] == QLatin1String("Tip")) return 1 + h % 10;
            return h % 4 ? 0 : h % 30;
        },
        [rows](int r) { return foreignName(r, rows); });
    sqlite3_close(db);
}

// Sorts its own copy. With an even count it takes the upper middle value, so 1, 2, 3, 4 gives 3;
// an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {
// Takes the first number after the key, so "VmRSS:   5120 kB" gives 5120. Returns -1 when the file
// cannot be opened or has no such line.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray wanted(key);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(wanted)) return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}
}

long residentKb() { return statusKb("VmRSS:"); }
long peakResidentKb() { return statusKb("VmHWM:"); }

void disturbCaches() {
    static std::vector<uint64_t> buffer(64u << 20 >> 3);  // 64 MiB, twice the last-level cache
    static uint64_t sink = 0;
    // Eight 8-byte elements make 64 bytes, so one access per typical cache line is enough. The
    // later test on sink gives the reads a visible use, so they cannot be optimised away.
    for (size_t i = 0; i < buffer.size(); i += 8) buffer[i] += i;
    for (size_t i = 0; i < buffer.size(); i += 8) sink += buffer[i];
    if (sink == 42) std::printf(" ");
}

}
