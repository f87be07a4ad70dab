// "Сброс" and a preset load run a dozen refreshes of the sheet: the lists must be laid out and
// evaluated once, at the end, while every failure of the steps between still shows its box, in
// the same order and at the same step as when each refresh laid the lists out at once.
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QString iniPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/sl.ini"); }

// Воин: levels 30 and 20, own S 3 (the file is Windows-1251).
const QByteArray kPreset = "[\xC2\xEE\xE8\xED]\r\nTitul=30\r\nStepen=20\r\nS=3\r\n";

QStringList items() {
    QStringList rows;
    for (int i = 0; i < 30; ++i)
        rows << itemRow(QStringLiteral("Вещь %1").arg(i, 2, 10, QLatin1Char('0')),
                        {{"Tip", double(1 + i % 10)}, {"TrS", double(i % 7)}, {"DastL", 1}});
    return rows;
}

QStringList buffs() {
    QStringList rows;
    for (int i = 0; i < 10; ++i)
        rows << buffRow(QStringLiteral("Порошок %1").arg(i),
                        {{"Tip", 1}, {"TrS", double(i)}, {"DastS", 2}, {"Rod", double(i)}});
    return rows;
}

}

class RefreshCascadeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    bool hadIni_ = false;
    QByteArray savedIni_;

    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    QAction* presetEntry() {
        const QList<QAction*> actions = f->find<QMenu>(QStringLiteral("SLMenu"))->actions();
        for (QAction* a : actions)
            if (a->data().toString() == QStringLiteral("Воин")) return a;
        qFatal("no preset entry");
    }
    // Levels, own stats, a worn item and a cast buff.
    void plan() {
        edit("Edit1")->setText(QStringLiteral("30"));
        edit("Edit2")->setText(QStringLiteral("20"));
        for (int i = 0; i < 6; ++i) clickSpinner(widget("UpDownS"), +1);
        QVERIFY(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox1")), QStringLiteral("Вещь 05")));
        clickWidget(widget("Nadet"));
        clickWidget(widget("Kastanut"));
    }

private Q_SLOTS:
    void initTestCase() {
        QFile file(iniPath());
        hadIni_ = file.open(QIODevice::ReadOnly);
        if (hadIni_) savedIni_ = file.readAll();
    }
    void init() {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kPreset);
    }
    void cleanup() {
        f.reset();
        QFile::remove(iniPath());
    }
    void cleanupTestCase() {
        if (!hadIni_) return;
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly)) file.write(savedIni_);
    }

    void listsLaidOutOnce_data() {
        QTest::addColumn<bool>("preset");
        QTest::newRow("Сброс") << false;
        QTest::newRow("a preset") << true;
    }
    void listsLaidOutOnce() {
        QFETCH(bool, preset);
        f = std::make_unique<Fixture>(items(), buffs());
        MainWindow& w = f->window();
        // Both lists bounded by the character's requirements, so that every refresh moves them.
        f->find<QAction>(QStringLiteral("N22"))->trigger();
        f->find<QAction>(QStringLiteral("N23"))->trigger();
        plan();
        QVERIFY(!widget("Mut1")->isHidden());
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());

        QSignalSpy itemResets(f->find<QListView>(QStringLiteral("DBLookupListBox1"))->model(),
                              &QAbstractItemModel::modelReset);
        QSignalSpy buffResets(f->find<QListView>(QStringLiteral("DBLookupListBox2"))->model(),
                              &QAbstractItemModel::modelReset);
        const uint64_t itemRuns = w.itemTable().filterEvaluations(), buffRuns = w.buffTable().filterEvaluations();
        if (preset)
            presetEntry()->trigger();
        else
            clickWidget(widget("BtReset"));
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        QVERIFY2(itemResets.count() <= 1, qPrintable(QString::number(itemResets.count())));
        QVERIFY2(buffResets.count() <= 1, qPrintable(QString::number(buffResets.count())));
        QVERIFY(w.itemTable().filterEvaluations() - itemRuns <= 1);
        QVERIFY(w.buffTable().filterEvaluations() - buffRuns <= 1);

        // And the lists show what their filters let through for the final character.
        QCOMPARE(edit("Edit1")->text(), preset ? QStringLiteral("30") : QStringLiteral("1"));
        QCOMPARE(text("SilaIn"), preset ? QStringLiteral("3") : QStringLiteral("0"));
        QVERIFY(widget("Mut1")->isHidden());
        const int ownS = preset ? 3 : 0;
        const QAbstractItemModel* list = f->find<QListView>(QStringLiteral("DBLookupListBox1"))->model();
        QCOMPARE(list->rowCount(), 30 / 7 * (ownS + 1) + std::min(30 % 7, ownS + 1));
        for (int r = 0; r < list->rowCount(); ++r)
            QVERIFY(list->index(r, 0).data().toString().mid(5).toInt() % 7 <= ownS);
        QCOMPARE(f->find<QListView>(QStringLiteral("DBLookupListBox2"))->model()->rowCount(), ownS + 1);
        QCOMPARE(f->find<QListView>(QStringLiteral("DBLookupListBox1"))->currentIndex().row(), 0);
    }

    // The first listed item holds a number beyond 32 bits, so every refresh fails at its item
    // view: the level edits' change runs each show their box and go on, the first buff slot's
    // refresh ends the reset (and so the load) with a third.
    void failuresShowTheSameBoxes_data() {
        QTest::addColumn<bool>("preset");
        QTest::newRow("Сброс") << false;
        QTest::newRow("a preset") << true;
    }
    void failuresShowTheSameBoxes() {
        QFETCH(bool, preset);
        f = std::make_unique<Fixture>(
            QStringList{itemRow(QStringLiteral("Амулет"), {{"Tip", 2}, {"DastS", 3e9}})} + items(), buffs());
        f->window();
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);  // the start-up reset's
        edit("Edit1")->setText(QStringLiteral("30"));
        edit("Edit2")->setText(QStringLiteral("20"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 2);
        if (preset)
            presetEntry()->trigger();
        else
            clickWidget(widget("BtReset"));
        const QStringList errors = Boxes::takeRecordedErrors();
        QCOMPARE(errors.size(), 3);
        for (const QString& e : errors) QVERIFY2(e.contains(QStringLiteral("Амулет")), qPrintable(e));
        QCOMPARE(errors[0], errors[1]);
        QCOMPARE(errors[1], errors[2]);
        // The level edits were reset before the failure that ended it; the preset's levels
        // never came.
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("1"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("4"));
        QCOMPARE(f->find<QListView>(QStringLiteral("DBLookupListBox1"))->model()->index(0, 0).data().toString(),
                 QStringLiteral("Амулет"));
    }
};

QTEST_MAIN(RefreshCascadeTest)
#include "RefreshCascadeTest.moc"
