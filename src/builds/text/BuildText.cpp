#include "builds/text/BuildText.h"
#include "platform/Failure.h"
#include "platform/text/WholeNumber.h"
#include "rules/Totals.h"
#include <QHash>

namespace {

constexpr int Version = 1;
const QString formatKey = QStringLiteral("Зорвик");
const QString versionWord = QStringLiteral("сборка");

const std::array<QString, StatCount> statKeys = {
    QStringLiteral("Сила"),  QStringLiteral("Ловкость"), QStringLiteral("Меткость"), QStringLiteral("Выносливость"),
    QStringLiteral("Земля"), QStringLiteral("Воздух"),   QStringLiteral("Вода"),     QStringLiteral("Огонь")};

// The item slots in the order the text lists them: from the head down, as a player reads a doll.
struct ItemKey {
    ItemSlot slot;
    const char* key;
};
const std::array<ItemKey, ItemSlotCount> itemKeys = {{
    {Helm, "Шлем"},
    {Amul, "Амулет"},
    {Shit, "Щит"},
    {Body, "Тело"},
    {Perchi, "Перчатки"},
    {Poyas, "Пояс"},
    {Bras1, "Браслет 1"},
    {Bras2, "Браслет 2"},
    {Kol1, "Кольцо 1"},
    {Kol2, "Кольцо 2"},
    {Kol3, "Кольцо 3"},
    {Kol4, "Кольцо 4"},
    {Ponozi, "Штаны"},
    {Sapogi, "Сапоги"},
}};

// What a key line sets.
struct Target {
    enum Kind { Titul, Stepen, Stat, Item, Buff } kind;
    int index = 0;  // the stat, item slot or buff slot
    // Which lines count as the same key: the stat caption of the character block is another
    // spelling of one stat.
    int identity() const { return kind * 100 + index; }
};

// Keys are compared without letter case and without blanks, so "кольцо  1" and "Кольцо1" are
// "Кольцо 1" too; no two keys differ only there.
QString normalKey(QStringView key) {
    QString k;
    k.reserve(key.size());
    for (QChar c : key)
        if (!c.isSpace()) k += c;
    return k.toCaseFolded();
}

const QHash<QString, Target>& targets() {
    static const QHash<QString, Target> all = [] {
        QHash<QString, Target> t;
        t.insert(normalKey(u"Титул"), {Target::Titul});
        t.insert(normalKey(u"Степень"), {Target::Stepen});
        for (int stat = 0; stat < StatCount; ++stat) t.insert(normalKey(statKeys[stat]), {Target::Stat, stat});
        // The caption beside the stat box on the main page spells it so.
        t.insert(normalKey(u"Вынослисость"), {Target::Stat, Vn});
        for (const ItemKey& k : itemKeys) t.insert(normalKey(QString::fromUtf8(k.key)), {Target::Item, k.slot});
        for (int slot = 0; slot < BuffSlotCount; ++slot)
            t.insert(normalKey(BuildText::buffSlotKey(slot)), {Target::Buff, slot});
        return t;
    }();
    return all;
}

// A name goes into the text as it is, unless reading it back would change it: then it is
// written in double quotes with backslash escapes. Read without quotes, any blank of a name is a
// plain space, since web pages and chats hand spaces back as no-break ones; a name that holds
// another blank is written quoted. The no-break mark U+FEFF is written as an escape: reading
// drops it around a line as what is left of a byte order mark, and it cannot be seen.
bool invisible(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFEFF; }

bool needsQuotes(const QString& name) {
    if (name.isEmpty() || name.front().isSpace() || name.back().isSpace() || name.front() == u'"') return true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (invisible(c) || (c.isSpace() && c != u' ')) return true;
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) return true;  // a lone half would not survive UTF-8
    }
    return false;
}

QString quoted(const QString& name) {
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); continue;
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        default: break;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        if (pair) {
            out += c;
            out += name[++i];
        } else if (invisible(c) || c.isSurrogate()) {
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString plainBlanks(QStringView value) {
    QString name = value.toString();
    for (QChar& c : name)
        if (c.isSpace()) c = u' ';
    return name;
}

QString nameText(const QString& name) { return needsQuotes(name) ? quoted(name) : name; }

// What a message quotes of a line: enough to find it, not a whole pasted page.
QString excerpt(QStringView line) {
    qsizetype shown = 60;
    if (line.size() <= shown) return line.toString();
    if (line[shown - 1].isHighSurrogate()) --shown;  // never half a character
    return line.left(shown).toString() + QStringLiteral("…");
}

[[noreturn]] void fail(int line, const QString& what) {
    throw Failure(QStringLiteral("Строка %1: %2").arg(line).arg(what));
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// A value in double quotes, as the writer makes it; `value` has no blanks around it.
QString unquoted(QStringView value, int line) {
    QString name;
    qsizetype i = 1;
    for (;;) {
        if (i >= value.size()) fail(line, QStringLiteral("название в кавычках не закрыто кавычкой."));
        const QChar c = value[i++];
        if (c == u'"') break;
        if (c != u'\\') {
            name += c;
            continue;
        }
        if (i >= value.size()) fail(line, QStringLiteral("название в кавычках не закрыто кавычкой."));
        const QChar e = value[i++];
        switch (e.unicode()) {
        case u'"': name += u'"'; break;
        case u'\\': name += u'\\'; break;
        case u'n': name += u'\n'; break;
        case u'r': name += u'\r'; break;
        case u't': name += u'\t'; break;
        case u'u': {
            int code = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = i < value.size() ? hexDigit(value[i]) : -1;
                if (digit < 0)
                    fail(line, QStringLiteral("после «\\u» в названии нужны четыре шестнадцатеричные цифры."));
                code = code * 16 + digit;
                ++i;
            }
            name += QChar(char16_t(code));
            break;
        }
        default:
            fail(line, QStringLiteral("в названии непонятное сочетание «\\%1»; в кавычках пишутся \\\", \\\\, \\n, "
                                      "\\r, \\t и \\uXXXX.")
                           .arg(e));
        }
    }
    if (i != value.size()) fail(line, QStringLiteral("после закрывающей кавычки названия лишний текст."));
    return name;
}

// Words separated by any blanks, no-break spaces and tabs included.
QList<QStringView> wordsOf(QStringView text) {
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace()) ++i;
        if (i > start) words << text.sliced(start, i - start);
    }
    return words;
}

// Blanks around a line, and the invisible no-break mark a text may carry where it was cut from
// a file with a byte order mark.
QStringView trimmedLine(QStringView line) {
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (!line.isEmpty() && blank(line.front())) line = line.sliced(1);
    while (!line.isEmpty() && blank(line.back())) line.chop(1);
    return line;
}

// A line without what chats and forums put around it: quote marks ("> ", also nested) and blanks.
QStringView bare(QStringView line) {
    line = trimmedLine(line);
    while (line.startsWith(u'>')) line = trimmedLine(line.sliced(1));
    return line;
}

}

namespace BuildText {

QString itemSlotKey(ItemSlot slot) {
    for (const ItemKey& k : itemKeys)
        if (k.slot == slot) return QString::fromUtf8(k.key);
    return QString();
}

QString buffSlotKey(int slot) { return QStringLiteral("Мутатор %1").arg(slot + 1); }

Build buildOf(const Character& c) {
    Build b;
    b.Titul = c.Titul;
    b.Stepen = c.Stepen;
    b.OwnStats = c.OwnStats;
    for (int i = 0; i < ItemSlotCount; ++i)
        if (c.items[i].occupied()) b.items[i] = c.items[i].content().name;
    for (int i = 0; i < BuffSlotCount; ++i)
        if (c.buffs[i].occupied()) b.buffs[i] = c.buffs[i].content().name;
    return b;
}

QString write(const Build& b) {
    QString text = QStringLiteral("%1: %2 %3\n").arg(formatKey, versionWord).arg(Version);
    text += QStringLiteral("Титул: %1\n").arg(b.Titul);
    text += QStringLiteral("Степень: %1\n").arg(b.Stepen);
    for (int stat = 0; stat < StatCount; ++stat)
        text += QStringLiteral("%1: %2\n").arg(statKeys[stat]).arg(b.OwnStats[stat]);
    for (const ItemKey& k : itemKeys)
        if (const auto& name = b.items[k.slot])
            text += QString::fromUtf8(k.key) + QStringLiteral(": ") + nameText(*name) + QLatin1Char('\n');
    for (int slot = 0; slot < BuffSlotCount; ++slot)
        if (const auto& name = b.buffs[slot])
            text += buffSlotKey(slot) + QStringLiteral(": ") + nameText(*name) + QLatin1Char('\n');
    return text;
}

QString write(const Character& c) {
    const Totals totals = computeTotals(c);
    const CombatValues combat = computeCombatValues(c);
    QStringList stats;
    for (int stat = 0; stat < StatCount; ++stat)
        stats << QStringLiteral("%1 %2").arg(statKeys[stat]).arg(totals.total[stat]);
    QStringList values;
    const QString combatNames[CombatCount] = {QStringLiteral("ФА"), QStringLiteral("ФЗ"), QStringLiteral("МА"),
                                              QStringLiteral("МЗ")};
    for (int v = 0; v < CombatCount; ++v) values << QStringLiteral("%1 %2").arg(combatNames[v]).arg(combat.total[v]);
    return write(buildOf(c)) +
           QStringLiteral("# Итого: %1; %2\n").arg(stats.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

Build read(QStringView text) {
    Build b;
    bool header = false;
    QHash<int, int> seenAt;  // key identity -> the line that set it
    int lineNumber = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        // One line: up to "\r\n", "\r" or "\n".
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        const QStringView raw = text.sliced(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') ? 2 : 1;
        ++lineNumber;

        const QStringView line = bare(raw);
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"```")) continue;
        const qsizetype colon = line.indexOf(u':');
        const QString key = colon < 0 ? QString() : normalKey(line.first(colon));
        const QStringView value = colon < 0 ? QStringView() : line.sliced(colon + 1).trimmed();

        if (!header) {
            if (colon < 0 || key != normalKey(formatKey))
                fail(lineNumber, QStringLiteral("сборка начинается со строки «%1: %2 %3», а здесь «%4».")
                                     .arg(formatKey, versionWord)
                                     .arg(Version)
                                     .arg(excerpt(line)));
            const QList<QStringView> words = wordsOf(value);
            const std::optional<int32_t> version =
                words.size() == 2 && words[0].compare(versionWord, Qt::CaseInsensitive) == 0
                    ? parseWholeNumber(words[1])
                    : std::nullopt;
            if (version && *version > Version)
                fail(lineNumber, QStringLiteral("это сборка версии %1, а программа читает сборки версии %2; "
                                                "её записала более новая программа.")
                                     .arg(*version)
                                     .arg(Version));
            if (version != Version)
                fail(lineNumber, QStringLiteral("«%1» — здесь ожидалось «%2: %3 %4».")
                                     .arg(excerpt(line), formatKey, versionWord)
                                     .arg(Version));
            header = true;
            continue;
        }

        if (colon < 0)
            fail(lineNumber, QStringLiteral("«%1» — здесь нужна строка вида «ключ: значение».").arg(excerpt(line)));
        const auto found = targets().constFind(key);
        if (found == targets().cend())
            fail(lineNumber, QStringLiteral("неизвестный ключ «%1».").arg(excerpt(line.first(colon).trimmed())));
        const Target target = *found;
        if (const auto before = seenAt.constFind(target.identity()); before != seenAt.cend())
            fail(
                lineNumber,
                QStringLiteral("«%1» уже задан в строке %2.").arg(line.first(colon).trimmed().toString()).arg(*before));
        seenAt.insert(target.identity(), lineNumber);

        switch (target.kind) {
        case Target::Titul:
        case Target::Stepen: {
            const std::optional<int32_t> level = parseWholeNumber(value);
            if (!level || *level < 1 || *level > 59)
                fail(lineNumber, QStringLiteral("«%1» — уровень пишется целым числом от 1 до 59.").arg(excerpt(line)));
            (target.kind == Target::Titul ? b.Titul : b.Stepen) = *level;
            break;
        }
        case Target::Stat: {
            const std::optional<int32_t> own = parseWholeNumber(value);
            if (!own) fail(lineNumber, QStringLiteral("«%1» — стат пишется целым числом.").arg(excerpt(line)));
            b.OwnStats[target.index] = *own;
            break;
        }
        case Target::Item:
        case Target::Buff: {
            if (value.isEmpty())
                fail(lineNumber, QStringLiteral("после «%1:» нет названия.").arg(line.first(colon).trimmed()));
            QString name = value.startsWith(u'"') ? unquoted(value, lineNumber) : plainBlanks(value);
            if (target.kind == Target::Item)
                b.items[size_t(target.index)] = std::move(name);
            else
                b.buffs[size_t(target.index)] = std::move(name);
            break;
        }
        }
    }
    if (!header)
        throw Failure(QStringLiteral("В тексте нет сборки: она начинается со строки «%1: %2 %3».")
                          .arg(formatKey, versionWord)
                          .arg(Version));
    return b;
}

}
