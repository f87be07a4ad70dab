// The buff view on the real main window: the level row with the level at which the penalty
// ends, requirements with missing amounts, bonuses as they count at the rank band, the button.
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Captions.h"
#include "support/Fixture.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

// Picks buffs in the list of a real window and checks, by object name, what the view then shows:
// which rows are there, at what height and with what texts. init() builds a fresh Fixture on five
// buffs before each test, setLevels() and choose() bring the window into a state, and text() and
// shownAt() read the result. Rows are stacked 20 pixels apart from the top, absent ones leave no
// gap, and the button stands 3 pixels below the last row. cleanup() fails a test that left an
// error message behind.
class BuffViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    // isHidden() tells whether the row itself was hidden, so a row that is scrolled out of sight
    // still counts as shown. The height is relative to the row's parent. The warning prints the
    // real values because QVERIFY reports just the failed expression.
    bool shownAt(const char* name, int top) {
        QWidget* w = widget(name);
        if (w->isHidden() || w->geometry().y() != top)
            qWarning("%s: hidden=%d top=%d, expected top %d", name, w->isHidden(), w->geometry().y(), top);
        return !w->isHidden() && w->geometry().y() == top;
    }
    // A failed check returns from this helper but not from the test, which runs on; the first
    // failure in the log is the one to read. The second check makes sure the click also moved the
    // current record of the table.
    void choose(const QString& buff) {
        QVERIFY2(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox2")), buff), qPrintable(buff));
        QCOMPARE(f->window().buffTable().FieldByName(u"Name").AsString(), buff);
    }
    // setText() emits textChanged but not textEdited, so the window has to react to the former for
    // these tests to see a new level.
    void setLevels(int titul, int stepen) {
        f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QString::number(titul));
        f->find<QLineEdit>(QStringLiteral("Edit2"))->setText(QString::number(stepen));
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<Fixture>(
            QStringList{},
            QStringList{
                buffRow(QStringLiteral("Порох шестой"),
                        {{"Tip", 1}, {"Rang", 6}, {"DastS", 10}, {"DastFA", -7}, {"DastPran", 5}}),
                buffRow(QStringLiteral("Мантра пятнадцатая"), {{"Tip", 2}, {"Rang", 15}, {"DastS", 10}}),
                buffRow(QStringLiteral("Мантра четырнадцатая"), {{"Tip", 2}, {"Rang", 14}, {"DastMD", 1}}),
                buffRow(QStringLiteral("Воздушный"),
                        {{"Tip", 1}, {"TrS", 2}, {"TrVz", 40}, {"DastVz", 3}, {"DastHeals", 8}}),
                buffRow(QStringLiteral("Пустой"), {{"Tip", 2}}),
            });
        f->window();
    }
    void cleanup() {
        const QStringList errors = Boxes::takeRecordedErrors();
        // The window goes before the comparison: a failed QCOMPARE returns at once and would leave
        // it alive until the next init().
        f.reset();
        QCOMPARE(errors, QStringList());
    }

    // More rows than the area shows: the scroll bar takes its width from the area and
    // "Кастануть" narrows with it, every caption and value in sight beside it; with few rows it
    // has its full width again.
    void castButtonStretchesWithTheArea() {
        // The long buff fills 15 rows: two headers, eight requirements and five bonuses. A
        // requirement of -1 still takes a row. The button is then expected at 15 * 20 + 3 = 303,
        // which is the 14 * 20 + 23 below.
        Fixture tall({}, {buffRow(QStringLiteral("Длинный"), {{"Tip", 1},
                                                              {"TrS", -1},
                                                              {"TrL", -1},
                                                              {"TrMt", -1},
                                                              {"TrVn", -1},
                                                              {"TrZ", -1},
                                                              {"TrVz", -1},
                                                              {"TrVd", -1},
                                                              {"TrO", -1},
                                                              {"DastS", 1},
                                                              {"DastL", 1},
                                                              {"DastMt", 1},
                                                              {"DastVn", 1},
                                                              {"DastZ", 1}}),
                          buffRow(QStringLiteral("Короткий"), {{"Tip", 1}, {"DastS", 1}})});
        auto* area = tall.find<QScrollArea>(QStringLiteral("ScrollBox5"));
        auto* cast = tall.find<QPushButton>(QStringLiteral("Kastanut"));
        QVERIFY(clickListEntry(tall.find<QListView>(QStringLiteral("DBLookupListBox2")), QStringLiteral("Длинный")));
        QVERIFY(!cast->isHidden());
        QCOMPARE(cast->y(), 14 * 20 + 23);
        // The scroll bar appears once layout events have run, hence the waiting check. The width
        // is read after it, when the viewport has already shrunk.
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QCOMPARE(cast->width(), area->viewport()->width() - 1);
        // Without this line the comparison above would also pass if the scroll bar took no width
        // at all.
        QVERIFY(cast->width() < 199);
        const QStringList cut = cutCaptions(area);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(clickListEntry(tall.find<QListView>(QStringLiteral("DBLookupListBox2")), QStringLiteral("Короткий")));
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(cast->width(), 199);
    }

    // The penalty-end text and the reduced bonuses follow the rank band of the larger level.
    void penaltyByRankBand_data() {
        QTest::addColumn<QString>("buff");
        QTest::addColumn<int>("titul");
        QTest::addColumn<int>("stepen");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("penaltyEnd");
        QTest::addColumn<QStringList>("reduced");  // "label=text"
        // A factor of 0.6 gives these numbers: 10 becomes 6, 5 becomes 3, and -7 becomes -4.2, cut
        // to -4. The larger level, 8, decides; 3 alone would be in band 1.
        QTest::newRow("rank 6, band 2") << QStringLiteral("Порох шестой") << 8 << 3 << QStringLiteral("6")
                                        << QStringLiteral("[16]")
                                        << QStringList{"StaticText39=[6]", "StaticText47=[-4]", "StaticText36=[3]"};
        // With 0.4 the -7 becomes -2.8 and shows as -2, so a reduced value is cut towards zero and
        // not rounded.
        QTest::newRow("rank 6, band 1") << QStringLiteral("Порох шестой") << 1 << 1 << QStringLiteral("6")
                                        << QStringLiteral("[16]")
                                        << QStringList{"StaticText39=[4]", "StaticText47=[-2]", "StaticText36=[2]"};
        // Level 16 is the very level the text names as the end, so both the text and the bracketed
        // values are gone there. It stands in the second field to show that either level may be
        // the larger.
        QTest::newRow("rank 6, penalty over")
            << QStringLiteral("Порох шестой") << 3 << 16 << QStringLiteral("6") << QString()
            << QStringList{"StaticText39=", "StaticText47=", "StaticText36="};
        // For rank 15 no end is shown although the bonus is reduced: even at level 59 the 10
        // counts as 9.
        QTest::newRow("rank 15, band 1") << QStringLiteral("Мантра пятнадцатая") << 1 << 1 << QStringLiteral("15")
                                         << QString() << QStringList{"StaticText39=[1]"};
        QTest::newRow("rank 15, band 12") << QStringLiteral("Мантра пятнадцатая") << 59 << 59 << QStringLiteral("15")
                                          << QString() << QStringList{"StaticText39=[9]"};
        // A bonus of 1 is cut to 0 and must show as [0]; an empty text would mean that there is no
        // reduction.
        QTest::newRow("rank 14, bonus drops to 0")
            << QStringLiteral("Мантра четырнадцатая") << 50 << 1 << QStringLiteral("14") << QStringLiteral("[56]")
            << QStringList{"StaticText50=[0]"};
        QTest::newRow("rank 14, band 12") << QStringLiteral("Мантра четырнадцатая") << 1 << 56 << QStringLiteral("14")
                                          << QString() << QStringList{"StaticText50="};
    }
    void penaltyByRankBand() {
        QFETCH(QString, buff);
        QFETCH(int, titul);
        QFETCH(int, stepen);
        QFETCH(QStringList, reduced);
        setLevels(titul, stepen);
        choose(buff);
        QTEST(text("DBText31"), "level");
        QTEST(text("StaticText51"), "penaltyEnd");
        // An entry such as "StaticText39=" has nothing after the sign, so the label must be empty.
        for (const QString& r : reduced)
            QCOMPARE(text(qPrintable(r.section(QLatin1Char('='), 0, 0))), r.section(QLatin1Char('='), 1));
    }

    // A level change alone re-lays out the view of the buff then current (the first listed).
    void levelChangeRelaysTheView() {
        QCOMPARE(f->window().buffTable().FieldByName(u"Name").AsString(), QStringLiteral("Порох шестой"));
        QCOMPARE(text("StaticText39"), QStringLiteral("[4]"));
        setLevels(8, 3);
        QCOMPARE(text("StaticText51"), QStringLiteral("[16]"));
        QCOMPARE(text("StaticText39"), QStringLiteral("[6]"));
        setLevels(16, 3);
        QCOMPARE(text("StaticText51"), QString());
        QCOMPARE(text("StaticText39"), QString());
        // The full bonus has a label of its own, which keeps 10 while the bracketed label beside
        // it is cleared.
        QCOMPARE(text("DBText46"), QStringLiteral("10"));
    }

    void layoutWithRequirements() {
        // Two clicks raise the stat to 2, exactly what TrS asks for. TrVz stays at 0 of 40, so one
        // requirement is met and the other lacks 40.
        clickSpinner(widget("UpDownS"), +1);
        clickSpinner(widget("UpDownS"), +1);
        choose(QStringLiteral("Воздушный"));
        QVERIFY(shownAt("Panel37", 0));
        QVERIFY(shownAt("Panel40", 20));
        QCOMPARE(text("DBText30"), QStringLiteral("2"));
        QCOMPARE(text("StaticText34"), QString());  // equal to the total: met
        QVERIFY(shownAt("Panel33", 40));
        QCOMPARE(widget("Panel33")->property("text").toString(), QStringLiteral(" Воздух"));
        QCOMPARE(text("DBText25"), QStringLiteral("40"));
        QCOMPARE(text("StaticText28"), QStringLiteral("[40]"));
        QCOMPARE(widget("StaticText28")->toolTip(), QStringLiteral("Не хватает"));
        // The six requirements this buff does not have; the heights checked around them prove that
        // they take no space.
        for (const char* hidden : {"Panel39", "Panel38", "Panel35", "Panel34", "Panel58", "Panel57"})
            QVERIFY2(widget(hidden)->isHidden(), hidden);
        QVERIFY(shownAt("Panel36", 60));
        QVERIFY(shownAt("Panel51", 80));
        QCOMPARE(text("DBText41"), QStringLiteral("3"));
        QVERIFY(shownAt("Panel44", 100));
        QVERIFY(widget("Panel56")->isHidden());
        // A foreign cast shows the button whatever the requirements.
        QVERIFY(shownAt("Kastanut", 123));
        auto* foreign = f->find<QAction>(QStringLiteral("N23"));
        foreign->trigger();
        f->find<QAction>(QStringLiteral("N27"))->trigger();  // list it although it is not met
        choose(QStringLiteral("Воздушный"));
        QVERIFY(widget("Kastanut")->isHidden());

        // Another buff rewrites every text: nothing of the previous one stays.
        choose(QStringLiteral("Порох шестой"));
        // This label held [40] for the buff before; a row that is merely hidden with its old text
        // would fail here.
        QCOMPARE(text("StaticText28"), QString());
        QVERIFY(widget("Panel37")->isHidden());
        QVERIFY(shownAt("Panel36", 0));
        QVERIFY(shownAt("Panel56", 20));
        QVERIFY(shownAt("Panel48", 40));
        QVERIFY(shownAt("Panel43", 60));
        // Header and three bonuses make four rows: 4 * 20 + 3 = 83.
        QVERIFY(shownAt("Kastanut", 83));
    }

    void buffWithNothingShowsOnlyTheHeader() {
        choose(QStringLiteral("Пустой"));
        QVERIFY(shownAt("Panel36", 0));
        QVERIFY(shownAt("Kastanut", 23));
        f->find<QAction>(QStringLiteral("N23"))->trigger();
        f->find<QAction>(QStringLiteral("N27"))->trigger();
        choose(QStringLiteral("Пустой"));
        QVERIFY(shownAt("Panel36", 0));
        // With foreign casts off this buff has no button though it requires nothing, while the
        // buff at the end of the test above keeps its button in that state. Requirements alone do
        // not decide it.
        QVERIFY(widget("Kastanut")->isHidden());
    }
};

// The include of the moc output has to follow, because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(BuffViewTest)
#include "BuffViewTest.moc"
