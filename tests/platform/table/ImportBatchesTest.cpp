// An import of more than one batch, each batch written while the next is read: what ends the
// import in one batch leaves the file and the table as if the rows had been stored one by one.
#include "platform/table/ItemImport.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "support/Fixture.h"
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

constexpr int kRows = 60000;  // more than one batch of 50,000

QString foreignRows(const QString& bad, int badAt) {
    QString sql = itemSchemaSql() + QStringLiteral("BEGIN;");
    for (int i = 0; i < kRows; ++i) {
        if (i == badAt)
            sql += bad;
        else
            sql += QStringLiteral("INSERT INTO Shmot(Name, TrS, Tip) VALUES('Вещь %1', %2, 1);").arg(i).arg(i % 50);
    }
    return sql + QStringLiteral("COMMIT;");
}

int rowsIn(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Shmot", -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}

class ImportBatchesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureInABatch_data() {
        QTest::addColumn<QString>("catalogueSql");  // beyond the schema
        QTest::addColumn<QString>("bad");           // the foreign row that ends the import
        QTest::addColumn<int>("badAt");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("handled");
        // The catalogue refuses a row of the first batch: nothing of the second is stored,
        // though it was read meanwhile.
        QTest::newRow("refused in the first batch")
            << QStringLiteral(
                   "CREATE TRIGGER refuse BEFORE INSERT ON Shmot WHEN NEW.TrS = 777 BEGIN SELECT "
                   "RAISE(ABORT, 'no'); END;")
            << QStringLiteral("INSERT INTO Shmot(Name, TrS, Tip) VALUES('Плохой', 777, 1);") << 20 << 20 << 20;
        // A cell no number, in the second batch: both batches up to it are stored.
        QTest::newRow("bad cell in the second batch")
            << QString() << QStringLiteral("INSERT INTO Shmot(Name, TrS, Tip) VALUES('Плохой', 'много', 1);") << 55000
            << 55000 << 55000;
        QTest::newRow("refused in the second batch")
            << QStringLiteral(
                   "CREATE TRIGGER refuse BEFORE INSERT ON Shmot WHEN NEW.TrS = 777 BEGIN SELECT "
                   "RAISE(ABORT, 'no'); END;")
            << QStringLiteral("INSERT INTO Shmot(Name, TrS, Tip) VALUES('Плохой', 777, 1);") << 51000 << 51000 << 51000;
    }
    void failureInABatch() {
        QFETCH(QString, catalogueSql);
        QFETCH(QString, bad);
        QFETCH(int, badAt);
        QFETCH(int, stored);
        QFETCH(int, handled);
        QTemporaryDir dir;
        const QString catalogue = dir.filePath(QStringLiteral("Shmot.db"));
        runSql(catalogue, itemSchemaSql() + catalogueSql);
        const QString foreign = dir.filePath(QStringLiteral("other.db"));
        runSql(foreign, foreignRows(bad, badAt));
        auto table = Table::open(catalogue, TableSchema::items());
        table->setFiltered(false);
        int last = 0;
        const ImportOutcome outcome =
            importItems(*table, foreign, [&](int recNo, int, const QString&) { last = recNo; });
        QVERIFY(!outcome.failure.isEmpty());
        QCOMPARE(outcome.added, stored);
        QCOMPARE(outcome.handled, handled);
        QCOMPARE(last, handled);  // the bar ends where the import did
        QCOMPARE(rowsIn(catalogue), stored);
        QCOMPARE(table->RecordCount(), stored);
        QVERIFY(table->Locate(u"Name", QStringLiteral("Вещь %1").arg(stored - 1)));
        QVERIFY(!table->Locate(u"Name", QStringLiteral("Вещь %1").arg(badAt + 1)));
        auto fresh = Table::open(catalogue, TableSchema::items());
        fresh->setFiltered(false);
        QCOMPARE(fresh->RecordCount(), stored);
    }
};

QTEST_MAIN(ImportBatchesTest)
#include "ImportBatchesTest.moc"
