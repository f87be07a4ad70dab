// The gear finder window on the real main window: finding on the sample catalogue, putting the
// set on in its order, keeping what is worn, choosing only from the item list, the messages, a
// stale set, and cancelling a long search while the window answers.
#include "gear/GearFinder.h"
#include "gear/search/GearSearch.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "rules/CatalogueRows.h"
#include "support/Fixture.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <random>

namespace {

// The sample catalogue's rows as the fixture takes them.
QStringList sampleRows() {
    // The file is found relative to the directory named in the environment. Only lines that begin
    // with INSERT are kept, so each statement has to stand on one line. If the file cannot be
    // read, qFatal ends the run at once instead of leaving the test with an empty catalogue.
    QFile sql(qEnvironmentVariable("ZORVIK_TEST_DATA") + QStringLiteral("/../data/Shmot.sql"));
    if (!sql.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(sql.fileName()));
    QStringList rows;
    for (const QString& line : QString::fromUtf8(sql.readAll()).split(u'\n'))
        if (line.startsWith(QLatin1String("INSERT"))) rows << line;
    return rows;
}

}

// Each test builds its own fixture, as the catalogues differ, opens the finder by the main
// window's action and works it through its named widgets. steps and status read what the finder
// proposes and says, while worn reads the main window, so a test can compare the proposed set with
// what is really on after GearApply.
class GearFinderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return f->find<QPushButton>(QString::fromLatin1(name)); }
    void setLevels(int titul, int stepen) {
        f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QString::number(titul));
        f->find<QLineEdit>(QStringLiteral("Edit2"))->setText(QString::number(stepen));
    }
    // The one Edit3 serves all the value boxes: the click on a box settles which stat is typed,
    // and Return hands the value over.
    void typeOwn(const char* box, int value) {
        clickWidget(widget(box));
        QLineEdit* e3 = f->find<QLineEdit>(QStringLiteral("Edit3"));
        e3->setText(QString::number(value));
        QTest::keyClick(e3, Qt::Key_Return);
    }
    void putOn(const QString& item) {
        QVERIFY2(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox1")), item), qPrintable(item));
        QVERIFY2(!button("Nadet")->isHidden(), qPrintable(item));
        clickWidget(button("Nadet"));
    }
    // The name is the part of the hint before the bracket: "Шлем (нажать, чтобы снять)" gives
    // "Шлем". An empty slot has no hint; indexOf then gives -1, and left returns the whole string,
    // which is empty.
    QString worn(const char* slot) {
        const QString hint = widget(slot)->toolTip();
        return hint.left(hint.indexOf(QStringLiteral(" (нажать")));
    }

    // The finder is a window of its own, so it is looked for among the top-level widgets. A
    // missing one ends the run, as the tests use the pointer without checking it.
    GearFinder* open() {
        f->find<QAction>(QStringLiteral("FindGear"))->trigger();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("GearFinder")) return qobject_cast<GearFinder*>(top);
        qFatal("no GearFinder window");
    }
    template <typename T>
    T* part(GearFinder* g, const char* name) {
        T* found = g->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no %s in GearFinder", name);
        return found;
    }
    // The search goes on after the click has returned. The wait keeps the event loop turning, so
    // the finder can take in the result, and gives up after 30 seconds.
    void findWith(GearFinder* g) {
        clickWidget(part<QPushButton>(g, "GearFind"));
        QTRY_VERIFY_WITH_TIMEOUT(!g->searching(), 30000);
    }
    QString status(GearFinder* g) { return part<QLabel>(g, "GearStatus")->text(); }
    // The rows of the set: "slot caption=item", in the order to put them on.
    QStringList steps(GearFinder* g) {
        auto* result = part<QTableWidget>(g, "GearResult");
        QStringList out;
        // Only rows whose first cell starts with a number and a dot are steps; others are passed
        // over. "1. Кольцо 1" beside "Кольцо силы" becomes "Кольцо 1=Кольцо силы". A cell that was
        // never set reads as empty text and does not match.
        static const QRegularExpression stepRow(QStringLiteral("^\\d+\\. (.+)$"));
        for (int r = 0; r < result->rowCount(); ++r) {
            const QTableWidgetItem* first = result->item(r, 0);
            const QRegularExpressionMatch m = stepRow.match(first ? first->text() : QString());
            if (m.hasMatch()) out << m.captured(1) + u'=' + result->item(r, 1)->text();
        }
        return out;
    }

private Q_SLOTS:
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    // On the sample catalogue the window finds what the search finds for the same character and
    // rows, read here through the catalogue's own cursor, and puts it on.
    void findsOnTheSampleCatalogue() {
        f = std::make_unique<Fixture>(sampleRows());
        f->window();
        setLevels(30, 30);
        for (const char* box : {"SilaIn", "LovkIn", "MetkIn", "VinosIn", "ZemIn", "VozdIn", "VodaIn", "OgonIn"})
            typeOwn(box, 55);
        GearFinder* g = open();
        part<QComboBox>(g, "GearGoal")->setCurrentIndex(GoalValueCount);  // the weighted sum, ФА to МЗ by 1
        findWith(g);

        Table& items = f->window().itemTable();
        // The same question is put to findBestGear directly, so levels, own stats and weights must
        // equal those set in the window above. Each row becomes a candidate in table order.
        // Reading them moves the window's own table, so it comes after the finder's search is
        // over.
        GearProblem p;
        p.start.Titul = p.start.Stepen = 30;
        p.start.OwnStats.fill(55);
        for (int v = GoalFA; v <= GoalMD; ++v) p.goal.weights[size_t(v)] = 1;
        for (int row = 0; row < items.RecordCount(); ++row) {
            items.setCurrentRow(row);
            p.candidates.push_back({row, itemAtCurrentRow(items)});
        }
        const GearOutcome expected = findBestGear(p);
        // Two empty lists would compare equal below and prove nothing.
        QVERIFY(!expected.steps.empty());
        // Indexed by the slot of a step, so the captions have to stand in the order of the slot
        // numbers and read as in the result table.
        static const char* const captions[ItemSlotCount] = {"Шлем",      "Амулет",    "Щит",      "Тело",    "Перчатки",
                                                            "Браслет 1", "Браслет 2", "Пояс",     "Штаны",   "Сапоги",
                                                            "Кольцо 1",  "Кольцо 2",  "Кольцо 3", "Кольцо 4"};
        QStringList want;
        for (const GearStep& s : expected.steps)
            want << QString::fromUtf8(captions[s.slot]) + u'=' + p.candidates[size_t(s.candidate)].content.name;
        QCOMPARE(steps(g), want);
        QVERIFY2(status(g).contains(QStringLiteral("цель %1").arg(expected.goal)), qPrintable(status(g)));

        clickWidget(part<QPushButton>(g, "GearApply"));
        const int64_t fa = f->find<QLabel>(QStringLiteral("FA_In"))->text().toInt();
        // The four weights are 1 and nothing is cast, so the goal must equal the plain sum of the
        // four values shown once the set is on.
        const int64_t sum = fa + f->find<QLabel>(QStringLiteral("FD_In"))->text().toInt() +
                            f->find<QLabel>(QStringLiteral("MA_In"))->text().toInt() +
                            f->find<QLabel>(QStringLiteral("MD_In"))->text().toInt();
        QCOMPARE(sum, expected.goal);
    }

    // "Надеть" takes off what is worn outside the set and puts the set on in its order: the ring
    // that lends the helmet its strength first.
    void applyTakesOffAndPutsOnInOrder() {
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"TrS", 5}, {"DastFA", 10}}),
            itemRow(QStringLiteral("Кольцо силы"), {{"Tip", 10}, {"DastS", 5}}),
            itemRow(QStringLiteral("Амулет"), {{"Tip", 2}, {"DastFA", 3}}),
            itemRow(QStringLiteral("Старые сапоги"), {{"Tip", 9}, {"DastFA", -1}}),
        });
        f->window();
        putOn(QStringLiteral("Старые сапоги"));
        GearFinder* g = open();
        // The character has no strength of its own, so the helmet's 5 must come from the ring. The
        // ring adds no FA but makes the helmet's 10 possible; with the amulet's 3 that is 13. The
        // boots would cost 1 and are left out.
        findWith(g);
        const QStringList set = steps(g);
        QCOMPARE(set.size(), 3);
        // Only ring before helmet is required. The amulet depends on neither, so its place is left
        // open.
        QVERIFY(set.indexOf(QStringLiteral("Кольцо 1=Кольцо силы")) < set.indexOf(QStringLiteral("Шлем=Шлем")));
        QVERIFY(set.contains(QStringLiteral("Амулет=Амулет")));
        clickWidget(part<QPushButton>(g, "GearApply"));
        QCOMPARE(worn("Helm"), QStringLiteral("Шлем"));
        QCOMPARE(worn("Kol1"), QStringLiteral("Кольцо силы"));
        QCOMPARE(worn("Amul"), QStringLiteral("Амулет"));
        QCOMPARE(worn("Sapogi"), QString());
        QCOMPARE(f->find<QLabel>(QStringLiteral("FA_In"))->text(), QStringLiteral("13"));
        QCOMPARE(f->find<QLabel>(QStringLiteral("SilaIn"))->text(), QStringLiteral("5"));

        // All of it is one step back.
        f->find<QAction>(QStringLiteral("Undo"))->trigger();
        QCOMPARE(worn("Sapogi"), QStringLiteral("Старые сапоги"));
        for (const char* slot : {"Helm", "Kol1", "Amul"}) QCOMPARE(worn(slot), QString());
        QCOMPARE(f->find<QLabel>(QStringLiteral("FA_In"))->text(), QStringLiteral("-1"));
    }

    // With "Оставить надетое" the worn items stay and only the empty slots are filled.
    void keepWornFillsOnlyEmptySlots() {
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Амулет слабый"), {{"Tip", 2}, {"DastFA", 1}}),
            itemRow(QStringLiteral("Амулет сильный"), {{"Tip", 2}, {"DastFA", 5}}),
            itemRow(QStringLiteral("Щит"), {{"Tip", 4}, {"DastFA", 2}}),
        });
        f->window();
        // The weaker amulet is the one put on: while it is kept, the stronger one has no slot, and
        // only the shield is left to add.
        putOn(QStringLiteral("Амулет слабый"));
        GearFinder* g = open();
        part<QCheckBox>(g, "GearKeepWorn")->setChecked(true);
        findWith(g);
        QCOMPARE(steps(g), QStringList{QStringLiteral("Щит=Щит")});
        clickWidget(part<QPushButton>(g, "GearApply"));
        QCOMPARE(worn("Amul"), QStringLiteral("Амулет слабый"));
        QCOMPARE(worn("Shit"), QStringLiteral("Щит"));

        // No longer kept, the amulet with 1 gives way to the one with 5. The shield is already on
        // and is listed all the same, so the steps are the whole set and not just the changes.
        // Sorting leaves the order of the two open.
        part<QCheckBox>(g, "GearKeepWorn")->setChecked(false);
        findWith(g);
        QStringList set = steps(g);
        set.sort();
        QCOMPARE(set, (QStringList{QStringLiteral("Амулет=Амулет сильный"), QStringLiteral("Щит=Щит")}));
        clickWidget(part<QPushButton>(g, "GearApply"));
        QCOMPARE(worn("Amul"), QStringLiteral("Амулет сильный"));
        QCOMPARE(worn("Shit"), QStringLiteral("Щит"));
    }

    // "Только из списка" chooses among the rows the item list shows now.
    void shownOnlyFollowsTheItemList() {
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"DastMA", 9}}),
            itemRow(QStringLiteral("Амулет"), {{"Tip", 2}, {"DastMA", 2}}),
        });
        f->window();
        f->find<QAction>(QStringLiteral("N6"))->trigger();  // helmets off the list
        GearFinder* g = open();
        // The goal box holds the single values in the order of their constants, so a constant
        // serves as the index; GoalValueCount is the entry after them.
        part<QComboBox>(g, "GearGoal")->setCurrentIndex(GoalMA);
        part<QCheckBox>(g, "GearShownOnly")->setChecked(true);
        findWith(g);
        // The helmet's 9 would earn it a place, so only the filter can have kept it out.
        QCOMPARE(steps(g), QStringList{QStringLiteral("Амулет=Амулет")});
        QVERIFY2(status(g).contains(QStringLiteral("Нет ни одной записи: Шлемы")), qPrintable(status(g)));
        part<QCheckBox>(g, "GearShownOnly")->setChecked(false);
        findWith(g);
        QCOMPARE(steps(g), (QStringList{QStringLiteral("Шлем=Шлем"), QStringLiteral("Амулет=Амулет")}));
    }

    // What the window says when it cannot help, in its own status line and never in a box.
    void saysWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("keepWorn");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty catalogue") << QStringList{} << false << QStringLiteral("В списке нет ни одной вещи");
        QTest::newRow("no row of some types")
            << QStringList{itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"DastFA", 1}})} << false
            << QStringLiteral("Нет ни одной записи: Амулеты, Броня/Робы, Щиты");
        // The helmet asks for S 50, the character has none, and no other item can lend it any.
        QTest::newRow("nothing can be put on")
            << QStringList{itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"TrS", 50}, {"DastFA", 1}})} << false
            << QStringLiteral("Ничего из этого шмота нельзя надеть");
        // The helmet can be worn but gives only FD, which the goal set when the finder opens does
        // not count.
        QTest::newRow("nothing raises the goal")
            << QStringList{itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"DastFD", 4}})} << false
            << QStringLiteral("Ни одна вещь не прибавляет к цели");
        // 1e12 is over 2147483647, the largest signed 32-bit number. Such a row is left out and
        // counted, and the shield stays as a candidate.
        QTest::newRow("a number beyond 32 bits")
            << QStringList{itemRow(QStringLiteral("Яркий шлем"), {{"Tip", 1}, {"DastFA", 1e12}}),
                           itemRow(QStringLiteral("Щит"), {{"Tip", 4}, {"DastFA", 1}})}
            << false << QStringLiteral("Пропущено записей: 1");
    }
    void saysWhatItCannotDo() {
        QFETCH(QStringList, rows);
        QFETCH(QString, says);
        f = std::make_unique<Fixture>(rows);
        f->window();
        GearFinder* g = open();
        findWith(g);
        // A part of the status is enough, as other remarks may stand beside it. That no error box
        // came up is checked in cleanup.
        QVERIFY2(status(g).contains(says), qPrintable(status(g)));
    }

    // A set found for another character is not put on.
    void staleSetIsRefused() {
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Шлем"), {{"Tip", 1}, {"DastFA", 3}})});
        f->window();
        GearFinder* g = open();
        findWith(g);
        // The helmet has no requirement and could be worn at these levels too, so the refusal
        // rests on the levels having changed since the search.
        setLevels(2, 1);
        clickWidget(part<QPushButton>(g, "GearApply"));
        QCOMPARE(worn("Helm"), QString());
        QVERIFY2(status(g).contains(QStringLiteral("подберите заново")), qPrintable(status(g)));
    }

    // A long search shows how far it is, leaves the window answering, and stops on "Отменить"
    // with the best set found so far.
    void longSearchCanBeCancelled() {
        // Many items that lend each other stats, for a character with none: a search of many
        // minutes.
        std::mt19937 rng(7);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        QStringList rows;
        for (int i = 0; i < 3000; ++i) {
            QStringList columns{QStringLiteral("Name"), QStringLiteral("Tip")};
            QStringList values{QStringLiteral("'Вещь %1'").arg(i), QString::number(pick(1, 10))};
            for (int s = 0; s < StatCount; ++s) {
                // One chance in four for a requirement of 0 to 39, and below it one in five for a
                // bonus of -3 to 17. The comma keeps both appends under the one if: a column
                // without its value would spoil the INSERT.
                if (pick(0, 3) == 0)
                    columns << QStringLiteral("Tr") + statCodes()[size_t(s)], values << QString::number(pick(0, 39));
                if (pick(0, 4) == 0)
                    columns << QStringLiteral("Dast") + statCodes()[size_t(s)], values << QString::number(pick(-3, 17));
            }
            if (pick(0, 4) == 0) columns << QStringLiteral("DastFA"), values << QString::number(pick(-3, 17));
            rows << QStringLiteral("INSERT INTO Shmot(%1) VALUES(%2);").arg(columns.join(u','), values.join(u','));
        }
        f = std::make_unique<Fixture>(rows);
        f->window();
        GearFinder* g = open();
        // findWith would wait for the end, so the button is clicked directly. The search has to be
        // running once the click returns, with GearFind disabled so that a second one cannot be
        // started.
        clickWidget(part<QPushButton>(g, "GearFind"));
        QVERIFY(g->searching());
        QVERIFY(!part<QPushButton>(g, "GearFind")->isEnabled());
        // The window keeps drawing what the search reports.
        QTRY_VERIFY_WITH_TIMEOUT(status(g).contains(QStringLiteral("просмотрено вариантов")), 10000);
        // Still running, so the text just seen was progress and not a final report.
        QVERIFY(g->searching());
        clickWidget(part<QPushButton>(g, "GearCancel"));
        // The search has to notice the cancel within 3 seconds, far sooner than it could finish by
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!g->searching(), 3000);
        QVERIFY2(status(g).contains(QStringLiteral("Подбор отменён")), qPrintable(status(g)));
        QVERIFY(part<QPushButton>(g, "GearFind")->isEnabled());
    }
};

QTEST_MAIN(GearFinderTest)
#include "GearFinderTest.moc"
