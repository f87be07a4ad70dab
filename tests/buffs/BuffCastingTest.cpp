// Casting buffs into the ten buff slots and removing them, on the real main window.
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {
// These endings follow the buff's name in the hint of a filled slot: the first for Tip 1, the
// second for Tip 2. Any other kind shows the bare name.
const QString powder = QStringLiteral(" - порошок (нажать, чтобы снять)");
const QString mantra = QStringLiteral(" - мантра (нажать, чтобы снять)");
}

// Each test builds its own Fixture with just the buff rows it needs, so there is no init. A buff
// goes in through cast, which clicks the list and then the cast button, and comes out by a click
// on its slot. The results are read where the player sees them: column gives the ten slot hints,
// text gives the totals. Both are usually compared after a step, because a slot could look right
// while its numbers were still counted, or the reverse.
class BuffCastingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const QString& name) { return f->find<QWidget>(name); }
    QWidget* mut(int n) { return widget(QStringLiteral("Mut%1").arg(n)); }
    // Hints of Mut1..Mut10, empty for an empty slot; a shown slot must have a hint and the reverse.
    QStringList column() {
        QStringList hints;
        for (int n = 1; n <= 10; ++n) {
            // isHidden tells the slot's own state, whereas isVisible would also be false while the
            // page around it is not shown. A mismatch is only a warning, as QCOMPARE cannot be
            // used in a function that returns a value.
            if (mut(n)->isHidden() != mut(n)->toolTip().isEmpty())
                qWarning("Mut%d: shown without hint or the reverse", n);
            hints << (mut(n)->isHidden() ? QString() : mut(n)->toolTip());
        }
        return hints;
    }
    // Padding to ten makes a comparison cover the empty slots as well, so a buff that landed in a
    // second slot is noticed. An empty argument stands for an empty column.
    static QStringList filledFromMut1(QStringList filled) {
        while (filled.size() < 10) filled << QString();
        return filled;
    }
    void cast(const QString& buff) {
        QVERIFY2(clickListEntry(f->find<QListView>(QStringLiteral("DBLookupListBox2")), buff), qPrintable(buff));
        // The cast takes the table's current row, so the click must have moved that row and not
        // only the list's highlight. A failed check leaves this helper only; the calling test goes
        // on, already marked as failed.
        QCOMPARE(f->window().buffTable().FieldByName(u"Name").AsString(), buff);
        auto* kastanut = f->find<QPushButton>(QStringLiteral("Kastanut"));
        QVERIFY2(!kastanut->isHidden(), qPrintable(buff));
        clickWidget(kastanut);
    }

private Q_SLOTS:
    void cleanup() {
        // QCOMPARE returns from the function when it fails. Taking the errors and destroying the
        // fixture first keeps a failure from passing either on to the next test.
        const QStringList errors = Boxes::takeRecordedErrors();
        f.reset();
        QCOMPARE(errors, QStringList());
    }

    void hintByKind_data() {
        QTest::addColumn<int>("tip");
        QTest::addColumn<QString>("hint");
        QTest::newRow("powder") << 1 << QStringLiteral("Бафф") + powder;
        QTest::newRow("mantra") << 2 << QStringLiteral("Бафф") + mantra;
        QTest::newRow("other kind") << 7 << QStringLiteral("Бафф");
    }
    void hintByKind() {
        QFETCH(int, tip);
        f = std::make_unique<Fixture>(
            QStringList{}, QStringList{buffRow(QStringLiteral("Бафф"), {{"Tip", double(tip)}, {"DastS", 3}})});
        // The list starts with only Tip 1 and Tip 2 let through, so the row of kind 7 could not be
        // clicked without this.
        f->find<QAction>(QStringLiteral("N27"))->trigger();  // lists every kind
        cast(QStringLiteral("Бафф"));
        QTEST(mut(1)->toolTip(), "hint");
        QVERIFY(mut(2)->isHidden());
        QCOMPARE(text("SilaIn"), QStringLiteral("3"));
    }

    // Rank 6 at levels 8 and 3 leaves six tenths of each number, with the fraction dropped toward
    // zero: 10 gives 6, -7 gives -4 (from -4.2), 5 gives 3, 3 gives 1 (from 1.8) and -5 gives -3.
    // The negative numbers show that a malus shrinks as well and is not rounded down to -5.
    void castCountsEveryNumberWithThePenalty() {
        f = std::make_unique<Fixture>(QStringList{}, QStringList{
                                                         buffRow(QStringLiteral("Порох шестой"), {{"Tip", 1},
                                                                                                  {"Rang", 6},
                                                                                                  {"DastS", 10},
                                                                                                  {"DastO", -7},
                                                                                                  {"DastFA", 10},
                                                                                                  {"DastFD", 5},
                                                                                                  {"DastMA", 3},
                                                                                                  {"DastMD", -5},
                                                                                                  {"DastHeals", 50}}),
                                                     });
        f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QStringLiteral("8"));
        f->find<QLineEdit>(QStringLiteral("Edit2"))->setText(QStringLiteral("3"));
        cast(QStringLiteral("Порох шестой"));
        QCOMPARE(text("SilaIn"), QStringLiteral("6"));
        // The breakdown uses the reduced number, so its parts add up to the total shown.
        QCOMPARE(widget(QStringLiteral("SilaIn"))->toolTip(),
                 QStringLiteral("... из них 0 собственных, 6 обкаста и 0 дает шмот"));
        QCOMPARE(text("OgonIn"), QStringLiteral("-4"));
        QCOMPARE(text("FA_In"), QStringLiteral("6"));
        QCOMPARE(text("FD_In"), QStringLiteral("3"));
        QCOMPARE(text("MA_In"), QStringLiteral("1"));
        QCOMPARE(text("MD_In"), QStringLiteral("-3"));
        // The penalty ends at level 16 for the buff already cast, without casting it again.
        f->find<QLineEdit>(QStringLiteral("Edit1"))->setText(QStringLiteral("16"));
        // The full 10 returns, which could not be worked out from the reduced and truncated 6.
        QCOMPARE(text("SilaIn"), QStringLiteral("10"));
        clickWidget(mut(1));
        QCOMPARE(column(), filledFromMut1({}));
        // Positive and negative numbers must both leave with the buff, the stats as well as the
        // combat values.
        QCOMPARE(text("SilaIn"), QStringLiteral("0"));
        QCOMPARE(text("OgonIn"), QStringLiteral("0"));
        QCOMPARE(text("FA_In"), QStringLiteral("0"));
        QCOMPARE(text("MD_In"), QStringLiteral("0"));
    }

    // The outcomes fit one walk from Mut1 that stops at the first slot that is empty or holds the
    // same Rod. Kinship 5 takes Mut1; kinship 3 passes it and takes the empty Mut2; the mantra of
    // kinship 3 passes Mut1 and stops at Mut2, replacing what is there.
    void kinshipReplacesAndGapsFillFirst() {
        f = std::make_unique<Fixture>(
            QStringList{},
            QStringList{
                buffRow(QStringLiteral("Пятый"), {{"Tip", 1}, {"Rod", 5}, {"DastL", 1}}),
                buffRow(QStringLiteral("Третий"), {{"Tip", 1}, {"Rod", 3}, {"DastS", 2}}),
                buffRow(QStringLiteral("Третья мантра"), {{"Tip", 2}, {"Rod", 3}, {"Rang", 9}, {"DastS", 5}}),
                buffRow(QStringLiteral("Ещё третий"), {{"Tip", 1}, {"Rod", 3}, {"DastZ", 4}}),
            });
        cast(QStringLiteral("Пятый"));
        cast(QStringLiteral("Третий"));
        QCOMPARE(column(), filledFromMut1({QStringLiteral("Пятый") + powder, QStringLiteral("Третий") + powder}));
        QCOMPARE(text("SilaIn"), QStringLiteral("2"));
        // A mantra of the same kinship replaces the powder in its place; the old bonus goes.
        cast(QStringLiteral("Третья мантра"));
        QCOMPARE(column(),
                 filledFromMut1({QStringLiteral("Пятый") + powder, QStringLiteral("Третья мантра") + mantra}));
        QCOMPARE(text("SilaIn"), QStringLiteral("1"));  // 5 at rank 9 for band 1
        // Casting the same buff again changes nothing.
        cast(QStringLiteral("Третья мантра"));
        QCOMPARE(column(),
                 filledFromMut1({QStringLiteral("Пятый") + powder, QStringLiteral("Третья мантра") + mantra}));
        QCOMPARE(text("SilaIn"), QStringLiteral("1"));
        // An empty slot before the related one is taken first: both of kinship 3 then count.
        clickWidget(mut(1));
        QCOMPARE(column(), filledFromMut1({QString(), QStringLiteral("Третья мантра") + mantra}));
        // The only L bonus came from the buff just removed from Mut1.
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
        cast(QStringLiteral("Ещё третий"));
        QCOMPARE(column(),
                 filledFromMut1({QStringLiteral("Ещё третий") + powder, QStringLiteral("Третья мантра") + mantra}));
        // The powder brings no S and the mantra no Z, so 1 and 4 together show that both slots are
        // counted.
        QCOMPARE(text("SilaIn"), QStringLiteral("1"));
        QCOMPARE(text("ZemIn"), QStringLiteral("4"));
    }

    void tenUnrelatedRefuseAnEleventh() {
        QStringList rows;
        // Each row adds exactly 1 to S, so the S total is also the number of these buffs in the
        // slots.
        for (int rod = 1; rod <= 11; ++rod)
            rows << buffRow(QStringLiteral("Бафф %1").arg(rod), {{"Tip", 1}, {"Rod", double(rod)}, {"DastS", 1}});
        // This row gives L and no S, which lets a replacement be told from an addition: S must
        // fall by 1 while L rises by 7.
        rows << buffRow(QStringLiteral("Родня четвёртого"), {{"Tip", 2}, {"Rod", 4}, {"DastL", 7}});
        f = std::make_unique<Fixture>(QStringList{}, rows);
        QStringList full;
        for (int rod = 1; rod <= 10; ++rod) {
            cast(QStringLiteral("Бафф %1").arg(rod));
            full << QStringLiteral("Бафф %1").arg(rod) + powder;
        }
        QCOMPARE(column(), full);
        QCOMPARE(text("SilaIn"), QStringLiteral("10"));
        // With no empty slot and no relative among kinships 1 to 10, the cast is dropped without
        // an error box; cleanup would report one.
        cast(QStringLiteral("Бафф 11"));
        QCOMPARE(column(), full);
        QCOMPARE(text("SilaIn"), QStringLiteral("10"));
        cast(QStringLiteral("Родня четвёртого"));
        // The list counts from 0, so index 3 is Mut4, where kinship 4 was cast.
        full[3] = QStringLiteral("Родня четвёртого") + mantra;
        QCOMPARE(column(), full);
        QCOMPARE(text("SilaIn"), QStringLiteral("9"));
        QCOMPARE(text("LovkIn"), QStringLiteral("7"));
        // "Сброс" empties the whole column.
        clickWidget(widget(QStringLiteral("BtReset")));
        QCOMPARE(column(), filledFromMut1({}));
        QCOMPARE(text("SilaIn"), QStringLiteral("0"));
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
    }

    void castBuffStaysWhenItsRequirementsStopBeingMet() {
        f = std::make_unique<Fixture>(
            QStringList{}, QStringList{
                               buffRow(QStringLiteral("Для сильных"), {{"Tip", 1}, {"TrS", 2}, {"DastL", 3}}),
                           });
        f->find<QAction>(QStringLiteral("N23"))->trigger();  // only what the character can cast
        // The buff needs S 2 and the character starts at 0. Both clicks must come before the cast,
        // since the bounded list does not offer the buff until then.
        clickSpinner(widget(QStringLiteral("UpDownS")), +1);
        clickSpinner(widget(QStringLiteral("UpDownS")), +1);
        cast(QStringLiteral("Для сильных"));
        clickSpinner(widget(QStringLiteral("UpDownS")), -1);
        QCOMPARE(text("SilaIn"), QStringLiteral("1"));
        QCOMPARE(column(), filledFromMut1({QStringLiteral("Для сильных") + powder}));
        QCOMPARE(text("LovkIn"), QStringLiteral("3"));
        // RecordCount counts the rows the filter lets through. With S at 1 the bound TrS<=1 shuts
        // out the row, while the slot keeps its buff and its bonus.
        QCOMPARE(f->window().buffTable().RecordCount(), 0);  // no longer listed
    }

    // With no current row there is nothing to cast: a buff of kinship 0 already cast stays.
    void noCurrentRowCastsNothing() {
        // The row has no Rod, so its kinship is 0. That is also what an absent row would give if
        // it were read as zeros, and such a cast would then replace this buff with an empty one.
        f = std::make_unique<Fixture>(
            QStringList{}, QStringList{
                               buffRow(QStringLiteral("Безродный"), {{"Tip", 1}, {"DastS", 4}, {"DastFA", 2}}),
                           });
        cast(QStringLiteral("Безродный"));
        // Unmarking powders and then mantras leaves a filter that no row can pass, which is how
        // the table comes to have no current row.
        f->find<QAction>(QStringLiteral("N25"))->trigger();
        f->find<QAction>(QStringLiteral("N24"))->trigger();
        QCOMPARE(f->window().buffTable().currentRow(), -1);
        auto* kastanut = f->find<QPushButton>(QStringLiteral("Kastanut"));
        QVERIFY(!kastanut->isHidden());  // a foreign cast is marked
        clickWidget(kastanut);
        QCOMPARE(column(), filledFromMut1({QStringLiteral("Безродный") + powder}));
        QCOMPARE(text("SilaIn"), QStringLiteral("4"));
        QCOMPARE(text("FA_In"), QStringLiteral("2"));
        // The second cast meets an empty slot instead of a related one, and it must stay empty
        // too.
        clickWidget(mut(1));
        clickWidget(kastanut);
        QCOMPARE(column(), filledFromMut1({}));
    }
};

QTEST_MAIN(BuffCastingTest)
#include "BuffCastingTest.moc"
