// The two catalogue grids on the real window: columns, typing, keys, refusals and the table
// they share with the lists of the main page.
#include "catalogue/GridTestSupport.h"
#include "platform/table/TableModel.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include "support/PaintCount.h"
#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <sqlite3.h>

namespace {
// Each entry is an SQL statement that fills a row of the items file; keyReachingTheGrid passes the
// result of the same helper to runSql. The rows stand in name order, and their types 2, 10 and 1
// all differ, so a type filter can single out any of them.
const QStringList itemRows{
    itemRow(QStringLiteral("Амулет силы"), {{"Tip", 2}, {"TrS", 12}, {"DastS", 5}}),
    itemRow(QStringLiteral("Кольцо воды"), {{"Tip", 10}, {"TrTitul", 5}, {"DastVd", 2.5}}),
    itemRow(QStringLiteral("Шлем"), {{"Tip", 1}}),
};
const QStringList buffRows{
    buffRow(QStringLiteral("Порох силы"), {{"Tip", 1}, {"Rang", 2}, {"DastS", 3}}),
    buffRow(QStringLiteral("Мантра воды"), {{"Tip", 2}, {"Rang", 1}}),
};
}

// Each test gets its own window and its own two catalogue files from init. The helpers drive the
// real widgets by key and mouse, and results are checked twice where it matters: in the grid,
// which may show a row still pending, and with storedCell or storedNames, which take the path of
// the file and show what was really saved.
class CatalogueGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Turns to the page holding the grid before returning it, since a hidden grid takes no focus
    // and does not follow its table. Asking for one grid hides the other, so a test using both has
    // to finish with the first before it asks for the second.
    CatalogueGrid* grid(const QString& name) {
        auto* pages = f->find<QTabWidget>(QStringLiteral("PageControl1"));
        pages->setCurrentIndex(name == QLatin1String("DBGrid1") ? 1 : 2);
        return f->find<CatalogueGrid>(name);
    }
    QString shmot() const { return f->path(QStringLiteral("Shmot.db")); }
    // Gives the text as the grid shows it, a pending edit included. For a row not in the grid the
    // index is invalid and the text comes back empty.
    QString cellText(CatalogueGrid* g, const QString& rowName, const char* column) {
        return g->model()->index(gridRow(g, rowName), g->gridColumn(QString::fromLatin1(column))).data().toString();
    }
    // Types `text` into a cell and presses Enter.
    void typeAndEnter(CatalogueGrid* g, int row, const char* column, const QString& text) {
        QWidget* editor = startEditing(g, row, g->gridColumn(QString::fromLatin1(column)));
        // A failed check leaves only this helper, not the test that called it, though the test is
        // still marked as failed.
        QVERIFY(editor);
        typeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<Fixture>(itemRows, buffRows);
        // Key presses and focus changes work as for a player only in an active window, so no test
        // starts before the window system has made it so.
        f->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f->window()));
    }
    // Runs after every test and fails it if an error box was recorded that the test did not take
    // itself. A test that expects a refusal must therefore call takeRecordedErrors before it ends.
    void cleanup() {
        // Work still queued may report an error of its own, so it is let through before the errors
        // are counted.
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void columns_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("items") << "DBGrid1" << QStringList{"Наименование", "Тип шмота", "Требует: Титул",
                                                           "Степень",      "Силы",      "Ловкости",
                                                           "Меткости",     "Выноса",    "Земли",
                                                           "Воздуха",      "Воды",      "Огня",
                                                           "Дает: Силы",   "Ловкости",  "Меткости",
                                                           "Выноса",       "Земли",     "Воздуха",
                                                           "Воды",         "Огня",      "ФА",
                                                           "ФЗ",           "МА",        "МЗ",
                                                           "Жизней",       "Праны"}
                               << QStringList{"Name",   "Tip",    "TrTitul", "TrStepen",  "TrS",     "TrL",   "TrMt",
                                              "TrVn",   "TrZ",    "TrVz",    "TrVd",      "TrO",     "DastS", "DastL",
                                              "DastMt", "DastVn", "DastZ",   "DastVz",    "DastVd",  "DastO", "DastFA",
                                              "DastFD", "DastMA", "DastMD",  "DastHeals", "DastPran"};
        // Name is shown twice in this grid, at the front and again as column 32, so a column title
        // or field name does not always point to a single column here.
        QTest::newRow("buffs") << "DBGrid2"
                               << QStringList{"Наименование",
                                              "Уровень",
                                              "Порох/Мантра",
                                              "Родственность",
                                              "Требует: Силы",
                                              "Ловкости",
                                              "Меткости",
                                              "Выноса",
                                              "Земли",
                                              "Воздуха",
                                              "Воды",
                                              "Огня",
                                              "Дает: Силы",
                                              "Ловкости",
                                              "Меткости",
                                              "Выноса",
                                              "Земли",
                                              "Воздуха",
                                              "Воды",
                                              "Огня",
                                              "ФА",
                                              "ФЗ",
                                              "МА",
                                              "МЗ",
                                              "Жизней",
                                              "Праны",
                                              "Название в игре",
                                              "Время действия",
                                              "Время перезарядки",
                                              "Время восстановления",
                                              "Дальность действия",
                                              "Радиус действия",
                                              "Наименование",
                                              "Индекс рисунка",
                                              "Пояснения"}
                               << QStringList{"Name",      "Rang",      "Tip",      "Rod",     "TrS",       "TrL",
                                              "TrMt",      "TrVn",      "TrZ",      "TrVz",    "TrVd",      "TrO",
                                              "DastS",     "DastL",     "DastMt",   "DastVn",  "DastZ",     "DastVz",
                                              "DastVd",    "DastO",     "DastFA",   "DastFD",  "DastMA",    "DastMD",
                                              "DastHeals", "DastPran",  "RealName", "TimeDey", "TimeRel",   "TimeRef",
                                              "DalDey",    "RadiusDey", "Name",     "Pictur",  "Poyasnenie"};
    }
    void columns() {
        QFETCH(QString, grid);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, shown);
        CatalogueGrid* g = this->grid(grid);
        QStringList gotTitles, gotShown;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            gotTitles << g->model()->headerData(c, Qt::Horizontal).toString();
            // The grid shows the fields in its own order, so its column number is first turned
            // into the table's column number before the schema is asked for the name.
            gotShown << g->table().schema().columns[size_t(g->tableModel()->tableColumn(c))].name;
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotShown, shown);
        QVERIFY(g->horizontalHeader()->sectionsMovable());
        QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(!g->verticalHeader()->isHidden());
    }

    // Colour and title alignment of a few telling columns.
    void look_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("column");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("left");
        // An invalid QColor stands for a column that must give no background at all, so the view's
        // own colour shows.
        QTest::newRow("item name") << "DBGrid1" << 0 << QColor() << false;
        QTest::newRow("item type") << "DBGrid1" << 1 << QColor(255, 185, 250) << true;
        QTest::newRow("title requirement") << "DBGrid1" << 2 << QColor(255, 255, 176) << false;
        QTest::newRow("first stat bonus") << "DBGrid1" << 12 << QColor(128, 255, 128) << true;
        QTest::newRow("lives") << "DBGrid1" << 24 << QColor(176, 197, 255) << false;
        QTest::newRow("kinship") << "DBGrid2" << 3 << QColor(255, 185, 255) << false;
        QTest::newRow("level") << "DBGrid2" << 1 << QColor(255, 185, 250) << false;
        QTest::newRow("real name") << "DBGrid2" << 26 << QColor(255, 185, 250) << true;
        QTest::newRow("second name") << "DBGrid2" << 32 << QColor() << true;
    }
    void look() {
        QFETCH(QString, grid);
        QFETCH(int, column);
        QFETCH(QColor, colour);
        QFETCH(bool, left);
        CatalogueGrid* g = this->grid(grid);
        const QVariant background = g->model()->index(0, column).data(Qt::BackgroundRole);
        // Both sides must agree on whether there is a colour; the value is compared only when one
        // is expected.
        QCOMPARE(background.isValid(), colour.isValid());
        if (colour.isValid()) QCOMPARE(background.value<QBrush>().color(), colour);
        const auto align = g->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(bool(align & Qt::AlignLeft), left);
    }

    // The grids draw their cells themselves, for speed: pixel for pixel as the style would,
    // with the current cell focused and selected, coloured columns, numbers, a name too long for
    // its column (elided) and a text of two lines.
    void cellsPaintAsTheStyleDoes() {
        // Takes a picture of the grid with its own delegate and another with a plain
        // QStyledItemDelegate, and compares them pixel by pixel. Nothing else may change between
        // the two pictures, focus and current cell included.
        auto sameAsStyled = [](CatalogueGrid* g) {
            auto shot = [g] {
                QImage image(g->viewport()->size(), QImage::Format_ARGB32);
                // A new QImage holds whatever was in memory, so pixels the grid leaves alone would
                // differ at random without this fill.
                image.fill(Qt::transparent);
                g->viewport()->render(&image);
                return image;
            };
            const QImage drawn = shot();
            QAbstractItemDelegate* own = g->itemDelegate();
            QStyledItemDelegate plain;
            g->setItemDelegate(&plain);
            const QImage styled = shot();
            // The view does not own its delegate. The plain one lives on the stack and must be
            // taken out again before the lambda returns, or the grid would keep a dangling
            // pointer.
            g->setItemDelegate(own);
            return drawn == styled;
        };
        CatalogueGrid* items = grid(QStringLiteral("DBGrid1"));
        items->table().Insert();
        items->table().FieldByName(u"Name").setString(QStringLiteral("Очень длинное имя вещи, которое не помещается"));
        // Without a type the new row would have a blank Tip, and the type filter in force would
        // hide it, leaving the long name out of the picture.
        items->table().FieldByName(u"Tip").setInteger(7);
        items->table().Post();
        items->setFocus();
        // Column 1 has a background colour of its own, so the current cell shows selection, focus
        // and column colour together.
        items->setCurrentIndex(items->model()->index(1, 1));
        QCoreApplication::processEvents();
        QVERIFY(sameAsStyled(items));

        CatalogueGrid* buffs = grid(QStringLiteral("DBGrid2"));
        buffs->table().Edit();
        buffs->table().FieldByName(u"Poyasnenie").setString(QStringLiteral("в две\nстроки"));
        buffs->table().Post();
        const int last = buffs->gridColumn(u"Poyasnenie");
        buffs->setFocus();
        buffs->setCurrentIndex(buffs->model()->index(0, last));
        // The explanations are the last of 35 columns, so the grid has to be scrolled sideways
        // before the two-line text can be in the picture.
        buffs->scrollTo(buffs->currentIndex());
        QCoreApplication::processEvents();
        // Guards the comparison that follows: if the text had gone into another row, two pictures
        // of an empty cell would match and prove nothing.
        QVERIFY(!buffs->model()->index(0, last).data().toString().isEmpty());
        QVERIFY(sameAsStyled(buffs));
    }

    // A change of the shown grid's rows is laid out before the window paints and painted once.
    void newRowsArePaintedOnce() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        // Paints left over from showing the page are let through first, so that the counter sees
        // only what the filter causes.
        QCoreApplication::processEvents();
        PaintCount paints;
        g->viewport()->installEventFilter(&paints);
        g->table().setFilter(QStringLiteral("Tip=10"));
        // One round would be enough for the expected paint. The further rounds give a second,
        // unwanted paint the chance to arrive and be counted.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        g->viewport()->removeEventFilter(&paints);
        QCOMPARE(g->model()->rowCount(), 1);
        QCOMPARE(paints.count, 1);
    }

    void placesAndLegends() {
        // The design positions hold at the window's first size; anchored controls then keep
        // their distances from the page's edges as the window grows.
        CatalogueGrid* items = grid(QStringLiteral("DBGrid1"));
        QCOMPARE(items->toolTip(), QStringLiteral("Таблица шмота с параметрами. Правая кнопка - дополнительное меню."));
        QCOMPARE(items->geometry(), QRect(0, 37, 714, 236));
        CatalogueGrid* buffs = grid(QStringLiteral("DBGrid2"));
        QCOMPARE(buffs->geometry(), QRect(0, 37, 714, 360));
        QCOMPARE(buffs->columnWidth(3), 82);
        QCOMPARE(buffs->toolTip(), QString());
        auto* legend = f->find<QLabel>(QStringLiteral("StaticText56"));
        QCOMPARE(legend->text(),
                 QStringLiteral(" Они обязательны для заполнения! Подробнее о них - в справке по данному окну."));
        QCOMPARE(legend->geometry(), QRect(11, 484, 537, 17));
        QCOMPARE(legend->font().pixelSize(), 13);
        QCOMPARE(f->find<QLabel>(QStringLiteral("StaticText24"))->geometry().topLeft(), QPoint(11, 383));

        // Both grids stretch with the window, the legends keep to the bottom left.
        f->window().resize(f->window().width() + 170, f->window().height() + 140);
        QCoreApplication::processEvents();
        // The grid keeps its top left corner and takes up all the growth: 714 + 170 wide and 360 +
        // 140 high. The legend below moves down by the same 140 without moving sideways.
        QCOMPARE(buffs->geometry(), QRect(0, 37, 714 + 170, 360 + 140));
        QCOMPARE(legend->geometry().topLeft(), QPoint(11, 484 + 140));
    }

    void modelsPassTheTester() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        // The testers check their models at each change they signal, so the steps below are chosen
        // to insert, edit, store, filter and delete. The grid's own model and the table model
        // beneath it are watched separately.
        QAbstractItemModelTester tester(g->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sourceTester(g->tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTest::keyClick(g, Qt::Key_Insert);
        // The type goes in ahead of the name, because a row stored with a blank Tip would vanish
        // behind the type filter. The current row is asked for anew each time, as storing may move
        // the row to its place in name order.
        typeAndEnter(g, g->table().currentRow(), "Tip", QStringLiteral("4"));
        typeAndEnter(g, g->table().currentRow(), "Name", QStringLiteral("Щит"));
        typeAndEnter(g, gridRow(g, QStringLiteral("Шлем")), "DastFA", QStringLiteral("3"));
        f->find<QAction>(QStringLiteral("N6"))->trigger();
        // The answer is queued before the key press, since the question is asked while that key is
        // being handled.
        Boxes::queueAnswer(true);
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        // Four rows come down to two: the filter action hides one and the confirmed deletion
        // removes another.
        QCOMPARE(gridNames(g), (QStringList{QStringLiteral("Кольцо воды"), QStringLiteral("Щит")}));
    }

    // Whatever is typed into a cell, Enter stores it at once; the drop-down cells included.
    void typingAndEnterStores_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("item number") << "DBGrid1"
                                     << "Амулет силы"
                                     << "TrS"
                                     << "7" << QVariant(7.0);
        // The exponent form is accepted while typing and stored as the plain number: -1.5 times 10
        // is -15.
        QTest::newRow("item fraction") << "DBGrid1"
                                       << "Амулет силы"
                                       << "DastS"
                                       << "-1.5e1" << QVariant(-15.0);
        QTest::newRow("item type list") << "DBGrid1"
                                        << "Шлем"
                                        << "Tip"
                                        << "9" << QVariant(9.0);
        // Backspace wipes the old value, and the emptied cell is stored as blank, which reads back
        // as an invalid QVariant and not as zero.
        QTest::newRow("item cleared") << "DBGrid1"
                                      << "Амулет силы"
                                      << "TrS"
                                      << "\b" << QVariant();
        QTest::newRow("buff number") << "DBGrid2"
                                     << "Порох силы"
                                     << "Rod"
                                     << "4" << QVariant(4.0);
        QTest::newRow("buff kind list") << "DBGrid2"
                                        << "Мантра воды"
                                        << "Tip"
                                        << "1" << QVariant(1.0);
        QTest::newRow("buff text") << "DBGrid2"
                                   << "Порох силы"
                                   << "Poyasnenie"
                                   << "Даёт силу" << QVariant(QStringLiteral("Даёт силу"));
    }
    void typingAndEnterStores() {
        QFETCH(QString, grid);
        QFETCH(QString, row);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        CatalogueGrid* g = this->grid(grid);
        typeAndEnter(g, gridRow(g, row), column.toLatin1().constData(), typed);
        QCOMPARE(g->table().State(), TableState::Browse);
        const bool items = grid == QLatin1String("DBGrid1");
        // The value is read back from the file of the grid in question, so a cell that changed
        // only on the screen would fail.
        QCOMPARE(storedCell(f->path(items ? QStringLiteral("Shmot.db") : QStringLiteral("Obkast.db")),
                            items ? TableSchema::items() : TableSchema::buffs(), row, column.toLatin1().constData()),
                 stored);
    }

    // Letters cannot be typed at all; a text of number characters that is still no number is
    // refused with the error box, and the cell keeps its value without opening the row.
    void numberCellRefuses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("editorShows");
        QTest::addColumn<bool>("refused");
        QTest::newRow("letters") << "abc"
                                 << "12" << false;
        // Here the x is dropped and the digits remain, which happens to give the 12 the cell held
        // before. Nothing is refused, as the text left in the editor is a valid number.
        QTest::newRow("letters among digits") << "1x2"
                                              << "12" << false;
        QTest::newRow("two signs") << "+-"
                                   << "+-" << true;
        QTest::newRow("bare exponent") << "1e"
                                       << "1e" << true;
        // The text is a proper number and can be typed in full, but 3000000000 exceeds 2147483647,
        // so it is refused on Enter. The next row does the same at the other end, one below
        // -2147483648.
        QTest::newRow("beyond 32 bits") << "3e9"
                                        << "3e9" << true;
        QTest::newRow("below 32 bits") << "-2147483649"
                                       << "-2147483649" << true;
    }
    void numberCellRefuses() {
        QFETCH(QString, typed);
        QFETCH(QString, editorShows);
        QFETCH(bool, refused);
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        QWidget* editor = startEditing(g, gridRow(g, QStringLiteral("Амулет силы")), g->gridColumn(u"TrS"));
        typeText(editor, typed);
        // Checked before Enter, because this is about which characters the editor lets in; whether
        // the number is acceptable is decided only afterwards.
        QCOMPARE(editorText(editor), editorShows);
        QTest::keyClick(editor, Qt::Key_Return);
        // Taking the errors also empties the record, without which cleanup would fail the rows
        // where a refusal is expected.
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), refused ? 1 : 0);
        if (refused) QVERIFY2(errors[0].contains(typed), qPrintable(errors[0]));
        QCOMPARE(cellText(g, QStringLiteral("Амулет силы"), "TrS"), QStringLiteral("12"));
        QCOMPARE(g->table().State(), TableState::Browse);
        QCOMPARE(storedCell(shmot(), TableSchema::items(), QStringLiteral("Амулет силы"), "TrS"), QVariant(12.0));
    }

    // Escape on the grid gives up the row being edited: the typed value goes, nothing is stored.
    // A key that reaches the grid itself (the first key after a click on the cell already
    // current, while its editor waits out the double-click time) looks for a row only in the
    // name column, where the rows are in name order: the next row whose name it begins, round
    // to the first. In a number column it moves nothing.
    void keyReachingTheGrid_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("a letter") << "Амулет силы"
                                  << "Name"
                                  << "ш"
                                  << "Шлем";
        // The search starts after the current row. Шлем is the last one, so it goes round to the
        // top and meets Кольцо воды before Кольцо огня. The capital letter here and the small one
        // in the next rows must work alike.
        QTest::newRow("the first of several") << "Шлем"
                                              << "Name"
                                              << "К"
                                              << "Кольцо воды";
        QTest::newRow("the next of several") << "Кольцо воды"
                                             << "Name"
                                             << "к"
                                             << "Кольцо огня";
        QTest::newRow("round to the first") << "Кольцо огня"
                                            << "Name"
                                            << "к"
                                            << "Кольцо воды";
        QTest::newRow("no such name") << "Кольцо воды"
                                      << "Name"
                                      << "я"
                                      << "Кольцо воды";
        // Амулет силы has 12 in this column and Кольцо огня has 1, so a search by number would
        // find something to move to. Staying on Шлем shows that no search is made.
        QTest::newRow("a number column") << "Шлем"
                                         << "TrS"
                                         << "1"
                                         << "Шлем";
    }
    void keyReachingTheGrid() {
        QFETCH(QString, from);
        QFETCH(QString, column);
        QFETCH(QString, key);
        QFETCH(QString, to);
        // A second name beginning with К is needed to tell the first match from the next. In name
        // order the rows are then Амулет силы, Кольцо воды, Кольцо огня, Шлем.
        runSql(shmot(), itemRow(QStringLiteral("Кольцо огня"), {{"Tip", 10}, {"TrS", 1}}));
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        // The row was written straight into the file behind the table's back, so the table has to
        // read the file again to show it.
        g->table().Refresh();
        g->setFocus();
        const QModelIndex cell = g->model()->index(gridRow(g, from), g->gridColumn(column));
        // The cell is made current before the click, because only a click on the cell already
        // current asks for the editor with a delay. The key typed next falls within that delay and
        // reaches the grid.
        g->setCurrentIndex(cell);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
        typeText(g, key);
        QCOMPARE(QApplication::focusWidget(), g);  // no editor took the key
        QCOMPARE(g->table().FieldByName(u"Name").AsString(), to);
        QCOMPARE(g->currentIndex().column(), g->gridColumn(column));
        // Where the row stayed, the editor the click asked for opens; it goes unchanged.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // The wait above outlasts the double-click time, so an editor still due has opened by now
        // and holds the focus. Escape closes it; where the key moved the row, the focus is still
        // on the grid and nothing is sent.
        if (QApplication::focusWidget() != g) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(g->table().State(), TableState::Browse);
        QCOMPARE(g->table().FieldByName(u"Name").AsString(), to);
    }

    void escapeGivesUpTheRow() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        QWidget* editor = startEditing(g, gridRow(g, QStringLiteral("Амулет силы")), g->gridColumn(u"TrS"));
        typeText(editor, QStringLiteral("44"));
        QTest::keyClick(editor, Qt::Key_Tab);  // the cell is taken, the row still being edited
        QCOMPARE(g->table().State(), TableState::Edit);
        QCOMPARE(cellText(g, QStringLiteral("Амулет силы"), "TrS"), QStringLiteral("44"));
        // The key goes to the grid and not to an editor, so it gives up the whole row with all its
        // changed cells, not just the text of one cell.
        QTest::keyClick(g, Qt::Key_Escape);
        QCOMPARE(g->table().State(), TableState::Browse);
        QCOMPARE(cellText(g, QStringLiteral("Амулет силы"), "TrS"), QStringLiteral("12"));
        QCOMPARE(storedCell(shmot(), TableSchema::items(), QStringLiteral("Амулет силы"), "TrS"), QVariant(12.0));
    }

    // Ctrl+Del asks in the real box; "Отмена" keeps the row, "Да" removes it from the grid
    // and from the list on the main page.
    void ctrlDelete_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("gone");
        QTest::newRow("Отмена") << "Отмена" << false;
        QTest::newRow("Да") << "Да" << true;
    }
    void ctrlDelete() {
        QFETCH(QString, answer);
        QFETCH(bool, gone);
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        g->setFocus();
        g->setCurrentIndex(g->model()->index(gridRow(g, QStringLiteral("Кольцо воды")), 3));
        QString title, text;
        // The box blocks until it is answered, so the answer and the places for its title and text
        // must be set up before the key opens it.
        answerNextBox(answer, &title, &text);
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(title, QStringLiteral("Удалить?"));
        QCOMPARE(text, QStringLiteral("Удалить запись?"));
        // gridRow gives a negative number for a name that is not shown, so this reads as "the row
        // is gone exactly when it should be".
        QCOMPARE(gridRow(g, QStringLiteral("Кольцо воды")) < 0, gone);
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QCOMPARE(list->model()->rowCount(), gone ? 2 : 3);
        QCOMPARE(storedNames(shmot(), TableSchema::items()).contains(QStringLiteral("Кольцо воды")), !gone);
    }

    void deleteInBuffGrid() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid2"));
        g->setFocus();
        g->setCurrentIndex(g->model()->index(gridRow(g, QStringLiteral("Мантра воды")), 0));
        // The real box is covered by ctrlDelete; here the queued answer stands in for the click on
        // it.
        Boxes::queueAnswer(true);
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(gridNames(g), QStringList{QStringLiteral("Порох силы")});
        QCOMPARE(f->find<QListView>(QStringLiteral("DBLookupListBox2"))->model()->rowCount(), 1);
    }

    // Insert starts a new row; leaving the grid drops it while nobody wrote into it.
    void untouchedNewRowDroppedOnLeaving() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Insert);
        QCOMPARE(g->table().State(), TableState::Insert);
        QCOMPARE(g->model()->rowCount(), 4);
        // The new row goes to the end, position 3 after the three stored rows, and not to a place
        // in name order, as it has no name yet.
        QCOMPARE(g->currentIndex().row(), 3);
        QCOMPARE(g->model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("*"));
        // Moving the focus to a button outside the grid is what counts as leaving it. In
        // newRowTypedAndStored the same step keeps the row, because something was typed there.
        f->find<QPushButton>(QStringLiteral("Button1"))->setFocus();
        QCOMPARE(g->table().State(), TableState::Browse);
        QCOMPARE(g->model()->rowCount(), 3);
        QCOMPARE(storedNames(shmot(), TableSchema::items()).size(), 3);
    }

    // A row typed into a new line is stored by Enter; without a type it has a blank Tip, so the
    // type filter in force hides it from the grid at once.
    void newRowTypedAndStored() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Insert);
        // Row 3 is the new line below the three stored ones.
        typeAndEnter(g, 3, "Name", QStringLiteral("Без типа"));
        QCOMPARE(g->table().State(), TableState::Browse);
        // The grid no longer shows the row, so only the file can tell that it was stored and that
        // its Tip is blank.
        QCOMPARE(storedCell(shmot(), TableSchema::items(), QStringLiteral("Без типа"), "Tip"), QVariant());
        QCOMPARE(gridRow(g, QStringLiteral("Без типа")), -1);
        // A new row left after typing is kept pending, and moving to another row stores it.
        QTest::keyClick(g, Qt::Key_Insert);
        // The new line is at position 3 again, since the row stored before it is hidden by the
        // filter and takes up no place.
        QWidget* editor = startEditing(g, 3, 0);
        typeText(editor, QStringLiteral("Пояс"));
        f->find<QPushButton>(QStringLiteral("Button1"))->setFocus();
        QCOMPARE(g->table().State(), TableState::Insert);
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(g->table().State(), TableState::Browse);
        // This row has no type either and is hidden once stored, so the file is checked here and
        // not the grid.
        QVERIFY(storedNames(shmot(), TableSchema::items()).contains(QStringLiteral("Пояс")));
    }

    // Moving to another row stores the changed one, and the grid lands on the chosen row.
    void movingStoresTheChangedRow() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        QWidget* editor = startEditing(g, gridRow(g, QStringLiteral("Шлем")), g->gridColumn(u"Name"));
        typeText(editor, QStringLiteral("Амулет ловкости"));
        // The place to click is worked out while the old order still stands, with Кольцо воды in
        // row 1, just as a player would aim at it.
        const QRect target = g->visualRect(g->model()->index(gridRow(g, QStringLiteral("Кольцо воды")), 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, target.center());
        QCOMPARE(g->table().State(), TableState::Browse);
        // The renamed row now sorts first and pushes Кольцо воды from row 1 to row 2. The two
        // checks below make sure that the grid followed the row clicked on and not its old
        // position.
        QCOMPARE(storedNames(shmot(), TableSchema::items()),
                 (QStringList{QStringLiteral("Амулет ловкости"), QStringLiteral("Амулет силы"),
                              QStringLiteral("Кольцо воды")}));
        QCOMPARE(g->model()->index(g->currentIndex().row(), 0).data().toString(), QStringLiteral("Кольцо воды"));
        QCOMPARE(g->table().FieldByName(u"Name").AsString(), QStringLiteral("Кольцо воды"));
    }

    // A name used twice is refused: reported, and the row stays pending in the grid, also
    // when the player tries to move away.
    void refusedRowStaysPending() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        // The name differs from that of the first row only in letter case, which is enough to
        // count as used twice.
        typeAndEnter(g, gridRow(g, QStringLiteral("Шлем")), "Name", QStringLiteral("амулет СИЛЫ"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(g->table().State(), TableState::Edit);
        const int pending = g->table().currentRow();
        QCOMPARE(g->model()->index(pending, 0).data().toString(), QStringLiteral("амулет СИЛЫ"));
        QCOMPARE(g->currentIndex().row(), pending);
        // Moving away tries to store the row and is refused a second time, with its own report,
        // and the current row must not have moved.
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(g->table().State(), TableState::Edit);
        QCOMPARE(g->currentIndex().row(), pending);
        QCOMPARE(storedNames(shmot(), TableSchema::items()),
                 (QStringList{QStringLiteral("Амулет силы"), QStringLiteral("Кольцо воды"), QStringLiteral("Шлем")}));
        // Corrected, the same row is stored.
        typeAndEnter(g, pending, "Name", QStringLiteral("Шлем воина"));
        QCOMPARE(g->table().State(), TableState::Browse);
        QVERIFY(storedNames(shmot(), TableSchema::items()).contains(QStringLiteral("Шлем воина")));
    }

    // A write the file does not take (another program holds it) loses nothing: the row stays
    // pending with the typed value, and Enter stores it once the file is free.
    void failedWriteKeepsTheRow() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid2"));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(f->path(QStringLiteral("Obkast.db")).toUtf8().constData(), &other), SQLITE_OK);
        // The exclusive transaction of a second connection locks the whole file, so the grid's
        // write finds it busy.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        typeAndEnter(g, gridRow(g, QStringLiteral("Порох силы")), "DastS", QStringLiteral("8"));
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("занят")), qPrintable(errors[0]));
        QCOMPARE(g->table().State(), TableState::Edit);
        // The grid must still show the typed 8 although the file was not written, or the player
        // would have to type it again.
        QCOMPARE(cellText(g, QStringLiteral("Порох силы"), "DastS"), QStringLiteral("8"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Enter goes to the grid with no editor open and nothing retyped, so the 8 that is stored
        // can only come from the pending row.
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(g->table().State(), TableState::Browse);
        QCOMPARE(storedCell(f->path(QStringLiteral("Obkast.db")), TableSchema::buffs(), QStringLiteral("Порох силы"),
                            "DastS"),
                 QVariant(8.0));
    }

    // The grid and the list on the main page show one table through one filter and one
    // current row.
    void gridAndListShareTheTable() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        // These nine actions switch off nine of the types, which leaves Кольцо воды of type 10 as
        // the one row shown. Both the grid and the list must drop to it, though neither was
        // touched directly.
        for (const char* type : {"N6", "N7", "N8", "N9", "N10", "N11", "N12", "N13", "N14"})
            f->find<QAction>(QString::fromLatin1(type))->trigger();
        QCOMPARE(gridNames(g), QStringList{QStringLiteral("Кольцо воды")});
        QCOMPARE(list->model()->rowCount(), 1);
        // This action brings the hidden types back, so all three rows return.
        f->find<QAction>(QStringLiteral("N18"))->trigger();
        QCOMPARE(g->model()->rowCount(), 3);

        g->setFocus();
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QCOMPARE(g->currentIndex().row(), 1);
        // The other direction: choosing a row in the list moves the grid as well, because both
        // take the current row from the table.
        list->setCurrentIndex(list->model()->index(2, 0));
        QCOMPARE(g->currentIndex().row(), 2);
        QCOMPARE(g->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("▶"));
    }

    // A grid on a page not shown lets its table's changes pass; shown again it holds the rows
    // and the current row, scrolled to where a grid that followed every move would be.
    void hiddenGridCatchesUpWhenShown() {
        QStringList rows;
        // The numbers are padded to three digits, so name order is number order from 000 to 299.
        // The types run through 1 to 10 in turn, thirty rows of each.
        for (int i = 0; i < 300; ++i)
            rows << itemRow(QStringLiteral("Вещь %1").arg(i, 3, 10, QLatin1Char('0')), {{"Tip", double(1 + i % 10)}});
        // The window made by init is closed first, before another is built over the 300 rows.
        // Pointers to its widgets would be dead after this, so the grid is looked up only
        // afterwards.
        f.reset();
        f = std::make_unique<Fixture>(rows);
        CatalogueGrid* g = grid(QStringLiteral("DBGrid1"));
        Table& t = g->table();
        QWidget other;  // a grid on the same table that stays shown all along
        // Font, size and geometry are copied so that both grids show the same number of rows;
        // otherwise their scroll positions could not be compared.
        other.setFont(f->window().font());
        other.resize(g->parentWidget()->size());
        CatalogueGrid* followed = createItemGrid(t, &other);
        followed->setGeometry(g->geometry());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        auto* pages = f->find<QTabWidget>(QStringLiteral("PageControl1"));
        QSignalSpy resets(g->tableModel(), &QAbstractItemModel::modelReset);
        // The first pass only moves the current row and the second also changes the filter,
        // because only a change of the rows calls for a model reset.
        for (bool withReset : {false, true}) {
            pages->setCurrentIndex(0);
            // Five of the ten types stay, which is 150 rows, so row 140 in the moves below still
            // exists.
            if (withReset) t.setFilter(QStringLiteral("Tip=1 or Tip=2 or Tip=3 or Tip=4 or Tip=5"));
            // Where a grid ends up scrolled depends on the path taken and not just on the last
            // row, so the moves go far down, back up and partly down again.
            for (int row : {140, 20, 9, 70, 65}) t.setCurrentRow(row);
            // While its page is hidden the grid's model must not reset, even when the filter has
            // changed the rows of the table.
            QCOMPARE(resets.count(), 0);
            pages->setCurrentIndex(1);
            // Showing the page makes up for the filter change with one reset; after moves alone
            // there is nothing to reset.
            QCOMPARE(resets.count(), withReset ? 1 : 0);
            QCOMPARE(g->model()->rowCount(), t.RecordCount());
            QCOMPARE(g->currentIndex().row(), t.currentRow());
            QCOMPARE(g->verticalScrollBar()->value(), followed->verticalScrollBar()->value());
            // Two grids that never scrolled would agree at zero, so the position must also be
            // shown to have moved.
            QVERIFY(g->verticalScrollBar()->value() > 0);
            // The count starts afresh, since the next pass expects none again until its page is
            // shown.
            resets.clear();
        }
    }

    void buffGridHasTheBuffMenu() {
        CatalogueGrid* g = grid(QStringLiteral("DBGrid2"));
        QCOMPARE(g->contextMenuPolicy(), Qt::CustomContextMenu);
        CatalogueGrid* items = grid(QStringLiteral("DBGrid1"));
        QCOMPARE(items->contextMenuPolicy(), Qt::CustomContextMenu);
    }
};

// These tests show real widgets, so they need the full QApplication this macro sets up.
QTEST_MAIN(CatalogueGridTest)
#include "CatalogueGridTest.moc"
