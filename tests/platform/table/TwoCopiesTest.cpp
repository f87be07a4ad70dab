// Two running copies of the program on one catalogue, each a Table of its own: neither stores a
// name the other already stored, neither undoes a change it never saw, and no edit is lost
// without a word.
#include "CatalogueFiles.h"
#include "platform/Failure.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "support/FailureOf.h"
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace testfiles;

namespace {

CatalogueRow item(const QString& name) {
    CatalogueRow row;
    row.num.assign(TableSchema::items().columns.size(), std::nan(""));
    row.text.assign(TableSchema::items().columns.size(), QString());
    row.text[0] = name;
    row.num.back() = 1;
    return row;
}

void addRow(Table& t, const QString& name) {
    t.Insert();
    if (!name.isNull()) t.FieldByName(u"Name").setString(name);
    t.FieldByName(u"Tip").setInteger(1);
    t.Post();
}

int rowOf(const Table& t, const QString& name) {
    for (int r = 0; r < t.RecordCount(); ++r)
        if (t.displayText(r, 0) == name) return r;
    return -1;
}

}

class TwoCopiesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;

    std::unique_ptr<Table> copy() {
        auto t = Table::open(path_, TableSchema::items());
        t->setFiltered(false);
        return t;
    }
    QString stored() const { return query(path_, QStringLiteral("SELECT Name FROM Shmot ORDER BY rowid")); }

private Q_SLOTS:
    void init() {
        path_ = make(dir_.filePath(QStringLiteral("Shmot.db")), TableSchema::items(),
                     {insert(QStringLiteral("Shmot"), QStringLiteral("Старый щит"), {{"Tip", 4}, {"TrS", 12}})});
    }

    // Copy A stores a name; copy B, which has not read the file since, is refused a name that
    // differs only in letter case, with the very words a single copy would use.
    void nameAnotherCopyStoredIsRefused_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("how");  // how B writes it
        QTest::newRow("Cyrillic, new row") << QStringLiteral("Новый меч") << QStringLiteral("НОВЫЙ МЕЧ") << "insert";
        QTest::newRow("Ё, new row") << QStringLiteral("Ёжик") << QStringLiteral("ёЖИК") << "insert";
        QTest::newRow("Cyrillic, renamed row")
            << QStringLiteral("Новый меч") << QStringLiteral("новый Меч") << "rename";
        QTest::newRow("Cyrillic, batch") << QStringLiteral("Новый меч") << QStringLiteral("нОВЫЙ мЕЧ") << "append";
        QTest::newRow("blank names") << QString() << QString() << "insert";
    }
    void nameAnotherCopyStoredIsRefused() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, how);
        auto a = copy();
        auto b = copy();
        addRow(*a, first);
        const QString before = stored();

        auto write = [&](Table& t) {
            return failureOf([&] {
                if (how == QLatin1String("insert")) {
                    addRow(t, second);
                } else if (how == QLatin1String("rename")) {
                    t.setCurrentRow(rowOf(t, QStringLiteral("Старый щит")));
                    t.Edit();
                    t.FieldByName(u"Name").setString(second);
                    t.Post();
                } else {
                    t.appendRows({item(QStringLiteral("Другой")), item(second)});
                }
            });
        };
        const QString stale = write(*b);
        QCOMPARE(stored(), before);
        if (b->State() != TableState::Browse) b->Cancel();
        const QString fresh = write(*copy());
        QVERIFY2(!fresh.isEmpty(), "a single copy refuses the name");
        QCOMPARE(stale, fresh);
        QCOMPARE(stored(), before);
    }

    // A stale copy writes only the cells it changed, so another copy's change of another cell
    // stays; a cell another copy changed since is not written over.
    void staleCopyKeepsAnotherCopysChange() {
        auto a = copy();
        auto b = copy();
        a->Edit();
        a->FieldByName(u"TrS").setInteger(77);
        a->Post();

        b->Edit();
        b->FieldByName(u"TrL").setInteger(5);
        b->Post();
        QCOMPARE(query(path_, QStringLiteral("SELECT TrS, TrL FROM Shmot")), QStringLiteral("77.0|5.0"));
        QCOMPARE(b->FieldByName(u"TrS").AsInteger(), 77);  // the stored row as the file has it

        // A never saw B's TrL: changing that cell again is refused, and nothing is written.
        a->Edit();
        a->FieldByName(u"TrL").setInteger(6);
        a->FieldByName(u"DastS").setInteger(1);
        const QString message = failureOf([&] { a->Post(); });
        QVERIFY2(message.contains(QStringLiteral("изменена или удалена другой копией программы")), qPrintable(message));
        QCOMPARE(a->State(), TableState::Edit);
        QCOMPARE(query(path_, QStringLiteral("SELECT TrS, TrL, DastS FROM Shmot")), QStringLiteral("77.0|5.0|NULL"));
        a->Cancel();
        a->Refresh();
        a->Edit();
        a->FieldByName(u"TrL").setInteger(6);
        a->Post();
        QCOMPARE(query(path_, QStringLiteral("SELECT TrS, TrL FROM Shmot")), QStringLiteral("77.0|6.0"));
    }

    // A large batch after another copy wrote: the file's names are read once for the batch, not
    // once a row, and a name among them is still found.
    void largeBatchAfterAnotherCopyWrote() {
        auto a = copy();
        auto b = copy();
        std::vector<CatalogueRow> rows;
        for (int i = 0; i < 100000; ++i) rows.push_back(item(QStringLiteral("Предмет %1").arg(i)));
        addRow(*a, QStringLiteral("ПРЕДМЕТ 99999"));
        QString message = failureOf([&] { b->appendRows(rows); });
        QVERIFY2(message.contains(QStringLiteral("«Предмет 99999»")), qPrintable(message));
        QCOMPARE(query(path_, QStringLiteral("SELECT count(*) FROM Shmot")), QStringLiteral("2"));
        rows.pop_back();
        QCOMPARE(b->appendRows(std::move(rows)), 99999);
        addRow(*a, QStringLiteral("Ещё один"));
        QCOMPARE(b->appendRows({item(QStringLiteral("Предмет 100000"))}), 1);
        QCOMPARE(query(path_, QStringLiteral("SELECT count(*) FROM Shmot")), QStringLiteral("100003"));
    }
};

QTEST_GUILESS_MAIN(TwoCopiesTest)
#include "TwoCopiesTest.moc"
