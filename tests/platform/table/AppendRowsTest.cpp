// Many new rows at once: stored in one transaction, merged into the table's order in memory
// exactly as a fresh read of the file would place them.
#include "platform/Failure.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "support/Fixture.h"
#include <QCollator>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>

namespace {
CatalogueRow item(const QString& name, double tip) {
    CatalogueRow row;
    row.num.assign(TableSchema::items().columns.size(), std::nan(""));
    row.text.assign(TableSchema::items().columns.size(), QString());
    row.text[0] = name;
    row.num.back() = tip;
    return row;
}
QStringList names(Table& t) {
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r) out << t.displayText(r, 0);
    return out;
}
}

class AppendRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mergedInOrderAndFound() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Shmot.db");
        runSql(path, itemSchemaSql() + itemRow("Ель", {{"Tip", 1}}) + itemRow("ж", {{"Tip", 2}}) +
                         itemRow("Alpha", {{"Tip", 3}}));
        auto t = Table::open(path, TableSchema::items());
        t->setFilter("Tip=1 or Tip=2");
        t->setCurrentRow(1);  // "ж"
        QCOMPARE(t->appendRows({item("ёж", 2), item("а", 1), item("Zeta", 2), item("Б", 9)}), 4);
        QCOMPARE(names(*t), (QStringList{"а", "ёж", "Ель", "ж", "Zeta"}));  // ё collates as е
        QCOMPARE(t->FieldByName(u"Name").AsString(), QString("ж"));         // the current row stays
        QVERIFY(t->Locate(u"Name", "ЁЖ"));
        t->setFiltered(false);
        const QStringList inMemory = names(*t);
        auto fresh = Table::open(path, TableSchema::items());
        fresh->setFiltered(false);
        QCOMPARE(inMemory, names(*fresh));
        QCOMPARE(inMemory.size(), 7);
    }

    void clashingNamesWriteNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Shmot.db");
        runSql(path, itemSchemaSql() + itemRow("Меч", {{"Tip", 4}}));
        auto t = Table::open(path, TableSchema::items());
        QVERIFY_THROWS_EXCEPTION(Failure, t->appendRows({item("Щит", 4), item("мЕЧ", 4)}));
        QVERIFY_THROWS_EXCEPTION(Failure, t->appendRows({item("Щит", 4), item("щит", 4)}));
        auto fresh = Table::open(path, TableSchema::items());
        fresh->setFiltered(false);
        QCOMPARE(names(*fresh), QStringList{"Меч"});
        QCOMPARE(t->RecordCount(), 1);
    }

    // A catalogue made by hand whose trigger drops some rows: a dropped row is refused, never
    // kept in memory as if it had been stored.
    void rowDroppedByTheFileIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Shmot.db");
        runSql(
            path,
            itemSchemaSql() + itemRow("Меч", {{"Tip", 4}}) +
                "CREATE TRIGGER dropX BEFORE INSERT ON Shmot WHEN NEW.Name LIKE 'x%' BEGIN SELECT RAISE(IGNORE); END;");
        auto t = Table::open(path, TableSchema::items());
        t->setFiltered(false);
        QString refusal;
        QCOMPARE(t->appendRows({item("Альфа", 1), item("xБета", 1), item("Гамма", 1)}, &refusal), 1);
        QVERIFY2(refusal.contains("xБета"), qPrintable(refusal));
        t->Insert();
        t->FieldByName(u"Name").setString("xДельта");
        QVERIFY_THROWS_EXCEPTION(Failure, t->Post());
        t->Cancel();
        QCOMPARE(names(*t), (QStringList{"Альфа", "Меч"}));
        auto fresh = Table::open(path, TableSchema::items());
        fresh->setFiltered(false);
        QCOMPARE(names(*fresh), (QStringList{"Альфа", "Меч"}));
    }

    // Within a bulk append the rows are stored and their names known at once, but the table's
    // order and its views change once, at the end, as one append would change them.
    void bulkAppendPlacesRowsAtTheEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Shmot.db");
        runSql(path, itemSchemaSql() + itemRow("Ель", {{"Tip", 1}}) + itemRow("ж", {{"Tip", 2}}));
        auto t = Table::open(path, TableSchema::items());
        t->setFilter("Tip=1 or Tip=2");
        t->setCurrentRow(1);  // "ж"
        QSignalSpy reset(t.get(), &Table::rowsReset);
        {
            Table::BulkAppend bulk(*t);
            QCOMPARE(t->appendRows({item("ёж", 2), item("Б", 9)}), 2);
            QCOMPARE(t->appendRows({item("а", 1)}), 1);
            QVERIFY(t->Locate(u"Name", "ЁЖ"));
            QVERIFY(t->Locate(u"Name", "б"));
            QVERIFY_THROWS_EXCEPTION(Failure, t->appendRows({item("А", 1)}));
            QCOMPARE(names(*t), (QStringList{"Ель", "ж"}));
            QCOMPARE(reset.count(), 0);
            bulk.finish();
            QCOMPARE(reset.count(), 1);
            QCOMPARE(t->appendRows({item("Zeta", 1)}), 1);  // after finish, placed at once
        }
        QCOMPARE(names(*t), (QStringList{"а", "ёж", "Ель", "ж", "Zeta"}));
        QCOMPARE(t->FieldByName(u"Name").AsString(), QString("ж"));
        auto fresh = Table::open(path, TableSchema::items());
        fresh->setFilter("Tip=1 or Tip=2");
        QCOMPARE(names(*fresh), names(*t));
    }

    // Batches this large are keyed on several threads: the order must still be the collator's,
    // in the merged table and in a fresh read alike.
    void largeBatchInCollationOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Shmot.db");
        runSql(path, itemSchemaSql() + itemRow("Ель", {{"Tip", 1}}) + itemRow("ZZ", {{"Tip", 1}}));
        const QString letters = QStringLiteral("аАбеЕёЁжЖяЯzZaA");
        std::vector<CatalogueRow> rows;
        QStringList expected{"Ель", "ZZ"};
        for (int i = 0; i < 50000; ++i) {
            QString name;
            for (int k = i * 7919 % 50021; name.size() < 4; k /= int(letters.size()))
                name += letters[k % letters.size()];
            name += QString::number(i);
            rows.push_back(item(name, 1));
            expected << name;
        }
        QCollator collator{QLocale(QLocale::Russian)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

        auto t = Table::open(path, TableSchema::items());
        t->setFiltered(false);
        QCOMPARE(t->appendRows(std::move(rows)), 50000);
        QCOMPARE(names(*t), expected);
        auto fresh = Table::open(path, TableSchema::items());
        fresh->setFiltered(false);
        QCOMPARE(names(*fresh), expected);
        // Read in parts on several connections, the names are found in any case wherever they lie.
        for (int i : {0, 2, 12345, 25000, 49999})
            QVERIFY2(fresh->Locate(u"Name", expected.at(i).toUpper()), qPrintable(expected.at(i)));
        QVERIFY(!fresh->Locate(u"Name", QStringLiteral("нет такого")));

        // Fewer rows into many: each new one's place is found in the order, on several threads.
        std::vector<CatalogueRow> more;
        for (int i = 0; i < 3000; ++i)
            more.push_back(item(letters[i % letters.size()] + QStringLiteral("ж") + QString::number(i * 13), 1));
        QCOMPARE(t->appendRows(std::move(more)), 3000);
        auto again = Table::open(path, TableSchema::items());
        again->setFiltered(false);
        QCOMPARE(names(*t), names(*again));
        QCOMPARE(t->RecordCount(), 53002);
    }
};

QTEST_MAIN(AppendRowsTest)
#include "AppendRowsTest.moc"
