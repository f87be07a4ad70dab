// The other side of the crash-safety tests: a process that keeps writing until it is killed,
// or a second running copy of the program sharing a catalogue. It reports each completed step
// on its standard output, one line each, so the test knows what was done before the kill.
#include "platform/Failure.h"
#include "platform/ini/IniFile.h"
#include "platform/table/ItemImport.h"
#include "platform/table/Table.h"
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// Saves a preset over and over as the preset menu does, every key of a round holding the round.
int savePresets(const QString& path) {
    IniFile ini(path);
    static const char* const keys[] = {"Titul", "Stepen", "S", "l", "Mt", "Vn", "Z", "Vz", "Vd", "O"};
    for (int round = 0;; ++round) {
        std::vector<std::pair<QString, int32_t>> values;
        for (const char* key : keys) values.emplace_back(QString::fromLatin1(key), round);
        ini.WriteIntegers(QStringLiteral("Воин"), values);
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}

int postRows(const QString& dir, const QString& prefix, int count) {
    auto table = Table::open(QDir(dir).filePath(QStringLiteral("Shmot.db")), TableSchema::items());
    for (int i = 0; i < count; ++i) {
        table->Insert();
        table->FieldByName(u"Name").setString(QStringLiteral("%1 %2").arg(prefix).arg(i));
        table->FieldByName(u"Tip").setInteger(1 + i % 10);
        table->Post();
    }
    std::printf("posted %d\n", count);
    return 0;
}

int refreshRows(const QString& dir, int count) {
    auto table = Table::open(QDir(dir).filePath(QStringLiteral("Shmot.db")), TableSchema::items());
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        table->Refresh();
        seen = std::max(seen, table->RecordCount());
    }
    std::printf("refreshed %d, saw up to %d rows\n", count, seen);
    return 0;
}

// Imports a foreign catalogue, saying after each stored batch how many rows the catalogue has.
// The table places an import's rows in its order only at the end, but knows their names as soon
// as their batch is stored: the rows read so far are looked up in the order they came.
int importRows(const QString& dir, const QString& foreign) {
    auto table = Table::open(QDir(dir).filePath(QStringLiteral("Shmot.db")), TableSchema::items());
    table->setFiltered(false);
    const int before = table->RecordCount();
    QStringList read;
    qsizetype stored = 0;
    const ImportOutcome outcome = importItems(*table, foreign, [&](int recNo, int, const QString& name) {
        if (recNo > 0) read << name;
        const qsizetype known = stored;
        while (stored < read.size() && table->Locate(u"Name", read[stored])) ++stored;
        if (stored == known) return;
        std::printf("committed %d\n", before + int(stored));
        std::fflush(stdout);
    });
    std::printf("done %d %s\n", outcome.added, outcome.failure.toUtf8().constData());
    return outcome.failure.isEmpty() ? 0 : 1;
}

}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QLatin1String("save-presets")) return savePresets(args.value(1));
        if (args.value(0) == QLatin1String("post-rows"))
            return postRows(args.value(1), args.value(2), args.value(3).toInt());
        if (args.value(0) == QLatin1String("refresh")) return refreshRows(args.value(1), args.value(2).toInt());
        if (args.value(0) == QLatin1String("import")) return importRows(args.value(1), args.value(2));
    } catch (const Failure& f) {
        std::fprintf(stderr, "failure: %s\n", f.message().toUtf8().constData());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: save-presets FILE | post-rows DIR PREFIX COUNT | refresh DIR COUNT | import DIR FOREIGN\n");
    return 2;
}
