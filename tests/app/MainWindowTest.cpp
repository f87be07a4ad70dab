// The window: its pages, the size rules, the help buttons, leaving, and a catalogue that
// cannot be opened.
#include "platform/ui/Boxes.h"
#include "support/Captions.h"
#include "support/Fixture.h"
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

// Every test runs against a real main window that init builds from a new Fixture, and the checks
// find widgets by object name. Pages are changed through the tab widget or a click, and then the
// window's size, its limits or the selected sub-page is compared. cleanup demands an empty error
// recorder, so a test that expects an error box must take it in its own body. The two tests of bad
// catalogues make a second Fixture for that reason and leave the first one whole.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QTabWidget* pages() { return f->find<QTabWidget>(QStringLiteral("PageControl1")); }
    QTabWidget* helpPages() { return f->find<QTabWidget>(QStringLiteral("PageControl3")); }
    void click(const char* name) { clickWidget(f->find<QPushButton>(QString::fromLatin1(name))); }
    // A window is fixed when its minimum equals its maximum. The current size alone would not
    // tell, because a table page also opens at 730 by 560 and yet can be resized.
    bool fixed() {
        return f->window().minimumSize() == QSize(730, 560) && f->window().maximumSize() == QSize(730, 560);
    }

private Q_SLOTS:
    // The fixture builds its window on the first window() call, so asking for it here makes
    // start-up run before the test body.
    void init() {
        f = std::make_unique<Fixture>();
        f->window();
    }
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void pagesAtStart() {
        QCOMPARE(f->window().windowTitle(), QStringLiteral("\"Зорвик\" для \"Лармии\""));
        // An icon object can exist and still have nothing to draw, so a 32 pixel image is rendered
        // from it.
        QVERIFY(!f->window().windowIcon().pixmap(32).toImage().isNull());
        const QStringList captions{"Главная", "Редактор шмота", "Порошки и мантры", "ЧТО и КАК !"};
        const QStringList names{"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet6"};
        // The other tests address pages by number, and this loop pins what 0 to 3 stand for.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages()->tabText(i), captions[i]);
            QCOMPARE(pages()->widget(i)->objectName(), names[i]);
        }
        QCOMPARE(pages()->currentIndex(), 0);
        QCOMPARE(helpPages()->currentWidget()->objectName(), QStringLiteral("TabSheet9"));
        QCOMPARE(helpPages()->tabText(3), QStringLiteral("О программе"));
        QCOMPARE(f->window().size(), QSize(730, 560));
        QVERIFY(fixed());
    }

    // Every caption whole at the sizes it is drawn with the window's face, and the menus in
    // the window's face too.
    void captionsAreWhole() {
        QStringList cut;
        for (int page = 0; page < pages()->count(); ++page) {
            pages()->setCurrentIndex(page);
            // Only page 3 has sub-pages to walk through; the others need one round. Events are
            // processed after each switch so that the page is laid out before its captions are
            // measured.
            for (int help = 0; help < (page == 3 ? helpPages()->count() : 1); ++help) {
                helpPages()->setCurrentIndex(help);
                QCoreApplication::processEvents();
                cut << cutCaptions(pages()->currentWidget());
            }
        }
        // Page 3 is measured once for each sub-page, so a caption outside the sub-pages can be
        // reported several times.
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // QFontInfo gives the font really used after matching, where QFont gives only the one
        // asked for.
        const QFontInfo window(f->window().font());
        const QList<QMenu*> menus = f->window().findChildren<QMenu*>();
        // Without this lower bound the loop below would pass with no menus found.
        QVERIFY(menus.size() >= 4);
        for (QMenu* menu : menus) {
            const QFontInfo font(menu->font());
            QVERIFY2(font.family() == window.family() && font.pixelSize() == window.pixelSize(),
                     qPrintable(menu->objectName()));
        }
    }

    void tablePagesRememberOneSize() {
        pages()->setCurrentIndex(1);
        QCOMPARE(f->window().size(), QSize(730, 560));
        // The first visit keeps the size but must lift the limits, or the resize below would be
        // clamped to 730 by 560.
        QVERIFY(!fixed());
        auto* help = f->find<QPushButton>("Button8");
        QCOMPARE(help->geometry(), QRect(586, 479, 47, 25));
        f->window().resize(900, 700);
        QCoreApplication::processEvents();
        // The window grew by 900 - 730 = 170 and 700 - 560 = 140. The button moves by exactly that
        // and keeps its own size.
        QCOMPARE(help->geometry(), QRect(586 + 170, 479 + 140, 47, 25));  // kept at the bottom right
        pages()->setCurrentIndex(0);
        QCOMPARE(f->window().size(), QSize(730, 560));
        QVERIFY(fixed());
        // Page 2 has not been open yet and still gets 900 by 700, so the size belongs to both
        // table pages together and survives the visit to the fixed page.
        pages()->setCurrentIndex(2);
        QCOMPARE(f->window().size(), QSize(900, 700));
        f->window().resize(1000, 720);
        pages()->setCurrentIndex(1);  // straight from one table page to the other
        QCOMPARE(f->window().size(), QSize(1000, 720));
        pages()->setCurrentIndex(3);
        QCOMPARE(f->window().size(), QSize(730, 560));
        QVERIFY(fixed());
    }

    void helpButtons_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("subPage");
        QTest::newRow("main") << 0 << "Button7"
                              << "TabSheet7";
        QTest::newRow("editor") << 1 << "Button8"
                                << "TabSheet8";
        QTest::newRow("buffs") << 2 << "Button11"
                               << "TabSheet8";
    }
    void helpButtons() {
        QFETCH(int, page);
        QFETCH(QString, button);
        pages()->setCurrentIndex(page);
        // On a table page this makes the window larger, so the size check after the click proves
        // that the help page restores 730 by 560. On the main page the fixed limits hold the
        // window as it is.
        f->window().resize(900, 700);
        click(qPrintable(button));
        QCOMPARE(pages()->currentIndex(), 3);
        QTEST(helpPages()->currentWidget()->objectName(), "subPage");
        QCOMPARE(f->window().size(), QSize(730, 560));
        // The help page shows the sub-page last selected when its tab is chosen directly.
        pages()->setCurrentIndex(0);
        pages()->setCurrentIndex(3);
        QTEST(helpPages()->currentWidget()->objectName(), "subPage");
    }

    void helpSubPages() {
        const QStringList captions{"О Главной", "О Редакторе шмота", "О Порохах и мантрах", "О программе"};
        const QStringList headings{"ГЛАВНАЯ закладка.", "РЕДАКТОР ШМОТА", "ПОРОХИ и МАНТРЫ", "НОВАЯ ВЕРСИЯ!"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(helpPages()->tabText(i), captions[i]);
            // The text is read as a property by name, which spares the test from knowing the
            // widget's class. Only its first line is the heading.
            const QString text = helpPages()->widget(i)->property("plainText").toString();
            QCOMPARE(text.section(QLatin1Char('\n'), 0, 0).trimmed(), headings[i]);
        }
    }

    void everyExitButtonCloses_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("main") << 0 << "BtExit1";
        QTest::newRow("editor") << 1 << "BtExit2";
        QTest::newRow("buffs") << 2 << "Button10";
        QTest::newRow("help") << 3 << "Button6";
    }
    void everyExitButtonCloses() {
        QFETCH(int, page);
        QFETCH(QString, button);
        pages()->setCurrentIndex(page);
        QVERIFY(f->window().isVisible());
        click(qPrintable(button));
        QVERIFY(!f->window().isVisible());
    }

    void missingCatalogueNamesTheFile() {
        QTemporaryDir empty;
        Fixture valid;  // keeps the item catalogue, then the buff catalogue goes missing
        QFile::remove(valid.path(QStringLiteral("Obkast.db")));
        // The window is built directly, not through the fixture, so that the exception from its
        // constructor is caught here. Its text must name the file the user has to look for.
        try {
            MainWindow w;
            QFAIL("the window was built without a buff catalogue");
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Obkast.db")), e.what());
        }
    }

    // A cell beyond 32 bits in the first listed item fails the start-up reset's item view; the
    // program still starts, shows why, and the player can mend the cell in the editor.
    void badCellAtStartIsShownNotFatal() {
        // 3e9 is above 2147483647, the largest signed 32 bit number, although it would still fit
        // an unsigned one.
        Fixture bad({itemRow(QStringLiteral("Амулет"), {{"Tip", 2}, {"DastS", 3e9}})});
        bad.window();
        // Taking the errors also empties the recorder, which cleanup relies on.
        const QStringList errors = Boxes::takeRecordedErrors();
        QVERIFY2(!errors.isEmpty(), "no error shown");
        QCOMPARE(bad.find<QLineEdit>(QStringLiteral("Edit1"))->text(), QStringLiteral("1"));
        QVERIFY(bad.window().isVisible());
    }
};

// The macro supplies main with a QApplication. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
