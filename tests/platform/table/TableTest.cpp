/*
 * Exercises Table against real SQLite files: opening and refusing files, typed fields, sorting,
 * filtering, the cursor, and storing rows. A row opened by Insert or Edit stays pending until Post
 * stores it or Cancel drops it, and operations such as setFilter, Locate or moving to another row
 * settle it first. Many tests therefore look at both sides: the table object for what is shown,
 * and a separate SQL query for what the file really holds. Refusals are caught as message text,
 * after which the state, the typed values and the file are checked. Other programs are played by
 * SQL run on the same file, by a second connection holding a lock, and by write protection.
 */
#include "CatalogueFiles.h"
#include "platform/Failure.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "support/FailureOf.h"
#include "support/Immutable.h"
#include "support/TmpfsMount.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testfiles;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Covers types 1 to 10, so a row of type 0 is hidden; settling() uses that to tell filtered from
// unfiltered.
const QString allTypes =
    QStringLiteral("(Tip=1 or Tip=2 or Tip=3 or Tip=4 or Tip=5 or Tip=6 or Tip=7 or Tip=8 or Tip=9 or Tip=10)");

// While alive, file access is checked as an ordinary user even when the tests run as root,
// so write protection really bites.
class AsOrdinaryUser {
public:
    // Changes just the effective user id; the real id stays root, which is what lets the
    // destructor switch back.
    AsOrdinaryUser() {
        if (geteuid() == 0) changed_ = seteuid(65534) == 0;
    }
    // Aborts if root cannot be regained, because the tests that follow would run with the wrong
    // rights and fail for misleading reasons.
    ~AsOrdinaryUser() {
        if (changed_ && seteuid(0) != 0) qFatal("cannot return to root");
    }

private:
    // True only when the constructor really switched, so the destructor does nothing in an
    // ordinary user's run.
    bool changed_ = false;
};

}

class TableTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Path of the catalogue last made by openItems(); count() and the direct queries read it, so
    // openItems() has to come first.
    QString items_;

    std::unique_ptr<Table> openItems(const QStringList& rows) {
        items_ = make(dir_.filePath(QStringLiteral("Shmot.db")), TableSchema::items(), rows);
        return Table::open(items_, TableSchema::items());
    }
    // Counts rows in the file through a query of its own, so a pending row is not included.
    QString count() const { return query(items_, QStringLiteral("SELECT count(*) FROM Shmot")); }

private Q_SLOTS:
    // An empty content means no file is made, "text" and "damaged" are keywords, and anything else
    // is run as SQL to build the file.
    void openFailures_data() {
        QTest::addColumn<QString>("content");  // how to make the file
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QString() << u8("файл не найден");
        QTest::newRow("not SQLite") << u8("text") << u8("это не база данных SQLite");
        QTest::newRow("damaged") << u8("damaged") << u8("файл повреждён");
        QTest::newRow("no table") << u8("CREATE TABLE Other (Name TEXT)") << u8("нет таблицы Shmot");
        QTest::newRow("missing column") << u8("CREATE TABLE Shmot (Name TEXT PRIMARY KEY, TrTitul REAL)")
                                        << u8("нет столбца TrStepen");
        // Valid SQLite, but its rows have no rowid, so it is refused on opening.
        QTest::newRow("without rowid") << schemaSql(TableSchema::items()) + u8(" WITHOUT ROWID") << u8("без rowid");
        // SQLite column types are only preferences: text that is not numeric is stored in a REAL
        // column as text. The check therefore has to happen when the rows are read.
        QTest::newRow("text in a number column")
            << schemaSql(TableSchema::items()) + u8("; INSERT INTO Shmot (Name, TrS) VALUES ('Меч', 'много')")
            << u8("не число");
        // Some number parsers accept "NaN", so plain conversion would not be enough to refuse it.
        QTest::newRow("NaN as text in a number column")
            << schemaSql(TableSchema::items()) + u8("; INSERT INTO Shmot (Name, TrS) VALUES ('Меч', 'NaN')")
            << u8("не число");
    }
    void openFailures() {
        QFETCH(QString, content);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(QStringLiteral("bad-Shmot.db"));
        // All data rows use one path; a file left by the previous row would spoil the case that
        // needs none.
        QFile::remove(path);
        if (content == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, 'x'));
        } else if (content == QLatin1String("damaged")) {
            // Enough rows to make the file reach past the region overwritten below.
            QStringList rows;
            for (int i = 0; i < 3000; ++i)
                rows << insert(QStringLiteral("Shmot"), QStringLiteral("item %1").arg(i), {{"TrS", double(i)}});
            make(path, TableSchema::items(), rows);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Bytes 12288 to 28671 are overwritten. The start of the file, with its SQLite header,
            // stays whole, so this is reported as damage and not as a foreign format.
            f.seek(4096 * 3);
            f.write(QByteArray(4096 * 4, '\x5a'));
        } else if (!content.isEmpty()) {
            runSql(path, content);
        }
        const QString message = failureOf([&] { Table::open(path, TableSchema::items()); });
        QVERIFY2(message.contains(u8("\"") + path + u8("\"")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // SQLite creates a missing file when opened in its default mode, hence the check that none
        // appeared.
        if (content.isEmpty()) QVERIFY2(!QFile::exists(path), "a missing catalogue must not be created");
    }

    // A catalogue in WAL mode needs its folder writable even to be read; when it is not, the
    // reason is told in Russian, not in SQLite's words.
    void walCatalogueInWriteProtectedFolder() {
        QTemporaryDir folder;
        const QString path = make(QDir(folder.path()).filePath(QStringLiteral("Shmot.db")), TableSchema::items(),
                                  {insert(QStringLiteral("Shmot"), u8("Меч"), {{"Tip", 4}})});
        // WAL mode is recorded in the database file, so the later open meets it too.
        runSql(path, QStringLiteral("PRAGMA journal_mode=WAL"));
        // The immutable flag holds for root as well, which ordinary permission bits do not.
        if (!setImmutable(folder.path(), true)) QSKIP("cannot make a folder read-only here (no immutable flag)");
        const QString message = failureOf([&] { Table::open(path, TableSchema::items()); });
        // Cleared before the checks, since a failing check returns at once and the temporary
        // folder could then not be removed.
        setImmutable(folder.path(), false);
        // Both outcomes are accepted: the open succeeds, or it fails with the Russian reason.
        QVERIFY2(message.isEmpty() || message.contains(u8("нет доступа")), qPrintable(message));
        QVERIFY2(!message.contains(u8("unable")), qPrintable(message));
    }

    void fileMadeByAnotherToolOpens() {
        // Columns in another order, numbers stored as integers, an empty text for a blank.
        const QString path = dir_.filePath(QStringLiteral("tool.db"));
        QStringList cols;
        // Walks the schema backwards, so columns must be matched by name and not by position. They
        // get no types, so SQLite keeps 5 as an integer and '' as text.
        for (auto it = TableSchema::items().columns.rbegin(); it != TableSchema::items().columns.rend(); ++it)
            cols << it->name;
        runSql(path,
               QStringLiteral("CREATE TABLE shmot (%1); INSERT INTO shmot (Name, TrS, Tip) VALUES ('Шлем', 5, '');")
                   .arg(cols.join(QLatin1Char(','))));
        auto t = Table::open(path, TableSchema::items());
        QCOMPARE(t->RecordCount(), 1);
        QCOMPARE(t->FieldByName(u"TrS").AsInteger(), 5);
        // The empty text reads as blank, although in a number column other text is refused.
        QVERIFY(t->FieldByName(u"Tip").IsNull());
    }

    void fieldsAndReading() {
        auto t = openItems(
            {insert(QStringLiteral("Shmot"), u8("Меч"), {{"TrS", 2.5}, {"TrL", 3.5}, {"DastFA", 3e9}, {"Tip", 1}})});
        QCOMPARE(t->FieldByName(u"Trs").column(), t->columnIndex(u"TrS"));
        // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Plain rounding up would
        // give 3 for the first.
        QCOMPARE(t->FieldByName(u"TRS").AsInteger(), 2);
        QCOMPARE(t->FieldByName(u"trl").AsInteger(), 4);
        QCOMPARE(t->FieldByName(u"TrS").AsString(), u8("2.5"));
        // A blank number reads as 0 but displays as empty text, so the two remain distinguishable.
        QCOMPARE(t->FieldByName(u"TrMt").AsInteger(), 0);
        QCOMPARE(t->FieldByName(u"TrMt").AsString(), QString());
        QCOMPARE(t->FieldByName(u"name").AsString(), u8("Меч"));
        // 3e9 is above 2147483647, so reading it as an integer fails instead of wrapping.
        QVERIFY(failureOf([&] { t->FieldByName(u"DastFA").AsInteger(); }).contains(u8("32-разрядное")));
        QVERIFY(failureOf([&] { t->FieldByName(u"Nope"); }).contains(u8("нет столбца «Nope»")));
        // A field can be written only after Edit or Insert has opened the row.
        QVERIFY(failureOf([&] { t->FieldByName(u"TrS").setInteger(1); }).contains(u8("не открыта")));

        // No current row: every number reads 0 and every text empty.
        t->setFilter(QStringLiteral("Tip=5"));
        QCOMPARE(t->RecordCount(), 0);
        QCOMPARE(t->currentRow(), -1);
        // RecNo counts from 1, so 0 means no current row, where currentRow() says -1.
        QCOMPARE(t->RecNo(), 0);
        QCOMPARE(t->FieldByName(u"TrL").AsInteger(), 0);
        QCOMPARE(t->FieldByName(u"Name").AsString(), QString());
        QVERIFY(failureOf([&] { t->Delete(); }).contains(u8("нет текущей записи")));
    }

    // The window is made on tables whose rows are still being read: what its views set then
    // (the filter) holds once the rows come, and the views are told of them.
    void unreadTableTakesItsRows() {
        // Called for the file it makes and for setting items_; the returned table is dropped at
        // once.
        openItems({insert(QStringLiteral("Shmot"), u8("Щит"), {{"Tip", 4}}),
                   insert(QStringLiteral("Shmot"), u8("Меч"), {{"Tip", 5}}),
                   insert(QStringLiteral("Shmot"), u8("Кинжал"), {{"Tip", 5}})});
        auto t = Table::unread(items_, TableSchema::items());
        QCOMPARE(t->fileName(), items_);
        QCOMPARE(t->RecordCount(), 0);
        QCOMPARE(t->currentRow(), -1);
        t->setFilter(QStringLiteral("Tip=5"));
        // The spies start after setFilter, so they count just what taking the rows sends.
        QSignalSpy reset(t.get(), &Table::rowsReset), current(t.get(), &Table::currentChanged);
        // The rows come from a second, fully read table on the same file, while the filter stays
        // the one set on the unread table.
        t->takeRowsOf(Table::open(items_, TableSchema::items()));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(t->filter(), QStringLiteral("Tip=5"));
        // "Щит" has Tip 4 and is filtered out; the other two come in name order, not in the order
        // inserted.
        QCOMPARE(names(*t), (QStringList{u8("Кинжал"), u8("Меч")}));
        QCOMPARE(t->currentRow(), 0);
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("Кинжал"));
        // And it is a table like any other: a new row is stored in the file.
        t->Insert();
        t->FieldByName(u"Name").setString(u8("Топор"));
        t->FieldByName(u"Tip").setInteger(5);
        t->Post();
        // Read back through a fresh table without a filter: the three original rows and the new
        // one.
        QCOMPARE(names(*Table::open(items_, TableSchema::items())).size(), 4);
    }

    void russianOrder() {
        QStringList rows;
        for (const char* n : {"ж", "ёж", "е", "Б", "а", "Яблоко", "zeta", "Alpha"})
            rows << insert(QStringLiteral("Shmot"), u8(n), {});
        auto t = openItems(rows);
        // Russian collation puts Cyrillic before Latin.
        QCOMPARE(names(*t),
                 (QStringList{u8("а"), u8("Б"), u8("е"), u8("ёж"), u8("ж"), u8("Яблоко"), u8("Alpha"), u8("zeta")}));

        // A new row takes its sorted place and stays current.
        t->Insert();
        // With 8 stored rows the pending one sits at index 8, the end, until Post gives it its
        // sorted place.
        QCOMPARE(t->currentRow(), 8);
        QVERIFY(t->isPendingRow(8));
        t->FieldByName(u"Name").setString(u8("Ёлка"));
        t->Post();
        QCOMPARE(t->State(), TableState::Browse);
        // "Ёлка" follows "ёж" because ж comes before л, giving а, Б, е, ёж, Ёлка at index 4.
        // Letter case plays no part.
        QCOMPARE(names(*t).indexOf(u8("Ёлка")), 4);
        QCOMPARE(t->currentRow(), 4);
        // Renaming moves the row too.
        t->Edit();
        t->FieldByName(u"Name").setString(u8("Юла"));
        t->Post();
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("Юла"));
        // Taking "Ёлка" out moves "ж" to index 4, so "Юла" lands at 5, just before "Яблоко".
        QCOMPARE(t->currentRow(), 5);
        QCOMPARE(names(*t).at(6), u8("Яблоко"));
    }

    void clashingNameIsRefused() {
        auto t = openItems({insert(QStringLiteral("Shmot"), u8("Меч Ёрша"), {{"Tip", 1}}),
                            insert(QStringLiteral("Shmot"), u8("Щит"), {{"Tip", 4}})});
        t->Insert();
        // Differs from the stored name in letter case alone, which is enough for a clash.
        t->FieldByName(u"Name").setString(u8("мЕЧ ёРША"));
        t->FieldByName(u"Tip").setInteger(2);
        const QString message = failureOf([&] { t->Post(); });
        QVERIFY2(message.contains(u8("уже есть")), qPrintable(message));
        // A refused Post keeps the row open with its typed values, so the user can correct the
        // name and post again.
        QCOMPARE(t->State(), TableState::Insert);
        QCOMPARE(t->FieldByName(u"Tip").AsInteger(), 2);
        QCOMPARE(count(), u8("2"));
        // Settling tries again and fails the same way, keeping the row.
        QVERIFY(!failureOf([&] { t->setFilter(QString()); }).isEmpty());
        QCOMPARE(t->State(), TableState::Insert);
        // е and ё count as different letters, so this name is free.
        t->FieldByName(u"Name").setString(u8("Меч Ерша"));
        t->Post();
        QCOMPARE(count(), u8("3"));

        // Renaming an existing row onto another one is refused as well; keeping its own name is not.
        QVERIFY(t->Locate(u"Name", u8("щит")));
        // The first row is "Меч Ерша", sorted before "Меч Ёрша"; the query at the end relies on
        // it. Locate above did not move the cursor.
        t->First();
        t->Edit();
        t->FieldByName(u"Name").setString(u8("ЩИТ"));
        QVERIFY(failureOf([&] { t->Post(); }).contains(u8("уже есть")));
        // Drops the refused name, so the next edit starts from the stored row and shows that a row
        // does not clash with itself.
        t->Cancel();
        t->Edit();
        t->FieldByName(u"Tip").setInteger(7);
        t->Post();
        QCOMPARE(query(items_, u8("SELECT Tip FROM Shmot WHERE Name = 'Меч Ерша'")), u8("7.0"));
    }

    void textIsCutAtWidth() {
        auto t = openItems({});
        t->Insert();
        t->FieldByName(u"Name").setString(QString(60, u'Ж'));
        // The cut happens as the text is set, before Post, so the user sees what will be stored.
        QCOMPARE(t->FieldByName(u"Name").AsString(), QString(50, u'Ж'));
        t->Post();
        // Cells that were not touched are stored as NULL, not as 0.
        QCOMPARE(query(items_, QStringLiteral("SELECT length(Name), typeof(TrS), typeof(Tip) FROM Shmot")),
                 u8("50|null|null"));

        const QString buffsPath = make(dir_.filePath(QStringLiteral("Obkast.db")), TableSchema::buffs());
        auto b = Table::open(buffsPath, TableSchema::buffs());
        b->Insert();
        // Widths differ by column: of 70 characters Poyasnenie keeps 60 and RealName 50.
        b->FieldByName(u"Poyasnenie").setString(QString(70, u'п'));
        b->FieldByName(u"RealName").setString(QString(70, u'р'));
        b->FieldByName(u"Rang").setInteger(3);
        b->Post();
        QCOMPARE(
            query(buffsPath,
                  QStringLiteral(
                      "SELECT length(Poyasnenie), length(RealName), Name IS NULL, typeof(Rang), Rang FROM Obkast")),
            u8("60|50|1|real|3.0"));

        // Text another tool stored longer stays as it is when another cell of its row is edited.
        runSql(buffsPath, QStringLiteral("UPDATE Obkast SET Poyasnenie = '%1', Name = '%2'")
                              .arg(QString(70, u'п'), QString(80, u'и')));
        // Needed because the table read its rows before the UPDATE and still holds the short
        // texts.
        b->Refresh();
        b->First();
        b->Edit();
        // The width applies to a cell being set. Only Rang is written here, so the texts of 70 and
        // 80 characters must survive the Post.
        b->FieldByName(u"Rang").setInteger(4);
        b->Post();
        QCOMPARE(query(buffsPath, QStringLiteral("SELECT length(Poyasnenie), length(Name), Rang FROM Obkast")),
                 u8("70|80|4.0"));
    }

    void buffRowsComeInRowidOrder() {
        QStringList rows;
        // Deliberately out of alphabetical order, so any sorting by name would show.
        for (const char* n : {"Я", "Б", "а"}) rows << insert(QStringLiteral("Obkast"), u8(n), {{"Tip", 1}});
        const QString path = make(dir_.filePath(QStringLiteral("Obkast.db")), TableSchema::buffs(), rows);
        auto b = Table::open(path, TableSchema::buffs());
        QCOMPARE(names(*b), (QStringList{u8("Я"), u8("Б"), u8("а")}));
        b->Insert();
        b->FieldByName(u"Name").setString(u8("Б"));  // names of buffs need not be unique
        b->Post();
        QCOMPARE(names(*b), (QStringList{u8("Я"), u8("Б"), u8("а"), u8("Б")}));
        QCOMPARE(b->currentRow(), 3);
        b->Edit();
        // Gives the second "Б" Tip 2 while the first keeps 1, so the lookups below can tell them
        // apart.
        b->FieldByName(u"Tip").setInteger(2);
        b->Post();

        // By name, letter case aside: the first of a shared name in the table's order, and the
        // lookup follows renaming and deleting.
        auto tipOf = [&](const char* name) {
            // The lambda holds b by reference, so after b is replaced further down it asks the new
            // table. A result of -1 means no such name.
            const std::optional<CatalogueRow> row = b->rowByName(u8(name));
            return row ? row->num.at(size_t(b->columnIndex(u"Tip"))) : -1.0;
        };
        QCOMPARE(tipOf("б"), 1.0);
        b->setCurrentRow(1);
        b->Edit();
        b->FieldByName(u"Name").setString(u8("В"));
        b->Post();
        // Row 1 is now "В", so the lookup has to move on to the other "Б", in row 3.
        QCOMPARE(tipOf("б"), 2.0);
        QCOMPARE(tipOf("в"), 1.0);
        b->setCurrentRow(3);
        b->Delete();
        QCOMPARE(tipOf("Б"), -1.0);
        QVERIFY(!b->Locate(u"Name", u8("б")));
        QVERIFY(b->Locate(u"Name", u8("я")));
        // Read afresh, the file gives the same.
        auto again = Table::open(path, TableSchema::buffs());
        b = std::move(again);
        QCOMPARE(tipOf("В"), 1.0);
        QCOMPARE(tipOf("Б"), -1.0);
    }

    void settling() {
        auto t = openItems({insert(QStringLiteral("Shmot"), u8("А"), {{"Tip", 1}}),
                            insert(QStringLiteral("Shmot"), u8("В"), {{"Tip", 2}}),
                            insert(QStringLiteral("Shmot"), u8("Д"), {{"Tip", 0}})});
        t->setFilter(allTypes);
        QCOMPARE(names(*t), (QStringList{u8("А"), u8("В")}));

        // An untouched pending row is dropped by settling, a written one stored.
        t->Insert();
        // Two rows pass the filter and the pending one is shown as well, whatever its type.
        QCOMPARE(t->RecordCount(), 3);
        t->setFilter(allTypes);
        QCOMPARE(t->State(), TableState::Browse);
        // The file still has its three original rows: the untouched row was not stored as a blank
        // one.
        QCOMPARE(count(), u8("3"));
        t->Insert();
        t->FieldByName(u"Name").setString(u8("Б"));
        t->FieldByName(u"Tip").setInteger(3);
        QVERIFY(!t->Locate(u"Name", u8("нет такого")));  // Locate settles first
        QCOMPARE(t->State(), TableState::Browse);
        QCOMPARE(names(*t), (QStringList{u8("А"), u8("Б"), u8("В")}));

        // Setting the same text again puts the first row back in front.
        t->setCurrentRow(2);
        t->setFilter(allTypes);
        QCOMPARE(t->currentRow(), 0);

        // An invalid text is refused and leaves the old text, the rows and the current row.
        t->setCurrentRow(1);
        // Both texts close a bracket that was never opened. The second would look complete if it
        // were pasted inside an outer pair of brackets.
        for (const char* bad : {")", ") and TrS<=3"}) {
            QVERIFY(failureOf([&] { t->setFilter(u8(bad)); }).contains(u8("Неверный фильтр")));
            QCOMPARE(t->filter(), allTypes);
            QCOMPARE(t->RecordCount(), 3);
            QCOMPARE(t->currentRow(), 1);
        }

        // Switching filtering off shows every row, type 0 included, and puts the first row current.
        t->setFiltered(false);
        QCOMPARE(names(*t), (QStringList{u8("А"), u8("Б"), u8("В"), u8("Д")}));
        QCOMPARE(t->currentRow(), 0);
        t->setCurrentRow(3);
        // With filtering off the text is still checked and kept but nothing moves.
        t->setFilter(QStringLiteral("Tip=2"));
        QCOMPARE(t->currentRow(), 3);
        // Applies the text kept while filtering was off, so only the row with Tip 2 is left.
        t->setFiltered(true);
        QCOMPARE(names(*t), (QStringList{u8("В")}));
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("В"));

        // An edited row that leaves the filter goes away and a neighbour becomes current.
        t->setFilter(allTypes);
        t->setCurrentRow(1);
        t->Edit();
        // Type 0 is outside allTypes, so the row must leave the view once stored.
        t->FieldByName(u"Tip").setInteger(0);
        t->setCurrentRow(0);  // moving away stores the change
        QCOMPARE(names(*t), (QStringList{u8("А"), u8("В")}));
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("А"));
    }

    void locateAcrossFilter() {
        auto t = openItems({insert(QStringLiteral("Shmot"), u8("Кольцо Ёжика"), {{"Tip", 10}, {"TrS", 4}}),
                            insert(QStringLiteral("Shmot"), u8("Шлем"), {{"Tip", 1}})});
        // Hides the ring, whose Tip is 10; the searches below must find it all the same.
        t->setFilter(QStringLiteral("(Tip=1)"));
        QCOMPARE(t->RecordCount(), 1);
        QVERIFY(t->Locate(u"Name", u8("кольцо ёЖИКА")));
        // е does not match ё, although letter case is ignored.
        QVERIFY(!t->Locate(u"Name", u8("кольцо ежика")));
        QVERIFY(t->Locate(u"name", u8("ШЛЕМ")));
        QVERIFY(t->Locate(u"TrS", 4));
        QVERIFY(!t->Locate(u"TrS", 5));
        // A null value matches a blank cell; TrL is blank in both rows.
        QVERIFY(t->Locate(u"TrL", QVariant()));
        QCOMPARE(t->currentRow(), 0);  // Locate does not move
        QCOMPARE(t->RecordCount(), 1);
        // An unknown column is an error, not a plain "not found".
        QVERIFY(!failureOf([&] { t->Locate(u"Nope", 1); }).isEmpty());
    }

    void cursorAndDelete() {
        QStringList rows;
        for (const char* n : {"a", "b", "c", "d"}) rows << insert(QStringLiteral("Shmot"), u8(n), {});
        auto t = openItems(rows);
        t->First();
        // From row 0 to row 2, which RecNo counts as 3.
        t->MoveBy(2);
        QCOMPARE(t->RecNo(), 3);
        t->MoveBy(10);
        // A move past the end stops at the last row.
        QCOMPARE(t->RecNo(), 4);
        // Back to "c", so the two deletions below remove "c" and then "d", which by then is last.
        t->MoveBy(-1);
        t->Delete();  // the next row becomes current
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("d"));
        t->Delete();  // deleting the last row makes the one before current
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("b"));
        QCOMPARE(count(), u8("2"));
        QVERIFY(!t->Locate(u"Name", u8("c")));
        t->Insert();
        t->Delete();  // drops the pending row only
        QCOMPARE(t->RecordCount(), 2);
        QCOMPARE(count(), u8("2"));
        // Dropping the pending row returns to the row that was current before Insert.
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("b"));
        // Edit with no current row starts a new one.
        t->setFilter(QStringLiteral("Tip=3"));
        t->Edit();
        QCOMPARE(t->State(), TableState::Insert);
        t->Cancel();
        QCOMPARE(t->RecordCount(), 0);
    }

    void cellsFromText() {
        auto t = openItems({insert(QStringLiteral("Shmot"), u8("a"), {{"TrS", 1}}),
                            insert(QStringLiteral("Shmot"), u8("b"), {{"TrS", 2}})});
        // The text is checked before the row is opened, so a bad value leaves the table in Browse.
        QVERIFY(!failureOf([&] { t->setCellFromText(1, t->columnIndex(u"TrS"), u8("x1")); }).isEmpty());
        QCOMPARE(t->State(), TableState::Browse);
        t->setCellFromText(1, t->columnIndex(u"TrS"), u8("7.5"));
        QCOMPARE(t->State(), TableState::Edit);
        QCOMPARE(t->currentRow(), 1);
        QCOMPARE(t->displayText(1, t->columnIndex(u"TrS")), u8("7.5"));
        // The file keeps the old 2 until the row is posted.
        QCOMPARE(query(items_, QStringLiteral("SELECT TrS FROM Shmot WHERE Name='b'")), u8("2.0"));
        t->setCellFromText(0, t->columnIndex(u"TrS"), QString());  // another row: stores the first, opens this one
        QCOMPARE(query(items_, QStringLiteral("SELECT TrS FROM Shmot WHERE Name='b'")), u8("7.5"));
        t->Post();
        // Empty text makes a number cell blank, stored as NULL.
        QCOMPARE(query(items_, QStringLiteral("SELECT TrS FROM Shmot WHERE Name='a'")), u8("NULL"));
    }

    void signalsStaySmall() {
        QStringList rows;
        for (int i = 0; i < 50; ++i)
            rows << insert(QStringLiteral("Shmot"), QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')),
                           {{"Tip", double(i % 3)}});
        auto t = openItems(rows);
        QSignalSpy reset(t.get(), &Table::rowsReset), current(t.get(), &Table::currentChanged),
            changed(t.get(), &Table::rowChanged), state(t.get(), &Table::stateChanged);
        t->setFilter(QStringLiteral("(Tip=1 or Tip=2)"));
        QCOMPARE(reset.count(), 1);
        t->setFilter(QStringLiteral("(Tip=1 or Tip=2)"));
        // What counts is the resulting row set, not the filter text, so the views are not told to
        // rebuild.
        t->setFilter(QStringLiteral("(Tip=2 or Tip=1)"));  // other text, same rows: no reset
        QCOMPARE(reset.count(), 1);
        t->setCurrentRow(3);
        const int moves = current.count();
        t->setFilter(QStringLiteral("(Tip=1 or Tip=2)"));
        // Setting a filter moves the cursor from row 3 back to 0: one signal for that, and still
        // no reset.
        QCOMPARE(current.count(), moves + 1);
        t->Edit();
        QCOMPARE(state.count(), 1);
        t->FieldByName(u"TrS").setInteger(5);
        // One field write announces one row, whose number is the signal's first argument.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        t->Post();
        // The name did not change, so the row keeps its place and Post announces just that row.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 2);
    }

    // The visible rows are the table's order thinned by the filter, whether few or most pass,
    // also after rows were added, renamed and deleted.
    void visibleRowsKeepTheOrder() {
        QStringList rows;
        // 7919 shares no factor with 3000, so the product modulo 3000 gives each number from 0 to
        // 2999 once: unique names in a shuffled order.
        for (int i = 0; i < 3000; ++i)
            rows << insert(QStringLiteral("Shmot"), QStringLiteral("%1 вещь").arg((i * 7919) % 3000),
                           {{"Tip", double(1 + i % 10)}, {"TrS", double(i % 100)}});
        auto t = openItems(rows);
        t->Insert();
        t->FieldByName(u"Name").setString(QStringLiteral("0 новая"));
        t->FieldByName(u"TrS").setInteger(3);
        t->Post();
        t->setFiltered(false);
        QVERIFY(t->Locate(u"Name", QStringLiteral("1 вещь")));
        // Locate did not move the cursor, so the row deleted is the first in the table's order.
        t->First();
        t->Delete();
        // The unfiltered listing is the reference. names and TrS values are paired by index, so
        // nothing may change between the two readings.
        const QStringList all = names(*t);
        QStringList trs;
        for (int r = 0; r < t->RecordCount(); ++r) trs << t->displayText(r, t->columnIndex(u"TrS"));
        t->setFiltered(true);
        // TrS runs from 0 to 99 evenly, about 30 rows to a value: limit 0 passes about 1 row in
        // 100, limit 99 passes them all.
        for (int limit : {0, 1, 30, 60, 99}) {
            t->setFilter(QStringLiteral("TrS<=%1").arg(limit));
            QStringList expected;
            for (qsizetype i = 0; i < all.size(); ++i)
                if (trs[i].toInt() <= limit) expected << all[i];
            QCOMPARE(names(*t), expected);
        }
    }

    // Under a signal hold a cascade may set the filter many times: each time the first passing
    // row is current and readable at once, yet the rows are worked out and the views told once,
    // when the hold ends, and not at all when they came out as before.
    void heldSignalsTellOnceWhatChanged() {
        QStringList rows;
        for (int i = 0; i < 600; ++i)
            rows << insert(QStringLiteral("Shmot"), QStringLiteral("item %1").arg(i, 3, 10, QLatin1Char('0')),
                           {{"Tip", double(i % 3)}, {"TrS", double(i)}});
        auto t = openItems(rows);
        QSignalSpy reset(t.get(), &Table::rowsReset), current(t.get(), &Table::currentChanged);
        // The counter is not zero here in general, so the check further down compares the
        // difference.
        const uint64_t evaluations = t->filterEvaluations();
        {
            const Table::SignalHold hold;
            for (int limit : {500, 400, 300}) {
                t->setFilter(QStringLiteral("Tip=2 and TrS<%1").arg(limit));
                // For all three limits the first row with Tip 2 is number 2, and it must be
                // readable without waiting for the hold to end.
                QCOMPARE(t->currentRow(), 0);
                QCOMPARE(t->FieldByName(u"Name").AsString(), QStringLiteral("item 002"));
            }
            // Holds nest: signals wait for the outermost one, and the inner is destroyed first at
            // the closing brace.
            const Table::SignalHold inner;
            t->setFilter(QStringLiteral("TrS>598"));  // only "item 599"
            QCOMPARE(t->FieldByName(u"Name").AsString(), QStringLiteral("item 599"));
            QCOMPARE(reset.count(), 0);
            QCOMPARE(current.count(), 0);
        }
        // Four filters were set under the hold, yet one reset and one cursor signal come out.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(t->RecordCount(), 1);
        QVERIFY2(t->filterEvaluations() - evaluations <= 1, "the rows were worked out for every filter");

        // Other text, same rows: nothing to tell. Flushing lets held signals out at once.
        const Table::SignalHold hold;
        // Selects "item 599" again through a different text, so the flush has nothing to announce.
        t->setFilter(QStringLiteral("TrS=599"));
        Table::flushHeldSignals();
        QCOMPARE(current.count(), 1);
        QCOMPARE(reset.count(), 1);
        t->setFilter(QStringLiteral("Tip<0 and Tip>0"));  // nothing passes
        // The cursor already says there is no row and fields read as blank, while the reset is
        // still held back.
        QCOMPARE(t->currentRow(), -1);
        QCOMPARE(t->FieldByName(u"TrS").AsInteger(), 0);
        QCOMPARE(reset.count(), 1);
        Table::flushHeldSignals();
        QCOMPARE(reset.count(), 2);
        QCOMPARE(current.count(), 2);
        QCOMPARE(t->RecordCount(), 0);
    }

    void refreshReadsOtherCopiesChanges() {
        auto t =
            openItems({insert(QStringLiteral("Shmot"), u8("b"), {}), insert(QStringLiteral("Shmot"), u8("d"), {})});
        // Stands on "d", so the test can see whether the cursor follows its row.
        t->setCurrentRow(1);
        QSignalSpy reset(t.get(), &Table::rowsReset);
        t->Refresh();
        QCOMPARE(reset.count(), 0);  // nothing changed elsewhere: nothing re-read
        runSql(items_, QStringLiteral("INSERT INTO Shmot (Name) VALUES ('a'), ('c')"));
        t->Refresh();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(names(*t), (QStringList{u8("a"), u8("b"), u8("c"), u8("d")}));
        // The cursor stayed with "d", which moved from index 1 to 3 as "a" and "c" came in.
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("d"));
        QVERIFY(t->Locate(u"Name", u8("C")));
    }

    void rowChangedByAnotherCopy() {
        auto t = openItems(
            {insert(QStringLiteral("Shmot"), u8("Меч"), {{"TrS", 1}}), insert(QStringLiteral("Shmot"), u8("Щит"), {})});
        // Plays another copy of the program: the file changes while this table still holds the old
        // name.
        runSql(items_, u8("UPDATE Shmot SET Name = 'Меч старый' WHERE Name = 'Меч'"));
        t->Edit();
        t->FieldByName(u"TrS").setInteger(9);
        const QString message = failureOf([&] { t->Post(); });
        QVERIFY2(message.contains(u8("другой копией программы")), qPrintable(message));
        QCOMPARE(t->State(), TableState::Edit);
        QCOMPARE(t->FieldByName(u"TrS").AsInteger(), 9);
        // The refused Post wrote nothing: TrS is still 1 and the other copy's name stands.
        QCOMPARE(query(items_, u8("SELECT Name, TrS FROM Shmot ORDER BY rowid")), u8("Меч старый|1.0\nЩит|NULL"));
        t->Cancel();
        t->Refresh();
        QCOMPARE(names(*t), (QStringList{u8("Меч старый"), u8("Щит")}));

        runSql(items_, u8("DELETE FROM Shmot WHERE Name = 'Щит'"));
        t->setCurrentRow(1);
        QVERIFY(failureOf([&] { t->Delete(); }).contains(u8("другой копией программы")));
        // A refused Delete leaves the shown rows alone; "Щит" stays visible although it is gone
        // from the file.
        QCOMPARE(t->RecordCount(), 2);
    }

    void catalogueLockedByAnotherConnection() {
        auto t = openItems({insert(QStringLiteral("Shmot"), u8("a"), {})});
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(items_.toUtf8().constData(), &other), SQLITE_OK);
        // Keeps other connections from writing until the rollback below.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        t->Insert();
        t->FieldByName(u"Name").setString(u8("b"));
        QElapsedTimer waited;
        waited.start();
        const QString message = failureOf([&] { t->Post(); });
        QVERIFY2(message.contains(u8("занят")), qPrintable(message));
        QVERIFY(waited.elapsed() >= 1500);  // it waited for the other copy first
        QCOMPARE(t->State(), TableState::Insert);
        // One stored row plus the pending one, which the refused Post did not drop.
        QCOMPARE(t->RecordCount(), 2);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // With the lock gone, the same pending row is stored without being typed again.
        t->Post();
        QCOMPARE(count(), u8("2"));
    }

    // A row whose save another program's lock refused is stored on the way to the next edit; that
    // edit lands in the row it was typed into even though storing the first row moved the rows,
    // and is never dropped without a word.
    void editAfterARefusedSaveIsKept() {
        auto t = openItems(
            {insert(QStringLiteral("Shmot"), u8("Амулет"), {}), insert(QStringLiteral("Shmot"), u8("Шлем"), {})});
        t->setCurrentRow(1);
        // The new name sorts before "Амулет", so storing it will swap the two rows.
        t->setCellFromText(1, t->columnIndex(u"Name"), u8("Ааа шлем"));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(items_.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(failureOf([&] { t->Post(); }).contains(u8("занят")));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        // Typed into "Амулет", the row shown first while the renamed one is pending.
        t->setCellFromText(0, t->columnIndex(u"TrL"), u8("6"));
        // Storing the renamed row first pushed "Амулет" from index 0 to 1. An edit that went by
        // the old index would have landed in "Ааа шлем".
        QCOMPARE(t->State(), TableState::Edit);
        QCOMPARE(t->FieldByName(u"Name").AsString(), u8("Амулет"));
        QCOMPARE(t->FieldByName(u"TrL").AsInteger(), 6);
        t->Post();
        QCOMPARE(query(items_, u8("SELECT Name, TrL FROM Shmot ORDER BY rowid")), u8("Амулет|6.0\nАаа шлем|NULL"));
        // A row number out of range is reported, not ignored.
        QVERIFY(failureOf([&] { t->setCellFromText(5, 1, u8("1")); }).contains(u8("нет такой записи")));
    }

    void writeProtected_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void writeProtected() {
        QFETCH(bool, folder);
        QTemporaryDir scratch;
        const QString path =
            make(scratch.filePath(QStringLiteral("Shmot.db")), TableSchema::items(),
                 {insert(QStringLiteral("Shmot"), u8("a"), {}), insert(QStringLiteral("Shmot"), u8("b"), {})});
        // Qt's permission flags use one hex digit per class of user: 6 is read and write, 4 is
        // read only.
        QFile::setPermissions(path, folder ? QFile::Permissions(0x6666) : QFile::Permissions(0x4444));
        // In the folder case the file itself is writable, but SQLite cannot create its journal
        // beside it. Otherwise the folder is opened to all, because a temporary folder is private
        // to its owner and the ordinary user could not enter.
        chmod(QFile::encodeName(scratch.path()).constData(), folder ? 0555 : 0777);
        {
            AsOrdinaryUser user;
            // Asks with the effective user id; plain access() would use the real one, which is
            // still root.
            if (euidaccess(QFile::encodeName(path).constData(), W_OK) == 0 && !folder)
                QSKIP("cannot make the file write-protected here");
            // Opening and reading must work without write access; the refusal comes when a row is
            // stored or deleted.
            auto t = Table::open(path, TableSchema::items());
            t->Insert();
            t->FieldByName(u"Name").setString(u8("c"));
            QString message = failureOf([&] { t->Post(); });
            QVERIFY2(message.contains(u8("только для чтения")), qPrintable(message));
            QCOMPARE(t->State(), TableState::Insert);
            t->Cancel();
            message = failureOf([&] { t->Delete(); });
            QVERIFY2(message.contains(u8("только для чтения")), qPrintable(message));
            QCOMPARE(names(*t), (QStringList{u8("a"), u8("b")}));
        }
        // Runs after the block, with the original user restored, so the folder can be read and
        // removed again.
        chmod(QFile::encodeName(scratch.path()).constData(), 0700);
        QCOMPARE(query(path, QStringLiteral("SELECT group_concat(Name) FROM Shmot")), u8("a,b"));
    }

    // A disk mounted read-only is named as the reason, not the file or its folder.
    void readOnlyDisk() {
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        TmpfsMount tmpfs(folder, "size=1m");
        if (!tmpfs.mounted()) QSKIP("mounting a small tmpfs needs CAP_SYS_ADMIN");
        // Made while the disk is still writable; the remount then protects a finished catalogue.
        const QString path = make(folder + QStringLiteral("/Shmot.db"), TableSchema::items(),
                                  {insert(QStringLiteral("Shmot"), u8("a"), {})});
        QVERIFY(tmpfs.remountReadOnly());
        auto t = Table::open(path, TableSchema::items());
        t->Insert();
        t->FieldByName(u"Name").setString(u8("b"));
        QString message = failureOf([&] { t->Post(); });
        QVERIFY2(message.contains(u8("диск доступен только для чтения")), qPrintable(message));
        t->Cancel();
        message = failureOf([&] { t->Delete(); });
        QVERIFY2(message.contains(u8("диск доступен только для чтения")), qPrintable(message));
        QCOMPARE(names(*t), QStringList{u8("a")});
    }
};

// Needs no display: these tests use the table without any widgets.
QTEST_GUILESS_MAIN(TableTest)
#include "TableTest.moc"
