// The build text on its own: what the writer makes of a character, what the reader accepts of
// what chats and forums do to it, and what it refuses.
#include "builds/text/BuildText.h"
#include "platform/Failure.h"
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Left without numbers, a slot holds default ones and so adds nothing to the totals, as with the
// boots and the mantra in example().
Slot content(const QString& name, int32_t tip, SlotNumbers numbers = {}) {
    return Slot(SlotContent{name, tip, numbers});
}

// The character of the example in the format's description.
Character example() {
    Character c;
    c.Titul = 12;
    c.Stepen = 7;
    // The stats stand in the order the text lists them, so 5 is Сила, 3 is Меткость and 2 is
    // Воздух.
    c.OwnStats = {5, 0, 3, 0, 0, 2, 0, 0};
    SlotNumbers helm;
    // Сила is spread over four sources so that the totals line has something to add: 5 of the
    // player's own, 4 from the helmet, 5 from the ring and 5 from the powder make 19.
    helm.DastStats[S] = 4;
    helm.DastCombat[FD] = 5;
    c.items[Helm] = content(u"Шлем ветра"_s, 1, helm);
    SlotNumbers ring;
    ring.DastStats[S] = 5;
    ring.DastStats[L] = 2;
    ring.DastCombat[FA] = 14;
    c.items[Kol1] = content(u"Кольцо силы"_s, 10, ring);
    c.items[Sapogi] = content(u"Лапти"_s, 9);
    SlotNumbers powder;
    powder.DastStats[S] = 5;
    powder.Rang = 1;
    c.buffs[0] = content(u"Порох силы"_s, 1, powder);
    // Slots 1 and 2 between the two buffs stay empty, which shows that a buff keeps its slot
    // number in the text: index 3 is written as «Мутатор 4».
    c.buffs[3] = content(u"Мантра"_s, 2);
    return c;
}

// The writer must match this character for character. Stats of zero are written out while empty
// slots are skipped, and the totals go on a line starting with #, which the reader passes over as
// a comment.
const QString exampleText =
    u"Зорвик: сборка 1\n"
    "Титул: 12\n"
    "Степень: 7\n"
    "Сила: 5\n"
    "Ловкость: 0\n"
    "Меткость: 3\n"
    "Выносливость: 0\n"
    "Земля: 0\n"
    "Воздух: 2\n"
    "Вода: 0\n"
    "Огонь: 0\n"
    "Шлем: Шлем ветра\n"
    "Кольцо 1: Кольцо силы\n"
    "Сапоги: Лапти\n"
    "Мутатор 1: Порох силы\n"
    "Мутатор 4: Мантра\n"
    "# Итого: Сила 19, Ловкость 2, Меткость 3, Выносливость 0, Земля 0, Воздух 2, Вода 0, "
    "Огонь 0; ФА 14, ФЗ 5, МА 0, МЗ 0\n"_s;

// Returns the message of the refusal, or an empty string when the text was accepted. An accepted
// text thus fails the callers' startsWith checks instead of passing unnoticed.
QString failureOf(const QString& text) {
    try {
        BuildText::read(text);
    } catch (const Failure& e) {
        return e.message();
    }
    return QString();
}

// A name made of what names can hold, awkward characters included.
QString randomName(QRandomGenerator& random) {
    // The flame sign takes two UTF-16 units and a name is built unit by unit, so random names also
    // come to hold lone halves of it, which the writer must escape.
    static const QString alphabet = u"абвгдеёжзАБВГЯ xyzXYZ019 :#>\"\\\t\n\r\u00A0\u0001\u007F-+.,«»🜂"_s;
    QString name;
    // The upper bound is exclusive: lengths run from 0 to 11, so empty names occur too.
    const int length = random.bounded(0, 12);
    for (int i = 0; i < length; ++i) name += alphabet[random.bounded(alphabet.size())];
    return name;
}

}

// The functions of BuildText are called without any object, so the tests share no state and need
// no init. Most reading tests compare against buildOf(example()), which means a change to
// example() also has to be made in exampleText.
class BuildTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesTheCharacterStably() {
        const Character c = example();
        QCOMPARE(BuildText::write(c), exampleText);
        // Copying the value changes nothing of its text.
        const Character copy = c;
        QCOMPARE(BuildText::write(copy), exampleText);
    }

    void readsWhatItWrote() {
        const Build read = BuildText::read(exampleText);
        QCOMPARE(read, BuildText::buildOf(example()));
        QCOMPARE(read.items[Kol1], std::optional<QString>(u"Кольцо силы"_s));
        QCOMPARE(read.buffs[3], std::optional<QString>(u"Мантра"_s));
        // A slot the text does not mention is read as no value, which differs from a slot holding
        // an empty name.
        QVERIFY(!read.items[Kol2]);
    }

    void takesWhatChatsDo_data() {
        QTest::addColumn<QString>("text");
        const QString lf = BuildText::write(BuildText::buildOf(example()));
        // QString::replace edits the string in place, so every variant works on its own copy and
        // lf stays as written for the rows that follow.
        QString crlf = lf;
        QTest::newRow("CRLF") << crlf.replace(u"\n"_s, u"\r\n"_s);
        QString cr = lf;
        QTest::newRow("CR") << cr.replace(u'\n', u'\r');
        QString mixed = lf;
        // One line ends in CRLF among LF ones, and chopped(1) takes off the final line feed, so
        // the last line has to be read without an ending.
        QTest::newRow("mixed endings, no last one") << mixed.replace(u"Титул: 12\n"_s, u"Титул: 12\r\n"_s).chopped(1);
        QString blanks = lf;
        QTest::newRow("blank lines") << u"\n\n"_s + blanks.replace(u"\n"_s, u"\n \n\t\n"_s);
        QString padded;
        // The text ends with a line feed, so split yields one empty last piece; here it becomes a
        // line of nothing but blanks, which must be skipped as well.
        for (const QString& line : lf.split(u'\n')) padded += u"  \t"_s + line + u" \t\n"_s;
        QTest::newRow("blanks around lines") << padded;
        QString aroundColon = lf;
        QTest::newRow("blanks around the colon")
            << aroundColon.replace(u"Сила: 5"_s, u"Сила :5"_s).replace(u"Шлем: "_s, u"Шлем  :   "_s);
        QString nbsp = lf;
        // This also changes the blanks inside names, and the result must still equal the example:
        // an unquoted no-break space is read as an ordinary one. A name that really holds one
        // therefore has to be written in quotes.
        QTest::newRow("no-break spaces") << nbsp.replace(u' ', u'\u00A0');
        QTest::newRow("byte order mark") << u"\uFEFF"_s + lf;
        QString quotedText;
        for (const QString& line : lf.split(u'\n')) quotedText += u"> "_s + line + u'\n';
        QTest::newRow("quoted") << quotedText;
        QString nested;
        for (const QString& line : lf.split(u'\n')) nested += u">> > "_s + line + u'\n';
        QTest::newRow("quoted twice") << nested;
        QTest::newRow("code fence") << u"```\n"_s + lf + u"```\n"_s;
        QTest::newRow("code fence with a language") << u"```text\n"_s + lf + u"\n```"_s;
        QTest::newRow("quoted code fence") << u"> ```\n"_s + quotedText + u"> ```\n"_s;
        QTest::newRow("comments") << u"# моя сборка\n"_s + lf + u"#\n# конец\n"_s;
        // Keys are matched with letter case aside, but names keep theirs. The whole text is raised
        // to capitals and the five names are then put back, so only the keys differ.
        QTest::newRow("key case") << lf.toUpper()
                                         .replace(u"ШЛЕМ ВЕТРА"_s, u"Шлем ветра"_s)
                                         .replace(u"КОЛЬЦО СИЛЫ"_s, u"Кольцо силы"_s)
                                         .replace(u"ЛАПТИ"_s, u"Лапти"_s)
                                         .replace(u"ПОРОХ СИЛЫ"_s, u"Порох силы"_s)
                                         .replace(u"МАНТРА"_s, u"Мантра"_s);
        QStringList lines = lf.split(u'\n', Qt::SkipEmptyParts);
        // The header stays first while the other lines are reversed, because the reader refuses a
        // text that begins with any other key.
        const QString header = lines.takeFirst();
        std::reverse(lines.begin(), lines.end());
        QTest::newRow("key order") << header + u'\n' + lines.join(u'\n');
        QString caption = lf;
        // Both spellings of this stat are accepted as one key, so giving both in a text counts as
        // giving the key twice, as refusesNamingTheLine checks.
        QTest::newRow("the block's caption") << caption.replace(u"Выносливость"_s, u"Вынослисость"_s);
        QString joined = lf;
        QTest::newRow("slot number without a blank") << joined.replace(u"Кольцо 1"_s, u"кольцо1"_s);
        QString leading = lf;
        QTest::newRow("plus sign and leading zeros") << leading.replace(u"Титул: 12"_s, u"Титул: +012"_s);
    }
    void takesWhatChatsDo() {
        QFETCH(QString, text);
        QCOMPARE(BuildText::read(text), BuildText::buildOf(example()));
    }

    // One stat is given and the rest must equal a freshly made Build. The levels are checked by
    // number as well, since comparing two default builds would not notice the default itself
    // changing.
    void missingKeysTakeTheDefaults() {
        Build b = BuildText::read(u"Зорвик: сборка 1\nСила: 7"_s);
        Build expected;
        expected.OwnStats[S] = 7;
        QCOMPARE(b, expected);
        QCOMPARE(b.Titul, 1);
        QCOMPARE(b.Stepen, 1);
    }

    void refusesNamingTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString head = u"Зорвик: сборка 1\n"_s;
        QTest::newRow("empty") << QString() << u"В тексте нет сборки"_s;
        QTest::newRow("only blanks and comments") << u"\n  \n# x\n"_s << u"В тексте нет сборки"_s;
        QTest::newRow("prose first") << u"\nВот моя сборка:\n"_s + head << u"Строка 2: сборка начинается"_s;
        QTest::newRow("other first key") << u"Титул: 5\n"_s + head << u"Строка 1: сборка начинается"_s;
        QTest::newRow("newer version") << u"Зорвик: сборка 2\n"_s << u"Строка 1: это сборка версии 2"_s;
        QTest::newRow("no version") << u"Зорвик: сборка\n"_s << u"Строка 1: «Зорвик: сборка»"_s;
        QTest::newRow("version zero") << u"Зорвик: сборка 0\n"_s << u"Строка 1:"_s;
        QTest::newRow("unknown key") << head + u"Титул: 3\nШлемм: Каска\n"_s << u"Строка 3: неизвестный ключ «Шлемм»"_s;
        QTest::newRow("slot beyond the last") << head + u"Кольцо 5: Кольцо\n"_s << u"Строка 2: неизвестный ключ"_s;
        QTest::newRow("buff slot 0") << head + u"Мутатор 0: Порох\n"_s << u"Строка 2: неизвестный ключ"_s;
        QTest::newRow("no colon") << head + u"\nСила 5\n"_s << u"Строка 3: «Сила 5»"_s;
        QTest::newRow("twice") << head + u"Сила: 1\nЛовкость: 2\nсила: 3\n"_s
                               << u"Строка 4: «сила» уже задан в строке 2"_s;
        QTest::newRow("twice, other spelling")
            << head + u"Выносливость: 1\nВынослисость: 2\n"_s << u"Строка 3: «Вынослисость» уже задан в строке 2"_s;
        QTest::newRow("header twice") << head + head << u"Строка 2: неизвестный ключ «Зорвик»"_s;
        QTest::newRow("stat not a number") << head + u"Сила: пять\n"_s << u"Строка 2: «Сила: пять» — стат"_s;
        // This is 2 to the power of 31, one more than an int32_t can hold.
        QTest::newRow("stat beyond 32 bits") << head + u"Сила: 2147483648\n"_s << u"Строка 2:"_s;
        QTest::newRow("stat with a fraction") << head + u"Сила: 1.5\n"_s << u"Строка 2:"_s;
        QTest::newRow("level 60") << head + u"Титул: 60\n"_s << u"Строка 2: «Титул: 60» — уровень"_s;
        QTest::newRow("level 0") << head + u"Степень: 0\n"_s << u"Строка 2:"_s;
        QTest::newRow("level empty") << head + u"Степень:\n"_s << u"Строка 2:"_s;
        QTest::newRow("slot without a name") << head + u"Шлем:  \n"_s << u"Строка 2: после «Шлем:» нет названия"_s;
        QTest::newRow("open quote") << head + u"Шлем: \"Каска\n"_s << u"Строка 2: название в кавычках не закрыто"_s;
        QTest::newRow("text after the quote") << head + u"Шлем: \"Каска\" x\n"_s << u"Строка 2: после закрывающей"_s;
        QTest::newRow("unknown escape") << head + u"Шлем: \"a\\qb\"\n"_s << u"Строка 2: в названии непонятное"_s;
        QTest::newRow("short \\u") << head + u"Шлем: \"\\u12\"\n"_s << u"Строка 2: после «\\u»"_s;
        QTest::newRow("CRLF counted once") << u"Зорвик: сборка 1\r\nСила: 1\r\n\r\nБред\r\n"_s << u"Строка 4:"_s;
        QTest::newRow("CR counted") << u"Зорвик: сборка 1\rСила: 1\r\rБред\r"_s << u"Строка 4:"_s;
    }
    void refusesNamingTheLine() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const QString failure = failureOf(text);
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    void longLinesAreShownCut() {
        const QString failure = failureOf(u"Зорвик: сборка 1\n"_s + QString(5000, u'ы'));
        QVERIFY(failure.startsWith(u"Строка 2:"_s));
        QVERIFY2(failure.size() < 200, qPrintable(failure));
        // Cut where a character of two halves begins: the message keeps whole characters.
        const QString cut = failureOf(u"Зорвик: сборка 1\n"_s + QString(59, u'ы') + u"🜂🜂🜂"_s);
        // With 59 letters ahead of the first flame, a cut after 60 units would fall between its
        // two halves and leave invalid UTF-16.
        QVERIFY2(cut.contains(u'…') && cut.isValidUtf16(), qPrintable(cut));
    }

    void namesThatNeedQuotes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << u"Шлем ветра"_s << u"Шлем ветра"_s;
        // Quotes within a name need no escaping as long as the name does not begin with one; only
        // a leading quote would be taken for an opening one.
        QTest::newRow("quotes inside") << u"Шлем \"Ветер\""_s << u"Шлем \"Ветер\""_s;
        QTest::newRow("colon and hash") << u"А: б # в"_s << u"А: б # в"_s;
        // An empty name needs the pair of quotes, because a key with nothing after the colon is
        // refused.
        QTest::newRow("empty") << QString() << u"\"\""_s;
        QTest::newRow("leading blank") << u" Шлем"_s << u"\" Шлем\""_s;
        QTest::newRow("trailing no-break space") << u"Шлем\u00A0"_s << u"\"Шлем\u00A0\""_s;
        QTest::newRow("starts with a quote") << u"\"Шлем"_s << u"\"\\\"Шлем\""_s;
        QTest::newRow("line break") << u"Шлем\nветра"_s << u"\"Шлем\\nветра\""_s;
        QTest::newRow("return, tab, backslash") << u"a\rb\tc\\"_s << u"\"a\\rb\\tc\\\\\""_s;
        QTest::newRow("control character") << u"a\u0001"_s << u"\"a\\u0001\""_s;
        QTest::newRow("byte order mark alone") << QString(QChar(0xFEFF)) << u"\"\\uFEFF\""_s;
        QTest::newRow("byte order mark at the end") << u"Шлем\uFEFF"_s << u"\"Шлем\\uFEFF\""_s;
        // Half a surrogate pair has no UTF-8 form and would be lost when the text is saved, so it
        // is written as an escape. A whole pair, as in the next row, stays as it is.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << u"\"\\uD800\""_s;
        QTest::newRow("surrogate pair") << u"Печать 🜂"_s << u"Печать 🜂"_s;
    }
    void namesThatNeedQuotes() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        Build b;
        b.items[Helm] = name;
        const QString text = BuildText::write(b);
        // The line feeds on both sides pin down the whole line, so quotes added where none are
        // needed would fail the test too.
        QVERIFY2(text.contains(u"\nШлем: "_s + written + u'\n'), qPrintable(text));
        QCOMPARE(BuildText::read(text).items[Helm], std::optional<QString>(name));
    }

    // Any build reads back from its text, and the text of what was read is the same text.
    void randomBuildsReadBack() {
        // The seeds are fixed, so each run makes the same 300 builds, and the seed printed on a
        // failure is enough to repeat that build.
        for (quint32 seed = 1; seed <= 300; ++seed) {
            QRandomGenerator random(seed);
            Build b;
            b.Titul = random.bounded(1, 60);
            b.Stepen = random.bounded(1, 60);
            // All 32 bits are random, so negative stats and values near both ends of the range are
            // written and read back as well.
            for (int32_t& own : b.OwnStats) own = int32_t(random.generate());
            for (auto& item : b.items)
                if (random.bounded(3) == 0) item = randomName(random);
            for (auto& buff : b.buffs)
                if (random.bounded(3) == 0) buff = randomName(random);
            const QString text = BuildText::write(b);
            const Build read = BuildText::read(text);
            QVERIFY2(read == b, qPrintable(u"seed %1:\n%2"_s.arg(seed).arg(text)));
            QCOMPARE(BuildText::write(read), text);
            // Through UTF-8, as a file keeps it.
            QCOMPARE(BuildText::read(QString::fromUtf8(text.toUtf8())), b);
        }
    }

    void slotKeys() {
        QCOMPARE(BuildText::itemSlotKey(Perchi), u"Перчатки"_s);
        QCOMPARE(BuildText::itemSlotKey(Bras2), u"Браслет 2"_s);
        QCOMPARE(BuildText::itemSlotKey(Kol3), u"Кольцо 3"_s);
        QCOMPARE(BuildText::itemSlotKey(Ponozi), u"Штаны"_s);
        QCOMPARE(BuildText::buffSlotKey(9), u"Мутатор 10"_s);
        // Each slot has its own key, and each key reads into its own slot.
        for (int i = 0; i < ItemSlotCount; ++i) {
            // With exactly one slot filled, two slots sharing a key would show up here: the name
            // would land in the wrong slot for at least one of them.
            Build b;
            b.items[i] = u"x"_s;
            const Build read =
                BuildText::read(u"Зорвик: сборка 1\n"_s + BuildText::itemSlotKey(ItemSlot(i)) + u": x"_s);
            QCOMPARE(read, b);
        }
        for (int i = 0; i < BuffSlotCount; ++i) {
            Build b;
            b.buffs[i] = u"x"_s;
            QCOMPARE(BuildText::read(u"Зорвик: сборка 1\n"_s + BuildText::buffSlotKey(i) + u": x"_s), b);
        }
    }
};

QTEST_GUILESS_MAIN(BuildTextTest)
#include "BuildTextTest.moc"
