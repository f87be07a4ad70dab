// Start-up in a folder whose item catalogue is a Paradox table: the window opens on the rows of
// the new catalogue and tells once what was done; a table that cannot be read ends the start
// as any catalogue that cannot be opened, with the folder as it was.
#include "platform/table/ParadoxCatalogue.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include "support/ParadoxWriter.h"
#include <QDir>
#include <QListView>

// A Paradox table is written over the fixture's item catalogue, a window is started on it, and
// then the messages, the file bytes and the folder's contents are compared. The order matters:
// init makes only the fixture, and the catalogue is opened when the window is built, so the table
// has to be in place before that. The reader program is set once, ahead of all tests.
class ParadoxStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    // The first two names differ only in case, so the second counts as a duplicate and two of the
    // three records are carried over.
    QString paradoxShmot() {
        const QString path = f->path(QStringLiteral("Shmot.db"));
        writeParadoxTable(
            path, paradoxItemFields(),
            {paradoxItem(QStringLiteral("Меч"), {{"TrS", 5}, {"Tip", 3}}),
             paradoxItem(QStringLiteral("меч"), {{"Tip", 3}}), paradoxItem(QStringLiteral("Щит"), {{"Tip", 4}})});
        return path;
    }
    // The fixture's folder is the current one. Hidden files are listed too, so a leftover work
    // file would show up, and sorting by name makes the result comparable with a literal list.
    QStringList folder() const { return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private Q_SLOTS:
    void initTestCase() { ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER)); }
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void opensTheConvertedCatalogue() {
        // The bytes must be read now, since starting the window puts a new file under this name.
        const QByteArray table = fileBytes(paradoxShmot());
        f->window();
        QCoreApplication::processEvents();
        const QStringList told = Boxes::takeRecordedInformation();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0], QStringLiteral("Каталог Shmot.db был таблицей Paradox. Зорвик сделал из него новый каталог "
                                         "Shmot.db и перенёс в него записей: 2 из 3. Не перенесены:\n"
                                         "    запись 2 «меч»: это имя уже есть в записи 1\n"
                                         "Прежний файл сохранён без изменений: %1")
                              .arg(QDir::toNativeSeparators(f->path(QStringLiteral("Shmot.paradox.db")))));
        QCOMPARE(fileBytes(f->path(QStringLiteral("Shmot.paradox.db"))), table);
        QCOMPARE(folder(), (QStringList{QStringLiteral("Obkast.db"), QStringLiteral("Shmot.db"),
                                        QStringLiteral("Shmot.paradox.db")}));
        auto* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"));
        QStringList shown;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            shown << list->model()->index(r, list->modelColumn()).data().toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("Меч"), QStringLiteral("Щит")}));
        // The next start finds an SQLite catalogue and says nothing.
        MainWindow again;
        // Pending events get their chance to bring a message first; without that the empty list
        // would prove little.
        QCoreApplication::processEvents();
        QCOMPARE(Boxes::takeRecordedInformation(), QStringList());
    }

    void unreadableTableEndsTheStart() {
        const QString path = paradoxShmot();
        // The count is stored low byte first, so 07 00 00 00 reads as 7. The length 4 is given
        // because the literal contains zero bytes, at which QByteArray would otherwise stop.
        patchFile(path, 6, QByteArray("\x07\0\0\0", 4));  // seven records claimed, three there
        // Read after the patch, so the comparison below is with the damaged table as the start
        // found it.
        const QByteArray table = fileBytes(path);
        QString what;
        try {
            MainWindow w;
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        }
        QCOMPARE(what, QStringLiteral("Не удалось открыть каталог \"Shmot.db\": это таблица Paradox, и перевести её в "
                                      "новый формат не удалось: в заголовке указано записей: 7, а в блоках данных "
                                      "их 3."));
        QCOMPARE(fileBytes(path), table);
        // No Shmot.paradox.db appears, so a failed conversion leaves no kept copy behind.
        QCOMPARE(folder(), (QStringList{QStringLiteral("Obkast.db"), QStringLiteral("Shmot.db")}));
        QCOMPARE(Boxes::takeRecordedInformation(), QStringList());
    }
};

QTEST_MAIN(ParadoxStartTest)
#include "ParadoxStartTest.moc"
