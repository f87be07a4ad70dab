// The reader of foreign item catalogues: which table and columns it takes, how it reads cells,
// and that a hostile or broken file fails cleanly and is left untouched.
#include "platform/Failure.h"
#include "platform/table/CatalogueFiles.h"
#include "platform/table/ForeignCatalogue.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Tests adapt this list with remove and replace, so its exact spelling and spacing matter: a
// pattern that is no longer found changes nothing and raises no error, and the test would then run
// on the unchanged columns.
const QString kColumns = QStringLiteral(
    "Name TEXT, TrTitul REAL, TrStepen REAL, TrS REAL, TrL REAL, TrMt REAL, TrVn REAL, TrZ REAL, TrVz REAL, "
    "TrVd REAL, TrO REAL, DastS REAL, DastL REAL, DastMt REAL, DastVn REAL, DastZ REAL, DastVz REAL, DastVd REAL, "
    "DastO REAL, DastFA REAL, DastFD REAL, DastMA REAL, DastMD REAL, DastHeals REAL, DastPran REAL, Tip REAL");

// Index of a number column in ForeignCatalogue::Numbers.
int numberIndex(const char* column) {
    // Numbers has no place for the name in column 0, so each index is one lower than in the
    // schema. An unknown name ends the run, since it can only be a slip in a test.
    const auto& cols = TableSchema::items().columns;
    for (size_t i = 1; i < cols.size(); ++i)
        if (cols[i].name == QLatin1String(column)) return int(i) - 1;
    qFatal("no column %s", column);
}

QByteArray sha(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads every row; the failure message, or the names joined by '|'.
QString readAll(const QString& path) {
    // A failure may come from opening, from stepping or from reading a name; in each case the
    // names gathered so far are dropped and only the message comes back.
    try {
        auto f = ForeignCatalogue::open(path);
        QStringList names;
        while (f->next()) names << f->name();
        return names.join(QLatin1Char('|'));
    } catch (const Failure& e) {
        return QStringLiteral("FAIL ") + e.message();
    }
}

}

// The files live in one temporary folder shared by all the tests and deleted along with the
// object.
class ForeignCatalogueTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString make(const QString& name, const QString& sql) {
        const QString path = file(name);
        // Data rows reuse file names such as t.db, and CREATE TABLE would fail on the file the
        // previous row left behind.
        QFile::remove(path);
        runSql(path, sql);
        return path;
    }

private Q_SLOTS:
    void findsTable_data();
    void findsTable();
    void columnsByNameInAnyOrder();
    void missingNumberColumnFailsOnlyWhenNumbersAreRead();
    void readsNumbers_data();
    void readsNumbers();
    void readsNames();
    void rowsInTableOrder();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void oversizedValueFails();
    void leavesFileUntouched();
};

void ForeignCatalogueTest::findsTable_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");  // empty: refused
    const QString cols = kColumns;
    QTest::newRow("Shmot in other case, beside another table")
        << QStringLiteral("CREATE TABLE Other(x); CREATE TABLE SHMOT(%1);").arg(cols) << QStringLiteral("SHMOT");
    // Without a Shmot the only table is taken whatever its name, and a view beside it does not
    // count as a second one; two tables leave no clear choice and are refused further down.
    QTest::newRow("only table") << QStringLiteral("CREATE TABLE Items(%1);").arg(cols) << QStringLiteral("Items");
    QTest::newRow("only table and a view")
        << QStringLiteral("CREATE TABLE Items(%1); CREATE VIEW v AS SELECT * FROM Items;").arg(cols)
        << QStringLiteral("Items");
    // The name Shmot decides first: if it belongs to a view the file is refused, even though Items
    // alone would have been taken.
    QTest::newRow("Shmot is a view")
        << QStringLiteral("CREATE TABLE Items(%1); CREATE VIEW Shmot AS SELECT * FROM Items;").arg(cols) << QString();
    // The types are stripped because fts5 accepts only bare column names.
    QTest::newRow("Shmot is virtual")
        << QStringLiteral("CREATE VIRTUAL TABLE Shmot USING fts5(%1);")
               .arg(QString(kColumns).remove(QStringLiteral(" REAL")).remove(QStringLiteral(" TEXT")))
        << QString();
    QTest::newRow("two tables, no Shmot")
        << QStringLiteral("CREATE TABLE A(%1); CREATE TABLE B(%1);").arg(cols) << QString();
    QTest::newRow("no table") << QStringLiteral("CREATE VIEW v AS SELECT 1 AS Name;") << QString();
    QTest::newRow("no Name column") << QStringLiteral("CREATE TABLE Shmot(Title TEXT, TrS REAL);") << QString();
}

void ForeignCatalogueTest::findsTable() {
    QFETCH(QString, sql);
    QFETCH(QString, table);
    const QString path = make(QStringLiteral("t.db"), sql);
    try {
        auto f = ForeignCatalogue::open(path);
        // A row that expects refusal has an empty table name, so if such a file does open, this
        // comparison fails.
        QCOMPARE(f->tableName(), table);
    } catch (const Failure& e) {
        QVERIFY2(table.isEmpty(), qPrintable(e.message()));
        // The message has to name the file, so that the user can tell which catalogue was refused.
        QVERIFY(e.message().contains(path));
    }
}

void ForeignCatalogueTest::columnsByNameInAnyOrder() {
    // Tip and DastPran are declared in front in another case, with a foreign column between them,
    // and cut from the usual list so that they are not declared twice. Reading by position would
    // put their values in the wrong places.
    const QString path =
        make(QStringLiteral("order.db"),
             QStringLiteral("CREATE TABLE Shmot(tip REAL, Extra TEXT, DASTPRAN REAL, %1);"
                            "INSERT INTO Shmot(name, tip, dastpran, trs, Extra) VALUES ('Меч', 3, 7, 12, 'x');")
                 .arg(QString(kColumns)
                          .replace(QStringLiteral("Name TEXT"), QStringLiteral("nAmE TEXT"))
                          .remove(QStringLiteral(", DastPran REAL, Tip REAL"))));
    auto f = ForeignCatalogue::open(path);
    QCOMPARE(f->RecordCount(), 1);
    QVERIFY(f->next());
    // Rows are numbered from 1, and the number is valid once next has succeeded.
    QCOMPARE(f->RecNo(), 1);
    QCOMPARE(f->name(), QStringLiteral("Меч"));
    const auto n = f->numbers();
    QCOMPARE(n[size_t(numberIndex("Tip"))], 3);
    QCOMPARE(n[size_t(numberIndex("DastPran"))], 7);
    QCOMPARE(n[size_t(numberIndex("TrS"))], 12);
    // TrL was not inserted, so it is NULL, which reads as 0.
    QCOMPARE(n[size_t(numberIndex("TrL"))], 0);
    QVERIFY(!f->next());
    QVERIFY(!f->next());  // stays at the end instead of starting over
}

void ForeignCatalogueTest::missingNumberColumnFailsOnlyWhenNumbersAreRead() {
    const QString path = make(QStringLiteral("nopran.db"),
                              QStringLiteral("CREATE TABLE Shmot(%1); INSERT INTO Shmot(Name) VALUES ('Щит');")
                                  .arg(QString(kColumns).remove(QStringLiteral(", DastPran REAL"))));
    auto f = ForeignCatalogue::open(path);
    // Opening, stepping and reading the name must all work without the column, so a caller that
    // needs only names can still use such a file.
    QVERIFY(f->next());
    QCOMPARE(f->name(), QStringLiteral("Щит"));
    try {
        // Only this call needs every number column, and its message must name the one that is
        // absent.
        f->numbers();
        QFAIL("numbers read without DastPran");
    } catch (const Failure& e) {
        QVERIFY2(e.message().contains(QStringLiteral("DastPran")), qPrintable(e.message()));
    }
}

void ForeignCatalogueTest::readsNumbers_data() {
    QTest::addColumn<QString>("cell");  // SQL literal stored in TrS
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("2.5 to even") << "2.5" << true << 2;
    QTest::newRow("3.5 to even") << "3.5" << true << 4;
    QTest::newRow("-2.5 to even") << "-2.5" << true << -2;
    QTest::newRow("2.6") << "2.6" << true << 3;
    QTest::newRow("null") << "NULL" << true << 0;
    // Empty text counts as a blank and reads 0, while any other text, as in the "text" row below,
    // is refused rather than taken as 0.
    QTest::newRow("empty text") << "''" << true << 0;
    QTest::newRow("integer") << "-17" << true << -17;
    QTest::newRow("int32 max") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    QTest::newRow("int32 min") << "-2147483648" << true << int(-2147483647 - 1);
    // Rounding comes before the range check, so this value falls to the largest int and is
    // accepted.
    QTest::newRow("real just below max") << "2147483647.4" << true << 2147483647;
    QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
    QTest::newRow("below 32 bits") << "-2147483649" << false << 0;
    QTest::newRow("real beyond 32 bits") << "3e9" << false << 0;
    // SQLite reads a literal too large for a double as infinity, which no int can hold.
    QTest::newRow("infinity") << "9e999" << false << 0;
    QTest::newRow("64-bit integer") << "9223372036854775807" << false << 0;
    QTest::newRow("text") << "'много'" << false << 0;
    QTest::newRow("blob") << "x'0102'" << false << 0;
}

void ForeignCatalogueTest::readsNumbers() {
    QFETCH(QString, cell);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // Declared without a type, so every value keeps its own storage class.
    const QString path =
        make(QStringLiteral("n.db"),
             QStringLiteral("CREATE TABLE Shmot(%1); INSERT INTO Shmot(Name, TrS, Tip) VALUES ('Кольцо', %2, 10);")
                 .arg(QString(kColumns).remove(QStringLiteral(" REAL")), cell));
    auto f = ForeignCatalogue::open(path);
    QVERIFY(f->next());
    try {
        const auto n = f->numbers();
        // Reaching this line means the cell was accepted, so a row that should be refused fails
        // here.
        QVERIFY2(ok, "read a cell that is no 32-bit whole number");
        QCOMPARE(n[size_t(numberIndex("TrS"))], value);
        QCOMPARE(n[size_t(numberIndex("Tip"))], 10);
    } catch (const Failure& e) {
        QVERIFY2(!ok, qPrintable(e.message()));
        // The message must give both the column and the item's name, the two things needed to find
        // the bad cell in a large catalogue.
        QVERIFY2(e.message().contains(QStringLiteral("TrS")) && e.message().contains(QStringLiteral("Кольцо")),
                 qPrintable(e.message()));
    }
}

void ForeignCatalogueTest::readsNames() {
    const QString path =
        make(QStringLiteral("names.db"),
             QStringLiteral("CREATE TABLE Shmot(%1); INSERT INTO Shmot(Name) VALUES (NULL), (''), (42), ('Ёж');")
                 .arg(kColumns));
    // The two leading bars stand for two empty names, from NULL and from ''. The number 42 comes
    // back as text, since the column is declared TEXT.
    QCOMPARE(readAll(path), QStringLiteral("||42|Ёж"));
    auto f = ForeignCatalogue::open(path);
    QVERIFY(f->next());
    QVERIFY(f->name().isEmpty());

    // The first is a blob, refused although its byte would spell a letter. The second is text with
    // broken UTF-8: C3 opens a two-byte sequence that 28 cannot continue.
    for (const char* bad : {"x'41'", "CAST(x'C328' AS TEXT)"}) {
        const QString p = make(QStringLiteral("badname.db"),
                               QStringLiteral("CREATE TABLE Shmot(%1); INSERT INTO Shmot(Name) VALUES (%2);")
                                   .arg(QString(kColumns).remove(QStringLiteral(" TEXT")), QString::fromLatin1(bad)));
        QVERIFY2(readAll(p).startsWith(QStringLiteral("FAIL")), bad);
    }
}

void ForeignCatalogueTest::rowsInTableOrder() {
    // An index in another order must not change the order rows are handed out in.
    const QString path = make(QStringLiteral("ord.db"),
                              QStringLiteral("CREATE TABLE Shmot(%1); CREATE INDEX byName ON Shmot(Name DESC, TrS);"
                                             "INSERT INTO Shmot(Name) VALUES ('б'), ('в'), ('а');")
                                  .arg(kColumns));
    // This is the order of insertion; reading the names through the index would give в|б|а.
    QCOMPARE(readAll(path), QStringLiteral("б|в|а"));
}

void ForeignCatalogueTest::refusesBrokenFiles_data() {
    QTest::addColumn<QString>("kind");
    // The test chooses its branch by these exact words. A kind added here without a branch there
    // would leave no file at the path and only repeat the "missing" case.
    for (const char* kind : {"empty path", "mask", "missing", "folder", "symlink", "pipe", "text file", "empty file",
                             "truncated", "damaged page"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void ForeignCatalogueTest::refusesBrokenFiles() {
    QFETCH(QString, kind);
    // A real catalogue of several pages to break.
    QStringList rows;
    for (int i = 0; i < 400; ++i)
        rows << testfiles::insert(QStringLiteral("Shmot"), QStringLiteral("Предмет номер %1").arg(i), {{"TrS", i}});
    const QString good = testfiles::make(file(QStringLiteral("good.db")), TableSchema::items(), rows);
    // The whole file has to read without failure first, or the refusals below would prove nothing
    // about the damage.
    QVERIFY(!readAll(good).startsWith(QStringLiteral("FAIL")));
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();
    // The damage below is placed by 4096-byte pages, so the file must be long enough for the
    // fourth page to exist and for halving to cut off whole pages.
    QVERIFY(bytes.size() > 8 * 4096);

    QString path = file(QStringLiteral("broken.db"));
    // An earlier row may have left a file, a link or a pipe under this name.
    QFile::remove(path);
    auto write = [&](const QByteArray& data) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // Each branch either points path elsewhere or puts something unusable there. The link is
    // refused although its target is the good file, and the pipe must be refused without waiting,
    // whereas an ordinary open for reading blocks until a writer appears.
    if (kind == QLatin1String("empty path"))
        path = QStringLiteral("  ");
    else if (kind == QLatin1String("mask"))
        path = QStringLiteral("*.db");
    else if (kind == QLatin1String("missing"))
        path = file(QStringLiteral("none.db"));
    else if (kind == QLatin1String("folder"))
        path = dir_.path();
    else if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(good, path));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("text file"))
        write(QByteArrayLiteral("Name;TrS\nМеч;5\n"));
    else if (kind == QLatin1String("empty file"))
        write(QByteArray());
    else if (kind == QLatin1String("truncated"))
        write(bytes.left(bytes.size() / 2));
    else if (kind == QLatin1String("damaged page")) {
        QByteArray broken = bytes;
        // Starts 8 bytes into the fourth page, so the header of a leaf page still looks sound and
        // the damage shows only in what follows. A cell pointer there becomes 0x5a5a, or 23130,
        // far beyond a page of 4096 bytes.
        for (qsizetype i = 3 * 4096 + 8; i < 3 * 4096 + 600; ++i) broken[i] = char(0x5a);
        write(broken);
    }
    const QString result = readAll(path);
    QVERIFY2(result.startsWith(QStringLiteral("FAIL")), qPrintable(result));
}

void ForeignCatalogueTest::oversizedValueFails() {
    // Two million characters of name: refused by the length limit instead of being loaded.
    const QString path =
        make(QStringLiteral("big.db"),
             QStringLiteral("CREATE TABLE Shmot(%1); INSERT INTO Shmot(Name) VALUES (hex(zeroblob(1000000)));")
                 .arg(kColumns));
    const QString result = readAll(path);
    // If the name did load, the message is cut to 100 characters instead of printing all two
    // million.
    QVERIFY2(result.startsWith(QStringLiteral("FAIL")), qPrintable(result.left(100)));
}

void ForeignCatalogueTest::leavesFileUntouched() {
    // A trigger that would write if anything ran it, and a view; neither may change the file.
    const QString path =
        make(QStringLiteral("ro.db"),
             QStringLiteral("CREATE TABLE Shmot(%1); CREATE TABLE Log(x);"
                            "INSERT INTO Shmot(Name, TrS) VALUES ('Меч', 1), ('Щит', 2);"
                            "CREATE TRIGGER t AFTER UPDATE ON Shmot BEGIN INSERT INTO Log VALUES (1); END;"
                            "CREATE VIEW v AS SELECT * FROM Shmot;")
                 .arg(kColumns));
    const QByteArray before = sha(path);
    // The file turns read-only but its folder stays writable, so a journal could still be created;
    // the folder listing is compared for that reason.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::Files);
    {
        // The inner scope closes the catalogue before the file is hashed and the folder listed
        // again, so changes made on closing are caught too.
        auto f = ForeignCatalogue::open(path);
        QCOMPARE(f->tableName(), QStringLiteral("Shmot"));
        int n = 0;
        while (f->next()) {
            f->numbers();
            ++n;
        }
        QCOMPARE(n, 2);
        // The row number stays at the last row after next has reported the end.
        QCOMPARE(f->RecNo(), 2);
    }
    QCOMPARE(sha(path), before);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), filesBefore);  // no journal left behind
    // An empty Log shows that the trigger did not run.
    QCOMPARE(testfiles::query(path, QStringLiteral("SELECT count(*) FROM Log")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(ForeignCatalogueTest)
#include "ForeignCatalogueTest.moc"
