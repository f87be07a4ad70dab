// A build made into a character with the catalogues: names found as Locate finds them, whatever
// the lists filter and without moving them; what cannot be applied is named.
#include "builds/text/BuildContents.h"
#include "platform/Failure.h"
#include "platform/table/Table.h"
#include "rules/CatalogueRows.h"
#include "rules/LevelRules.h"
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

using Cells = std::map<QString, double>;

// A failed statement ends the whole test run through qFatal, so no test goes on with a half-made
// catalogue. As qFatal does not return, the message sqlite3 allocated needs no freeing here.
void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) qFatal("%s", error);
}

// A catalogue file of `schema` holding the rows; cells not named stay blank.
void makeCatalogue(const QString& path, const TableSchema& schema, const std::vector<std::pair<QString, Cells>>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList columns;
    for (const TableColumn& c : schema.columns)
        columns << c.name + (c.text ? u" TEXT"_s : u" REAL"_s) +
                       (schema.uniqueName && c.name == u"Name"_s ? u" PRIMARY KEY"_s : QString());
    exec(db, u"CREATE TABLE %1 (%2)"_s.arg(schema.table, columns.join(u", "_s)));
    for (const auto& [name, cells] : rows) {
        QStringList names{u"Name"_s};
        // The name goes into the SQL as a literal, so a quote inside it is doubled to keep it from
        // ending the literal early.
        QStringList values{u"'"_s + QString(name).replace(u"'"_s, u"''"_s) + u"'"_s};
        for (const auto& [column, value] : cells) {
            names << column;
            // Seventeen significant digits carry any double through text and back unchanged, so
            // 2.5 and 3e9 reach the file exactly as the test gave them.
            values << QString::number(value, 'g', 17);
        }
        exec(db, u"INSERT INTO %1(%2) VALUES(%3)"_s.arg(schema.table, names.join(u','), values.join(u',')));
    }
    sqlite3_close(db);
}

}

class BuildContentsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both tables are declared after dir_ and so are destroyed before it: the files are closed by
    // the time the temporary directory removes them.
    std::unique_ptr<Table> items_;
    std::unique_ptr<Table> buffs_;

private Q_SLOTS:
    // Runs before each test function and rebuilds both catalogues, so a filter, a current row or a
    // replaced file from one test does not reach the next.
    void init() {
        const QString items = dir_.filePath(u"Shmot.db"_s), buffs = dir_.filePath(u"Obkast.db"_s);
        // CREATE TABLE would fail on a file that already holds the table, and exec would then end
        // the run. On the first call there is nothing to remove, which does no harm.
        QFile::remove(items);
        QFile::remove(buffs);
        makeCatalogue(items, TableSchema::items(),
                      {{u"Каска"_s, {{u"Tip"_s, 1}, {u"DastS"_s, 2}, {u"TrTitul"_s, 3}, {u"DastHeals"_s, 7}}},
                       {u"Кольцо"_s, {{u"Tip"_s, 10}, {u"DastFA"_s, 2.5}, {u"TrS"_s, 4}}},
                       {u"Браслет"_s, {{u"Tip"_s, 6}}},
                       {u"Странность"_s, {{u"Tip"_s, 12}}}});
        // The two buffs named alike differ in Tip and in DastL (3 against 9), so picking the wrong
        // one shows in the numbers as well as in the spelling.
        makeCatalogue(buffs, TableSchema::buffs(),
                      {{u"Порох"_s, {{u"Tip"_s, 1}, {u"DastL"_s, 3}, {u"Rang"_s, 2}, {u"Rod"_s, 5}}},
                       {u"порох"_s, {{u"Tip"_s, 2}, {u"DastL"_s, 9}}},
                       {u"Мантра"_s, {{u"Tip"_s, 2}, {u"Rod"_s, 5}}}});
        items_ = Table::open(items, TableSchema::items());
        buffs_ = Table::open(buffs, TableSchema::buffs());
    }

    void readsNamedRowsAsTheCurrentRowReadsThem() {
        // Each row made current and read the ordinary way gives what the lookup by name gives.
        for (Table* t : {items_.get(), buffs_.get()}) {
            // The walk has to visit every row of the catalogue, so no filter may hide any of them
            // from RecordCount.
            t->setFiltered(false);
            for (int row = 0; row < t->RecordCount(); ++row) {
                t->setCurrentRow(row);
                const QString name = t->FieldByName(u"Name").AsString();
                const bool items = t == items_.get();
                const SlotContent current = items ? itemAtCurrentRow(*t) : buffAtCurrentRow(*t);
                const std::optional<SlotContent> named = items ? itemNamed(*t, name) : buffNamed(*t, name);
                // The optional is dereferenced in the comparison below, so an empty one has to
                // stop the test here.
                QVERIFY(named);
                // Of two buffs whose names differ only in letter case, the first is found.
                if (name != u"порох"_s) QCOMPARE(*named, current);
            }
        }
    }

    void findsLetterCaseAsideWhateverTheFilterAndMovesNothing() {
        // The filter leaves only the bracelet, so the helmet and the ring named in the build are
        // both hidden rows when contentsOf looks for them.
        items_->setFilter(u"Tip = 6"_s);
        items_->setFiltered(true);
        QCOMPARE(items_->RecordCount(), 1);
        const int current = items_->currentRow();
        Build b;
        b.Titul = 5;
        b.OwnStats[S] = 4;
        b.items[Helm] = u"КАСКА"_s;
        b.items[Kol3] = u"кольцо"_s;
        b.buffs[2] = u"ПОРОХ"_s;
        const BuildContents contents = contentsOf(b, *items_, *buffs_);
        QVERIFY2(contents.leftOut.isEmpty(), qPrintable(contents.leftOut.join(u'\n')));
        const Character& c = contents.character;
        // The catalogue's own spelling and numbers, the first of the buffs named alike.
        QCOMPARE(c.items[Helm].content().name, u"Каска"_s);
        QCOMPARE(c.items[Helm].numbers().DastHeals, 7);
        QCOMPARE(c.items[Kol3].numbers().DastCombat[FA], 2);  // 2.5 rounds to the even 2
        QCOMPARE(c.buffs[2].content().name, u"Порох"_s);
        QCOMPARE(c.buffs[2].numbers().Rod, 5);
        QVERIFY(!c.items[Kol1].occupied());
        QVERIFY(!c.buffs[0].occupied());
        QCOMPARE(c.Titul, 5);
        QCOMPARE(c.OwnStats[S], 4);
        // The expected pools come from the same rule the program uses: Titul 5 as set above,
        // Stepen 1 because the build leaves it at its default, and the player's own stats.
        const FreePools pools = freePools(5, 1, c.OwnStats);
        QCOMPARE(c.TitulFree, pools.titul);
        QCOMPARE(c.StepenFree, pools.stepen);
        QCOMPARE(items_->RecordCount(), 1);
        QCOMPARE(items_->currentRow(), current);
        QCOMPARE(items_->filter(), u"Tip = 6"_s);
    }

    void namesWhatItLeavesOut() {
        Build b;
        b.items[Helm] = u"Нет такого"_s;
        b.items[Kol1] = u"Каска"_s;       // a helmet on a finger
        b.items[Bras2] = u"Браслет"_s;    // fits
        b.items[Body] = u"Странность"_s;  // a type no slot takes
        b.items[Amul] = u"Порох"_s;       // a buff is no item
        b.buffs[9] = u"Каска"_s;          // an item is no buff
        const BuildContents contents = contentsOf(b, *items_, *buffs_);
        // The messages follow the order of the slots, not the order of the assignments above, with
        // buffs after items. Slot numbers in them count from one, so buffs[9] is reported as 10.
        // Type 1 is given by its word, while type 12 appears as a number.
        QCOMPARE(contents.leftOut, QStringList({
                                       u"Шлем: «Нет такого» — нет в каталоге шмота"_s,
                                       u"Амулет: «Порох» — нет в каталоге шмота"_s,
                                       u"Тело: «Странность» — это предмет типа 12, в этот слот не надевается"_s,
                                       u"Кольцо 1: «Каска» — это шлем, в этот слот не надевается"_s,
                                       u"Мутатор 10: «Каска» — нет в каталоге обкаста"_s,
                                   }));
        // What was named as left out must also be absent from the character, so the bracelet is
        // the one occupied slot.
        for (int i = 0; i < ItemSlotCount; ++i) QCOMPARE(contents.character.items[i].occupied(), i == Bras2);
    }

    void namesWhatTheSweepTookOff() {
        Character before;
        before.items[Kol2] = Slot(SlotContent{u"Кольцо"_s, 10, {}});
        before.items[Helm] = Slot(SlotContent{u"Каска"_s, 1, {}});
        Character after = before;
        after.items[Kol2] = Slot();
        // The helmet is in both characters and is therefore not reported; only a slot filled
        // before and empty after counts as dropped.
        QCOMPARE(droppedItems(before, after), QStringList{u"Кольцо 2: «Кольцо» снято — требования не выполнены"_s});
        QVERIFY(droppedItems(before, before).isEmpty());
    }

    void aCellBeyond32BitsFailsTheWholeBuild() {
        // The table is closed first, because its file is about to be deleted and made anew under
        // the same path.
        items_.reset();
        const QString path = dir_.filePath(u"Shmot.db"_s);
        QFile::remove(path);
        // 3e9 is above 2147483647, the largest 32-bit signed value, so DastS of this row cannot
        // become an int32_t.
        makeCatalogue(path, TableSchema::items(), {{u"Огромный"_s, {{u"Tip"_s, 1}, {u"DastS"_s, 3e9}}}});
        items_ = Table::open(path, TableSchema::items());
        Build b;
        b.items[Helm] = u"Огромный"_s;
        try {
            contentsOf(b, *items_, *buffs_);
            QFAIL("no failure");
        } catch (const Failure& e) {
            // The message has to name both the item and the column, which is what a player needs
            // to find the bad cell.
            QVERIFY2(e.message().contains(u"Огромный"_s) && e.message().contains(u"DastS"_s), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(BuildContentsTest)
#include "BuildContentsTest.moc"
