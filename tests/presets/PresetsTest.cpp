// Presets on the real main window: the menu of "Save & Load", the name dialog and the preset file
// sl.ini beside the test executable, in a folder of its own.
#include "platform/ui/Boxes.h"
#include "presets/NameDialog.h"
#include "presets/PresetMenu.h"
#include "support/Fixture.h"
#include "support/Immutable.h"
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Windows-1251 bytes of the Cyrillic names, spelled out so that the expected file does not
// depend on the encoder under test.
const QByteArray voin = "\xC2\xEE\xE8\xED"_ba;  // Воин
const QByteArray mag = "\xCC\xE0\xE3"_ba;       // Маг

// The path every helper here works on. All tests share this one file beside the executable, so a
// test can count on its contents only because init() removes it first and cleanup() removes it
// afterwards.
QString iniPath() { return QCoreApplication::applicationDirPath() + u"/sl.ini"_s; }

QByteArray readIni() {
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly)) return "<none>"_ba;
    return file.readAll();
}

// Truncation drops the old contents, and the QFile closes on return, so the bytes are on disk
// before the caller goes on. A QVERIFY that fails here marks the test as failed but returns only
// from this helper, not from the test that called it.
void writeIni(const QByteArray& bytes) {
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The order matters: an immutable file refuses both a change of permissions and removal, so the
// flag goes first. Results are ignored because often there is no file at all.
void removeIni() {
    setImmutable(iniPath(), false);
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(iniPath());
}

}  // namespace

// Each test runs against a fresh Fixture and starts without a preset file. A test that needs
// presets in the menu from the start writes the file before it calls start(), then drives the
// window through the lookups by object name below. Errors the program reports are recorded by
// Boxes, and a test that expects one must take it, or cleanup() fails.
class PresetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    // Tells "no file" from "an empty file", which savedIni_ alone could not.
    bool hadIni_ = false;
    QByteArray savedIni_;

    MainWindow& start() { return f->window(); }
    // Looks in the main window, where Edit1 is the title level and Edit2 the degree. The name
    // dialog has an Edit1 of its own, reached through inDialog().
    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QMenu* menu() { return f->find<QMenu>(u"SLMenu"_s); }
    QAction* action(const char* name) { return f->find<QAction>(QString::fromLatin1(name)); }

    // The dialog has no parent, so a search below the main window would miss it; it is picked from
    // the top-level widgets instead. A hidden dialog is found too, which dialogClosed() needs.
    // With no match the run aborts rather than handing out a null pointer.
    NameDialog* dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"TForm2"_s) return qobject_cast<NameDialog*>(w);
        qFatal("no TForm2");
    }
    template <typename T>
    T* inDialog(const char* name) {
        T* found = dialog()->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no %s in TForm2", name);
        return found;
    }

    // setText() emits textChanged but not textEdited, so these levels arrive as a change made by
    // code, not as typing.
    void setLevels(int titul, int stepen) {
        edit("Edit1")->setText(QString::number(titul));
        edit("Edit2")->setText(QString::number(stepen));
    }
    // One Edit3 serves all the stats: the click on a stat's box decides which one gets the number,
    // and Return finishes the entry.
    void typeOwn(const char* box, int value) {
        clickWidget(widget(box));
        QLineEdit* e3 = edit("Edit3");
        e3->setText(QString::number(value));
        QTest::keyClick(e3, Qt::Key_Return);
    }

    // Opens the menu with a click on SL as a person would and closes it again; returns what the
    // preset entries show.
    QStringList openMenu() {
        clickWidget(widget("SL"));
        if (!menu()->isVisible()) qWarning("SLMenu did not open");
        // Hidden again so that an open popup doesn't catch the next click. The captions can still
        // be read from a hidden menu.
        menu()->hide();
        return captions();
    }
    // Skips the three fixed entries: save, delete and the separator. Doesn't open the menu, so it
    // shows the entries as they were last built.
    QStringList captions() {
        QStringList out;
        const QList<QAction*> actions = menu()->actions();
        for (qsizetype i = 3; i < actions.size(); ++i) out << actions[i]->text();
        return out;
    }
    // Compares the data, not the caption: the preset "Tom & Jerry" has the caption "Tom && Jerry"
    // but keeps its plain name in data(). The match is exact, letter case included.
    QAction* entry(const QString& name) {
        const QList<QAction*> actions = menu()->actions();
        for (qsizetype i = 3; i < actions.size(); ++i)
            if (actions[i]->data().toString() == name) return actions[i];
        qFatal("no preset entry %s", qPrintable(name));
    }

    // trigger() returns while the dialog is still up, so the test can go on working in it. Until
    // the dialog closes, the main window must stay disabled.
    void openDialog() {
        action("N2")->trigger();
        QVERIFY(dialog()->isVisible());
        QVERIFY(!f->window().isEnabled());
    }
    // Only types the name and presses "Да". Whether the name was accepted is for the caller to
    // check, since some tests expect a refusal.
    void save(const QString& name) {
        openDialog();
        inDialog<QLineEdit>("Edit1")->setText(name);
        clickWidget(inDialog<QPushButton>("Button1"));
    }
    // Both halves count: a hidden dialog with the main window still disabled would leave the user
    // with nothing to click.
    bool dialogClosed() { return !dialog()->isVisible() && f->window().isEnabled(); }

private Q_SLOTS:
    // Has to happen here, once before all tests, because init() already deletes the file before
    // the first one.
    void initTestCase() {
        // Whatever sl.ini stands beside the executable is put back at the end.
        hadIni_ = QFile::exists(iniPath());
        if (hadIni_) savedIni_ = readIni();
    }
    void cleanupTestCase() {
        // Clears any read-only state a test left behind, which would otherwise keep writeIni()
        // from opening the file.
        removeIni();
        if (hadIni_) writeIni(savedIni_);
    }
    void init() {
        removeIni();
        // One item and one buff are enough: loadTakesOffItemsAndBuffs() wears the first and casts
        // the second, and each adds to a stat, so a leftover would show.
        f = std::make_unique<Fixture>(QStringList{itemRow(u"Шапка"_s, {{"Tip", 1}, {"DastL", 1}})},
                                      QStringList{buffRow(u"Порох силы"_s, {{"Tip", 1}, {"Rang", 1}, {"DastS", 2}})});
    }
    void cleanup() {
        // Taking the errors also empties the record. An error no test asked for therefore fails
        // the test that caused it instead of leaking into the next one.
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
        removeIni();
    }

    void buttonAndMenuAtStart() {
        writeIni("[" + voin + "]\r\nTitul=3\r\n[Tom & Jerry]\r\n"_ba);
        start();
        auto* sl = f->find<QPushButton>(u"SL"_s);
        // Qt draws "&&" as a single "&"; a lone one would mark a shortcut key.
        QCOMPARE(sl->text(), u"Save && Load"_s);
        QCOMPARE(sl->geometry(), QRect(479, 479, 75, 25));
        QCOMPARE(sl->parentWidget()->objectName(), u"TabSheet1"_s);
        // The list is never shown, yet it is filled with one row for each preset, as the count at
        // the end checks.
        QVERIFY(widget("ListBox1")->isHidden());
        const QList<QAction*> actions = menu()->actions();
        // Three fixed entries and two presets.
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions[0]->text(), u"Сохранить"_s);
        QCOMPARE(actions[1]->text(), u"Удалять"_s);
        // "Удалять" is a switch, not an action of its own: while it is checked, clicking a preset
        // deletes it instead of loading it.
        QVERIFY(actions[1]->isCheckable() && !actions[1]->isChecked());
        QVERIFY(actions[2]->isSeparator());
        // Read at start, before any click; "&" shown as itself.
        QCOMPARE(captions(), (QStringList{u"Воин"_s, u"Tom && Jerry"_s}));
        QCOMPARE(f->find<QListWidget>(u"ListBox1"_s)->count(), 2);
    }

    // entries counts the whole menu, the three fixed ones included. Each preset lifts the menu by
    // 17: 5 entries are 2 presets, so -34, and 13 are 10 presets, so -170. Without a preset the
    // menu drops 10 below the button's top instead.
    void menuPosition_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("dy");
        QTest::newRow("no preset") << 3 << 10;
        QTest::newRow("one preset") << 4 << -17;
        QTest::newRow("two presets") << 5 << -34;
        QTest::newRow("ten presets") << 13 << -170;
    }
    void menuPosition() {
        QFETCH(int, entries);
        QFETCH(int, dy);
        // The first point is the window's offset, the second the button's place. With two presets
        // this gives x = 78 + 479 + 8 = 565 and y = 105 + 479 - 34 = 550.
        QCOMPARE(PresetMenu::menuPosition({78, 105}, {479, 479}, entries), QPoint(78 + 479 + 8, 105 + 479 + dy));
    }

    void menuOpensAtItsPositionAndFollowsTheFile() {
        MainWindow& w = start();
        // With the window at the origin its offset adds nothing, so the expected positions follow
        // from the button's 479, 479 alone: 479 + 8 = 487 and 479 + 10 = 489.
        w.move(0, 0);
        // With no preset file the menu still opens, with just its fixed entries.
        QCOMPARE(openMenu(), QStringList());
        clickWidget(widget("SL"));
        QCOMPARE(menu()->pos(), QPoint(487, 489));
        menu()->hide();
        // A preset added by hand shows at the next opening, which lifts the menu.
        writeIni("[" + voin + "]\r\n"_ba);
        clickWidget(widget("SL"));
        QCOMPARE(captions(), QStringList{u"Воин"_s});
        QCOMPARE(menu()->pos(), QPoint(487, 479 - 17));
        menu()->hide();
    }

    // With the pointer near the screen's top left corner the dialog still stands on the screen.
    void dialogStaysOnScreen() {
        start();
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        // The dialog's bottom right corner goes to the pointer. At 30, 10 inside the screen area,
        // its size of 255 by 93 would put the top left corner at -225, -83, so it has to be pushed
        // back to the area's corner.
        QCursor::setPos(room.topLeft() + QPoint(30, 10));
        openDialog();
        QCOMPARE(dialog()->pos(), room.topLeft());
        clickWidget(inDialog<QPushButton>("Button2"));
        QVERIFY(dialogClosed());
    }

    void saveExampleByteForByte() {
        start();
        setLevels(12, 7);
        typeOwn("SilaIn", 5);
        // Set before opening, because the dialog takes its place from the pointer when it is
        // shown.
        QCursor::setPos(600, 400);
        openDialog();
        NameDialog* d = dialog();
        QVERIFY(!d->parent());
        QCOMPARE(d->windowTitle(), u"Сохранить?"_s);
        QCOMPARE(d->size(), QSize(255, 93));
        // Minimum and maximum equal the size, so the user can't resize the dialog.
        QCOMPARE(d->minimumSize(), QSize(255, 93));
        QCOMPARE(d->maximumSize(), QSize(255, 93));
        // That is 345, 307: up and left of the pointer by the dialog's own size.
        QCOMPARE(d->pos(), QPoint(600 - 255, 400 - 93));
        QVERIFY(!(d->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)));
        QCOMPARE(inDialog<QLabel>("Label1")->text(), u"Имя"_s);
        QCOMPARE(inDialog<QPushButton>("Button1")->text(), u"Да"_s);
        QCOMPARE(inDialog<QPushButton>("Button2")->text(), u"Отмена"_s);
        QLineEdit* name = inDialog<QLineEdit>("Edit1");
        QCOMPARE(name->geometry(), QRect(43, 9, 201, 21));
        name->setText(u"Воин"_s);
        clickWidget(inDialog<QPushButton>("Button1"));
        QVERIFY(dialogClosed());
        // Pins the whole format: Windows-1251 name, CR LF line ends, the two levels first and then
        // the eight stats in a fixed order. Stats never set are written as 0 rather than left out.
        QCOMPARE(
            readIni(),
            "[" + voin + "]\r\nTitul=12\r\nStepen=7\r\nS=5\r\nl=0\r\nMt=0\r\nVn=0\r\nZ=0\r\nVz=0\r\nVd=0\r\nO=0\r\n");
        // Reads the name back through the program, so decoding is checked as well as encoding.
        QCOMPARE(openMenu(), QStringList{u"Воин"_s});
    }

    void saveInOtherLetterCaseOverwrites() {
        start();
        setLevels(12, 7);
        typeOwn("SilaIn", 5);
        save(u"Воин"_s);
        setLevels(59, 1);
        // Only this stat is typed anew; the earlier 5 stays, so the second save must hold both S=5
        // and l=4.
        typeOwn("LovkIn", 4);
        // Opened by hand instead of through save(), which would replace the kept text before it
        // could be checked.
        openDialog();
        // The name edit keeps its text from the last save.
        QCOMPARE(inDialog<QLineEdit>("Edit1")->text(), u"Воин"_s);
        inDialog<QLineEdit>("Edit1")->setText(u"воин"_s);
        clickWidget(inDialog<QPushButton>("Button1"));
        // Section names match regardless of letter case, Cyrillic included. The old section is
        // overwritten, keeps its first spelling in the header, and no second one is added.
        QCOMPARE(
            readIni(),
            "[" + voin + "]\r\nTitul=59\r\nStepen=1\r\nS=5\r\nl=4\r\nMt=0\r\nVn=0\r\nZ=0\r\nVz=0\r\nVd=0\r\nO=0\r\n");
        QCOMPARE(openMenu(), QStringList{u"Воин"_s});
    }

    void emptyNameAndCancelWriteNothing() {
        start();
        openDialog();
        inDialog<QLineEdit>("Edit1")->clear();
        clickWidget(inDialog<QPushButton>("Button1"));
        // An empty name is ignored without an error box; a recorded error would fail cleanup().
        QVERIFY(dialog()->isVisible());
        QVERIFY(!f->window().isEnabled());
        // A valid name, so that the missing file proves the cancel and not once more the empty
        // name.
        inDialog<QLineEdit>("Edit1")->setText(u"Маг"_s);
        clickWidget(inDialog<QPushButton>("Button2"));
        QVERIFY(dialogClosed());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Escape arrives as a key press, the window manager's close as a close event. Both must enable
    // the main window again just as "Отмена" does.
    void dialogLeftOtherwiseEnablesTheWindow_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("window manager's close") << false;
    }
    void dialogLeftOtherwiseEnablesTheWindow() {
        QFETCH(bool, escape);
        start();
        openDialog();
        inDialog<QLineEdit>("Edit1")->setText(u"Маг"_s);
        if (escape)
            QTest::keyClick(inDialog<QLineEdit>("Edit1"), Qt::Key_Escape);
        else
            QVERIFY(dialog()->close());
        QVERIFY(dialogClosed());
        QVERIFY(!QFile::exists(iniPath()));
        // And it opens again as before.
        openDialog();
        clickWidget(inDialog<QPushButton>("Button2"));
        QVERIFY(dialogClosed());
    }

    // A section header is one line of the form [name], so brackets and line breaks in the name
    // would spoil it. Windows-1251 has no codes for the Japanese characters. Blanks are refused
    // only at the ends; the one inside "Tom & Jerry" is fine.
    void namesTheFileCannotHoldAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("[") << u"[Воин"_s;
        QTest::newRow("]") << u"Во]ин"_s;
        QTest::newRow("line break") << u"Во\nин"_s;
        QTest::newRow("leading blank") << u" Воин"_s;
        QTest::newRow("trailing blank") << u"Воин "_s;
        QTest::newRow("outside Windows-1251") << u"Воин 日本"_s;
    }
    void namesTheFileCannotHoldAreRefused() {
        QFETCH(QString, name);
        // Gives the refusal something to damage: the file must come out unchanged to the byte.
        writeIni("[" + voin + "]\r\nTitul=3\r\n"_ba);
        start();
        save(name);
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(u"имя"_s, Qt::CaseInsensitive), qPrintable(errors[0]));
        // Unlike a failed write, a refused name keeps the dialog open, so the user can correct it.
        QVERIFY(dialog()->isVisible());
        QVERIFY(!f->window().isEnabled());
        QCOMPARE(readIni(), "[" + voin + "]\r\nTitul=3\r\n"_ba);
        clickWidget(inDialog<QPushButton>("Button2"));
        QVERIFY(dialogClosed());
    }

    void nameWithAmpersandLoadsItself() {
        start();
        setLevels(5, 5);
        typeOwn("ZemIn", 2);
        save(u"Tom & Jerry"_s);
        // Wipes the typed values first, so that what shows afterwards can only come from the
        // preset.
        clickWidget(widget("BtReset"));
        QCOMPARE(openMenu(), QStringList{u"Tom && Jerry"_s});
        entry(u"Tom & Jerry"_s)->trigger();
        QCOMPARE(edit("Edit1")->text(), u"5"_s);
        QCOMPARE(edit("Edit2")->text(), u"5"_s);
        QCOMPARE(text("ZemIn"), u"2"_s);
        // The 2 points in ZemIn come out of the degree's pool, which holds 23 at levels 5 and 5.
        QCOMPARE(text("StepStatsIn"), u"21"_s);
    }

    void loadTakesOffItemsAndBuffs() {
        writeIni("[" + mag + "]\r\nTitul=10\r\nStepen=10\r\nS=20\r\nl=10\r\nVn=5\r\nZ=30\r\n"_ba);
        start();
        // Wear the cap and cast the powder first.
        auto* items = f->find<QListView>(u"DBLookupListBox1"_s);
        // Mouse events belong to the viewport, and visualRect() gives coordinates in it. The click
        // selects the first row, which "Nadet" then puts on.
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                          items->visualRect(items->model()->index(0, items->modelColumn())).center());
        clickWidget(widget("Nadet"));
        // isEnabledTo() the parent asks for the widget's own state, whatever its ancestors' state
        // is. isHidden() does the same for visibility below.
        QVERIFY(widget("Helm")->isEnabledTo(widget("Helm")->parentWidget()));
        auto* buffs = f->find<QListView>(u"DBLookupListBox2"_s);
        QTest::mouseClick(buffs->viewport(), Qt::LeftButton, {},
                          buffs->visualRect(buffs->model()->index(0, buffs->modelColumn())).center());
        clickWidget(widget("Kastanut"));
        QVERIFY(!widget("Mut1")->isHidden());

        openMenu();
        entry(u"Маг"_s)->trigger();
        // Loading a preset takes off the cap and ends the buff, since the file holds only levels
        // and own stats.
        QVERIFY(!widget("Helm")->isEnabledTo(widget("Helm")->parentWidget()));
        QVERIFY(widget("Mut1")->isHidden());
        QCOMPARE(edit("Edit1")->text(), u"10"_s);
        QCOMPARE(edit("Edit2")->text(), u"10"_s);
        // S 20, l 10 and Vn 5 are paid from the title's pool of 56, leaving 21. Z 30 is paid from
        // the degree's pool, also 56, leaving 26.
        QCOMPARE(text("TitStatsIn"), u"21"_s);
        QCOMPARE(text("StepStatsIn"), u"26"_s);
        QCOMPARE(text("SilaIn"), u"20"_s);
        QCOMPARE(text("LovkIn"), u"10"_s);
        // All 10 are the player's own; nothing is left over from buffs or gear.
        QCOMPARE(widget("LovkIn")->toolTip(), u"... из них 10 собственных, 0 обкаста и 0 дает шмот"_s);
        QCOMPARE(text("ZemIn"), u"30"_s);
    }

    // An empty fileAtClick means the file stays as it was. The free points show what was read:
    // each pool less the stats paid from it.
    void loadReadsWhatItCan_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("fileAtClick");  // the file rewritten by hand after the menu was built
        QTest::addColumn<QString>("titul");
        QTest::addColumn<QString>("stepen");
        QTest::addColumn<QString>("titulFree");
        QTest::addColumn<QString>("stepenFree");
        QTest::addColumn<QString>("sila");
        const QByteArray head = "[" + mag + "]\r\n";
        // Each pool is 4 at levels 1 and 1. S 3 leaves 1 and O 5 leaves -1: a load may overdraw a
        // pool, and the stats are still taken.
        QTest::newRow("levels 1 and 1 still take the stats")
            << head + "Titul=1\r\nStepen=1\r\nS=3\r\nO=5\r\n"_ba << QByteArray() << "1"
            << "1"
            << "1"
            << "-1"
            << "3";
        // A missing level becomes 1, not the 20 the test typed before the load.
        QTest::newRow("no Stepen key") << head + "Titul=5\r\nS=2\r\n"_ba << QByteArray() << "5"
                                       << "1"
                                       << "20"
                                       << "5"
                                       << "2";
        // "abc" counts as 0, while 0x10 and $2 are both read as hex, 16 and 2. The title's pool of
        // 4 less 18 gives -14.
        QTest::newRow("stat not a number, hex stat")
            << head + "Titul=1\r\nS=abc\r\nl=0x10\r\nMt=$2\r\n"_ba << QByteArray() << "1"
            << "1"
            << "-14"
            << "4"
            << "0";
        // 60 is out of range and falls back to 1 without an error; leading zeros do no harm, so
        // 007 is 7.
        QTest::newRow("level out of range") << head + "Titul=60\r\nStepen=007\r\n"_ba << QByteArray() << "1"
                                            << "7"
                                            << "5"
                                            << "34"
                                            << "0";
        // The click reads the file anew, not what the menu remembered. With the section gone both
        // levels are 1 and the stats 0, and the S of [Other] must not slip in.
        QTest::newRow("section gone since the menu was built") << head + "Titul=9\r\nS=4\r\n"_ba
                                                               << "[Other]\r\nS=4\r\n"_ba
                                                               << "1"
                                                               << "1"
                                                               << "4"
                                                               << "4"
                                                               << "0";
        // S=9 stands before any header and belongs to no preset. "[broken" has no closing bracket,
        // so it is no header and S=1 still counts for the first section. Of the two sections of
        // one name the first wins: Titul 2, not 50. The _ba literal keeps the zero byte, because
        // its length is known.
        QTest::newRow("garbage, binary bytes, stray keys, duplicate section")
            << "S=9\r\n\x00\x01\xFF garbage\r\n[=]\r\n"_ba + head +
                   "Titul=2\r\nno equals sign\r\n[broken\r\nS=1\r\n"_ba + head + "Titul=50\r\nS=40\r\n"_ba
            << QByteArray() << "2"
            << "1"
            << "7"
            << "4"
            << "1";
        // Files another editor wrote: UTF-8 behind its byte order mark, and lines ended by CR.
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF[" + u"Маг"_s.toUtf8() + "]\r\nTitul=5\r\nS=2\r\n"
                                             << QByteArray() << "5"
                                             << "1"
                                             << "20"
                                             << "5"
                                             << "2";
        // No line feed anywhere, so a reader that splits only on LF would see one long line.
        QTest::newRow("CR alone") << "[" + mag + "]\rTitul=5\rS=2\r" << QByteArray() << "5"
                                  << "1"
                                  << "20"
                                  << "5"
                                  << "2";
    }
    void loadReadsWhatItCan() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, fileAtClick);
        writeIni(file);
        start();
        // Levels that no row expects, so a value left over from before the load can't pass for a
        // loaded one.
        setLevels(30, 20);
        openMenu();
        // A name that stands twice in the file is listed once.
        QCOMPARE(captions().count(u"Маг"_s), 1);
        // Comes after openMenu() on purpose: the entry clicked next was built from the old file.
        if (!fileAtClick.isEmpty()) writeIni(fileAtClick);
        entry(u"Маг"_s)->trigger();
        QTEST(edit("Edit1")->text(), "titul");
        QTEST(edit("Edit2")->text(), "stepen");
        QTEST(text("TitStatsIn"), "titulFree");
        QTEST(text("StepStatsIn"), "stepenFree");
        QTEST(text("SilaIn"), "sila");
    }

    // Text that is no number at all is treated differently from a number out of range: it goes
    // into the edit as it stands, an error is reported and the load stops there.
    void levelNotAWholeNumberEndsTheLoad_data() {
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<QString>("titul");
        QTest::addColumn<QString>("stepen");
        QTest::addColumn<QString>("titulFree");
        // The title text is bad: the load ends before the degree is set.
        QTest::newRow("Titul") << "Titul=abc\r\nStepen=7\r\n"_ba
                               << "abc"
                               << "1"
                               << "4";
        // The title went in (its pool with the loaded S 3), the degree stops the load.
        QTest::newRow("Stepen") << "Titul=12\r\nStepen=x\r\n"_ba
                                << "12"
                                << "x"
                                << "67";
    }
    void levelNotAWholeNumberEndsTheLoad() {
        QFETCH(QByteArray, levels);
        // S follows the levels in each row. In the second row it lowers the title's pool from 70
        // to 67.
        writeIni("[" + mag + "]\r\n" + levels + "S=3\r\n");
        start();
        openMenu();
        entry(u"Маг"_s)->trigger();
        // One error, not one per field: the first bad level ends the load.
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QTEST(edit("Edit1")->text(), "titul");
        QTEST(edit("Edit2")->text(), "stepen");
        QTEST(text("TitStatsIn"), "titulFree");
    }

    void deleteAsksFirst() {
        const QByteArray file = "[" + voin + "]\r\nTitul=3\r\n[" + mag + "]\r\nTitul=4\r\n";
        writeIni(file);
        start();
        setLevels(2, 2);
        // From here on, clicking a preset asks to delete it.
        action("N4")->trigger();
        QVERIFY(action("N4")->isChecked());
        openMenu();

        // "Отмена" on the real box: nothing deleted, nothing loaded.
        QString question;
        // The real box runs its own event loop inside trigger(), so the click on it must be queued
        // beforehand. The lambda may refer to the local question because trigger() returns only
        // after the box has closed.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // If no box came up, question stays empty and the comparison below fails, rather than
            // this crashing.
            if (!box) return;
            question = box->windowTitle() + u" | "_s + box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == u"Отмена"_s) b->click();
        });
        entry(u"Воин"_s)->trigger();
        QCOMPARE(question, u"Удалить? | Удалить выбранную запись?"_s);
        QCOMPARE(readIni(), file);
        QCOMPARE(edit("Edit1")->text(), u"2"_s);

        // Answers the next question with yes, so no box appears this time.
        Boxes::queueAnswer(true);
        entry(u"Воин"_s)->trigger();
        // The whole section goes, header and keys; the bytes of the other one stay as they were.
        QCOMPARE(readIni(), "[" + mag + "]\r\nTitul=4\r\n");
        QCOMPARE(edit("Edit1")->text(), u"2"_s);
        // Gone from the next opening on; the mark stays until cleared, then entries load again.
        QCOMPARE(openMenu(), QStringList{u"Маг"_s});
        QVERIFY(action("N4")->isChecked());
        action("N4")->trigger();
        entry(u"Маг"_s)->trigger();
        QCOMPARE(edit("Edit1")->text(), u"4"_s);
    }

    void readOnlyFileFailsSaveAndDelete() {
        const QByteArray file = "[" + voin + "]\r\nTitul=3\r\n";
        writeIni(file);
        QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::ReadOwner));
        // access() still succeeding means the permission bits don't bind this user, as with root.
        // Then the immutable flag has to do it, and where that fails too there is nothing to test.
        if (::access(QFile::encodeName(iniPath()).constData(), W_OK) == 0 && !setImmutable(iniPath(), true))
            QSKIP("cannot make the preset file read-only here");
        start();
        setLevels(5, 5);
        save(u"Маг"_s);
        // A failed write closes the dialog, unlike a refused name: another name wouldn't help.
        QVERIFY(dialogClosed());
        QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(u"только для чтения"_s), qPrintable(errors[0]));
        action("N4")->trigger();
        openMenu();
        Boxes::queueAnswer(true);
        entry(u"Воин"_s)->trigger();
        errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(u"только для чтения"_s), qPrintable(errors[0]));
        QCOMPARE(readIni(), file);
        // Neither the failed save nor the failed delete touches the levels, and in delete mode the
        // preset's 3 isn't loaded.
        QCOMPARE(edit("Edit1")->text(), u"5"_s);
    }

    // A save that the disk refuses part way leaves the file as it was, as the box says: never a
    // preset with some of its keys.
    void refusedSaveLeavesTheOldFile() {
        const QByteArray file = "[" + voin + "]\r\nTitul=3\r\n";
        writeIni(file);
        start();
        setLevels(5, 5);
        // Writing past the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with an error the program can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit tight = old;
        // The file has 17 bytes, so the limit is 37. The new header takes 7 and "Titul=5" with its
        // line end 9, which makes 33; "Stepen=5" needs 10 more and no longer fits. Only the soft
        // limit is lowered, so it can be raised again afterwards.
        tight.rlim_cur = rlim_t(file.size() + 20);  // room for the header and a key, not the preset
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
        save(u"Маг"_s);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // Put back only after the limit is lifted, so that no write in between can raise the
        // signal with its default action.
        std::signal(SIGXFSZ, oldHandler);
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(u"Файл оставлен без изменений"_s), qPrintable(errors[0]));
        QCOMPARE(readIni(), file);
        // The refused preset must not show in the menu either.
        QCOMPARE(openMenu(), QStringList{u"Воин"_s});
    }

    void hugeFileListsItsStartAndIsNotWritten() {
        QByteArray file = "[" + voin + "]\r\nTitul=12\r\n";
        // With CR LF each line has 101 bytes; they push the file past 5 MiB, so the second preset,
        // added after them, lies beyond that point.
        const QByteArray garbage(99, 'x');
        while (file.size() <= 5 * 1024 * 1024) file += garbage + "\r\n";
        file += "[" + mag + "]\r\n";
        writeIni(file);
        start();
        // The preset at the start is listed and can be loaded; the one behind the garbage is not
        // seen.
        QCOMPARE(openMenu(), QStringList{u"Воин"_s});
        entry(u"Воин"_s)->trigger();
        QCOMPARE(edit("Edit1")->text(), u"12"_s);
        // Writing back a file known only in part would lose the rest, so the save must end in an
        // error and leave every byte in place.
        save(u"Маг"_s);
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QVERIFY(readIni() == file);
    }
};

// Makes a QApplication, which the widgets in these tests need.
QTEST_MAIN(PresetsTest)
#include "PresetsTest.moc"
