// The import panel takes a Paradox item table as it takes an SQLite one: the same merging,
// the same cells, the same failure text; 100,000 rows stream in with the bar moving.
#include "platform/table/ItemImport.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include "support/ParadoxWriter.h"
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <sqlite3.h>

namespace {

// Field type codes for the two integer widths. The length has to be set to match, 2 bytes for the
// short and 4 for the long.
constexpr int kShort = 0x03, kLong = 0x04;

// The rows of the catalogue as "Name|TrS|TrL|DastFA|Tip" lines, blanks as NULL, in rowid order.
QStringList rowsOf(const QString& path) {
    sqlite3* db = nullptr;
    // Opened for reading only, so that looking at the catalogue cannot change it. If the query
    // cannot be prepared, st stays null and the result is an empty list, which the size checks
    // catch.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    sqlite3_prepare_v2(db, "SELECT Name, TrS, TrL, DastFA, Tip FROM Shmot ORDER BY rowid", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        // The type is asked before the text, because a NULL has no text to read. Numbers come out
        // as SQLite writes a real, so 5 appears as "5.0" in the expected lines.
        for (int i = 0; i < 5; ++i)
            row << (sqlite3_column_type(st, i) == SQLITE_NULL
                        ? QStringLiteral("NULL")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        out << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}

// The tests work through the import panel, except the last, which calls importItems() directly to
// count its progress calls. The reader program is one setting shared by the whole run, so a test
// that changes it must put it back.
class ParadoxImportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;

    template <typename T>
    T* find(const char* name) {
        return f->find<T>(QString::fromLatin1(name));
    }
    QLabel* label() { return find<QLabel>("Label34"); }
    QProgressBar* bar() { return find<QProgressBar>("ProgressBar1"); }
    QString catalogue() { return f->path(QStringLiteral("Shmot.db")); }

    // Opens the panel only when it is hidden, so a second import in the same test goes through the
    // panel already open. The click returns after the import has ended, and callers read the
    // result at once.
    void importFrom(const QString& path) {
        if (find<QWidget>("Panel59")->isHidden()) {
            find<QTabWidget>("PageControl1")->setCurrentWidget(find<QWidget>("TabSheet2"));
            clickWidget(find<QPushButton>("Button12"));
        }
        find<QLineEdit>("Edit4")->setText(path);
        clickWidget(find<QPushButton>("Button14"));
    }
    // The failure text in the label, and the reason (its hint) returned.
    QString failure() {
        // A hidden label means that the import succeeded, so an empty string stands for no
        // failure.
        if (label()->isHidden()) return QString();
        // QCOMPARE leaves the function with a plain return, which does not fit one that returns a
        // QString. The lambda takes that return; a mismatch is still recorded as a failure.
        [&] { QCOMPARE(label()->text(), QStringLiteral("Неправильная база данных!")); }();
        return label()->toolTip();
    }

private Q_SLOTS:
    void initTestCase() { ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER)); }
    void init() {
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Меч"), {{"TrS", 5}, {"Tip", 3}})});
    }
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void mergesAsFromSqlite();
    void failsAsFromSqlite_data();
    void failsAsFromSqlite();
    void manyRowsStreamWithTheBarMoving();
    void windowKeepsPaintingWhileTheReaderIsSilent();
};

void ParadoxImportTest::mergesAsFromSqlite() {
    const QString longName = QStringLiteral("Пояс древнего воина, найденный в руинах северной крепости");
    // The name has 57 characters and 50 of them arrive in the catalogue. This check keeps the test
    // from passing on a name too short to be cut.
    QVERIFY(longName.size() > 51);
    // DOS 866 and number fields of three widths; the catalogue's "Меч" is there in other case.
    std::vector<ParadoxField> fields = paradoxItemFields(60);
    fields[3].type = kShort;  // TrS
    fields[3].length = 2;
    fields[4].type = kLong;  // TrL
    fields[4].length = 4;
    const QString path = f->path(QStringLiteral("Старый.db"));
    // "МЕЧ" matches the catalogue's own row and "щИт" the row added just before it, so both are
    // skipped and their TrS of 99 and 50 must not appear. The last row has no name at all and is
    // still added once.
    writeParadoxTable(path, fields,
                      {paradoxItem(QStringLiteral("МЕЧ"), {{"TrS", 99}}),
                       paradoxItem(QStringLiteral("Щит"), {{"TrS", 2}, {"TrL", 3}, {"DastFA", 2.5}, {"Tip", 4}}),
                       paradoxItem(QStringLiteral("щИт"), {{"TrS", 50}}), paradoxItem(longName, {{"DastFA", 3.5}}),
                       paradoxItem(QString(), {})},
                      866);
    const QByteArray before = fileBytes(path);
    f->window();
    importFrom(path);
    QCOMPARE(failure(), QString());
    QVERIFY(bar()->isHidden());
    // Halves round to the even number: 2.5 becomes 2 and 3.5 becomes 4. Numbers blank in the
    // source arrive as 0, while the NULLs of the catalogue's own "Меч" stay. The nameless row gets
    // a NULL name.
    QCOMPARE(
        rowsOf(catalogue()),
        (QStringList{QStringLiteral("Меч|5.0|NULL|NULL|3.0"), QStringLiteral("Щит|2.0|3.0|2.0|4.0"),
                     longName.left(50) + QStringLiteral("|0.0|0.0|4.0|0.0"), QStringLiteral("NULL|0.0|0.0|0.0|0.0")}));
    // The source table must be byte for byte what it was before the import.
    QCOMPARE(fileBytes(path), before);
    // The same file again adds nothing: every name is there now.
    importFrom(path);
    QCOMPARE(failure(), QString());
    QCOMPARE(rowsOf(catalogue()).size(), 4);
}

void ParadoxImportTest::failsAsFromSqlite_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("added");
    // 3e9 is above 2147483647. "Щит" comes before the failing record and stays in the catalogue,
    // hence one row added; the other cases fail before the first row.
    QTest::newRow("number beyond 32 bits")
        << "big"
        << "в записи «Кольцо» в столбце DastO число не помещается в целое 32-разрядное" << 1;
    QTest::newRow("no DastPran") << "column"
                                 << "в таблице Новые нет столбца DastPran" << 0;
    // The first block names a next block the file does not have.
    // The first block names a next block the file does not have.
    QTest::newRow("damaged block") << "block"
                                   << "повреждён блок данных 5" << 0;
    QTest::newRow("no reader beside the program") << "reader"
                                                  << "не найдена программа чтения таблиц Paradox" << 0;
}

void ParadoxImportTest::failsAsFromSqlite() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QFETCH(int, added);
    const QString path = f->path(QStringLiteral("Новые.db"));
    std::vector<ParadoxField> fields = paradoxItemFields();
    // The field before the last one is DastPran, the column that the expected reason names.
    if (damage == QLatin1String("column")) fields.erase(fields.end() - 2);
    writeParadoxTable(
        path, fields,
        {paradoxItem(QStringLiteral("Щит"), {{"Tip", 4}}), paradoxItem(QStringLiteral("Кольцо"), {{"DastO", 3e9}})});
    if (damage == QLatin1String("block")) {
        const QByteArray bytes = fileBytes(path);
        // Bytes 2 and 3 hold the header size, low byte first, which is where the first block
        // starts. Its first two bytes are the number of the next block, set here to 5. The length
        // 2 is given because the literal contains a zero byte.
        patchFile(path, uint8_t(bytes[2]) | (uint8_t(bytes[3]) << 8), QByteArray("\x05\0", 2));
    }
    if (damage == QLatin1String("reader")) ParadoxCatalogue::setReaderProgram(f->path(QStringLiteral("nothing")));
    f->window();
    importFrom(path);
    // Restored before the checks: a failed check leaves the test at once, and the wrong reader
    // would carry over to the tests that follow.
    ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER));
    const QString got = failure();
    QVERIFY2(got.startsWith(QStringLiteral("Файл \"%1\" не годится для импорта: ").arg(path)) && got.contains(reason),
             qPrintable(got));
    QCOMPARE(rowsOf(catalogue()).size(), 1 + added);
}

void ParadoxImportTest::manyRowsStreamWithTheBarMoving() {
    const int n = 100000;
    const QString path = f->path(QStringLiteral("Большой.db"));
    writeParadoxTable(path, paradoxItemFields(), n, [](int i) {
        return paradoxItem(QStringLiteral("Вещь %1").arg(i), {{"TrS", i % 40}, {"Tip", 1 + i % 10}});
    });
    f->window();
    // Notes the bar's value at every paint event, so it proves what reached the screen and not
    // merely what was set. Returning false lets the bar go on and paint itself.
    struct Painted : QObject {
        QList<int> values;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) values << static_cast<QProgressBar*>(o)->value();
            return false;
        }
    } painted;
    bar()->installEventFilter(&painted);
    importFrom(path);
    bar()->removeEventFilter(&painted);
    QCOMPARE(failure(), QString());
    const QStringList rows = rowsOf(catalogue());
    QCOMPARE(rows.size(), 1 + n);
    QCOMPARE(rows[1], QStringLiteral("Вещь 0|0.0|0.0|0.0|1.0"));
    // Number 99999 gives 99999 % 40 = 39 for TrS and 1 + 9 = 10 for Tip, so the last row shows
    // that the rows arrived complete and in order.
    QCOMPARE(rows.last(), QStringLiteral("Вещь 99999|39.0|0.0|0.0|10.0"));
    bool midway = false;
    // Only a value strictly between 0 and n counts; a bar painted just at the start and at the end
    // would not pass.
    for (int v : painted.values) midway = midway || (v > 0 && v < n);
    QVERIFY2(midway, "the bar was not painted while the rows came in");
}

void ParadoxImportTest::windowKeepsPaintingWhileTheReaderIsSilent() {
    // A reader that thinks for a while before each of its two rows, "Меч" and "МЕЧ" in
    // Windows-1251, both present already.
    const QString reader = f->path(QStringLiteral("slow-reader"));
    {
        QFile script(reader);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The doubled backslashes leave the octal escapes to the shell's printf, which turns them
        // into the bytes of the names. Each name is three bytes, as the 3 before the colon says.
        script.write(
            "#!/bin/sh\n/bin/sleep 0.4\nprintf 'ZPX 1\\ntable 1251 1 2\\nfield 1 50 "
            "4\\nName\\nrt3:\\314\\345\\367\\n'\n"
            "/bin/sleep 0.4\nprintf 'rt3:\\314\\305\\327\\nend\\n'\n");
        script.close();
        // Without the execute permission the script could not be started as the reader.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString path = f->path(QStringLiteral("Медленный.db"));
    // The table itself has no rows, so the two that are handled can come only from the script.
    writeParadoxTable(path, paradoxItemFields(), {});
    ParadoxCatalogue::setReaderProgram(reader);
    QList<int> calls;
    const ImportOutcome outcome =
        importItems(f->window().itemTable(), path, [&](int recNo, int, const QString&) { calls << recNo; });
    ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.handled, 2);
    QCOMPARE(outcome.added, 0);
    // The import's caller paints in these calls: they go on while the reader says nothing.
    QVERIFY2(calls.count(0) > 10, "no calls while the reader was silent before its first row");
    QVERIFY2(calls.count(1) > 10, "no calls while the reader was silent before its second row");
}

QTEST_MAIN(ParadoxImportTest)
#include "ParadoxImportTest.moc"
