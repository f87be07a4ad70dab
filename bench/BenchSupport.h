#pragma once
// What the benchmarks share: generated catalogues, a clock, resident memory, and a way to push
// the program's data out of the processor's caches between two timed runs.
#include <QString>
#include <cstdint>
#include <vector>

struct sqlite3;

namespace bench {

constexpr int kBuffs = 10000;

// The item catalogue Shmot.db (`items` rows) and the buff catalogue Obkast.db (kBuffs rows) in
// `dir`. Items have a few requirements and bonuses each, most cells blank as the editor leaves
// them; their names (two words and a number, "Кольцо огня 3906") are stored in random order, so
// opening sorts unsorted input. Rows 0 to 2 are a chain: "Цепь А" gives the L "Цепь Б" needs,
// which gives the Z "Цепь В" needs.
void makeCatalogues(const QString& dir, int items);
// A foreign item catalogue of `rows` items none of which the catalogues above hold, named
// "Новинка ..." in random order.
void makeForeign(const QString& path, int rows);
QString foreignName(int row, int rows);

void exec(sqlite3* db, const QString& sql);

double median(std::vector<double> v);
// A well-mixed hash of `x`, for generated values that look random but repeat from run to run.
uint32_t mix(uint32_t x);
int64_t monotonicNs();
// The process's resident memory (VmRSS) and its peak (VmHWM), in KiB.
long residentKb();
long peakResidentKb();
// Writes and reads a buffer twice the size of the last-level cache.
void disturbCaches();

}
