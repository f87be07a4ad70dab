// The Paradox reader: the input is the bytes of a table file. The reader's own code runs here
// with pxlib as Debian builds it, and its output goes through the program's side of the
// exchange. Whatever the file holds: the reader ends with a complete table or with an error
// line, never anything else; the program reads a complete table to the last record (unless it
// names a code page the program has no decoder for) and refuses
// an error with a reason of its own; a table cut short anywhere is refused; the file is not
// changed.
#include "FuzzSupport.h"
#include "paradox-reader/ParadoxDump.h"
#include "platform/Failure.h"
#include "platform/table/ParadoxCatalogue.h"
#include <fcntl.h>
#include <unistd.h>

namespace {

class Memory : public DumpSink {
public:
    bool write(const char* data, size_t size) override {
        bytes.append(data, qsizetype(size));
        return true;
    }
    QByteArray bytes;
};

// Reads a reader's output to its end: the records read, or the failure.
struct Read {
    int records = -1;  // -1: refused
    QString failure;
};

Read readOutput(const QByteArray& output) {
    Read r;
    try {
        auto table = ParadoxCatalogue::fromOutput(output);
        int n = 0;
        while (table->next()) {
            ++n;
            FUZZ_EXPECT(table->RecNo() == n, QString());
            for (int c = 0; c < int(table->fields().size()); ++c)
                if (table->cell(c) == ParadoxCatalogue::Cell::Text) (void)table->text(c);
        }
        FUZZ_EXPECT(n == table->RecordCount(), QStringLiteral("%1 of %2 records").arg(n).arg(table->RecordCount()));
        FUZZ_EXPECT(!table->next(), QStringLiteral("a record after the last"));
        r.records = n;
    } catch (const Failure& e) {
        FUZZ_EXPECT(!e.message().isEmpty(), QString());
        r.failure = e.message();
    }
    return r;
}

const QString kBadOutput = QStringLiteral("программа чтения таблицы выдала неверные данные");

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFile(QStringLiteral("table.db"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::writeFile(path, bytes);

    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    FUZZ_EXPECT(fd >= 0, path);
    Memory out;
    const int status = dumpParadoxTable(fd, out);
    close(fd);
    FUZZ_EXPECT(status == 0 || status == 1, QStringLiteral("status %1").arg(status));
    FUZZ_EXPECT(out.bytes.startsWith("ZPX 1\n"), QString::fromLatin1(out.bytes.left(40)));

    const Read read = readOutput(out.bytes);
    if (status == 0) {
        // A whole table is read whole, unless it names a code page the program cannot decode.
        FUZZ_EXPECT(read.records >= 0 || read.failure.startsWith(QStringLiteral("кодовая страница таблицы")),
                    read.failure);
        // Any table cut short is refused as such.
        const qsizetype cut = qsizetype((size * 2654435761u) % size_t(out.bytes.size()));
        const Read shorter = readOutput(out.bytes.left(cut));
        FUZZ_EXPECT(shorter.records < 0, QStringLiteral("a table cut at %1 was read whole").arg(cut));
    } else {
        // The reader's error has a reason of the program's own.
        FUZZ_EXPECT(read.records < 0 && read.failure != kBadOutput,
                    QStringLiteral("%1: %2").arg(read.failure, QString::fromLatin1(out.bytes.right(60))));
    }
    FUZZ_EXPECT(fuzz::readFile(path) == bytes, QStringLiteral("reading changed the file"));
    return 0;
}
