// Items on the character, on the real main window: the requirement view, putting items on,
// taking them off by a click and by the requirement sweep.
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Captions.h"
#include "support/Fixture.h"
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

// Tests find the window's widgets by object name, set levels, click spinners, list entries and
// slots, and then read labels, hints and positions. That covers the way from an input to what is
// shown. init gives each test a new fixture, so it starts with no item on.
class ItemViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return f->find<QPushButton>(QString::fromLatin1(name)); }
    // The top is measured inside the parent, so scrolling does not change it. isHidden asks about
    // the widget itself and not its parents. The warning gives the real state, as a failed QVERIFY
    // around this call would say only that it was false.
    bool shownAt(const char* name, int top) {
        QWidget* w = widget(name);
        if (w->isHidden() || w->geometry().y() != top)
            qWarning("%s: hidden=%d top=%d, expected top %d", name, w->isHidden(), w->geometry().y(), top);
        return !w->isHidden() && w->geometry().y() == top;
    }
    bool hidden(const char* name) { return widget(name)->isHidden(); }

    // The table is checked as well as the click, because later steps work on its current row. A
    // failed check leaves only this helper: the test is marked as failed, but its next line still
    // runs.
    void choose(const QString& item) {
        QVERIFY2(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox1")), item), qPrintable(item));
        QCOMPARE(f->window().itemTable().FieldByName(u"Name").AsString(), item);
    }
    // Needs an item whose requirements are met now, as the button is hidden otherwise. Whether the
    // item went on is left to the caller: some tests use this for items that are refused, such as
    // a second helmet.
    void putOn(const QString& item) {
        choose(item);
        QVERIFY2(!button("Nadet")->isHidden(), qPrintable(item));
        clickWidget(button("Nadet"));
    }
    void setLevels(int titul, int stepen) {
        f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QString::number(titul));
        f->find<QLineEdit>(QStringLiteral("Edit2"))->setText(QString::number(stepen));
    }
    void step(const char* spinner, int direction, int times = 1) {
        for (int i = 0; i < times; ++i) clickSpinner(widget(spinner), direction);
    }
    // A filled slot is an enabled widget. Asked up to the parent only, the answer does not change
    // when something further up is disabled.
    bool worn(const char* slot) { return widget(slot)->isEnabledTo(widget(slot)->parentWidget()); }

private Q_SLOTS:
    void init() {
        // The rows cover one case each or work together: ring, boots and belt feed each other's
        // requirements, two items compete for the helmet slot, one row has no Tip, one has no
        // amounts at all, and one lowers a stat.
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Шлем стража"), {{"Tip", 1}, {"TrTitul", 15}, {"DastS", 2}, {"DastFA", 7}}),
            itemRow(QStringLiteral("Шапка"), {{"Tip", 1}, {"DastL", 1}}),
            itemRow(QStringLiteral("Амулет жизни"), {{"Tip", 2}, {"DastHeals", 30}, {"DastPran", 5}}),
            itemRow(QStringLiteral("Пустышка"), {{"Tip", 9}}),
            itemRow(QStringLiteral("Гиря"), {{"Tip", 4}, {"TrTitul", 1}, {"DastS", -5}}),
            itemRow(QStringLiteral("Кольцо силы"), {{"Tip", 10}, {"TrS", 2}, {"DastL", 3}, {"DastMD", 3}}),
            itemRow(QStringLiteral("Сапоги ловкача"), {{"Tip", 9}, {"TrL", 3}, {"DastZ", 1}}),
            itemRow(QStringLiteral("Пояс земли"), {{"Tip", 7}, {"TrZ", 1}, {"DastO", 2}}),
            itemRow(QStringLiteral("Браслет"), {{"Tip", 6}, {"DastVd", 1}}),
            itemRow(QStringLiteral("Безтипный"), {{"DastS", 1}}),
            itemRow(QStringLiteral("Ровно"), {{"Tip", 8}, {"TrTitul", 1}, {"TrStepen", 1}}),
        });
        f->window();
    }
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    // An item with more rows than the view shows: the scroll bar takes its width from the
    // view, and every value and "Надеть" stay in sight beside it; with few rows the values
    // stand where they always do.
    void valuesStayInSightBesideTheScrollBar() {
        // The first row has enough amounts to overflow the view. The second keeps the same
        // three-digit S, so a wide value is measured both with and without the scroll bar.
        Fixture tall({itemRow(QStringLiteral("Всё сразу"), {{"Tip", 1},
                                                            {"TrTitul", 1},
                                                            {"TrStepen", 1},
                                                            {"DastS", 150},
                                                            {"DastL", 2},
                                                            {"DastMt", 3},
                                                            {"DastVn", 4},
                                                            {"DastZ", 5},
                                                            {"DastVz", 6},
                                                            {"DastVd", 7},
                                                            {"DastO", 8},
                                                            {"DastFA", 150},
                                                            {"DastFD", 10},
                                                            {"DastMA", 11},
                                                            {"DastMD", 12},
                                                            {"DastHeals", 1},
                                                            {"DastPran", 9}}),
                      itemRow(QStringLiteral("Малость"), {{"Tip", 1}, {"DastS", 150}})});
        auto* area = tall.find<QScrollArea>(QStringLiteral("ScrollBox1"));
        auto* list = tall.find<QListView>(QStringLiteral("DBLookupListBox1"));
        auto* nadet = tall.find<QPushButton>(QStringLiteral("Nadet"));
        auto* value = tall.find<QLabel>(QStringLiteral("DBText11"));
        QVERIFY(clickListEntry(list, QStringLiteral("Всё сразу")));
        // The scroll bar may appear only after the event loop has worked through the layout, so
        // the check waits. The widths below mean nothing before that.
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(!nadet->isHidden());
        const QStringList cut = cutCaptions(area);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // right() is the last pixel column inside the rectangle, so a value below the viewport's
        // width means the button fits whole.
        QVERIFY(nadet->geometry().right() < area->viewport()->width());
        QVERIFY(clickListEntry(list, QStringLiteral("Малость")));
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(value->geometry(), QRect(148, 1, 45, 17));
        // The button stands 23 below the top of the last panel. Here that panel is at 20, which
        // gives 43; the tops expected in the other tests follow the same sum.
        QCOMPARE(nadet->geometry(), QRect(1, 1 * 20 + 23, 199, 16));
    }

    void viewShowsMissingAmountsAndNoButton() {
        // Level 10 against a required 15 leaves 5 missing, shown as [5]. The item has no TrStepen,
        // so Panel2 is hidden and the rows below close up: S comes at 60 and FA at 80.
        setLevels(10, 1);
        choose(QStringLiteral("Шлем стража"));
        QVERIFY(shownAt("Panel11", 0));
        QVERIFY(shownAt("Panel1", 20));
        QCOMPARE(text("DBText1"), QStringLiteral("15"));
        QCOMPARE(text("StaticText12"), QStringLiteral("[5]"));
        QVERIFY(hidden("Panel2"));
        QCOMPARE(text("StaticText10"), QString());
        QVERIFY(shownAt("Panel12", 40));
        QVERIFY(shownAt("Panel13", 60));
        QCOMPARE(text("DBText11"), QStringLiteral("2"));
        QVERIFY(shownAt("Panel21", 80));
        QVERIFY(hidden("Panel14"));
        QVERIFY(hidden("Nadet"));
        // The level catches up: the same item becomes wearable at once.
        setLevels(15, 1);
        // The change of levels rebuilt the list and put it on its first row, so the helmet has to
        // be chosen again before its view is checked.
        QCOMPARE(f->window().itemTable().FieldByName(u"Name").AsString(), QStringLiteral("Амулет жизни"));
        choose(QStringLiteral("Шлем стража"));
        QCOMPARE(text("StaticText12"), QString());
        QVERIFY(shownAt("Nadet", 103));
    }

    void viewLayouts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("shown");  // "name@top", in order
        QTest::addColumn<int>("nadetTop");       // -1: hidden
        QTest::newRow("no requirements") << QStringLiteral("Шапка") << QStringList{"Panel12@0", "Panel14@20"} << 43;
        // Lives and prana count as bonuses here: they alone are enough to bring up the button.
        QTest::newRow("only lives and prana")
            << QStringLiteral("Амулет жизни") << QStringList{"Panel12@0", "Panel25@20", "Panel26@40"} << 63;
        // With neither a requirement nor a bonus only Panel12 stays, and the button is hidden.
        QTest::newRow("nothing at all") << QStringLiteral("Пустышка") << QStringList{"Panel12@0"} << -1;
        // A requirement equal to the level is met, and the button shows although the item has no
        // bonus: 60 + 23 = 83.
        QTest::newRow("requirements equal, no bonus")
            << QStringLiteral("Ровно") << QStringList{"Panel11@0", "Panel1@20", "Panel2@40", "Panel12@60"} << 83;
    }
    void viewLayouts() {
        QFETCH(QString, item);
        QFETCH(QStringList, shown);
        QFETCH(int, nadetTop);
        choose(item);
        QStringList all;
        // All 26 panels are checked, not just the expected ones, so a panel shown by mistake is
        // caught too.
        for (int i = 1; i <= 26; ++i) all << QStringLiteral("Panel%1").arg(i);
        for (const QString& name : all) {
            // The @ is part of the match: without it Panel1 would also take the entry of Panel12.
            auto it = std::find_if(shown.begin(), shown.end(),
                                   [&](const QString& s) { return s.startsWith(name + QLatin1Char('@')); });
            if (it == shown.end())
                QVERIFY2(hidden(qPrintable(name)), qPrintable(name));
            else
                QVERIFY(shownAt(qPrintable(name), it->section(QLatin1Char('@'), 1).toInt()));
        }
        if (nadetTop < 0)
            QVERIFY(hidden("Nadet"));
        else
            QVERIFY(shownAt("Nadet", nadetTop));
    }

    // The right button never chooses an entry; a left click on the entry that is already current
    // lays the view out again, as the table may have been moved onto it from the grid.
    void listClicks() {
        choose(QStringLiteral("Шапка"));
        QVERIFY(shownAt("Nadet", 43));
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QModelIndex empty;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, list->modelColumn()).data().toString() == QStringLiteral("Пустышка"))
                empty = list->model()->index(row, list->modelColumn());
        QVERIFY(empty.isValid());
        // The viewport is the part of a list view that receives mouse events, and visualRect is
        // given in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(empty).center());
        QCOMPARE(f->window().itemTable().FieldByName(u"Name").AsString(), QStringLiteral("Шапка"));

        // Moving the table takes the list's current entry along but not the view, so the two now
        // disagree. The click below lands on an entry that is already current, and the view has to
        // follow even without a change of entry.
        f->window().itemTable().setCurrentRow(empty.row());
        QCOMPARE(list->currentIndex(), empty);
        QVERIFY(shownAt("Nadet", 43));  // still laid out for the cap
        choose(QStringLiteral("Пустышка"));
        QVERIFY(hidden("Nadet"));
        QVERIFY(shownAt("Panel12", 0));
        QVERIFY(hidden("Panel14"));
    }

    void puttingOnCountsItsBonuses() {
        setLevels(15, 1);
        putOn(QStringLiteral("Шлем стража"));
        QVERIFY(worn("Helm"));
        QCOMPARE(widget("Helm")->toolTip(), QStringLiteral("Шлем стража (нажать, чтобы снять)"));
        QCOMPARE(text("SilaIn"), QStringLiteral("2"));
        QCOMPARE(widget("SilaIn")->toolTip(), QStringLiteral("... из них 0 собственных, 0 обкаста и 2 дает шмот"));
        QCOMPARE(text("FA_In"), QStringLiteral("7"));
        QCOMPARE(widget("FA_In")->toolTip(), QStringLiteral("... из них 0 даёт обкаст и 7 даёт шмот"));
        // The helmet slot is taken: another helmet changes nothing.
        putOn(QStringLiteral("Шапка"));
        QCOMPARE(widget("Helm")->toolTip(), QStringLiteral("Шлем стража (нажать, чтобы снять)"));
        // The hat would give L 1, so 0 shows that it was refused and not just missing from the
        // hint.
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
        // Lives and prana are shown only.
        putOn(QStringLiteral("Амулет жизни"));
        QVERIFY(worn("Amul"));
        QCOMPARE(text("SilaIn"), QStringLiteral("2"));
        // A click takes the helmet off again.
        clickWidget(widget("Helm"));
        QVERIFY(!worn("Helm"));
        QCOMPARE(widget("Helm")->toolTip(), QString());
        QCOMPARE(text("SilaIn"), QStringLiteral("0"));
        QCOMPARE(text("FA_In"), QStringLiteral("0"));
    }

    void slotsOfOneKindFillInOrder() {
        step("UpDownS", +1, 2);
        for (int i = 0; i < 5; ++i) putOn(QStringLiteral("Кольцо силы"));
        for (const char* ring : {"Kol1", "Kol2", "Kol3", "Kol4"}) QVERIFY(worn(ring));
        QCOMPARE(text("LovkIn"), QStringLiteral("12"));  // four copies, the fifth refused
        QCOMPARE(text("MD_In"), QStringLiteral("12"));
        // Taking off the second ring leaves a gap: the third keeps its place, and the next ring
        // goes into the gap.
        clickWidget(widget("Kol2"));
        QVERIFY(!worn("Kol2"));
        QVERIFY(worn("Kol3"));
        putOn(QStringLiteral("Кольцо силы"));
        QVERIFY(worn("Kol2"));

        putOn(QStringLiteral("Браслет"));
        putOn(QStringLiteral("Браслет"));
        QVERIFY(worn("Bras1") && worn("Bras2"));
        clickWidget(widget("Bras1"));
        putOn(QStringLiteral("Браслет"));
        QVERIFY(worn("Bras1"));
    }

    void itemWithoutTypeIsNeverPutOn() {
        auto* n26 = f->find<QAction>(QStringLiteral("N26"));
        n26->trigger();  // filtering off: the row without a type is listed
        // putOn checks that the button is shown, so it is offered for this row as well; the click
        // then has to leave every slot empty.
        putOn(QStringLiteral("Безтипный"));
        for (const char* slot : {"Helm", "Amul", "Shit", "Body", "Perchi", "Bras1", "Bras2", "Poyas", "Ponozi",
                                 "Sapogi", "Kol1", "Kol2", "Kol3", "Kol4"})
            QVERIFY(!worn(slot));
        QCOMPARE(text("SilaIn"), QStringLiteral("0"));
    }

    void chainComesOffInOneAction() {
        // The ring needs S 2 and gives L 3; the boots need L 3 and give Z 1; the belt needs Z 1.
        step("UpDownS", +1, 2);
        // The order matters: each item becomes wearable only through the bonus of the one before
        // it, and putOn fails while the button is hidden.
        putOn(QStringLiteral("Кольцо силы"));
        putOn(QStringLiteral("Сапоги ловкача"));
        putOn(QStringLiteral("Пояс земли"));
        QVERIFY(worn("Kol1") && worn("Sapogi") && worn("Poyas"));
        QCOMPARE(text("OgonIn"), QStringLiteral("2"));
        // S 1 is below 2, so the ring goes and L falls to 0; that takes the boots, Z falls to 0,
        // and that takes the belt. Judged by the totals from before the ring came off, only the
        // ring would fail, so the sweep has to look again after a removal.
        step("UpDownS", -1);
        QVERIFY(!worn("Kol1"));
        QVERIFY(!worn("Sapogi"));
        QVERIFY(!worn("Poyas"));
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
        QCOMPARE(text("ZemIn"), QStringLiteral("0"));
        QCOMPARE(text("OgonIn"), QStringLiteral("0"));
        QCOMPARE(text("MD_In"), QStringLiteral("0"));
    }

    void negativeTotalFailsEvenAZeroRequirement() {
        putOn(QStringLiteral("Шапка"));
        putOn(QStringLiteral("Гиря"));  // S -5: every worn item with a requirement on S of 0 comes off
        // Neither item names S; a missing requirement counts as 0, and -5 is below it. Both have
        // to go, although with the weight alone off S would be 0 again and the hat could stay.
        QVERIFY(!worn("Shit"));
        QVERIFY(!worn("Helm"));
        QCOMPARE(text("SilaIn"), QStringLiteral("0"));
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
    }

    void everyRebuildReturnsTheListToItsFirstRow() {
        choose(QStringLiteral("Сапоги ловкача"));
        // One step of a stat is enough to rebuild the list and drop the choice. RecNo counts from
        // 1 and list rows from 0, so both checks below mean the same row.
        step("UpDownS", +1);
        QCOMPARE(f->window().itemTable().RecNo(), 1);
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QCOMPARE(list->currentIndex().row(), 0);
    }
};

QTEST_MAIN(ItemViewTest)
#include "ItemViewTest.moc"
