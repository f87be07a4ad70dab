// Catalogues kept as Paradox tables become SQLite catalogues: every row that can be taken, the
// buff catalogue in the table's order, the table kept byte for byte under a free name, rows
// that cannot be taken listed, and nothing changed when a table cannot be read.
#include "platform/Failure.h"
#include "platform/table/CatalogueFiles.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/ParadoxConversion.h"
#include "support/ParadoxWriter.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one buff record as wide as the buff schema. The name goes into cell 0, so this relies on
// Name being the first schema column; the other two are found by name. A null realName leaves its
// cell untouched, which is how the tests get a blank RealName.
ParadoxRow buff(const QString& name, double rod, const QString& realName = QString()) {
    const auto& columns = TableSchema::buffs().columns;
    ParadoxRow row(columns.size());
    row[0] = name;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == QLatin1String("Rod")) row[i] = rod;
        if (columns[i].name == QLatin1String("RealName") && !realName.isNull()) row[i] = realName;
    }
    return row;
}

}

// Tables are written into a temporary folder, converted in place, and then compared byte for byte
// or through SQL. The folder is replaced before every test and data row, so the exact folder
// listings hold whatever ran earlier.
class ParadoxConversionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    // Valid only after init() has run, since dir_ is null until then.
    QString file(const QString& name) const { return dir_->filePath(name); }
    // Shmot comes first, so when both tables are converted done[0] is the item catalogue and
    // done[1] the buff catalogue.
    std::vector<CatalogueFile> catalogues() const {
        return {{file(QStringLiteral("Shmot.db")), &TableSchema::items()},
                {file(QStringLiteral("Obkast.db")), &TableSchema::buffs()}};
    }
    // Hidden files are listed too, so a leftover whose name starts with a dot would break the
    // comparisons. Sorting by name makes the list comparable with a literal one.
    QStringList folder() const { return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private Q_SLOTS:
    // Set once, before any conversion, because the reader is a separate program whose path comes
    // in through a compile-time macro.
    void initTestCase() { ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER)); }
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void convertsBothCatalogues();
    void keepsTheTableUnderAFreeName();
    void leavesEverythingWhenATableCannotBeRead_data();
    void leavesEverythingWhenATableCannotBeRead();
    void leavesSqliteCataloguesAlone();
    void tellsWhatWasDone();
};

void ParadoxConversionTest::convertsBothCatalogues() {
    const QString longName = QStringLiteral("Плащ странника, сотканный из утреннего тумана над рекой Ларм");
    // Guards the premise: the name has to be longer than the 50 characters at which Table cuts a
    // typed name, or keeping it whole would prove nothing.
    QVERIFY(longName.size() > 50);
    // Five records: a plain one, a name differing from it only in letter case, a long name, a
    // number too large, and a nameless one. Records 2 and 4 are refused, which leaves 3 taken.
    writeParadoxTable(
        file(QStringLiteral("Shmot.db")), paradoxItemFields(60),
        {paradoxItem(QStringLiteral("Меч"), {{"TrS", 5}, {"DastFA", 2.5}, {"Tip", 3}}),
         paradoxItem(QStringLiteral("МЕЧ"), {{"TrS", 9}}), paradoxItem(longName, {{"DastPran", -1}}),
         paradoxItem(QStringLiteral("Кольцо"), {{"DastO", 1e10}}), paradoxItem(QString(), {{"Tip", 10}})});
    // Not in name order: the buff catalogue keeps the table's own order.
    writeParadoxTable(file(QStringLiteral("Obkast.db")), paradoxBuffFields(),
                      {buff(QStringLiteral("Яд"), 3, QStringLiteral("Ядовитый порошок")),
                       buff(QStringLiteral("Аура"), 1), buff(QStringLiteral("Яд"), 2)});
    // Read before converting, because afterwards the same path holds the new SQLite catalogue.
    const QByteArray shmotBytes = fileBytes(file(QStringLiteral("Shmot.db")));
    const QByteArray obkastBytes = fileBytes(file(QStringLiteral("Obkast.db")));

    const std::vector<ParadoxConversion> done = convertParadoxCatalogues(catalogues());
    QCOMPARE(done.size(), size_t(2));
    QCOMPARE(done[0].records, 5);
    QCOMPARE(done[0].taken, 3);
    // Record numbers count from 1 in the source table and include refused records, so the ring is
    // 4. Its 1e10 is above 2147483647, the largest 32-bit integer.
    QCOMPARE(done[0].refused, (QStringList{QStringLiteral("запись 2 «МЕЧ»: это имя уже есть в записи 1"),
                                           QStringLiteral("запись 4 «Кольцо»: в столбце DastO число 10000000000 не "
                                                          "помещается в целое 32-разрядное")}));
    // Both records named "Яд" are taken: the unique-name rule that refused "МЕЧ" does not apply to
    // buffs.
    QCOMPARE(done[1].records, 3);
    QCOMPARE(done[1].taken, 3);
    QVERIFY(done[1].refused.isEmpty());
    QCOMPARE(done[0].keptAs, file(QStringLiteral("Shmot.paradox.db")));
    QCOMPARE(fileBytes(done[0].keptAs), shmotBytes);
    QCOMPARE(fileBytes(done[1].keptAs), obkastBytes);
    // The full listing also proves that no temporary or journal file stays behind.
    QCOMPARE(folder(), (QStringList{QStringLiteral("Obkast.db"), QStringLiteral("Obkast.paradox.db"),
                                    QStringLiteral("Shmot.db"), QStringLiteral("Shmot.paradox.db")}));

    // Blanks stay blank, 2.5 stays 2.5, a long name is kept whole.
    QCOMPARE(testfiles::query(file(QStringLiteral("Shmot.db")),
                              QStringLiteral("SELECT Name, TrS, DastFA, DastPran, Tip FROM Shmot ORDER BY rowid")),
             QStringLiteral("Меч|5.0|2.5|NULL|3.0\n%1|NULL|NULL|-1.0|NULL\nNULL|NULL|NULL|NULL|10.0").arg(longName));
    // Sorted by name, "Аура" would come first; in rowid order it stays between the two records it
    // stood between in the Paradox table.
    QCOMPARE(testfiles::query(file(QStringLiteral("Obkast.db")),
                              QStringLiteral("SELECT Name, Rod, RealName FROM Obkast ORDER BY rowid")),
             QStringLiteral("Яд|3.0|Ядовитый порошок\nАура|1.0|NULL\nЯд|2.0|NULL"));
    // The new files are catalogues the program opens.
    auto items = Table::open(file(QStringLiteral("Shmot.db")), TableSchema::items());
    QCOMPARE(items->RecordCount(), 3);
    QVERIFY(items->Locate(u"Name", QStringLiteral("меч")));
    auto buffs = Table::open(file(QStringLiteral("Obkast.db")), TableSchema::buffs());
    QCOMPARE(testfiles::names(*buffs),
             (QStringList{QStringLiteral("Яд"), QStringLiteral("Аура"), QStringLiteral("Яд")}));
}

// Obkast is already SQLite here, so it yields no entry and the result has size 1.
void ParadoxConversionTest::keepsTheTableUnderAFreeName() {
    writeParadoxTable(file(QStringLiteral("Shmot.db")), paradoxItemFields(), {paradoxItem(QStringLiteral("Меч"), {})});
    testfiles::make(file(QStringLiteral("Obkast.db")), TableSchema::buffs());
    // Taking both the plain name and the one with suffix 2 forces the search on to suffix 3.
    for (const QString& taken : {QStringLiteral("Shmot.paradox.db"), QStringLiteral("Shmot.paradox-2.db")}) {
        QFile f(file(taken));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    const std::vector<ParadoxConversion> done = convertParadoxCatalogues(catalogues());
    QCOMPARE(done.size(), size_t(1));
    QCOMPARE(done[0].keptAs, file(QStringLiteral("Shmot.paradox-3.db")));
    QCOMPARE(fileBytes(file(QStringLiteral("Shmot.paradox.db"))), QByteArray("someone else's"));
    QVERIFY(!ParadoxCatalogue::isParadoxFile(file(QStringLiteral("Shmot.db"))));
}

// The first column is a keyword telling the test how to damage the buff table, the second the
// reason expected inside the failure message.
void ParadoxConversionTest::leavesEverythingWhenATableCannotBeRead_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("more records claimed than there are") << "count"
                                                         << "в заголовке указано записей: 9, а в блоках данных их 2";
    QTest::newRow("a column missing") << "column"
                                      << "в таблице нет столбца Pictur";
    QTest::newRow("a column of dates") << "date"
                                       << "столбец Pictur — поле типа «дата»";
}

// Shmot is sound and comes first in the list, so converting it before Obkast has been read would
// leave a Shmot.paradox.db behind. The test demands all or nothing.
void ParadoxConversionTest::leavesEverythingWhenATableCannotBeRead() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    writeParadoxTable(file(QStringLiteral("Shmot.db")), paradoxItemFields(), {paradoxItem(QStringLiteral("Меч"), {})});
    std::vector<ParadoxField> fields = paradoxBuffFields();
    // The second field from the end is Pictur, as the expected reasons show; a change in field
    // order would break both damage cases.
    if (damage == QLatin1String("column")) fields.erase(fields.end() - 2);
    if (damage == QLatin1String("date")) fields[fields.size() - 2] = {QStringLiteral("Pictur"), 0x02, 4};
    const QString obkast = file(QStringLiteral("Obkast.db"));
    writeParadoxTable(obkast, fields, {buff(QStringLiteral("Яд"), 1), buff(QStringLiteral("Аура"), 2)});
    // Overwrites the record count with 9, low byte first, while the data blocks still hold 2
    // records. The explicit length 4 is needed because the zero bytes would otherwise end the
    // literal early.
    if (damage == QLatin1String("count")) patchFile(obkast, 6, QByteArray("\x09\0\0\0", 4));
    // Taken after the damage, so the later comparison is with the file exactly as the conversion
    // found it.
    const QByteArray shmotBytes = fileBytes(file(QStringLiteral("Shmot.db")));
    const QByteArray obkastBytes = fileBytes(obkast);

    // Stays empty if nothing is thrown, so an unexpected success fails the comparison below as
    // well.
    QString failure;
    try {
        convertParadoxCatalogues(catalogues());
    } catch (const Failure& f) {
        failure = f.message();
    }
    QCOMPARE(failure, QStringLiteral("Не удалось открыть каталог \"%1\": это таблица Paradox, и перевести её в новый "
                                     "формат не удалось: %2.")
                          .arg(obkast, reason));
    QCOMPARE(folder(), (QStringList{QStringLiteral("Obkast.db"), QStringLiteral("Shmot.db")}));
    QCOMPARE(fileBytes(file(QStringLiteral("Shmot.db"))), shmotBytes);
    QCOMPARE(fileBytes(obkast), obkastBytes);
}

// A catalogue that is already SQLite gives no entry in the result, and no kept copy appears next
// to it.
void ParadoxConversionTest::leavesSqliteCataloguesAlone() {
    testfiles::make(file(QStringLiteral("Shmot.db")), TableSchema::items(),
                    {testfiles::insert(QStringLiteral("Shmot"), QStringLiteral("Меч"), {})});
    testfiles::make(file(QStringLiteral("Obkast.db")), TableSchema::buffs());
    const QByteArray before = fileBytes(file(QStringLiteral("Shmot.db")));
    QVERIFY(convertParadoxCatalogues(catalogues()).empty());
    QCOMPARE(fileBytes(file(QStringLiteral("Shmot.db"))), before);
    QCOMPARE(folder().size(), 2);
}

void ParadoxConversionTest::tellsWhatWasDone() {
    // Filled by hand, so no file is touched. The numbers are records and then taken: 14 and 2,
    // matching "2 из 14" in the message.
    ParadoxConversion shmot{QStringLiteral("Shmot.db"), QStringLiteral("/игра/Shmot.paradox.db"), 14, 2, {}};
    // Produces refusals for records 3 to 14, twelve in all, which is more than the message shows
    // in full.
    for (int i = 1; i <= 12; ++i)
        shmot.refused << QStringLiteral("запись %1 «Меч»: это имя уже есть в записи 1").arg(i + 2);
    const ParadoxConversion obkast{QStringLiteral("Obkast.db"), QStringLiteral("/игра/Obkast.paradox.db"), 7, 7, {}};
    QString details;
    const QString message = conversionMessage({shmot, obkast}, &details);
    QVERIFY2(message.startsWith(QStringLiteral("Каталог Shmot.db был таблицей Paradox. Зорвик сделал из него новый "
                                               "каталог Shmot.db и перенёс в него записей: 2 из 14. Не перенесены:\n"
                                               "    запись 3 «Меч»: это имя уже есть в записи 1\n")),
             qPrintable(message));
    // The message lists ten refusals, records 3 to 12; the remaining 12 - 10 = 2 are summed up as
    // "и ещё 2".
    QVERIFY(message.contains(QStringLiteral("запись 12 «Меч»")));
    QVERIFY(!message.contains(QStringLiteral("запись 13 «Меч»")));
    QVERIFY(
        message.contains(QStringLiteral("\n    и ещё 2 (весь список ниже)\nПрежний файл сохранён без изменений: "
                                        "/игра/Shmot.paradox.db\n\nКаталог Obkast.db был таблицей Paradox. Зорвик "
                                        "сделал из него новый каталог Obkast.db со всеми записями (7).\nПрежний "
                                        "файл сохранён без изменений: /игра/Obkast.paradox.db")));
    // Exactly 12 parts means one line per refusal and no newline at the end.
    QCOMPARE(details.split(QLatin1Char('\n')).size(), 12);
    QVERIFY(details.endsWith(QStringLiteral("Shmot.db, запись 14 «Меч»: это имя уже есть в записи 1")));
    // details still holds the twelve lines from the previous call, so this checks that a
    // conversion without refusals clears it.
    conversionMessage({obkast}, &details);
    QVERIFY(details.isEmpty());
}

QTEST_MAIN(ParadoxConversionTest)
#include "ParadoxConversionTest.moc"
