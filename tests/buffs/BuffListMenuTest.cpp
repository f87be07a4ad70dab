// The buff list's menu: the filter texts it builds and what the list and the view show through
// them.
#include "buffs/BuffFilterText.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>

// The filter text is checked twice: as a plain function of three switches and eight totals, and
// through the menu entries that set those switches on a real window. There, a menu click, a cast
// or a stat change gives the table a new filter, the list shows the rows that pass, and the view
// follows the table's current row. init loads the same five buffs before every test, so each
// starts with both kinds marked, foreign casts allowed and no bounds.
class BuffListMenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QAction* entry(const char* name) { return f->find<QAction>(QString::fromLatin1(name)); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QListView* list() { return f->find<QListView>(QStringLiteral("DBLookupListBox2")); }
    // The names come from the list's own model and its display column, so this is what the player
    // sees after filtering, in the order shown.
    QStringList listed() {
        QStringList names;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            names << list()->model()->data(list()->model()->index(row, list()->modelColumn())).toString();
        return names;
    }
    // This is the table's current record, which the view and the cast button work from, and not
    // the list's selection.
    QString current() { return f->window().buffTable().FieldByName(u"Name").AsString(); }
    void choose(const QString& buff) {
        const int row = listed().indexOf(buff);
        QVERIFY2(row >= 0, qPrintable(buff));
        // visualRect is given in viewport coordinates, which is why the click goes to the viewport
        // and not to the list itself.
        const QModelIndex index = list()->model()->index(row, list()->modelColumn());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
        QCOMPARE(current(), buff);
    }

private Q_SLOTS:
    void filterText_data() {
        QTest::addColumn<bool>("powders");
        QTest::addColumn<bool>("mantras");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QString>("text");
        // The bounds follow the order of the eight totals passed in filterText: 12 is S, 8 is L
        // and -3 is Vd. A negative total stays a negative bound, which shuts out even a buff that
        // asks for 0.
        const QString bounds = QStringLiteral(
            " and TrS<=12 and TrL<=8 and TrMt<=0 and TrVn<=0 and TrZ<=0 and "
            "TrVz<=0 and TrVd<=-3 and TrO<=0");
        QTest::newRow("both, foreign") << true << true << true << QStringLiteral("(Tip=1 or Tip=2)");
        QTest::newRow("powders, foreign") << true << false << true << QStringLiteral("(Tip=1)");
        QTest::newRow("mantras, foreign") << false << true << true << QStringLiteral("(Tip=2)");
        QTest::newRow("both, own") << true << true << false << QStringLiteral("(Tip=1 or Tip=2)") + bounds;
        QTest::newRow("powders, own") << true << false << false << QStringLiteral("(Tip=1)") + bounds;
        QTest::newRow("mantras, own") << false << true << false << QStringLiteral("(Tip=2)") + bounds;
        // No number is both below and above 0, so no row passes. The bounds are left out here, as
        // they could not narrow an empty result.
        QTest::newRow("no kind, foreign") << false << false << true << QStringLiteral("Tip<0 and Tip>0");
        QTest::newRow("no kind, own") << false << false << false << QStringLiteral("Tip<0 and Tip>0");
    }
    void filterText() {
        QFETCH(bool, powders);
        QFETCH(bool, mantras);
        QFETCH(bool, foreign);
        QTEST(buffFilterText(powders, mantras, foreign, {12, 8, 0, 0, 0, 0, -3, 0}), "text");
    }

    void init() {
        // Two rows have no requirements, one needs S 2 and one needs Z 1, so the bounds can be
        // seen to work on separate stats. The last row is of kind 3, which neither kind entry
        // lists.
        f = std::make_unique<Fixture>(
            QStringList{},
            QStringList{
                buffRow(QStringLiteral("Порох силы"), {{"Tip", 1}, {"DastS", 2}, {"Rod", 1}}),
                buffRow(QStringLiteral("Мантра ловкости"), {{"Tip", 2}, {"DastL", 1}, {"Rod", 2}}),
                buffRow(QStringLiteral("Порох силача"), {{"Tip", 1}, {"TrS", 2}, {"DastFA", 5}, {"Rod", 3}}),
                buffRow(QStringLiteral("Мантра мага"), {{"Tip", 2}, {"TrZ", 1}, {"DastMA", 4}, {"Rod", 4}}),
                buffRow(QStringLiteral("Свиток"), {{"Tip", 3}, {"DastO", 1}}),
            });
        f->window();
    }
    void cleanup() {
        const QStringList errors = Boxes::takeRecordedErrors();
        f.reset();
        QCOMPARE(errors, QStringList());
    }

    void kindsAndFiltering() {
        const QStringList all = {QStringLiteral("Порох силы"), QStringLiteral("Мантра ловкости"),
                                 QStringLiteral("Порох силача"), QStringLiteral("Мантра мага")};
        QCOMPARE(listed(), all);
        QCOMPARE(f->window().buffTable().filter(), QStringLiteral("(Tip=1 or Tip=2)"));
        entry("N25")->trigger();
        QCOMPARE(listed(), (QStringList{QStringLiteral("Мантра ловкости"), QStringLiteral("Мантра мага")}));
        // The first row was a powder and has left the list, so the current row must have moved to
        // the first one that remains.
        QCOMPARE(current(), QStringLiteral("Мантра ловкости"));
        // Filtering off lists every row, the other kind included; the text comes back when on.
        entry("N27")->trigger();
        QCOMPARE(listed().size(), 5);
        QVERIFY(listed().contains(QStringLiteral("Свиток")));
        entry("N27")->trigger();
        QCOMPARE(listed(), (QStringList{QStringLiteral("Мантра ловкости"), QStringLiteral("Мантра мага")}));
        entry("N25")->trigger();
        QCOMPARE(listed(), all);
    }

    void noKindMarkedGivesAnEmptyListAndAView() {
        // A buff with a requirement and a combat bonus is chosen first and its panel seen, so that
        // the hidden panels further down are a real change.
        choose(QStringLiteral("Порох силача"));
        QVERIFY(!widget("Panel37")->isHidden());
        entry("N25")->trigger();
        entry("N24")->trigger();
        QCOMPARE(listed(), QStringList());
        // No error box (checked in cleanup), and the view shows "no row": only the green header,
        // the button under it while a foreign cast is marked.
        QVERIFY(widget("Panel37")->isHidden());
        QVERIFY(widget("Panel40")->isHidden());
        QVERIFY(!widget("Panel36")->isHidden());
        // With the other panels gone the header moves to the top, and the button closes up beneath
        // it at 23.
        QCOMPARE(widget("Panel36")->geometry().y(), 0);
        QVERIFY(!widget("Kastanut")->isHidden());
        QCOMPARE(widget("Kastanut")->geometry().y(), 23);
        QCOMPARE(f->find<QLabel>(QStringLiteral("DBText31"))->text(), QString());
        // Once foreign casts are unmarked, a list with no row offers nothing to cast and the
        // button goes too.
        entry("N23")->trigger();
        QVERIFY(widget("Kastanut")->isHidden());
        // A recomputation of the sheet with the empty list goes through as well.
        clickSpinner(widget("UpDownS"), +1);
        QCOMPARE(f->find<QLabel>(QStringLiteral("SilaIn"))->text(), QStringLiteral("1"));
        entry("N24")->trigger();
        // Powders are still unmarked and the bounds still apply. S is now 1 but Z is 0, so the
        // mantra that needs Z 1 stays out.
        QCOMPARE(listed(), (QStringList{QStringLiteral("Мантра ловкости")}));
    }

    void ownCastListFollowsTheTotals() {
        entry("N23")->trigger();
        QCOMPARE(f->window().buffTable().filter(),
                 QStringLiteral("(Tip=1 or Tip=2) and TrS<=0 and TrL<=0 and TrMt<=0 and TrVn<=0 and TrZ<=0 and "
                                "TrVz<=0 and TrVd<=0 and TrO<=0"));
        // All totals are 0, so only the two buffs without requirements pass; kind 3 has none
        // either but is shut out by its Tip.
        QCOMPARE(listed(), (QStringList{QStringLiteral("Порох силы"), QStringLiteral("Мантра ловкости")}));
        // Casting a powder of S 2 lets the buff that needs S 2 join at once; the list goes back
        // to its first row.
        choose(QStringLiteral("Мантра ловкости"));
        clickWidget(widget("Kastanut"));
        QVERIFY(!widget("Mut1")->isHidden());
        choose(QStringLiteral("Порох силы"));
        clickWidget(widget("Kastanut"));
        // S is now 2, which meets TrS 2. The cast mantra gave L 1, which no row asks for, and the
        // buff that needs Z 1 is still missing.
        QCOMPARE(listed(), (QStringList{QStringLiteral("Порох силы"), QStringLiteral("Мантра ловкости"),
                                        QStringLiteral("Порох силача")}));
        QCOMPARE(current(), QStringLiteral("Порох силы"));
        // Removing the powder makes it leave again.
        clickWidget(widget("Mut2"));
        QCOMPARE(listed(), (QStringList{QStringLiteral("Порох силы"), QStringLiteral("Мантра ловкости")}));
    }
};

QTEST_MAIN(BuffListMenuTest)
#include "BuffListMenuTest.moc"
