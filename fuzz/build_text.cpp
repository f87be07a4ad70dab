// The build text as a paste hands it over: the input's bytes as UTF-8 text, read, and what was
// read looked up in two small catalogues, as pasting and comparing do. Whatever the text:
// - it is read or refused with a Failure that names one of its lines, nothing else happens;
// - what chats do to a text (other line endings, "> " quoting, blanks around lines, a code
//   fence around it) changes nothing: the same build is read, or the same line refused;
// - a build read writes a text that reads back to it, and that text is stable;
// - looking its names up moves neither catalogue's current row nor changes what their lists
//   show, so a refused or half-applied paste leaves the lists as they were; a name is found
//   exactly when Locate finds it, as the row of that name letter case aside, or is reported.
#include "FuzzSupport.h"
#include "builds/text/BuildContents.h"
#include "platform/Failure.h"
#include "platform/table/Table.h"
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        fuzz::broken("catalogue SQL", QString::fromUtf8(error));
}

// Names that letter case makes interesting: Cyrillic, ß and its capital, dotted I, a title-case
// digraph, ligatures, and two buffs that differ only in case.
std::unique_ptr<Table> catalogue(const QString& file, const TableSchema& schema,
                                 const std::vector<std::pair<const char16_t*, int>>& rows, const char* extra) {
    const QString path = fuzz::scratchFile(file);
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList columns;
    for (const TableColumn& c : schema.columns)
        columns << c.name + (c.text ? QStringLiteral(" TEXT") : QStringLiteral(" REAL")) +
                       (schema.uniqueName && c.name == QLatin1String("Name") ? QStringLiteral(" PRIMARY KEY")
                                                                             : QString());
    exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(schema.table, columns.join(QStringLiteral(", "))));
    for (const auto& [name, tip] : rows)
        exec(db, QStringLiteral("INSERT INTO %1(Name, Tip, %2) VALUES('%3', %4, %4)")
                     .arg(schema.table, QString::fromLatin1(extra), QString::fromUtf16(name))
                     .arg(tip));
    sqlite3_close(db);
    std::unique_ptr<Table> t = Table::open(path, schema);
    // The lists show a part of the rows, with a row current, as in the window.
    t->setFilter(QStringLiteral("Tip > 1"));
    return t;
}

Table& items() {
    static const std::unique_ptr<Table> t = catalogue(QStringLiteral("Shmot.db"), TableSchema::items(),
                                                      {{u"Шлем ветра", 1},
                                                       {u"Кольцо силы", 10},
                                                       {u"STRASSE", 10},
                                                       {u"straße", 6},
                                                       {u"İstanbul", 2},
                                                       {u"ǅemal", 3},
                                                       {u"ﬀ", 4},
                                                       {u"ΣΊΣΥΦΟΣ", 9},
                                                       {u"a", 12}},
                                                      "DastS");
    return *t;
}

Table& buffs() {
    static const std::unique_ptr<Table> t =
        catalogue(QStringLiteral("Obkast.db"), TableSchema::buffs(),
                  {{u"Порох силы", 1}, {u"порох СИЛЫ", 2}, {u"Мантра", 2}, {u"Ж", 1}, {u"ǆ", 1}, {u"a", 3}}, "Rod");
    return *t;
}

int lineCount(const QString& text) {
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (text[i] == u'\r' || text[i] == u'\n') ++lines;
    }
    return lines;
}

QStringList linesOf(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// What reading gives: the build, or the refusal's line ("Строка N:") or whole message.
struct Outcome {
    std::optional<Build> build;
    QString refusal;
};

Outcome readOf(const QString& text) {
    try {
        return {BuildText::read(text), QString()};
    } catch (const Failure& e) {
        static const QRegularExpression line(QStringLiteral("^Строка (\\d+): "));
        const QRegularExpressionMatch m = line.match(e.message());
        if (m.hasMatch()) {
            const int n = m.captured(1).toInt();
            FUZZ_EXPECT(n >= 1 && n <= lineCount(text), e.message());
            return {std::nullopt, m.captured(0)};
        }
        FUZZ_EXPECT(e.message().startsWith(QStringLiteral("В тексте нет сборки")), e.message());
        return {std::nullopt, e.message()};
    }
}

QString withLines(const QString& text, const QString& before, const QString& after, const QString& ending) {
    QStringList lines = linesOf(text);
    for (QString& line : lines) line = before + line + after;
    return lines.join(ending);
}

void expectSame(const Outcome& a, const Outcome& b, const char* what, const QString& text) {
    FUZZ_EXPECT(a.build == b.build && a.refusal == b.refusal,
                QStringLiteral("%1 changed the reading of:\n%2\n(%3 / %4)")
                    .arg(QString::fromLatin1(what), text, a.refusal, b.refusal));
}

struct ListState {
    int current;
    int count;
    QString filter;
    bool operator==(const ListState&) const = default;
};
ListState stateOf(const Table& t) { return {t.currentRow(), t.RecordCount(), t.filter()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Outcome read = readOf(text);

    // Line numbers are kept by these; the fence adds a line before the text.
    expectSame(read, readOf(withLines(text, QString(), QString(), QStringLiteral("\r\n"))), "CRLF", text);
    expectSame(read, readOf(withLines(text, QStringLiteral("> "), QString(), QStringLiteral("\n"))), "quoting", text);
    expectSame(read, readOf(withLines(text, QStringLiteral(" \t"), QStringLiteral("\u00A0 "), QStringLiteral("\n"))),
               "blanks", text);
    if (read.build)
        expectSame(read, readOf(QStringLiteral("```\n") + text + QStringLiteral("\n```")), "a code fence", text);

    if (!read.build) return 0;
    const Build& b = *read.build;
    FUZZ_EXPECT(b.Titul >= 1 && b.Titul <= 59 && b.Stepen >= 1 && b.Stepen <= 59, text);
    const QString written = BuildText::write(b);
    const Outcome again = readOf(written);
    FUZZ_EXPECT(again.build == b, written);
    FUZZ_EXPECT(BuildText::write(*again.build) == written, written);

    const ListState itemsBefore = stateOf(items()), buffsBefore = stateOf(buffs());
    BuildContents contents;
    try {
        contents = contentsOf(b, items(), buffs());
    } catch (const Failure& e) {
        fuzz::broken("the catalogues hold only whole numbers", e.message());
    }
    FUZZ_EXPECT(stateOf(items()) == itemsBefore && stateOf(buffs()) == buffsBefore,
                QStringLiteral("looking names up moved a list"));

    qsizetype unapplied = 0;
    for (int i = 0; i < ItemSlotCount; ++i) {
        if (!b.items[i]) continue;
        const Slot& slot = contents.character.items[i];
        const bool found = items().Locate(u"Name", *b.items[i]);
        FUZZ_EXPECT(!slot.occupied() || found, *b.items[i]);
        if (slot.occupied())
            FUZZ_EXPECT(slot.content().name.toCaseFolded() == b.items[i]->toCaseFolded(), slot.content().name);
        else
            ++unapplied;
    }
    for (int i = 0; i < BuffSlotCount; ++i) {
        if (!b.buffs[i]) continue;
        const Slot& slot = contents.character.buffs[i];
        FUZZ_EXPECT(slot.occupied() == buffs().Locate(u"Name", *b.buffs[i]), *b.buffs[i]);
        if (slot.occupied())
            FUZZ_EXPECT(slot.content().name.compare(*b.buffs[i], Qt::CaseInsensitive) == 0, slot.content().name);
        else
            ++unapplied;
    }
    FUZZ_EXPECT(contents.leftOut.size() == unapplied, contents.leftOut.join(u'\n'));
    return 0;
}
