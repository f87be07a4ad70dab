// The item editor page on the real window: the panel's modes, what "Подтвердить" stores, its
// refusals, deleting, and the page's anchoring.
#include "catalogue/GridTestSupport.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QAbstractItemView>
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Each row serves a case. The armour has Tip 3, a fraction in DastVd that the panel shows cut to
// 2, and several filled cells that an edit can lose. The helmet is the row for clashing names and
// kinds. Tip 11 lies outside the ten kinds, so with the filters as they start the grid leaves that
// row out, though the file still counts three names.
const QStringList itemRows{
    itemRow(QStringLiteral("Броня воина"), {{"Tip", 3}, {"TrTitul", 10}, {"TrS", 12}, {"DastFD", 7}, {"DastVd", 2.5}}),
    itemRow(QStringLiteral("Шлем"), {{"Tip", 1}}),
    itemRow(QStringLiteral("Непонятная вещь"), {{"Tip", 11}, {"TrS", 3}}),
};
// The panel's 24 number fields, in the same order as the columns in numberColumns. The tests walk
// the two lists separately, so nothing here would notice if the orders drifted apart.
const char* const numberFields[] = {"EdTrebTit", "EdTrebStep", "EdTrebS",  "EdTrebL", "EdTrebMt", "EdTrebVn",
                                    "EdTrebZ",   "EdTrebVz",   "EdTrebVd", "EdTrebO", "EdBonS",   "EdBonL",
                                    "EdBonMt",   "EdBonVn",    "EdBonZ",   "EdBonVz", "EdBonVd",  "EdBonO",
                                    "EdBonFA",   "EdBonFD",    "EdBonMA",  "EdBonMD", "EdBonHls", "EdBonPr"};
const char* const numberColumns[] = {"TrTitul", "TrStepen", "TrS",    "TrL",    "TrMt",      "TrVn",
                                     "TrZ",     "TrVz",     "TrVd",   "TrO",    "DastS",     "DastL",
                                     "DastMt",  "DastVn",   "DastZ",  "DastVz", "DastVd",    "DastO",
                                     "DastFA",  "DastFD",   "DastMA", "DastMD", "DastHeals", "DastPran"};
}

// Each test drives the window by object name and then looks in two places: the grid's table for
// the current row and its state, and Shmot.db itself through stored() and storedNames(). The
// second look matters because the table can hold a pending row or a changed cell that never
// reached the file. An error box that a test expects must be taken by that test, since cleanup()
// fails on one left over.
class ItemEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return f->find<QPushButton>(QString::fromLatin1(name)); }
    QComboBox* kind() { return f->find<QComboBox>(QStringLiteral("ComboTipShm")); }
    CatalogueGrid* grid() { return f->find<CatalogueGrid>(QStringLiteral("DBGrid1")); }
    bool panelOpen() { return !f->find<QFrame>(QStringLiteral("Panel28"))->isHidden(); }
    QString shmot() const { return f->path(QStringLiteral("Shmot.db")); }
    // Reads the cell from the file, not from the grid's table. A blank cell comes back as an
    // invalid QVariant, which is how the tests tell a blank from a stored 0.
    QVariant stored(const QString& name, const char* column) {
        return storedCell(shmot(), TableSchema::items(), name, column);
    }
    // Makes the named row current and checks that the table followed the grid. The row must be
    // listed under the present filters. A failed QCOMPARE leaves this helper but not the test that
    // called it, so the steps after it still run.
    void select(const QString& name) {
        grid()->setCurrentIndex(grid()->model()->index(gridRow(grid(), name), 0));
        QCOMPARE(grid()->table().FieldByName(u"Name").AsString(), name);
    }

private Q_SLOTS:
    // A new fixture for every test and every data row, so rows changed or deleted by one never
    // reach the next. The editor is the second tab, index 1, and has to be showing before its
    // buttons are clicked.
    void init() {
        f = std::make_unique<Fixture>(itemRows);
        f->find<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    }
    // Events still queued are handled first, so an error box they raise is recorded before the
    // check and counted against the test that caused it.
    void cleanup() {
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void startLayout() {
        auto* label = f->find<QLabel>(QStringLiteral("Label9"));
        QCOMPARE(label->text(), QStringLiteral("Здесь Вы можете добавлять, изменять и удалять шмот."));
        QCOMPARE(label->font().pixelSize(), 17);
        QCOMPARE(label->pos(), QPoint(4, 5));
        QVERIFY(!panelOpen());
        QCOMPARE(f->find<QFrame>(QStringLiteral("Panel28"))->geometry(), QRect(3, 38, 659, 238));
        QCOMPARE(button("Button5")->text(), QStringLiteral("Редактировать"));
        QCOMPARE(button("Button5")->toolTip(), QStringLiteral("Редактировать выделенную запись"));
        QCOMPARE(button("Button12")->text(), QStringLiteral("Обновить"));
        QCOMPARE(button("Button12")->geometry(), QRect(259, 290, 75, 25));
        QCOMPARE(button("Button3")->toolTip(), QStringLiteral("Подтвердить добавление/изменение записи"));
        QCOMPARE(button("Button9")->geometry(), QRect(168, 202, 75, 25));
        QCOMPARE(edit("EdName")->text(), QStringLiteral("Наименование"));
        QCOMPARE(kind()->currentText(), QStringLiteral("Тип шмота"));
        // The box is editable: the prompt is text in its line edit and not one of the ten entries,
        // so a kind is still unchosen.
        QCOMPARE(kind()->currentIndex(), -1);
        QCOMPARE(kind()->count(), 10);
        QCOMPARE(kind()->itemText(2), QStringLiteral("Броня/Роба"));
        QCOMPARE(f->find<QFrame>(QStringLiteral("Panel31"))->geometry(), QRect(514, 8, 133, 179));
        QCOMPARE(f->find<QFrame>(QStringLiteral("Panel30"))->toolTip(), QStringLiteral("Добаляемые статы"));
        for (const char* name : numberFields) {
            QCOMPARE(edit(name)->text(), QStringLiteral("0"));
            QCOMPARE(edit(name)->size(), QSize(41, 21));
        }
        // The parent is checked along with the position because pos() is relative to it: the same
        // numbers in another panel would be another place on the page.
        QCOMPARE(edit("EdTrebVd")->parentWidget()->objectName(), QStringLiteral("Panel29"));
        QCOMPARE(edit("EdTrebVd")->pos(), QPoint(177, 95));
        QCOMPARE(edit("EdBonPr")->parentWidget()->objectName(), QStringLiteral("Panel31"));
        QCOMPARE(edit("EdBonPr")->pos(), QPoint(54, 149));
        const QString right = f->find<QPlainTextEdit>(QStringLiteral("Memo3"))->toPlainText();
        QCOMPARE(right.split(QLatin1Char('\n')).last(), QStringLiteral("10  - кольца"));
    }

    // Buttons 1, 2, 5, the legends and the type legend keep to the bottom, the type legend
    // stretches; Button12, the label and the panel stay put.
    void anchoring() {
        QWidget* page = grid()->parentWidget();
        const QPoint b1 = button("Button1")->pos(), legend = f->find<QLabel>(QStringLiteral("StaticText7"))->pos();
        auto* panel27 = f->find<QFrame>(QStringLiteral("Panel27"));
        const QRect types = panel27->geometry();
        const QSize before = page->size();
        // The growth in height is checked to arrive in full at the page, 140 for 140, while the
        // growth in width is measured, as the expected width of Panel27 depends on it. The events
        // must run first, or the sizes read below could still be the old ones.
        f->window().resize(f->window().width() + 170, f->window().height() + 140);
        QCoreApplication::processEvents();
        const int dh = page->height() - before.height(), dw = page->width() - before.width();
        QCOMPARE(dh, 140);
        QCOMPARE(button("Button1")->pos(), b1 + QPoint(0, dh));
        QCOMPARE(f->find<QLabel>(QStringLiteral("StaticText7"))->pos(), legend + QPoint(0, dh));
        QCOMPARE(panel27->geometry(), QRect(types.x(), types.y() + dh, types.width() + dw, types.height()));
        QCOMPARE(button("Button12")->pos(), QPoint(259, 290));
        QCOMPARE(f->find<QFrame>(QStringLiteral("Panel28"))->pos(), QPoint(3, 38));
    }

    // The example row: exactly Tip 10, TrTitul 15, DastO 10, every other number blank.
    void addRingOfFire() {
        clickWidget(button("Button1"));
        // While the panel is open the grid and Button12 are hidden, and a successful "Подтвердить"
        // brings the grid back.
        QVERIFY(panelOpen());
        QVERIFY(grid()->isHidden());
        QVERIFY(button("Button12")->isHidden());
        edit("EdName")->setText(QStringLiteral("Кольцо огня +10"));
        // Tip is the index in the list plus one: index 9 is stored as 10, and a stored Tip 3 is
        // shown as index 2.
        kind()->setCurrentIndex(9);
        edit("EdTrebTit")->setText(QStringLiteral("15"));
        edit("EdBonO")->setText(QStringLiteral("10"));
        clickWidget(button("Button3"));
        QVERIFY(!panelOpen());
        QVERIFY(!grid()->isHidden());
        const QString ring = QStringLiteral("Кольцо огня +10");
        QCOMPARE(stored(ring, "Tip"), QVariant(10.0));
        QCOMPARE(stored(ring, "TrTitul"), QVariant(15.0));
        QCOMPARE(stored(ring, "DastO"), QVariant(10.0));
        // The untouched fields show "0", yet their cells must be blank in the file, not 0. qstrcmp
        // gives 0 for equal strings, so the condition skips the two columns that were filled.
        for (const char* column : numberColumns)
            if (qstrcmp(column, "TrTitul") && qstrcmp(column, "DastO")) QCOMPARE(stored(ring, column), QVariant());
        // The new row takes its place by name, not at the end, and the Tip 11 row stays out of the
        // list.
        QCOMPARE(gridNames(grid()), (QStringList{QStringLiteral("Броня воина"), ring, QStringLiteral("Шлем")}));
    }

    // "Редактировать" fills the panel from the row; another type than 1 to 10 chooses no kind.
    void editFillsThePanel_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("kindText");
        QTest::addColumn<QString>("trs");
        QTest::newRow("Tip 3") << "Броня воина" << 2 << "Броня/Роба"
                               << "12";
        QTest::newRow("Tip 11") << "Непонятная вещь" << -1 << ""
                                << "3";
    }
    // Runs the panel through edit, cancel, add, clear and cancel in one go. The order matters: the
    // check after "Добавить" has a meaning only because "Редактировать" filled the fields just
    // before, and the clearing is tested on fields known to be full.
    void editFillsThePanel() {
        QFETCH(QString, row);
        QFETCH(int, index);
        QFETCH(QString, kindText);
        QFETCH(QString, trs);
        f->find<QAction>(QStringLiteral("N26"))->trigger();  // filtering off, so Tip 11 is listed too
        select(row);
        clickWidget(button("Button5"));
        QVERIFY(panelOpen());
        QCOMPARE(grid()->table().State(), TableState::Edit);
        QCOMPARE(edit("EdName")->text(), row);
        QCOMPARE(kind()->currentIndex(), index);
        QCOMPARE(kind()->currentText(), kindText);
        QCOMPARE(edit("EdTrebS")->text(), trs);
        // This cell is blank in both rows, and a blank cell reads as "0" in the panel.
        QCOMPARE(edit("EdBonMD")->text(), QStringLiteral("0"));
        // The fields keep their contents: "Добавить" after "Отмена" shows them again.
        clickWidget(button("Button4"));
        QCOMPARE(grid()->table().State(), TableState::Browse);
        clickWidget(button("Button1"));
        QCOMPARE(edit("EdTrebS")->text(), trs);
        QCOMPARE(edit("EdName")->text(), row);
        // Clearing leaves the name and the kind empty and does not bring back the prompts seen at
        // the start; the number fields return to "0", not to empty text, which "Подтвердить" would
        // refuse.
        clickWidget(button("Button9"));
        QCOMPARE(edit("EdName")->text(), QString());
        QCOMPARE(kind()->currentText(), QString());
        QCOMPARE(kind()->currentIndex(), -1);
        QCOMPARE(edit("EdTrebS")->text(), QStringLiteral("0"));
        clickWidget(button("Button4"));
    }

    // A 0 in an edited row clears the cell: the panel stores what it shows. Before, a stored 12
    // silently stayed.
    void zeroClearsAnEditedCell() {
        select(QStringLiteral("Броня воина"));
        clickWidget(button("Button5"));
        QCOMPARE(edit("EdBonVd")->text(), QStringLiteral("2"));  // 2.5 reads 2
        edit("EdTrebS")->setText(QStringLiteral("0"));
        // Leading spaces and a plus sign are accepted as part of a number, so "  +8" is stored as
        // 8.
        edit("EdBonFD")->setText(QStringLiteral("  +8"));
        clickWidget(button("Button3"));
        QVERIFY(!panelOpen());
        const QString armour = QStringLiteral("Броня воина");
        QCOMPARE(stored(armour, "TrS"), QVariant());
        QCOMPARE(stored(armour, "DastFD"), QVariant(8.0));
        // TrTitul and Tip were not touched in the panel and must come through the confirmation
        // unchanged.
        QCOMPARE(stored(armour, "TrTitul"), QVariant(10.0));
        QCOMPARE(stored(armour, "Tip"), QVariant(3.0));
        // AsInteger gives 0 for a blank cell, so this line alone could not tell a cleared cell
        // from a stored 0; the check of the file above does that.
        QCOMPARE(grid()->table().FieldByName(u"TrS").AsInteger(), 0);
    }

    // A bad field stops "Подтвердить": error box, nothing stored, the panel stays open;
    // "Отмена" then leaves the catalogue as it was.
    void badFieldStopsConfirm_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "EdBonS"
                                 << "abc";
        QTest::newRow("digits and letters") << "EdTrebTit"
                                            << "12a";
        QTest::newRow("empty") << "EdBonPr"
                               << "";
        QTest::newRow("fraction") << "EdTrebL"
                                  << "1.5";
        // 2147483647 is the largest signed 32-bit number, so this text is the first one past it.
        QTest::newRow("beyond 32 bits") << "EdBonFA"
                                        << "2147483648";
    }
    void badFieldStopsConfirm() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        select(QStringLiteral("Броня воина"));
        clickWidget(button("Button5"));
        // A valid change beside the bad field shows whether the refusal covers the whole row: had
        // the good fields been stored first, TrTitul would be 20 instead of 10. In the "digits and
        // letters" row the next line overwrites this 20, as the bad field is the same one.
        edit("EdTrebTit")->setText(QStringLiteral("20"));
        edit(field.toLatin1().constData())->setText(text);
        clickWidget(button("Button3"));
        // Taking the errors also empties the record, without which cleanup() would fail the test
        // for the box it expects.
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY(panelOpen());
        QCOMPARE(stored(QStringLiteral("Броня воина"), "TrTitul"), QVariant(10.0));
        clickWidget(button("Button4"));
        QVERIFY(!panelOpen());
        QCOMPARE(stored(QStringLiteral("Броня воина"), "TrTitul"), QVariant(10.0));
        // The table's own row is checked as well as the file, so that a value left over from the
        // cancelled edit would show up here.
        QCOMPARE(grid()->table().FieldByName(u"TrTitul").AsInteger(), 10);
    }

    // A name used by another row keeps the panel open for correction, the row pending.
    void clashingNameKeepsThePanel() {
        clickWidget(button("Button1"));
        // The stored name is "Шлем": names clash without regard to case.
        edit("EdName")->setText(QStringLiteral("шлем"));
        kind()->setCurrentIndex(0);
        edit("EdBonS")->setText(QStringLiteral("4"));
        clickWidget(button("Button3"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QVERIFY(panelOpen());
        // The row was not posted, so the file still has its three names, and the second
        // "Подтвердить" below completes this same insertion.
        QCOMPARE(grid()->table().State(), TableState::Insert);
        QCOMPARE(storedNames(shmot(), TableSchema::items()).size(), 3);
        // Corrected; a field set back to 0 meanwhile is stored as the panel shows it.
        edit("EdName")->setText(QStringLiteral("Шлем мага"));
        // The refused attempt may already have put 4 in the pending row. The second attempt has to
        // write the 0 as a blank over it; skipping zero fields would let the 4 through to the
        // file.
        edit("EdBonS")->setText(QStringLiteral("0"));
        clickWidget(button("Button3"));
        QVERIFY(!panelOpen());
        QCOMPARE(stored(QStringLiteral("Шлем мага"), "Tip"), QVariant(1.0));
        QCOMPARE(stored(QStringLiteral("Шлем мага"), "DastS"), QVariant());
    }

    // Typed text in the kind box chooses no kind, also once Enter is pressed or the focus
    // leaves the box, when the text names a kind: an edited row keeps its Tip, a new row has
    // none.
    void typedKindIsNotRead_data() {
        QTest::addColumn<QString>("row");  // empty: a new row
        QTest::addColumn<QVariant>("tip");
        QTest::newRow("edited row") << QStringLiteral("Шлем") << QVariant(1.0);
        QTest::newRow("new row") << QString() << QVariant();
    }
    // Goes through the ways typed text could turn into a choice, Enter and loss of focus, and
    // checks the index after each stretch before confirming. An empty row name in the data selects
    // the path through "Добавить".
    void typedKindIsNotRead() {
        QFETCH(QString, row);
        QFETCH(QVariant, tip);
        // Keyboard focus moves between widgets only in an active window, and the steps below
        // depend on real focus changes.
        QVERIFY(QTest::qWaitForWindowActive(&f->window()));
        if (row.isEmpty()) {
            clickWidget(button("Button1"));
            edit("EdName")->setText(QStringLiteral("Новая вещь"));
        } else {
            select(row);
            clickWidget(button("Button5"));
            QCOMPARE(kind()->currentIndex(), 0);
        }
        kind()->lineEdit()->setFocus();
        // Selecting everything makes the typed text replace what the box shows instead of being
        // added to it.
        kind()->lineEdit()->selectAll();
        typeText(kind()->lineEdit(), QStringLiteral("Кольцо"));
        QCOMPARE(kind()->currentIndex(), -1);
        QTest::keyClick(kind()->lineEdit(), Qt::Key_Return);
        // Moving to another field makes the kind box lose focus, the last moment at which an
        // editable box might match its text to an entry.
        edit("EdTrebTit")->setFocus();
        QVERIFY(!kind()->lineEdit()->hasFocus());
        QCOMPARE(kind()->currentIndex(), -1);
        QCOMPARE(kind()->currentText(), QStringLiteral("Кольцо"));
        clickWidget(button("Button3"));
        QVERIFY(!panelOpen());
        // The two outcomes differ: with no kind chosen the edited row keeps its stored Tip 1,
        // while the new row gets a blank one.
        QCOMPARE(stored(row.isEmpty() ? QStringLiteral("Новая вещь") : row, "Tip"), tip);
    }

    // A kind picked in the drop-down list counts, whatever was typed before.
    void kindPickedFromTheListCounts() {
        QVERIFY(QTest::qWaitForWindowActive(&f->window()));
        select(QStringLiteral("Шлем"));
        clickWidget(button("Button5"));
        // The text is typed first so that the box stands at no choice, with a text that names
        // another kind. The pick below has to override both.
        kind()->lineEdit()->setFocus();
        kind()->lineEdit()->selectAll();
        typeText(kind()->lineEdit(), QStringLiteral("Кольцо"));
        kind()->showPopup();
        QAbstractItemView* list = kind()->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex shield = list->model()->index(3, 0);
        // The entry must be inside the visible part of the list, as the click goes to the centre
        // of its rectangle on the viewport. The list opens and closes with events, so both are
        // waited for.
        list->scrollTo(shield);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(shield).center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(kind()->currentIndex(), 3);
        QCOMPARE(kind()->currentText(), QStringLiteral("Щит"));
        clickWidget(button("Button3"));
        QVERIFY(!panelOpen());
        // Index 3 is stored as Tip 4, replacing the helmet's 1.
        QCOMPARE(stored(QStringLiteral("Шлем"), "Tip"), QVariant(4.0));
    }

    void deleteAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Отмена") << false;
        QTest::newRow("Да") << true;
    }
    // Both answers take the same path, so the expected results follow from the flag: after "Да"
    // the name is gone from the file, after "Отмена" it is still there.
    void deleteAsks() {
        QFETCH(bool, yes);
        select(QStringLiteral("Броня воина"));
        QString title, text;
        // The answer is arranged before the click because the question comes up while the click is
        // being handled. The title and text are filled in at that time and can be read only
        // afterwards.
        answerNextBox(yes ? QStringLiteral("Да") : QStringLiteral("Отмена"), &title, &text);
        clickWidget(button("Button2"));
        QCOMPARE(text, QStringLiteral("Удалить выбранную запись?"));
        QCOMPARE(storedNames(shmot(), TableSchema::items()).contains(QStringLiteral("Броня воина")), !yes);
        // Another list in the window has to follow the deletion too. It starts with two rows,
        // since the filter hides the Tip 11 one, and has one left after "Да".
        QCOMPARE(f->find<QListView>(QStringLiteral("DBLookupListBox1"))->model()->rowCount(), yes ? 1 : 2);
    }

    // With no current row (the filter lets nothing through) "Удалить" fails and changes nothing.
    void deleteWithoutCurrentRowFails() {
        // Triggering the ten type entries switches off the types that were let through, which
        // leaves the grid empty while the file keeps its three rows.
        for (const char* type : {"N6", "N7", "N8", "N9", "N10", "N11", "N12", "N13", "N14", "N15"})
            f->find<QAction>(QString::fromLatin1(type))->trigger();
        QCOMPARE(grid()->model()->rowCount(), 0);
        // The queued answer is yes, so rows that survive cannot be put down to a refused question:
        // the deletion itself has to fail with an error.
        Boxes::queueAnswer(true);
        clickWidget(button("Button2"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(storedNames(shmot(), TableSchema::items()).size(), 3);
    }

    // The menu entries over the grid run "Редактировать" and "Удалить".
    void menuEntriesOverTheGrid() {
        select(QStringLiteral("Шлем"));
        f->find<QAction>(QStringLiteral("N16"))->trigger();
        QVERIFY(panelOpen());
        QCOMPARE(edit("EdName")->text(), QStringLiteral("Шлем"));
        // The panel is closed first, so the deletion starts from a table that is browsing, with no
        // edit open.
        clickWidget(button("Button4"));
        Boxes::queueAnswer(true);
        f->find<QAction>(QStringLiteral("N17"))->trigger();
        QVERIFY(!storedNames(shmot(), TableSchema::items()).contains(QStringLiteral("Шлем")));
    }

    // A pending row dropped by a filter rebuild on the main page: "Подтвердить" fails, "Отмена"
    // closes the panel.
    void confirmWithoutPendingRowFails() {
        clickWidget(button("Button1"));
        // Adding has put the table in the Insert state. The rebuild drops that row and the table
        // goes back to Browse while the panel stays open, so panel and table no longer agree.
        f->find<QAction>(QStringLiteral("N18"))->trigger();
        QCOMPARE(grid()->table().State(), TableState::Browse);
        clickWidget(button("Button3"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QVERIFY(panelOpen());
        // "Отмена" must work with nothing left to cancel, or the panel could not be closed.
        clickWidget(button("Button4"));
        QVERIFY(!panelOpen());
        QCOMPARE(storedNames(shmot(), TableSchema::items()).size(), 3);
    }
};

// Supplies main() with a QApplication and runs the slots. As the class with Q_OBJECT lives in a
// .cpp file, the .moc has to be included after it.
QTEST_MAIN(ItemEditorTest)
#include "ItemEditorTest.moc"
