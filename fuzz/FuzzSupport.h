#pragma once
// What the fuzz targets share: a private scratch folder, files written from the input, and a
// way to stop on a broken expectation that libFuzzer reports with the input that broke it.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// One folder per process: parallel jobs never share a file. In memory where the system has
// such a folder, since each save of the preset file waits for the disk.
inline const QTemporaryDir& scratch() {
    static const QTemporaryDir dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                         ? QTemporaryDir(QStringLiteral("/dev/shm/zorvik-fuzz-XXXXXX"))
                                         : QTemporaryDir();
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    return dir;
}

inline QString scratchFile(const QString& name) { return scratch().filePath(name); }

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

[[noreturn]] inline void broken(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "\n== broken expectation: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

}  // namespace fuzz

#define FUZZ_EXPECT(cond, detail)                     \
    do {                                              \
        if (!(cond)) ::fuzz::broken(#cond, (detail)); \
    } while (0)
