// Builds on the real main window: copying and pasting the character as text, build files, the
// shortcuts, the block's hint and the comparison window.
#include "builds/BuildFiles.h"
#include "builds/text/BuildText.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "sheet/Sheet.h"
#include "support/Fixture.h"
#include "support/Immutable.h"
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// The INSERT lines of a sample catalogue in data/.
QStringList sampleRows(const QString& file) {
    // The folder is found relative to the one the environment variable names. A missing catalogue
    // aborts the run, since the random walks on empty lists would have little to test. An INSERT
    // has to fit on one line, as the other lines are dropped.
    QFile sql(qEnvironmentVariable("ZORVIK_TEST_DATA") + u"/../data/"_s + file);
    if (!sql.open(QIODevice::ReadOnly)) qFatal("no %s", qPrintable(sql.fileName()));
    QStringList rows;
    for (const QString& line : QString::fromUtf8(sql.readAll()).split(u'\n'))
        if (line.startsWith(u"INSERT"_s)) rows << line;
    return rows;
}

// The preset file lies beside the test program. It is removed before the first test and after the
// last, so that presets of a broken-off run do not show up in the menu.
QString iniPath() { return QCoreApplication::applicationDirPath() + u"/sl.ini"_s; }

// The order matters: 16 text controls come first, then the item slots from Helm on, then the buff
// slots. randomAction() picks an item slot by adding 16 to a random number, so a name added before
// Helm has to change that 16.
const QStringList shownControls = {
    u"Edit1"_s,  u"Edit2"_s,  u"TitStatsIn"_s, u"StepStatsIn"_s, u"SilaIn"_s, u"LovkIn"_s, u"MetkIn"_s, u"VinosIn"_s,
    u"ZemIn"_s,  u"VozdIn"_s, u"VodaIn"_s,     u"OgonIn"_s,      u"FA_In"_s,  u"FD_In"_s,  u"MA_In"_s,  u"MD_In"_s,
    u"Helm"_s,   u"Amul"_s,   u"Shit"_s,       u"Body"_s,        u"Perchi"_s, u"Bras1"_s,  u"Bras2"_s,  u"Poyas"_s,
    u"Ponozi"_s, u"Sapogi"_s, u"Kol1"_s,       u"Kol2"_s,        u"Kol3"_s,   u"Kol4"_s,   u"Mut1"_s,   u"Mut2"_s,
    u"Mut3"_s,   u"Mut4"_s,   u"Mut5"_s,       u"Mut6"_s,        u"Mut7"_s,   u"Mut8"_s,   u"Mut9"_s,   u"Mut10"_s};

// Both arrays are indexed with a random number below StatCount and need at least that many
// entries. They list the stats in the same order.
const char* const statBoxes[] = {"SilaIn", "LovkIn", "MetkIn", "VinosIn", "ZemIn", "VozdIn", "VodaIn", "OgonIn"};
const char* const statSpinners[] = {"UpDownS", "UpDownL",  "UpDownMt", "UpDownVn",
                                    "UpDownZ", "UpDownVz", "UpDownVd", "UpDownO"};

// A row outside the viewport has a rectangle outside it too, and the click would miss, hence the
// scrolling first. The row has to exist; the callers leave when the list is empty.
void clickRow(QListView* list, int row) {
    const QModelIndex index = list->model()->index(row, list->modelColumn());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

}

// Drives the window as a player would, through menu actions, clicks and the clipboard, and
// compares the character and the visible controls before and after. There is no init(): each test
// makes its own Fixture, with the sample catalogue or the small one. Messages are recorded by
// Boxes, and a test that expects some has to take them, or they remain for a later check.
class BuildSharingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    // One folder for the whole run, so files of one test are still there in the next; it is
    // deleted with the test object.
    QTemporaryDir files_;

    Sheet& sheet() { return *f->window().findChild<Sheet*>(); }
    // A reference to the live character. Tests that compare later copy it into a value first, or
    // they would compare the character with itself.
    const Character& character() { return sheet().character(); }
    QAction* action(const char* name) { return f->find<QAction>(QString::fromLatin1(name)); }
    QWidget* widget(const QString& name) { return f->find<QWidget>(name); }
    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QString clipboard() { return QGuiApplication::clipboard()->text(); }

    // What the character block shows: texts, hints and which slots are taken.
    QStringList shown() {
        // One line per control, for instance "SilaIn=9||on" for a label without a hint. Slots are
        // buttons and give no text; their hint and their enabled or hidden state tell what they
        // hold. isEnabledTo() leaves out the state of the window itself.
        QStringList out;
        for (const QString& name : shownControls) {
            QWidget* w = widget(name);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* line = qobject_cast<QLineEdit*>(w)) text = line->text();
            out << name + u'=' + text + u'|' + w->toolTip() + (w->isEnabledTo(&f->window()) ? u"|on"_s : u"|off"_s) +
                       (w->isHidden() ? u"|hidden"_s : QString());
        }
        return out;
    }

    // Goes the player's way, over the system clipboard, so the previous contents are lost.
    // Refusals do not come back as a result; they have to be read from Boxes.
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        action("PasteBuild")->trigger();
    }

    // One action a player could take on the main page, chosen by `random`.
    void randomAction(QRandomGenerator& random) {
        // Twelve equally likely numbers for nine cases: 9, 10 and 11 are turned into 5, so putting
        // on an item has four chances in twelve and characters do not stay bare.
        switch (int choice = random.bounded(12); choice > 8 ? 5 : choice) {
        // The upper bound is exclusive, so levels from 1 to 59 come up.
        case 0: edit("Edit1")->setText(QString::number(random.bounded(1, 60))); break;
        case 1: edit("Edit2")->setText(QString::number(random.bounded(1, 60))); break;
        case 2:
        case 3: {
            // One to five clicks on one spinner, each going up with three chances in four, so that
            // stats grow on the whole but are lowered as well.
            const int stat = random.bounded(StatCount);
            for (int i = random.bounded(1, 6); i > 0; --i)
                clickSpinner(widget(QString::fromLatin1(statSpinners[stat])), random.bounded(4) ? 1 : -1);
            break;
        }
        case 4: {
            // The click on the stat label comes before the typing into Edit3, and Return ends the
            // entry.
            clickWidget(widget(QString::fromLatin1(statBoxes[random.bounded(StatCount)])));
            QLineEdit* box = edit("Edit3");
            box->setText(QString::number(random.bounded(0, 40)));
            QTest::keyClick(box, Qt::Key_Return);
            break;
        }
        case 5: {
            auto* list = f->find<QListView>(u"DBLookupListBox1"_s);
            const int rows = list->model()->rowCount();
            // bounded() needs a range with something in it, so an empty list ends the action here.
            if (rows == 0) break;
            clickRow(list, random.bounded(rows));
            auto* nadet = f->find<QPushButton>(u"Nadet"_s);
            // The button is hidden when the chosen item cannot be put on; the action then does no
            // more than move the selection.
            if (!nadet->isHidden()) clickWidget(nadet);
            break;
        }
        case 6: {
            auto* list = f->find<QListView>(u"DBLookupListBox2"_s);
            const int rows = list->model()->rowCount();
            if (rows == 0) break;
            clickRow(list, random.bounded(rows));
            auto* kastanut = f->find<QPushButton>(u"Kastanut"_s);
            if (!kastanut->isHidden()) clickWidget(kastanut);
            break;
        }
        case 7: {
            // An item slot is enabled while it holds something, and a click on it takes the item
            // off. Empty slots are skipped.
            auto* slot = f->find<QPushButton>(shownControls[16 + random.bounded(ItemSlotCount)]);
            if (slot->isEnabled()) clickWidget(slot);
            break;
        }
        case 8: {
            // Buff slots are named from 1, and the exclusive upper bound needs the + 1 to reach
            // the last. Unlike item slots, empty ones are hidden, not disabled.
            auto* slot = f->find<QPushButton>(u"Mut%1"_s.arg(random.bounded(1, BuffSlotCount + 1)));
            if (!slot->isHidden()) clickWidget(slot);
            break;
        }
        }
    }

    // A small catalogue where a paste meets each case.
    void startSmall() {
        // Tip 10 fits the ring slots. Перстень needs 10 of the stat that Кольцо силы raises by 5
        // and Порох by 2, so a test can decide by the own points whether it stays on.
        f = std::make_unique<Fixture>(
            QStringList{itemRow(u"Каска"_s, {{"Tip", 1}, {"DastFD", 3}}),
                        itemRow(u"Кольцо силы"_s, {{"Tip", 10}, {"DastS", 5}, {"DastHeals", 20}}),
                        itemRow(u"Перстень"_s, {{"Tip", 10}, {"TrS", 10}, {"DastPran", 4}}),
                        itemRow(u"Сапоги"_s, {{"Tip", 9}, {"DastL", 1}})},
            QStringList{buffRow(u"Порох"_s, {{"Tip", 1}, {"DastS", 2}, {"DastFA", 4}, {"Rod", 1}}),
                        buffRow(u"Мантра"_s, {{"Tip", 2}, {"DastMA", 6}, {"Rod", 2}})});
        f->window();
    }

    // The bytes are written as given, which lets a test make a file in another encoding. A failed
    // check ends this helper, not the calling test.
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void initTestCase() {
        // The remembered folder of the file dialog goes to a test configuration folder.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(iniPath());
    }
    void cleanupTestCase() {
        // In test mode this location is a folder apart from the user's own settings, so the folder
        // a user has remembered is not deleted.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      u"/zorvik/build-folder"_s);
        QFile::remove(iniPath());
    }
    void cleanup() {
        // An error that a test provokes must have been taken by that test, or it fails here. The
        // Fixture is released before the comparison, which returns at once when it fails.
        const QStringList errors = Boxes::takeRecordedErrors();
        f.reset();
        QCOMPARE(errors, QStringList());
    }

    // Copy, reset and paste give back the same character, for characters a player makes; so
    // does pasting over another character.
    void roundTripOfRandomCharacters() {
        f = std::make_unique<Fixture>(sampleRows(u"Shmot.sql"_s), sampleRows(u"Obkast.sql"_s));
        f->window();
        int worn = 0, cast = 0;
        // Fixed seeds make every run walk the same way, and a failure prints the seed and the
        // text, so it can be repeated alone. One window serves all seeds, hence the reset at the
        // start of each.
        for (quint32 seed = 1; seed <= 100; ++seed) {
            QRandomGenerator random(seed);
            clickWidget(widget(u"BtReset"_s));
            for (int i = 0; i < 50; ++i) randomAction(random);
            const Character before = character();
            const QStringList shownBefore = shown();
            for (const Slot& s : before.items) worn += s.occupied();
            for (const Slot& s : before.buffs) cast += s.occupied();

            action("CopyBuild")->trigger();
            const QString text = clipboard();
            QCOMPARE(text, BuildText::write(before));
            clickWidget(widget(u"BtReset"_s));
            action("PasteBuild")->trigger();
            QVERIFY2(character() == before, qPrintable(u"seed %1:\n%2"_s.arg(seed).arg(text)));
            QCOMPARE(shown(), shownBefore);
            // The character came from the window itself, so the paste has to take it without
            // leaving anything out or taking anything off.
            QCOMPARE(Boxes::takeRecordedInformation(), QStringList());
            QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
            // The same character, the same text.
            action("CopyBuild")->trigger();
            QCOMPARE(clipboard(), text);
            // Pasted over another character, it leaves nothing of that one.
            for (int i = 0; i < 20; ++i) randomAction(random);
            // The random actions leave the clipboard alone, so it still holds the text copied
            // above.
            action("PasteBuild")->trigger();
            QVERIFY2(character() == before, qPrintable(u"seed %1, over another:\n%2"_s.arg(seed).arg(text)));
            QCOMPARE(shown(), shownBefore);
        }
        // The walks reached what they are meant to test.
        QVERIFY2(worn > 100 && cast > 100, qPrintable(u"%1 items, %2 buffs"_s.arg(worn).arg(cast)));
    }

    void pasteAppliesWhatItCanAndNamesTheRest() {
        startSmall();
        action("N6")->trigger();  // the list shows no helmets: the paste finds one all the same
        // Each line meets a case of its own: a name in other letter case, a name not in the
        // catalogue, a helmet in a ring slot, a ring whose requirement is not met, and valid
        // entries between them that must still be applied.
        paste(
            u"Зорвик: сборка 1\n"
            "Титул: 3\n"
            "Сила: 2\n"
            "Шлем: каска\n"
            "Амулет: Призрак\n"
            "Кольцо 2: Каска\n"
            "Кольцо 3: Перстень\n"
            "Кольцо 4: Кольцо силы\n"
            "Мутатор 3: порох\n"
            "Мутатор 4: Нет такого\n"_s);
        const QStringList messages = Boxes::takeRecordedInformation();
        QCOMPARE(messages.size(), 1);
        // The two lines before the list are skipped. Names that cannot be placed come first, in
        // the order of the text. Ring 3 comes last although its line stands before the buffs: it
        // was found and put on, and came off when the total of 9 fell short of 10.
        QCOMPARE(messages[0].split(u'\n').mid(2), QStringList({
                                                      u"Амулет: «Призрак» — нет в каталоге шмота"_s,
                                                      u"Кольцо 2: «Каска» — это шлем, в этот слот не надевается"_s,
                                                      u"Мутатор 4: «Нет такого» — нет в каталоге обкаста"_s,
                                                      u"Кольцо 3: «Перстень» снято — требования не выполнены"_s,
                                                  }));
        QCOMPARE(widget(u"Helm"_s)->toolTip(), u"Каска (нажать, чтобы снять)"_s);
        QVERIFY(widget(u"Kol4"_s)->isEnabled());
        QVERIFY(!widget(u"Kol3"_s)->isEnabled());
        QVERIFY(!widget(u"Kol1"_s)->isEnabled());
        QVERIFY(!widget(u"Kol2"_s)->isEnabled());
        QVERIFY(!widget(u"Mut3"_s)->isHidden());
        QVERIFY(widget(u"Mut1"_s)->isHidden());
        QVERIFY(widget(u"Mut4"_s)->isHidden());
        QCOMPARE(edit("Edit1")->text(), u"3"_s);
        QCOMPARE(f->find<QLabel>(u"SilaIn"_s)->text(), u"9"_s);  // 2 own, 5 of the ring, 2 of the powder
        // Title level 3 gives 12 points and 2 are spent. The next test fits the same rate: level 1
        // gives 4, one is spent and 3 are left.
        QCOMPARE(f->find<QLabel>(u"TitStatsIn"_s)->text(), QString::number(12 + 0 - 2));
        QCOMPARE(f->find<QLabel>(u"FA_In"_s)->text(), u"4"_s);
        QCOMPARE(f->find<QLabel>(u"FD_In"_s)->text(), u"3"_s);
    }

    void pasteReplacesTheWholeCharacter() {
        startSmall();
        paste(u"Зорвик: сборка 1\nТитул: 20\nСтепень: 9\nЗемля: 3\nСапоги: Сапоги\nМутатор 2: Мантра\n"_s);
        // The second text names no levels, boots or buffs. Whatever a text leaves out goes back to
        // its start value, so levels return to 1 and the slots become empty.
        paste(u"Зорвик: сборка 1\nСила: 1\nШлем: Каска\n"_s);
        QCOMPARE(Boxes::takeRecordedInformation(), QStringList());
        QCOMPARE(edit("Edit1")->text(), u"1"_s);
        QCOMPARE(edit("Edit2")->text(), u"1"_s);
        QCOMPARE(character().OwnStats, (StatValues{1, 0, 0, 0, 0, 0, 0, 0}));
        QVERIFY(!character().items[Sapogi].occupied());
        // Slots are numbered from 1 in the text and from 0 in the array: "Мутатор 2" is buffs[1].
        QVERIFY(!character().buffs[1].occupied());
        QCOMPARE(f->find<QLabel>(u"MA_In"_s)->text(), u"0"_s);
        QCOMPARE(f->find<QLabel>(u"TitStatsIn"_s)->text(), u"3"_s);
    }

    void refusedTextChangesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The message column holds just the beginning of the expected error.
        QTest::newRow("empty clipboard") << QString() << u"В буфере обмена нет текста сборки."_s;
        QTest::newRow("prose") << u"Привет!\nКак дела?"_s << u"Строка 1:"_s;
        QTest::newRow("bad line") << u"Зорвик: сборка 1\nТитул: 5\nСила пять\nШлем: Каска"_s << u"Строка 3:"_s;
        QTest::newRow("newer version") << u"Зорвик: сборка 7\nТитул: 5"_s << u"Строка 1: это сборка версии 7"_s;
        QTest::newRow("level out of range") << u"Зорвик: сборка 1\nШлем: Каска\nТитул: 99"_s << u"Строка 3:"_s;
    }
    void refusedTextChangesNothing() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        startSmall();
        // The character is filled first; on a fresh one a refused text that reset everything would
        // go unnoticed.
        paste(u"Зорвик: сборка 1\nТитул: 20\nСила: 6\nСапоги: Сапоги\nМутатор 2: Мантра\n"_s);
        const Character before = character();
        const QStringList shownBefore = shown();
        paste(text);
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(message), qPrintable(errors[0]));
        QVERIFY(character() == before);
        QCOMPARE(shown(), shownBefore);
        QCOMPARE(Boxes::takeRecordedInformation(), QStringList());
    }

    void saveAndOpen() {
        startSmall();
        paste(u"Зорвик: сборка 1\nТитул: 20\nСила: 6\nКольцо 3: Кольцо силы\nМутатор 2: Мантра\n"_s);
        const Character saved = character();
        // A name typed without the extension gets it.
        BuildFiles::queueChoice(files_.filePath(u"Воин"_s));
        action("SaveBuild")->trigger();
        QFile file(files_.filePath(u"Воин.zorvik"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so line ends are compared byte for byte as well.
        QCOMPARE(file.readAll(), BuildText::write(saved).toUtf8());
        file.close();

        // Without the reset the comparison after opening would hold even if nothing had been
        // loaded.
        clickWidget(widget(u"BtReset"_s));
        BuildFiles::queueChoice(files_.filePath(u"Воин.zorvik"_s));
        action("OpenBuild")->trigger();
        QVERIFY(character() == saved);
        QCOMPARE(Boxes::takeRecordedInformation(), QStringList());

        // Cancelling either dialog does nothing.
        BuildFiles::queueChoice(QString());
        action("OpenBuild")->trigger();
        BuildFiles::queueChoice(QString());
        action("SaveBuild")->trigger();
        QVERIFY(character() == saved);
    }

    void openRefusesWhatIsNoBuild_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // 0xC7 opens a two-byte sequence in UTF-8 and 0xEE cannot continue it, so the file is
        // refused as text before any line is looked at.
        QTest::newRow("Windows-1251") << "\xC7\xEE\xF0\xE2\xE8\xEA: \xF1\xE1\xEE\xF0\xEA\xE0 1\n"_ba
                                      << u"не текст в кодировке UTF-8"_s;
        QTest::newRow("bad line") << u"Зорвик: сборка 1\n\nСила: много\n"_s.toUtf8() << u"Строка 3:"_s;
        QTest::newRow("too large") << QByteArray(2 << 20, 'x') << u"слишком велик"_s;
    }
    void openRefusesWhatIsNoBuild() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        startSmall();
        paste(u"Зорвик: сборка 1\nТитул: 4\nШлем: Каска\n"_s);
        const Character before = character();
        const QString path = files_.filePath(u"чужой.zorvik"_s);
        writeFile(path, bytes);
        BuildFiles::queueChoice(path);
        action("OpenBuild")->trigger();
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        // The error has to name the file besides giving the reason.
        QVERIFY2(errors[0].contains(message) && errors[0].contains(u"чужой.zorvik"_s), qPrintable(errors[0]));
        QVERIFY(character() == before);
    }

    void failedSaveKeepsTheOldFile() {
        startSmall();
        // The folder in this path does not exist, so the file cannot be created.
        BuildFiles::queueChoice(files_.filePath(u"нет такой папки/сборка.zorvik"_s));
        action("SaveBuild")->trigger();
        QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"Не удалось"_s), qPrintable(errors[0]));

        QTemporaryDir locked;
        const QString path = locked.filePath(u"старая.zorvik"_s);
        writeFile(path, "old");
        // Where the flag cannot be set the rest is skipped, as the save would succeed and prove
        // nothing.
        if (!setImmutable(locked.path(), true)) QSKIP("no immutable folders here");
        BuildFiles::queueChoice(path);
        action("SaveBuild")->trigger();
        // The flag has to go before the checks: a failed one returns from the test, and the
        // temporary folder could not be deleted while it is locked.
        setImmutable(locked.path(), false);
        errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 1);
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), "old"_ba);
    }

    void fileDialogStartsInTheFolderUsedLast() {
        startSmall();
        QTemporaryDir folder;
        BuildFiles::queueChoice(folder.filePath(u"a.zorvik"_s));
        action("SaveBuild")->trigger();
        // The next program run too: a new window asks the real dialog, which is read and closed.
        f.reset();
        startSmall();
        QString shownFolder;
        // The dialog runs its own event loop inside trigger(), so the timer is set beforehand and
        // fires in that loop. reject() lets trigger() return. If no dialog is open the folder
        // stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        action("OpenBuild")->trigger();
        QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
    }

    void shortcutsWhileNoTextFieldHasTheFocus() {
        startSmall();
        f->window().activateWindow();
        // Key shortcuts work in the active window, so the test waits for that before it sends
        // keys.
        QVERIFY(QTest::qWaitForWindowActive(&f->window()));
        paste(u"Зорвик: сборка 1\nТитул: 7\nШлем: Каска\n"_s);
        auto* list = f->find<QListView>(u"DBLookupListBox1"_s);
        // Cleared so that the text compared below can have come from nowhere but Ctrl+C.
        QGuiApplication::clipboard()->clear();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), BuildText::write(character()));

        QGuiApplication::clipboard()->setText(u"Зорвик: сборка 1\nТитул: 9\n"_s);
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit("Edit1")->text(), u"9"_s);
        QVERIFY(!character().items[Helm].occupied());

        // A text field copies its own text.
        QLineEdit* level = edit("Edit1");
        level->setFocus();
        level->selectAll();
        // The field takes Ctrl+C for itself while it has the focus, so the clipboard gets the
        // selected 9 and not the build.
        QTest::keyClick(level, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), u"9"_s);
    }

    void theBlockSaysHowToFindTheMenu() {
        startSmall();
        QWidget* page = widget(u"TabSheet1"_s);
        auto hintAt = [&](QWidget* w) {
            // The old tip is dismissed first, since a widget that ignores the event has to yield
            // an empty string. Qt passes an ignored tooltip event on to the parent, which is how a
            // label without a hint can show that of the block.
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(w, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Widgets without a hint of their own, outside the block and in it.
        QWidget* outside = page->childAt(QPoint(300, 470));
        QVERIFY(outside && outside->toolTip().isEmpty());
        QCOMPARE(hintAt(outside), QString());
        QWidget* inBlock = f->find<QLabel>(u"StaticText6"_s);
        QVERIFY(inBlock->toolTip().isEmpty());
        QVERIFY2(hintAt(inBlock).contains(u"Правая кнопка мыши — меню сборки"_s), qPrintable(hintAt(inBlock)));
        // A control keeps its own.
        QCOMPARE(hintAt(widget(u"SilaIn"_s)), widget(u"SilaIn"_s)->toolTip());
        // The menu itself opens on a right click in the block.
        auto* menu = f->find<QMenu>(u"BuildMenu"_s);
        // The signal is emitted directly, with a point in the page's coordinates. The menu must be
        // shown without waiting for a choice, or this call would not return.
        QMetaObject::invokeMethod(page, "customContextMenuRequested", Q_ARG(QPoint, QPoint(30, 80)));
        QVERIFY(menu->isVisible());
        menu->hide();
    }

    void compareWindow() {
        startSmall();
        paste(u"Зорвик: сборка 1\nТитул: 5\nСила: 8\nШлем: Каска\n"_s);
        action("CompareBuild")->trigger();
        QWidget* window = nullptr;
        // The window is looked for among the top-level widgets by its object name, as it need not
        // be a child that the Fixture finds.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"CompareWindow"_s) window = w;
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowModality(), Qt::NonModal);
        // With the attribute off, an open comparison does not keep the program running after the
        // main window is closed.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        auto* table = window->findChild<QTableWidget*>(u"CompareTable"_s);
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 14);
        // Rows are found by caption, so their order may change. Column 0 is the current character,
        // 1 the other build and 2 the first minus the second. An unknown caption aborts the run.
        auto cell = [&](const QString& row, int column) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->verticalHeaderItem(r)->text() == row) return table->item(r, column);
            qFatal("no row %s", qPrintable(row));
        };
        QCOMPARE(cell(u"Сила"_s, 0)->text(), u"8"_s);
        QCOMPARE(cell(u"Сила"_s, 1)->text(), QString());

        // The other build from the clipboard, with an item its stats do not let it wear.
        QGuiApplication::clipboard()->setText(
            u"Зорвик: сборка 1\nСила: 3\nКольцо 1: Кольцо силы\nКольцо 2: Перстень\nМутатор 1: Мантра\n"_s);
        clickWidget(window->findChild<QPushButton*>(u"CompareFromClipboard"_s));
        QVERIFY2(window->windowTitle().contains(u"буфера обмена"_s), qPrintable(window->windowTitle()));
        QCOMPARE(cell(u"Сила"_s, 1)->text(), u"8"_s);  // 3 own and 5 of the ring
        QCOMPARE(cell(u"Сила"_s, 2)->text(), u"0"_s);
        QCOMPARE(cell(u"ФЗ"_s, 2)->text(), u"+3"_s);
        // The helmet gives 3 against 0, a lead for the current character, shown in green; the 0 -
        // 6 below is a deficit, shown in red.
        QCOMPARE(cell(u"ФЗ"_s, 2)->foreground().color(), QColor(0, 128, 0));
        QCOMPARE(cell(u"МА"_s, 1)->text(), u"6"_s);
        QCOMPARE(cell(u"МА"_s, 2)->text(), u"-6"_s);
        QCOMPARE(cell(u"МА"_s, 2)->foreground().color(), QColor(200, 0, 0));
        QCOMPARE(cell(u"Жизней"_s, 1)->text(), u"20"_s);
        QCOMPARE(cell(u"Праны"_s, 1)->text(), u"0"_s);  // the signet came off: S 8 of 10
        QVERIFY(window->findChild<QLabel*>(u"CompareNotes"_s)->text().contains(u"Перстень"_s));

        // It follows the current character.
        clickSpinner(widget(u"UpDownS"_s), 1);
        QCOMPARE(cell(u"Сила"_s, 0)->text(), u"9"_s);
        QCOMPARE(cell(u"Сила"_s, 2)->text(), u"+1"_s);
        clickWidget(widget(u"Helm"_s));
        // The click took the helmet off, so both builds have 0, and an equal value carries no
        // sign.
        QCOMPARE(cell(u"ФЗ"_s, 2)->text(), u"0"_s);

        // From a file, named in the title.
        const QString path = files_.filePath(u"друг.zorvik"_s);
        writeFile(path, u"Зорвик: сборка 1\nТитул: 30\nЛовкость: 4\nСапоги: Сапоги\n"_s.toUtf8());
        BuildFiles::queueChoice(path);
        clickWidget(window->findChild<QPushButton*>(u"CompareFromFile"_s));
        QVERIFY2(window->windowTitle().contains(u"друг.zorvik"_s), qPrintable(window->windowTitle()));
        // Four own points and one from the boots; the current character has none, hence -5.
        QCOMPARE(cell(u"Ловкость"_s, 1)->text(), u"5"_s);
        QCOMPARE(cell(u"Ловкость"_s, 2)->text(), u"-5"_s);

        // From a preset: levels and own stats only.
        // Маг, in the preset file's Windows-1251.
        writeFile(iniPath(), "[\xCC\xE0\xE3]\r\nTitul=12\r\nStepen=3\r\nS=2\r\nl=1\r\nO=9\r\n");
        auto* presets = window->findChild<QMenu*>(u"ComparePresets"_s);
        QVERIFY(presets);
        // The menu is filled when it is about to open. It is never opened here, so the signal is
        // emitted by hand, after the file has been written.
        Q_EMIT presets->aboutToShow();
        QCOMPARE(presets->actions().size(), 1);
        presets->actions()[0]->trigger();
        QVERIFY2(window->windowTitle().contains(u"Маг"_s), qPrintable(window->windowTitle()));
        QCOMPARE(cell(u"Огонь"_s, 1)->text(), u"9"_s);
        QCOMPARE(cell(u"Ловкость"_s, 1)->text(), u"1"_s);
        // A preset brings no items, so the boots of the file compared before must be gone as well.
        QCOMPARE(cell(u"ФЗ"_s, 1)->text(), u"0"_s);
        QFile::remove(iniPath());

        // A text that is no build leaves the comparison as it was.
        QGuiApplication::clipboard()->setText(u"просто текст"_s);
        clickWidget(window->findChild<QPushButton*>(u"CompareFromClipboard"_s));
        // Taking the expected error here also keeps cleanup() from failing the test.
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(cell(u"Огонь"_s, 1)->text(), u"9"_s);

        // Opened again, it is the same window.
        window->close();
        action("CompareBuild")->trigger();
        // The old pointer is used again, so closing may hide the window but must not delete it.
        QVERIFY(window->isVisible());
    }
};

// The tests run one after another in one process, in the order of their declaration, and share the
// clipboard, the temporary folder and the remembered dialog folder.
QTEST_MAIN(BuildSharingTest)
#include "BuildSharingTest.moc"
