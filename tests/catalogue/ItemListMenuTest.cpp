// The item list's menu: the filter texts it builds and what the list shows through them.
#include "catalogue/ItemFilterText.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTabWidget>

namespace {
// Type numbers start at 1 and array slots at 0, so type 10 sets m[9]. A 0 in the list would write
// before the array.
std::array<bool, ItemTypeCount> marks(std::initializer_list<int> types) {
    std::array<bool, ItemTypeCount> m{};
    for (int t : types) m[t - 1] = true;
    return m;
}
}

// QtTest calls init before and cleanup after each test function, and again for each data row, so
// every case has its own Fixture. The window tests trigger actions or set Edit1, then compare what
// the list view shows. The two text tests call the filter builders directly.
class ItemListMenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QAction* action(const char* name) { return f->find<QAction>(QString::fromLatin1(name)); }
    // Reads through the view's model and its display column, so the names are those on show after
    // filtering, in list order.
    QStringList listed() {
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->data(list->model()->index(row, list->modelColumn())).toString();
        return names;
    }
    // setText emits textChanged but not textEdited, so a handler connected to textEdited would not
    // run from here.
    void setTitul(int level) { f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QString::number(level)); }

private Q_SLOTS:
    void typeFilterText_data() {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("suitable");
        QTest::addColumn<QString>("text");
        QTest::newRow("rings only") << QList<int>{10} << false << QStringLiteral("(Tip=10)");
        QTest::newRow("all ten") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << false
                                 << QStringLiteral(
                                        "(Tip=1 or Tip=2 or Tip=3 or Tip=4 or Tip=5 or Tip=6 or Tip=7 or "
                                        "Tip=8 or Tip=9 or Tip=10)");
        // The eight numbers passed by the test map in order to TrS, TrL, TrMt, TrVn, TrZ, TrVz,
        // TrVd and TrO, so the last, -3, must give TrO<=-3.
        QTest::newRow("suitable") << QList<int>{1, 10} << true
                                  << QStringLiteral(
                                         "(Tip=1 or Tip=10) and TrTitul<=12 and TrStepen<=7 and TrS<=30 and "
                                         "TrL<=5 and TrMt<=0 and TrVn<=10 and TrZ<=0 and TrVz<=0 and "
                                         "TrVd<=0 and TrO<=-3");
        // No row can satisfy both halves, so an empty choice matches nothing instead of leaving
        // the table unfiltered. The suitability limits are then left out.
        QTest::newRow("no type") << QList<int>{} << false << QStringLiteral("Tip<0 and Tip>0");
        QTest::newRow("no type, suitable") << QList<int>{} << true << QStringLiteral("Tip<0 and Tip>0");
    }
    void typeFilterText() {
        QFETCH(QList<int>, types);
        QFETCH(bool, suitable);
        std::array<bool, ItemTypeCount> m{};
        for (int t : types) m[t - 1] = true;
        QTEST(itemTypeFilterText(m, suitable, 12, 7, {30, 5, 0, 10, 0, 0, 0, -3}), "text");
    }

    // Bands hold five levels, with both bounds exclusive: 14 falls in 10 to 14, hence >9 and <15.
    // The first band has only 1 to 4, and levels 0 and 60 give no filter text.
    void bandFilterText_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("TrTitul>0 and TrTitul<5");
        QTest::newRow("4") << 4 << QStringLiteral("TrTitul>0 and TrTitul<5");
        QTest::newRow("5") << 5 << QStringLiteral("TrTitul>4 and TrTitul<10");
        QTest::newRow("14") << 14 << QStringLiteral("TrTitul>9 and TrTitul<15");
        QTest::newRow("20") << 20 << QStringLiteral("TrTitul>19 and TrTitul<25");
        QTest::newRow("59") << 59 << QStringLiteral("TrTitul>54 and TrTitul<60");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("60") << 60 << QString();
    }
    void bandFilterText() {
        QFETCH(int, level);
        QTEST(levelBandFilterText(QStringLiteral("TrTitul"), level), "text");
    }

    // The rows differ in what shuts them out: type 0 matches no type mark, and the helmet with TrS
    // 2 asks for strength instead of a title.
    void init() {
        f = std::make_unique<Fixture>(QStringList{
            itemRow(QStringLiteral("Кольцо 3"), {{"Tip", 10}, {"TrTitul", 3}}),
            itemRow(QStringLiteral("Кольцо 7"), {{"Tip", 10}, {"TrTitul", 7}}),
            itemRow(QStringLiteral("Шлем 9"), {{"Tip", 1}, {"TrTitul", 9}}),
            itemRow(QStringLiteral("Шлем сильный"), {{"Tip", 1}, {"TrS", 2}}),
            itemRow(QStringLiteral("Без типа"), {{"Tip", 0}}),
        });
        f->window();
    }
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    // The zero level and empty stats do not matter here, because with suitability off they never
    // enter the text.
    void startsWithEveryTypedItem() {
        QCOMPARE(listed(), (QStringList{"Кольцо 3", "Кольцо 7", "Шлем 9", "Шлем сильный"}));
        QCOMPARE(f->window().itemTable().filter(),
                 itemTypeFilterText(marks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false, 0, 0, {}));
    }

    // N6 to N15 stand for types 1 to 10, so N15 drops the rings. At title 9 the helmet with
    // TrTitul 9 just passes, while the one needing TrS 2 stays hidden.
    void typeMarksAndSuitability() {
        action("N15")->trigger();  // rings off
        QCOMPARE(listed(), (QStringList{"Шлем 9", "Шлем сильный"}));
        action("N22")->trigger();  // only what the character can wear
        QCOMPARE(listed(), QStringList());
        setTitul(9);
        QCOMPARE(listed(), QStringList{"Шлем 9"});
        action("N18")->trigger();  // everything again, suitability cleared
        QVERIFY(!action("N22")->isChecked());
        QCOMPARE(listed().size(), 4);
    }

    // The ten triggers unmark every type, which leaves the filter that matches nothing. An error
    // box recorded on the way would fail the test in cleanup.
    void noTypeMarkedEmptiesTheListWithoutError() {
        for (int n = 6; n <= 15; ++n) action(qPrintable(QStringLiteral("N%1").arg(n)))->trigger();
        QCOMPARE(listed(), QStringList());
        setTitul(5);  // the cascade runs on
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("Edit1"))->text(), QStringLiteral("5"));
    }

    // Title 5 gives TrTitul>4 and TrTitul<10, which lets in 7 and 9 but not 3. The band replaces
    // the type filter and clears its marks, so the list empties at title 6 even though 6 lies in
    // the same band.
    void levelBandByTitle() {
        setTitul(5);
        action("N21")->trigger();
        QCOMPARE(listed(), (QStringList{"Кольцо 7", "Шлем 9"}));
        for (int n = 6; n <= 15; ++n) QVERIFY(!action(qPrintable(QStringLiteral("N%1").arg(n)))->isChecked());
        // The next change of the character rebuilds the type filter from the (now clear) marks.
        setTitul(6);
        QCOMPARE(listed(), QStringList());
    }

    // With filtering off the untyped item shows as well. It comes first although it was added
    // last, so the list does not follow insertion order.
    void filteringSwitch() {
        action("N26")->trigger();
        QCOMPARE(listed().size(), 5);
        QCOMPARE(listed().first(), QStringLiteral("Без типа"));
        action("N26")->trigger();
        QCOMPARE(listed().size(), 4);
    }

    void theWayToTheEditor() {
        action("N1")->trigger();
        QCOMPARE(f->find<QTabWidget>("PageControl1")->currentWidget()->objectName(), QString("TabSheet2"));
    }

    void popupOverTheListOffersTheEditor() {
        auto* menu = f->find<QMenu>(QStringLiteral("PopupMenu1"));
        f->find<QListView>(QStringLiteral("DBLookupListBox1"))->setFocus();
        // Emits the signal directly, so connected slots set the visibility without a menu opening
        // on screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(action("N1")->isVisible());
        QVERIFY(!action("N16")->isVisible());
        QVERIFY(!action("N17")->isVisible());
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(ItemListMenuTest)
#include "ItemListMenuTest.moc"
