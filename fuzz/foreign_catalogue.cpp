// A foreign item catalogue: the input is the bytes of the database file. Opening it and reading
// every row either works or fails with Failure; whatever the file holds, nothing else may
// happen, and the reader's own account must add up: as many rows as it counted, numbered in
// order, and no numbers once the rows are over.
#include "FuzzSupport.h"
#include "platform/Failure.h"
#include "platform/table/ForeignCatalogue.h"

namespace {

constexpr int kMaxRows = 5000;  // a file of a few KB holds far fewer

void removeFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFile(QStringLiteral("foreign.db"));
    removeFiles(path);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::writeFile(path, bytes);

    std::unique_ptr<ForeignCatalogue> file;
    try {
        file = ForeignCatalogue::open(path);
    } catch (const Failure& e) {
        FUZZ_EXPECT(!e.message().isEmpty(), QString());
        FUZZ_EXPECT(fuzz::readFile(path) == bytes, QStringLiteral("a refused file was changed"));
        return 0;
    }
    FUZZ_EXPECT(!file->tableName().isEmpty(), QString());
    FUZZ_EXPECT(file->RecNo() == 0 && file->RecordCount() >= 0, QString());

    int rows = 0;
    bool complete = false;
    try {
        while (rows < kMaxRows && file->next()) {
            ++rows;
            FUZZ_EXPECT(file->RecNo() == rows, QStringLiteral("row %1 numbered %2").arg(rows).arg(file->RecNo()));
            (void)file->name();
            try {
                (void)file->numbers();
            } catch (const Failure& e) {
                FUZZ_EXPECT(!e.message().isEmpty(), QString());
            }
        }
        complete = rows < kMaxRows;
    } catch (const Failure& e) {
        FUZZ_EXPECT(!e.message().isEmpty(), QString());
    }
    if (complete) {
        FUZZ_EXPECT(rows == file->RecordCount(),
                    QStringLiteral("counted %1 rows, read %2").arg(file->RecordCount()).arg(rows));
        FUZZ_EXPECT(!file->next(), QStringLiteral("a row after the last"));
        bool refused = false;
        try {
            (void)file->numbers();
        } catch (const Failure&) {
            refused = true;
        }
        FUZZ_EXPECT(refused, QStringLiteral("numbers after the last row"));
    }
    file.reset();
    FUZZ_EXPECT(fuzz::readFile(path) == bytes, QStringLiteral("reading changed the file"));
    return 0;
}
