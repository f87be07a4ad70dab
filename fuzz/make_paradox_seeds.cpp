// Writes the starting inputs of the Paradox reader's fuzz target into <folder>/paradox_reader/:
// small tables made with pxlib's writer, of every field type the reader decodes, in both code
// pages, with blanks, several blocks and a few damaged ones. The kept corpus began as these.
#include "support/ParadoxWriter.h"
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// Writes the sound tables first, then makes each damaged one from a copy of the smallest, tiny, by
// overwriting a few bytes. The order matters: tiny must be on disk before its header size is read
// and before it is copied.
constexpr int kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kNumber = 0x06, kLogical = 0x09, kBcd = 0x17;

void damaged(const QString& from, const QString& to, qint64 offset, const QByteArray& bytes) {
    // QFile::copy does not overwrite, so without this a second run would patch the copy left by
    // the first.
    QFile::remove(to);
    QFile::copy(from, to);
    patchFile(to, offset, bytes);
}

}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_paradox_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QFile::decodeName(argv[1])).filePath(QStringLiteral("paradox_reader"));
    QDir().mkpath(folder);
    auto at = [&](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };

    // An empty {} is a blank cell: the second row has no number and the third no name.
    writeParadoxTable(at("tiny"), {{QStringLiteral("Name"), kAlpha, 10}, {QStringLiteral("Tip"), kShort, 2}},
                      {{QStringLiteral("Меч"), 3.0}, {QStringLiteral("Щит"), {}}, {{}, -4.0}});
    writeParadoxTable(at("types-866"),
                      {{QStringLiteral("Name"), kAlpha, 20},
                       {QStringLiteral("S"), kShort, 2},
                       {QStringLiteral("L"), kLong, 4},
                       {QStringLiteral("N"), kNumber, 8},
                       {QStringLiteral("B"), kBcd, 2},
                       {QStringLiteral("D"), kDate, 4},
                       {QStringLiteral("Y"), kLogical, 1}},
                      {{QStringLiteral("Ёж"), 1.0, -70000.0, 2.5, 12.25, {}, {}},
                       {{}, {}, {}, {}, {}, {}, {}},
                       {QStringLiteral("Шлем"), -1.0, 0.0, -0.5, -3.5, {}, {}}},
                      866);
    // 3e9 is above 2147483647, so this cell does not fit a signed 32-bit integer.
    writeParadoxTable(at("items"), paradoxItemFields(),
                      {paradoxItem(QStringLiteral("Меч"), {{"TrS", 5}, {"DastFA", 2.5}, {"Tip", 3}}),
                       paradoxItem(QStringLiteral("Кольцо"), {{"DastO", 3e9}, {"Tip", 10}})});
    writeParadoxTable(at("empty"), {{QStringLiteral("Name"), kAlpha, 50}}, std::vector<ParadoxRow>{});
    // A record takes 20 + 2 = 22 bytes, so 200 of them come to 4400 bytes of data.
    writeParadoxTable(at("blocks"), {{QStringLiteral("Name"), kAlpha, 20}, {QStringLiteral("TrS"), kShort, 2}}, 200,
                      [](int r) {
                          return ParadoxRow{QStringLiteral("Вещь %1").arg(r), double(r)};
                      });

    const QByteArray tiny = fileBytes(at("tiny"));
    // The low byte comes first: 00 08 gives 2048. The casts keep bytes from 0x80 up from turning
    // negative.
    const int header = uint8_t(tiny[2]) | (uint8_t(tiny[3]) << 8);
    // The explicit lengths are needed because the patches contain zero bytes, which would end a
    // plain string. Here 5 replaces the count of a table with three records.
    damaged(at("tiny"), at("tiny-count"), 6, QByteArray("\x05\0\0\0", 4));
    damaged(at("tiny"), at("tiny-loop"), header, QByteArray("\x01\0", 2));
    // The fields of tiny add up to 10 + 2 = 12 bytes, and this claims 13.
    damaged(at("tiny"), at("tiny-record-size"), 0, QByteArray("\x0d\0", 2));
    // 7 is not a multiple of the 12-byte record.
    damaged(at("tiny"), at("tiny-used"), header + 4, QByteArray("\x07\0", 2));
    return 0;
}
