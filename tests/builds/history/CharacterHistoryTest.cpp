// The history of character states behind undo and redo, on its own.
#include "builds/history/CharacterHistory.h"
#include <QTest>

namespace {

// Characters told apart by their title level: 'a' is 1, 'b' is 2, ...
Character state(char name) {
    Character c;
    c.Titul = name - 'a' + 1;
    return c;
}
char nameOf(const Character& c) { return char('a' + c.Titul - 1); }

// Runs a script of operations, each a word: "ab" records a step from a to b, "ab1" one of group
// 1, "E" ends the group, "U" undoes, "R" redoes. Returns the state reached, followed by the
// states that undoing all the way goes through.
QString run(CharacterHistory& h, const QString& script) {
    char now = 'a';
    for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("E")) {
            h.endGroup();
        } else if (word == QLatin1String("U")) {
            now = nameOf(h.undo());
        } else if (word == QLatin1String("R")) {
            now = nameOf(h.redo());
        } else {
            const int group = word.size() > 2 ? word.mid(2).toInt() : 0;
            h.record(state(word[0].toLatin1()), state(word[1].toLatin1()), group);
            now = word[1].toLatin1();
        }
    }
    QString path(QChar::fromLatin1(now));
    while (h.canUndo()) path += QChar::fromLatin1(nameOf(h.undo()));
    return path;
}

}

class CharacterHistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void undoPath_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("path");
        QTest::newRow("nothing recorded") << ""
                                          << "a";
        QTest::newRow("each step undone in turn") << "ab bc cd"
                                                  << "dcba";
        QTest::newRow("undo and redo") << "ab bc U U R"
                                       << "ba";
        QTest::newRow("a new step drops the redo part") << "ab bc cd U U be"
                                                        << "eba";
        QTest::newRow("a step of no change is none") << "ab bb bc"
                                                     << "cba";
        QTest::newRow("one group is one step") << "ab bc1 cd1 de1"
                                               << "eba";
        QTest::newRow("group 0 never joins") << "ab0 bc0 cd0"
                                             << "dcba";
        QTest::newRow("another group starts a step") << "ab1 bc2 cd2"
                                                     << "dba";
        QTest::newRow("an ended group starts a step") << "ab1 E bc1"
                                                      << "cba";
        QTest::newRow("a step between ends the group") << "ab1 bc cd1"
                                                       << "dcba";
        // After an undo the group must not swallow the step it was undone to.
        QTest::newRow("undo ends the group") << "ab1 bc1 U ad1"
                                             << "da";
        QTest::newRow("redo ends the group") << "ab1 U R bc1"
                                             << "cba";
        QTest::newRow("a group back where it began leaves no step") << "ab bc1 cb1"
                                                                    << "ba";
        QTest::newRow("and goes on from there") << "ab bc1 cb1 bd1 de1"
                                                << "eba";
        QTest::newRow("a change between steps is a step of its own") << "ab cd"
                                                                     << "dcba";
    }
    void undoPath() {
        QFETCH(QString, script);
        CharacterHistory h;
        QTEST(run(h, script), "path");
    }

    void redoRetracesAndStopsAtTheEnd() {
        CharacterHistory h;
        QVERIFY(!h.canUndo() && !h.canRedo());
        run(h, QStringLiteral("ab bc1 cd1 E de"));  // ends undone all the way, at a
        QCOMPARE(h.redoSteps(), size_t(3));
        QCOMPARE(nameOf(h.redo()), 'b');
        QCOMPARE(nameOf(h.redo()), 'd');
        QCOMPARE(nameOf(h.redo()), 'e');
        QVERIFY(!h.canRedo());
        QCOMPARE(h.undoSteps(), size_t(3));
    }

    void keepsTheLastStepsUpToItsLimit() {
        CharacterHistory h(3);
        QCOMPARE(run(h, QStringLiteral("ab bc cd de ef")), QStringLiteral("fedc"));
        // The default keeps far more than a planning session undoes.
        CharacterHistory plenty;
        for (int level = 1; level <= 250; ++level) {
            Character before, after;
            before.Titul = level;
            after.Titul = level + 1;
            plenty.record(before, after);
        }
        QCOMPARE(plenty.undoSteps(), size_t(250));
        Character first;
        while (plenty.canUndo()) first = plenty.undo();
        QCOMPARE(first.Titul, 1);
    }

    void slotsComeBackWithTheirOwnNumbers() {
        // A state holds what the slot held, whatever becomes of the catalogue row it came from.
        SlotContent ring{QStringLiteral("Кольцо"), 10, {}};
        ring.numbers.DastStats[S] = 5;
        Character bare, worn;
        worn.items[Kol1] = Slot(ring);
        CharacterHistory h;
        h.record(bare, worn);
        h.record(worn, bare);
        const Character back = h.undo();
        QVERIFY(back == worn);
        QCOMPARE(back.items[Kol1].content().name, QStringLiteral("Кольцо"));
        QCOMPARE(back.items[Kol1].numbers().DastStats[S], 5);
    }

    void clearForgetsEverything() {
        CharacterHistory h;
        run(h, QStringLiteral("ab bc U"));
        h.clear();
        QVERIFY(!h.canUndo() && !h.canRedo());
        QCOMPARE(run(h, QStringLiteral("cd")), QStringLiteral("dc"));
    }
};

QTEST_APPLESS_MAIN(CharacterHistoryTest)
#include "CharacterHistoryTest.moc"
