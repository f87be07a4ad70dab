// Undo and redo of the character on the real main window: what one step is, that undoing and
// redoing retrace exactly what the player did, and the keys.
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "sheet/Sheet.h"
#include "support/Fixture.h"
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <random>

namespace {

const char* const itemSlots[] = {"Helm",  "Amul",   "Shit",   "Body", "Perchi", "Bras1", "Bras2",
                                 "Poyas", "Ponozi", "Sapogi", "Kol1", "Kol2",   "Kol3",  "Kol4"};
const char* const statBoxes[] = {"SilaIn", "LovkIn", "MetkIn", "VinosIn", "ZemIn", "VozdIn", "VodaIn", "OgonIn"};
const char* const spinners[] = {"UpDownS",  "UpDownL",  "UpDownMt", "UpDownVn", "UpDownZ",
                                "UpDownVz", "UpDownVd", "UpDownO",  "UpDown1",  "UpDown2"};

QString presetFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/sl.ini"); }

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A character in words, for the messages of failed comparisons.
QString describe(const Character& c) {
    QStringList parts{
        QStringLiteral("levels %1/%2 pools %3/%4").arg(c.Titul).arg(c.Stepen).arg(c.TitulFree).arg(c.StepenFree)};
    QStringList own;
    for (int32_t v : c.OwnStats) own << QString::number(v);
    parts << QStringLiteral("own ") + own.join(QLatin1Char(','));
    for (int i = 0; i < ItemSlotCount; ++i)
        if (c.items[i].occupied())
            parts << QString::fromLatin1(itemSlots[i]) + QLatin1Char('=') + c.items[i].content().name;
    for (int i = 0; i < BuffSlotCount; ++i)
        if (c.buffs[i].occupied()) parts << QStringLiteral("Mut%1=").arg(i + 1) + c.buffs[i].content().name;
    return parts.join(QStringLiteral("; "));
}

}

class UndoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    bool hadPresets_ = false;
    QByteArray savedPresets_;

    Sheet& sheet() {
        auto* s = f->window().findChild<Sheet*>();
        if (!s) qFatal("no sheet");
        return *s;
    }
    const Character& now() { return sheet().character(); }
    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QPushButton* button(const QString& name) { return f->find<QPushButton>(name); }
    QAction* undo() { return f->find<QAction>(QStringLiteral("Undo")); }
    QAction* redo() { return f->find<QAction>(QStringLiteral("Redo")); }
    bool worn(const char* slot) {
        QWidget* w = widget(slot);
        return w->isEnabledTo(w->parentWidget());
    }

    // Clicks into a level edit, replaces its text by typing `keys` and stays in it.
    void typeLevel(const char* name, const QString& keys) {
        QLineEdit* e = edit(name);
        clickWidget(e);
        e->selectAll();
        QTest::keyClicks(e, keys);
    }
    void typeOwn(const char* box, const QString& keys) {
        clickWidget(widget(box));
        QLineEdit* e3 = edit("Edit3");
        e3->selectAll();
        QTest::keyClicks(e3, keys);
        QTest::keyClick(e3, Qt::Key_Return);
    }
    void putOn(const QString& item) {
        QVERIFY2(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox1")), item), qPrintable(item));
        QPushButton* nadet = button(QStringLiteral("Nadet"));
        QVERIFY2(!nadet->isHidden(), qPrintable(item));
        clickWidget(nadet);
    }
    void step(const char* spinner, int direction) { clickSpinner(widget(spinner), direction); }

    // Sample catalogues and presets for the random player.
    void startWithSamples() {
        f = std::make_unique<Fixture>();
        const QString data = qEnvironmentVariable("ZORVIK_TEST_DATA") + QStringLiteral("/../data/");
        for (const char* name : {"Shmot", "Obkast"}) {
            const QString db = f->path(QString::fromLatin1(name) + QStringLiteral(".db"));
            QFile::remove(db);
            runSql(db, QString::fromUtf8(readAll(data + QString::fromLatin1(name) + QStringLiteral(".sql"))));
        }
        QFile presets(presetFile());
        if (!presets.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(presetFile()));
        presets.write(
            "[Воин]\r\nTitul=30\r\nStepen=12\r\nS=60\r\nl=20\r\nMt=0\r\nVn=40\r\nZ=10\r\nVz=0\r\nVd=0\r\nO=5\r\n"
            "[Маг]\r\nTitul=8\r\nStepen=47\r\nS=0\r\nl=0\r\nMt=0\r\nVn=10\r\nZ=60\r\nVz=40\r\nVd=80\r\nO=100\r\n"
            "[Новичок]\r\nTitul=1\r\nStepen=1\r\nS=3\r\n");
        presets.close();
        f->window();
    }

    // One action of a player who tries things at random, as a person would do it in the window.
    // Typing ends by leaving the edit, so that each action is one step when it changes anything.
    void randomAction(std::mt19937& rng) {
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        switch (pick(11)) {
        case 0: {
            static const char* const odd[] = {"0", "60", "007", "-3", "x", "+12", "100"};
            const QString keys = pick(5) ? QString::number(1 + pick(59)) : QString::fromLatin1(odd[pick(7)]);
            typeLevel(pick(2) ? "Edit1" : "Edit2", keys);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        }
        case 1:
        case 2: step(spinners[pick(10)], pick(3) ? 1 : -1); break;
        case 3: typeOwn(statBoxes[pick(8)], QString::number(pick(150))); break;
        case 4:
        case 5: {
            // A few entries looked at until one can be put on.
            auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
            QPushButton* nadet = button(QStringLiteral("Nadet"));
            for (int tries = 0; tries < 6 && list->model()->rowCount(); ++tries) {
                const int rows = list->model()->rowCount();
                clickListEntry(list, list->model()->index(pick(rows), list->modelColumn()).data().toString());
                if (!nadet->isHidden()) {
                    clickWidget(nadet);
                    break;
                }
            }
            break;
        }
        case 6: {
            std::vector<QWidget*> wornSlots;
            for (const char* slot : itemSlots)
                if (worn(slot)) wornSlots.push_back(widget(slot));
            if (!wornSlots.empty()) clickWidget(wornSlots[pick(int(wornSlots.size()))]);
            break;
        }
        case 7: {
            auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox2"));
            if (const int rows = list->model()->rowCount()) {
                clickListEntry(list, list->model()->index(pick(rows), list->modelColumn()).data().toString());
                if (QPushButton* cast = button(QStringLiteral("Kastanut")); !cast->isHidden()) clickWidget(cast);
            }
            break;
        }
        case 8: {
            std::vector<QPushButton*> cast;
            for (int i = 1; i <= BuffSlotCount; ++i)
                if (QPushButton* mut = button(QStringLiteral("Mut%1").arg(i)); !mut->isHidden()) cast.push_back(mut);
            if (!cast.empty()) clickWidget(cast[pick(int(cast.size()))]);
            break;
        }
        case 9:
        case 10: {
            // Seldom: both start from an empty sheet.
            if (pick(3)) break;
            if (pick(2)) {
                clickWidget(widget("BtReset"));
                break;
            }
            clickWidget(widget("SL"));
            auto* menu = f->find<QMenu>(QStringLiteral("SLMenu"));
            menu->hide();
            const QList<QAction*> entries = menu->actions().mid(3);
            if (!entries.isEmpty()) entries[pick(int(entries.size()))]->trigger();
            break;
        }
        }
    }

    // Everything shown from the character, for comparing what a state looked like with what its
    // restoration shows.
    QStringList shown() {
        QStringList out;
        for (const char* name : {"Edit1", "Edit2"}) out << edit(name)->text();
        for (const char* name : {"TitStatsIn", "StepStatsIn"})
            out << f->find<QLabel>(QString::fromLatin1(name))->text();
        for (const char* name : statBoxes)
            out << f->find<QLabel>(QString::fromLatin1(name))->text() << widget(name)->toolTip();
        for (const char* name : {"FA_In", "FD_In", "MA_In", "MD_In"})
            out << f->find<QLabel>(QString::fromLatin1(name))->text() << widget(name)->toolTip();
        for (const char* slot : itemSlots) out << QString::number(worn(slot)) + widget(slot)->toolTip();
        for (int i = 1; i <= BuffSlotCount; ++i) {
            QPushButton* mut = button(QStringLiteral("Mut%1").arg(i));
            out << QString::number(mut->isHidden()) + mut->toolTip();
        }
        out << f->window().itemTable().filter() << f->window().buffTable().filter();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        // This test has its folder to itself; whatever sl.ini stood there comes back at the end.
        hadPresets_ = QFile::exists(presetFile());
        if (hadPresets_) savedPresets_ = readAll(presetFile());
    }
    void cleanupTestCase() {
        QFile::remove(presetFile());
        if (hadPresets_) {
            QFile back(presetFile());
            if (back.open(QIODevice::WriteOnly)) back.write(savedPresets_);
        }
    }
    void cleanup() {
        f.reset();
        Boxes::takeRecordedErrors();
    }

    void undoAndRedoRetraceEveryStep_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void undoAndRedoRetraceEveryStep() {
        QFETCH(unsigned, seed);
        std::mt19937 rng(seed);
        startWithSamples();
        // Half of the players see only the items that fit, a list that follows the character.
        if (seed % 2 == 0) f->find<QAction>(QStringLiteral("N22"))->trigger();
        // A random character to start from.
        for (int i = 0; i < 25; ++i) randomAction(rng);

        // Each state the player's actions reached, with what the window showed of it when no
        // failure had left the window behind the character (a level edit holding no number).
        struct Reached {
            Character character;
            QStringList shown;
            bool whole;
        };
        auto reached = [&](bool failed) {
            const bool whole = !failed && edit("Edit1")->text() == QString::number(now().Titul) &&
                               edit("Edit2")->text() == QString::number(now().Stepen);
            return Reached{now(), shown(), whole};
        };
        std::vector<Reached> states{reached(false)};
        for (int i = 0; i < 80; ++i) {
            const int errors = Boxes::errorsShown();
            randomAction(rng);
            if (!(now() == states.back().character)) states.push_back(reached(Boxes::errorsShown() != errors));
        }
        QVERIFY2(states.size() > 20, "the player did too little");

        const int errors = Boxes::errorsShown();
        for (size_t k = states.size() - 1; k > 0; --k) {
            QVERIFY(undo()->isEnabled());
            undo()->trigger();
            const Reached& back = states[k - 1];
            QCOMPARE(describe(now()), describe(back.character));
            QVERIFY(now() == back.character);
            if (back.whole) QCOMPARE(shown(), back.shown);
        }
        for (size_t k = 1; k < states.size(); ++k) {
            QVERIFY(redo()->isEnabled());
            redo()->trigger();
            QCOMPARE(describe(now()), describe(states[k].character));
            QVERIFY(now() == states[k].character);
            if (states[k].whole) QCOMPARE(shown(), states[k].shown);
        }
        QVERIFY(!redo()->isEnabled());
        // Putting a state back raises no error box, not even from a level edit.
        QCOMPARE(Boxes::errorsShown(), errors);
    }

    void typedLevelIsOneStepWithWhatItsKeysSwept() {
        f = std::make_unique<Fixture>(
            QStringList{itemRow(QStringLiteral("Шапка"), {{"Tip", 1}, {"TrTitul", 5}, {"DastS", 2}})});
        f->window();
        QVERIFY(!undo()->isEnabled() && !redo()->isEnabled());
        typeLevel("Edit1", QStringLiteral("5"));
        putOn(QStringLiteral("Шапка"));
        // "1" takes the cap off on the way to 12: one step all the same.
        typeLevel("Edit1", QStringLiteral("12"));
        QCOMPARE(now().Titul, 12);
        QVERIFY(!worn("Helm"));
        undo()->trigger();
        QCOMPARE(now().Titul, 5);
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("5"));
        QVERIFY(worn("Helm"));
        QCOMPARE(f->find<QLabel>(QStringLiteral("SilaIn"))->text(), QStringLiteral("2"));
        undo()->trigger();
        QVERIFY(!worn("Helm"));
        undo()->trigger();
        QCOMPARE(now().Titul, 1);
        QVERIFY(!undo()->isEnabled());
        redo()->trigger();
        redo()->trigger();
        redo()->trigger();
        QCOMPARE(now().Titul, 12);
        QVERIFY(!worn("Helm"));
        QVERIFY(!redo()->isEnabled());
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }

    void typingAfterLeavingTheEditIsAStepOfItsOwn() {
        f = std::make_unique<Fixture>();
        f->window();
        typeLevel("Edit1", QStringLiteral("3"));
        QTest::keyClick(edit("Edit1"), Qt::Key_Tab);
        typeLevel("Edit1", QStringLiteral("7"));
        // Keys that end where the typing began leave no step: the edit's own undo takes the 4 back.
        typeLevel("Edit2", QStringLiteral("4"));
        QTest::keyClick(edit("Edit2"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
        // A level edit left without a number is shown right again by the undo, with no box.
        typeLevel("Edit2", QStringLiteral("x"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        undo()->trigger();
        QCOMPARE(now().Titul, 3);
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("3"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
        undo()->trigger();
        QCOMPARE(now().Titul, 1);
        QVERIFY(!undo()->isEnabled());
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }

    void putOnOrTakeOffIsOneStepWithItsSweep() {
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Кольцо"), {{"Tip", 10}, {"TrL", 1}, {"DastMt", 1}}),
            itemRow(QStringLiteral("Шлем с минусом"), {{"Tip", 1}, {"DastL", -1}}),
            itemRow(QStringLiteral("Пояс"), {{"Tip", 7}, {"DastZ", 2}}),
            itemRow(QStringLiteral("Сапоги"), {{"Tip", 9}, {"TrZ", 2}, {"DastO", 1}}),
        });
        f->window();
        step("UpDownL", 1);
        putOn(QStringLiteral("Кольцо"));
        // The helm's minus takes the ring off in the same click.
        putOn(QStringLiteral("Шлем с минусом"));
        QVERIFY(worn("Helm") && !worn("Kol1"));
        undo()->trigger();
        QVERIFY(!worn("Helm") && worn("Kol1"));
        redo()->trigger();
        QVERIFY(worn("Helm") && !worn("Kol1"));
        // Taking the belt off takes the boots with it.
        putOn(QStringLiteral("Пояс"));
        putOn(QStringLiteral("Сапоги"));
        clickWidget(widget("Poyas"));
        QVERIFY(!worn("Poyas") && !worn("Sapogi"));
        undo()->trigger();
        QVERIFY(worn("Poyas") && worn("Sapogi"));
        QCOMPARE(f->find<QLabel>(QStringLiteral("OgonIn"))->text(), QStringLiteral("1"));
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }

    void newStepAfterUndoDropsTheRedoPart() {
        f = std::make_unique<Fixture>();
        f->window();
        step("UpDownS", 1);
        step("UpDownS", 1);
        undo()->trigger();
        QVERIFY(undo()->isEnabled() && redo()->isEnabled());
        step("UpDownL", 1);
        QVERIFY(!redo()->isEnabled());
        QCOMPARE(now().OwnStats[S], 1);
        QCOMPARE(now().OwnStats[L], 1);
        undo()->trigger();
        undo()->trigger();
        QCOMPARE(now().OwnStats[S], 0);
        QVERIFY(!undo()->isEnabled());
        QVERIFY(redo()->isEnabled());
    }

    void onePressHeldOnASpinnerIsOneStep() {
        f = std::make_unique<Fixture>();
        f->window();
        QWidget* spinner = widget("UpDownS");
        const QPoint upper(spinner->width() / 2, spinner->height() / 4);
        QTest::mousePress(spinner, Qt::LeftButton, {}, upper);
        QTRY_COMPARE(now().OwnStats[S], 4);  // the whole title pool, step by step
        QTest::mouseRelease(spinner, Qt::LeftButton, {}, upper);
        step("UpDownS", -1);
        undo()->trigger();
        QCOMPARE(now().OwnStats[S], 4);
        undo()->trigger();
        QCOMPARE(now().OwnStats[S], 0);
        QVERIFY(!undo()->isEnabled());
    }

    void keysOnTheWindowAndInTextFields() {
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Шапка"), {{"Tip", 1}})});
        MainWindow& w = f->window();
        // The two last entries of the build menu, on the window's keys.
        const QList<QAction*> entries = f->find<QMenu>(QStringLiteral("BuildMenu"))->actions();
        QCOMPARE(entries.mid(entries.size() - 2), (QList<QAction*>{undo(), redo()}));
        QVERIFY(w.actions().contains(undo()) && w.actions().contains(redo()));
        QCOMPARE(undo()->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
        QCOMPARE(redo()->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                           QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));

        step("UpDownS", 1);
        undo()->trigger();
        // In a level edit the keys are the edit's: the character stays where it is.
        clickWidget(edit("Edit1"));
        QTest::keyClick(edit("Edit1"), Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(edit("Edit1"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(edit("Edit1"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(now().OwnStats[S], 0);
        QVERIFY(redo()->isEnabled());
        // Elsewhere they undo and redo.
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QVERIFY(clickListEntry(list, QStringLiteral("Шапка")));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(now().OwnStats[S], 1);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(now().OwnStats[S], 0);
        QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(now().OwnStats[S], 1);
        // The edit's own undo takes back what was typed into it, not the spinner step after it.
        typeLevel("Edit1", QStringLiteral("7"));
        step("UpDownS", 1);
        QTest::keyClick(edit("Edit1"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("1"));
        QCOMPARE(now().Titul, 1);
        QCOMPARE(now().OwnStats[S], 2);
        // The typing box keeps them too.
        clickWidget(widget("SilaIn"));
        QTest::keyClicks(edit("Edit3"), QStringLiteral("9"));
        QTest::keyClick(edit("Edit3"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(now().OwnStats[S], 2);
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }

    void stateLeftByAFailedActionComesBackAsItWas() {
        // A stat typed while a level edit holds no number changes the stat, and the failing
        // recomputation leaves a worn cap that no longer fits; redo must not sweep it off.
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Шапка"), {{"Tip", 1}, {"TrS", 2}})});
        f->window();
        step("UpDownS", 1);
        step("UpDownS", 1);
        putOn(QStringLiteral("Шапка"));
        typeLevel("Edit2", QStringLiteral("x"));
        typeOwn("SilaIn", QStringLiteral("0"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 2);
        const Character left = now();
        QCOMPARE(left.OwnStats[S], 0);
        QVERIFY(left.items[Helm].occupied());
        undo()->trigger();
        QCOMPARE(now().OwnStats[S], 2);
        redo()->trigger();
        QVERIFY(now() == left);
        QVERIFY(worn("Helm"));
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }

    void itemGoneFromTheCatalogueComesBackWithItsNumbers() {
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Шапка"), {{"Tip", 1}, {"DastS", 3}})});
        MainWindow& w = f->window();
        putOn(QStringLiteral("Шапка"));
        QVERIFY(w.itemTable().Locate(u"Name", QStringLiteral("Шапка")));
        w.itemTable().Delete();
        clickWidget(widget("Helm"));
        undo()->trigger();
        QVERIFY(worn("Helm"));
        QCOMPARE(widget("Helm")->toolTip(), QStringLiteral("Шапка (нажать, чтобы снять)"));
        QCOMPARE(f->find<QLabel>(QStringLiteral("SilaIn"))->text(), QStringLiteral("3"));
        // The catalogue is not undone.
        QVERIFY(!w.itemTable().Locate(u"Name", QStringLiteral("Шапка")));
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
    }
};

QTEST_MAIN(UndoTest)
#include "UndoTest.moc"
