/*
 * Checks that a table model, a bound label and a list view stay in step with the Table beneath
 * them, in both directions. Changes made on the table, such as filtering, moving the current row,
 * editing or deleting, must show in the view. Input through the model or by mouse and keyboard
 * must reach the table, storing a pending row on the way when the user moves off it. A value or
 * row that is refused has to leave the pending data and the selection where they were. The tests
 * share one folder and build their catalogue in it through a common helper.
 */
#include "CatalogueFiles.h"
#include "platform/table/Table.h"
#include "platform/table/TableModel.h"
#include "platform/ui/BoundLabel.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/TableListView.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace testfiles;

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
}

class TableModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Row i is named with three digits, so name order equals number order. Tip cycles through 0,
    // 1, 2 and TrS is i + 0.5; row 3, for example, is "item 003" with Tip 0 and TrS 3.5.
    std::unique_ptr<Table> items(int n) {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << insert(QStringLiteral("Shmot"), QStringLiteral("item %1").arg(i, 3, 10, QLatin1Char('0')),
                           {{"Tip", double(i % 3)}, {"TrS", i + 0.5}});
        return Table::open(make(dir_.filePath(QStringLiteral("Shmot.db")), TableSchema::items(), rows),
                           TableSchema::items());
    }

private Q_SLOTS:
    // Errors are recorded rather than shown, so a refused store can be counted and no box waits
    // for an answer.
    void initTestCase() { Boxes::setRecordErrors(true); }

    void modelFollowsTheTable() {
        auto t = items(20);
        const int name = t->columnIndex(u"Name"), trs = t->columnIndex(u"TrS");
        // The name column is given twice to show that model columns are positions in this list,
        // not table columns.
        TableModel model(t.get(), {name, trs, name});
        // Attached before any change, so the tester checks the model's signals and indexes through
        // all the steps below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 20);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u8("TrS"));
        QCOMPARE(model.index(3, 0).data().toString(), u8("item 003"));
        QCOMPARE(model.index(3, 2).data().toString(), u8("item 003"));
        QCOMPARE(model.index(3, 1).data().toString(), u8("3.5"));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset), changes(&model, &QAbstractItemModel::dataChanged);
        t->setFilter(QStringLiteral("(Tip=1)"));
        QCOMPARE(resets.count(), 1);
        // Tip is 1 for items 1, 4, 7, 10, 13, 16 and 19, which makes 7 rows.
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.index(0, 0).data().toString(), u8("item 001"));

        // Editing through the model opens the row, writes the pending row and tells the views.
        QVERIFY(model.setData(model.index(2, 1), u8("42")));
        QCOMPARE(t->State(), TableState::Edit);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model.index(2, 1).data().toString(), u8("42"));
        QSignalSpy failed(&model, &TableModel::editFailed);
        // Text that is no number returns false and reports once; the pending 42 survives.
        QVERIFY(!model.setData(model.index(2, 1), u8("много")));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(model.index(2, 1).data().toString(), u8("42"));
        t->Post();
        QCOMPARE(model.index(2, 1).data().toString(), u8("42"));

        t->Insert();
        // The pending row is shown after the 7 filtered rows, so its index is 7.
        QCOMPARE(model.rowCount(), 8);
        QVERIFY(model.setData(model.index(7, 0), u8("Новый")));
        QVERIFY(model.setData(model.index(7, 1), u8("1")));
        t->setFiltered(false);  // settles: the new row is stored
        // The 20 original rows plus the new one. Its Tip is blank, so it would not have passed the
        // old filter.
        QCOMPARE(model.rowCount(), 21);
        t->setCurrentRow(0);
        t->Delete();
        QCOMPARE(model.rowCount(), 20);
    }

    void boundLabelShowsTheCurrentRow() {
        auto t = items(5);
        QWidget parent;
        // The column name is given in lower case on purpose: lookup ignores letter case.
        BoundLabel label(t.get(), QStringLiteral("trs"), &parent);
        QCOMPARE(label.text(), u8("0.5"));
        t->setCurrentRow(2);
        QCOMPARE(label.text(), u8("2.5"));
        t->Edit();
        t->FieldByName(u"TrS").setInteger(8);
        // The label shows the pending value before Post, and Cancel brings back the stored one.
        QCOMPARE(label.text(), u8("8"));
        t->Cancel();
        QCOMPARE(label.text(), u8("2.5"));
        // No row has Tip 7, so there is no current row and the label goes blank.
        t->setFilter(QStringLiteral("Tip=7"));
        QCOMPARE(label.text(), QString());
        t->setFilter(QStringLiteral("Tip=2"));
        QCOMPARE(label.text(), u8("2.5"));
    }

    void listFollowsAndReportsTheUser() {
        auto t = items(30);
        QWidget window;
        TableListView list(t.get(), &window);
        list.resize(200, 300);
        window.show();
        // Clicks are aimed at item rectangles, which need a window that is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(list.uniformItemSizes());
        QSignalSpy chosen(&list, &TableListView::rowChosen);
        QCOMPARE(list.currentIndex().row(), 0);

        // The program moving the current row moves the selection, silently.
        t->setCurrentRow(4);
        QCOMPARE(list.currentIndex().row(), 4);
        QVERIFY(list.selectionModel()->isSelected(list.model()->index(4, 0)));
        t->setFilter(QStringLiteral("(Tip=1 or Tip=2)"));
        // Of 30 rows, 10 have Tip 0 and drop out.
        QCOMPARE(list.model()->rowCount(), 20);
        QCOMPARE(list.currentIndex().row(), 0);
        QCOMPARE(chosen.count(), 0);

        // The user's click and arrow key make the row current and say so.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(3, 0)).center());
        QCOMPARE(t->currentRow(), 3);
        QCOMPARE(chosen.count(), 1);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(t->currentRow(), 4);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(t->FieldByName(u"Name").AsString(), list.currentIndex().data().toString());

        // A pending new row is stored when the user picks another row, and the selection ends on
        // the row picked even though the stored row moved into its sorted place.
        t->Insert();
        t->FieldByName(u"Name").setString(u8("item 000a"));
        t->FieldByName(u"Tip").setInteger(1);
        // The pending row follows the 20 visible ones.
        QCOMPARE(list.currentIndex().row(), 20);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(5, 0)).center());
        QCOMPARE(t->State(), TableState::Browse);
        QCOMPARE(t->RecordCount(), 21);
        // Storing the row shifts its neighbours, so the selection is compared with the table's
        // current row and name rather than with the index clicked.
        QCOMPARE(list.currentIndex().row(), t->currentRow());
        QCOMPARE(list.currentIndex().data().toString(), t->FieldByName(u"Name").AsString());
        QCOMPARE(list.selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(list.selectionModel()->selectedIndexes().first().row(), t->currentRow());

        // A refused store leaves the row pending, and the list stays on it.
        t->Insert();
        // Clashes with "item 001", since names are compared without regard to letter case.
        t->FieldByName(u"Name").setString(u8("ITEM 001"));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 0)).center());
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(t->State(), TableState::Insert);
        QCOMPARE(list.currentIndex().row(), t->currentRow());
    }
};

QTEST_MAIN(TableModelTest)
#include "TableModelTest.moc"
