// A player's own catalogue whose file does more than it is asked (triggers, REPLACE rules): a
// write of the program never changes rows it did not write without telling; it is refused and
// rolled back instead.
#include "CatalogueFiles.h"
#include "platform/Failure.h"
#include "platform/table/ItemImport.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "support/FailureOf.h"
#include <QTemporaryDir>
#include <QTest>

using namespace testfiles;

namespace {

// Only this part of the message is looked for, with contains(), so the words around it may differ
// between the kinds of write. Both tests rely on it.
const QString refusal = QStringLiteral("изменило бы или удалило бы и другие записи");

// A snapshot of the file to compare before and after a write: each row of Shmot with its rowid,
// then the number of schema entries named Log. With the rowid in it, a row that was deleted and
// stored again under a new number shows as a difference too.
QString everything(const QString& path) {
    return query(path, QStringLiteral("SELECT rowid, * FROM Shmot ORDER BY rowid")) + u'\n' +
           query(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Log'"));
}

}

class HostileCatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A rule is either SQL that is run as it stands, or a word beginning with REPLACE, which the
    // test turns into a changed schema.
    void writeThatChangesOtherRowsIsRefused_data() {
        QTest::addColumn<QString>("rule");    // SQL added to the file
        QTest::addColumn<QString>("action");  // what the program writes
        // With two items in the file, storing a third removes the first, so the row count is 2
        // before and after; a check of the count alone would see nothing.
        const QString deleteFirst = QStringLiteral(
            "CREATE TRIGGER t AFTER INSERT ON Shmot BEGIN DELETE FROM Shmot WHERE rowid = (SELECT min(rowid) FROM "
            "Shmot); END;");
        QTest::newRow("insert deletes the first row") << deleteFirst << QStringLiteral("insert");
        QTest::newRow("batch deletes the first row") << deleteFirst << QStringLiteral("append");
        // The test edits the second row, so this trigger reaches the first one and sets its TrS to
        // 99.
        QTest::newRow("update changes the others")
            << QStringLiteral(
                   "CREATE TRIGGER t AFTER UPDATE ON Shmot BEGIN UPDATE Shmot SET TrS = 99 WHERE rowid <> "
                   "NEW.rowid; END;")
            << QStringLiteral("update");
        QTest::newRow("delete takes the others along")
            << QStringLiteral("CREATE TRIGGER t AFTER DELETE ON Shmot BEGIN DELETE FROM Shmot; END;")
            << QStringLiteral("delete");
        // Here the rows of Shmot come out as asked and the extra change lands in a different
        // table, which must be refused as well.
        QTest::newRow("insert writes into another table")
            << QStringLiteral(
                   "CREATE TABLE Log (x); CREATE TRIGGER t AFTER INSERT ON Shmot BEGIN INSERT INTO Log "
                   "VALUES (NEW.Name); END;")
            << QStringLiteral("insert");
        // Rows a REPLACE rule deletes do not count as changes at all.
        QTest::newRow("REPLACE rule on another column") << QStringLiteral("REPLACE") << QStringLiteral("insert");
        QTest::newRow("REPLACE rule, batch") << QStringLiteral("REPLACE") << QStringLiteral("append");
        QTest::newRow("REPLACE rule, update") << QStringLiteral("REPLACE") << QStringLiteral("update");
        // The rule comes by another connection while the table is open.
        QTest::newRow("REPLACE rule made after the open")
            << QStringLiteral("REPLACE later") << QStringLiteral("insert");
        QTest::newRow("REPLACE rule made after the open, update")
            << QStringLiteral("REPLACE later") << QStringLiteral("update");
    }
    // Makes a file of two items with the rule in it, tries one write through Table, and expects
    // the refusal, an unchanged file and an unchanged open table. At the end it makes a harmless
    // edit to show that the catalogue can still be written.
    void writeThatChangesOtherRowsIsRefused() {
        QFETCH(QString, rule);
        QFETCH(QString, action);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Shmot.db"));
        // "REPLACE later" sets both flags and "REPLACE" only the first; a trigger's SQL sets
        // neither.
        const bool replace = rule.startsWith(QLatin1String("REPLACE")), later = rule.endsWith(QLatin1String("later"));
        const QString plain = schemaSql(TableSchema::items()) + u';';
        QString replacing = plain;
        // This works only while the schema text ends in "Tip REAL)"; otherwise nothing is replaced
        // and the rule is missing. With the rule, storing Tip 4 makes SQLite delete the row that
        // already holds 4.
        replacing.replace(QStringLiteral("Tip REAL)"), QStringLiteral("Tip REAL, UNIQUE (Tip) ON CONFLICT REPLACE)"));
        // The trigger goes in after the two items, or it would already fire on these inserts and
        // spoil the starting rows.
        runSql(path, (replace && !later ? replacing : plain) +
                         insert(QStringLiteral("Shmot"), QStringLiteral("Меч"), {{"Tip", 4}}) +
                         insert(QStringLiteral("Shmot"), QStringLiteral("Щит"), {{"Tip", 5}}) +
                         (replace ? QString() : rule));
        auto t = Table::open(path, TableSchema::items());
        if (later) {
            // The program has written once before the rule comes, so that it knew the old schema.
            t->setCurrentRow(1);
            t->Edit();
            t->FieldByName(u"DastL").setInteger(1);
            t->Post();
            // SQLite cannot add a UNIQUE rule to an existing table, so the table is built anew
            // under the same name. Copying in rowid order keeps the two items in their places.
            runSql(path, QStringLiteral("ALTER TABLE Shmot RENAME TO Old;") + replacing +
                             QStringLiteral("INSERT INTO Shmot SELECT * FROM Old ORDER BY rowid; DROP TABLE Old;"));
            t->Refresh();
        }
        // Taken after the early write and the rebuilding, so that neither counts as a change made
        // by the refused write.
        const QString before = everything(path);
        t->setFiltered(false);

        QString message;
        if (action == QLatin1String("insert")) {
            t->Insert();
            t->FieldByName(u"Name").setString(QStringLiteral("Шлем"));
            // Tip 4 is the value the first item holds, so under a REPLACE rule this insert would
            // push that item out.
            t->FieldByName(u"Tip").setInteger(4);
            message = failureOf([&] { t->Post(); });
            // A refused Post leaves the table in its insert state with the entry still open, so
            // Cancel has to end it before the rows are checked.
            QCOMPARE(t->State(), TableState::Insert);
            t->Cancel();
        } else if (action == QLatin1String("append")) {
            CatalogueRow row;
            // The row starts with NaN and null text in every column; then the name goes into the
            // first column and 4 into the last, which is Tip.
            row.num.assign(TableSchema::items().columns.size(), std::nan(""));
            row.text.assign(TableSchema::items().columns.size(), QString());
            row.text[0] = QStringLiteral("Шлем");
            row.num.back() = 4;
            message = failureOf([&] { t->appendRows({row}); });
        } else if (action == QLatin1String("update")) {
            // The second item has Tip 5; changing it to 4 collides with the first.
            t->setCurrentRow(1);
            t->Edit();
            t->FieldByName(u"Tip").setInteger(4);
            message = failureOf([&] { t->Post(); });
            QCOMPARE(t->State(), TableState::Edit);
            t->Cancel();
        } else {
            message = failureOf([&] { t->Delete(); });
        }
        QVERIFY2(message.contains(refusal), qPrintable(message));
        // The file is compared first, then what the open table shows: a rollback in the file alone
        // would not be enough.
        QCOMPARE(everything(path), before);
        QCOMPARE(names(*t), (QStringList{QStringLiteral("Меч"), QStringLiteral("Щит")}));
        const int tip = t->columnIndex(u"Tip");
        QCOMPARE(t->cell(0, tip), QVariant(4.0));
        QCOMPARE(t->cell(1, tip), QVariant(5.0));

        // A write the rule leaves alone is stored as ever.
        t->setCurrentRow(0);
        t->Edit();
        t->FieldByName(u"DastS").setInteger(3);
        // An AFTER UPDATE trigger would touch the other row again, so that case stops before the
        // Post. The REPLACE rules stay quiet because Tip is not changed.
        if (!rule.contains(QLatin1String("AFTER UPDATE"))) {
            t->Post();
            QCOMPARE(query(path, QStringLiteral("SELECT DastS FROM Shmot WHERE Name = 'Меч'")), QStringLiteral("3.0"));
        }
    }

    // A large import into a catalogue whose trigger deletes the oldest row at every insert fails
    // with the reason and leaves every original item where it was.
    void importIntoATriggeredCatalogueFailsAndKeepsEverything() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Shmot.db"));
        QStringList rows;
        for (int i = 0; i < 75; ++i)
            rows << insert(QStringLiteral("Shmot"), QStringLiteral("Старый %1").arg(i), {{"Tip", 1 + i % 10}});
        make(path, TableSchema::items(), rows);
        // Added once the 75 items are stored, so that it fires only for the import.
        runSql(path, QStringLiteral("CREATE TRIGGER t AFTER INSERT ON Shmot BEGIN DELETE FROM Shmot WHERE rowid = "
                                    "(SELECT min(rowid) FROM Shmot); END;"));
        QStringList foreign;
        // With one deletion for each insert, the first 75 of these 2000 rows would be enough to
        // remove every original item.
        for (int i = 0; i < 2000; ++i)
            foreign << insert(QStringLiteral("Shmot"), QStringLiteral("Новый %1").arg(i), {{"Tip", 1 + i % 10}});
        const QString foreignPath = make(dir.filePath(QStringLiteral("Чужой.db")), TableSchema::items(), foreign);
        const QString before = everything(path);

        auto t = Table::open(path, TableSchema::items());
        t->setFiltered(false);
        const ImportOutcome outcome = importItems(*t, foreignPath);
        // importItems reports the refusal in its outcome instead of throwing, so no failureOf is
        // needed here.
        QVERIFY2(outcome.failure.contains(refusal), qPrintable(outcome.failure));
        QCOMPARE(outcome.added, 0);
        QCOMPARE(everything(path), before);
        QCOMPARE(t->RecordCount(), 75);
        // The oldest item is the first one the trigger would have deleted.
        QVERIFY(t->Locate(u"Name", QStringLiteral("Старый 0")));
    }
};

QTEST_GUILESS_MAIN(HostileCatalogueTest)
#include "HostileCatalogueTest.moc"
