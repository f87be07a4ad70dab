// The four combat values and their hints follow the slots and, through the rank penalty of
// the cast buffs, the levels.
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Each test runs on the real window with one item and one buff, made anew in init, so nothing put
// on or cast reaches the next test.
class CombatValuesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    QLabel* label(const char* name) { return f->find<QLabel>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return f->find<QPushButton>(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<Fixture>(
            QStringList{itemRow("Меч", {{"Tip", 4}, {"DastFA", 7}, {"DastMD", -2}})},
            QStringList{buffRow("Порох ярости", {{"Tip", 1}, {"Rang", 6}, {"Rod", 1}, {"DastFA", 10}, {"DastS", 10}})});
        f->window();
    }
    void cleanup() {
        // Read before the fixture goes: an error box recorded during the test makes it fail.
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void sharesOfItemsAndBuffs() {
        clickWidget(button("Nadet"));  // the only item, current after the start-up filter
        QCOMPARE(label("FA_In")->text(), "7");
        QCOMPARE(label("MD_In")->text(), "-2");
        QCOMPARE(label("MD_In")->toolTip(), "... из них 0 даёт обкаст и -2 даёт шмот");
        clickWidget(button("Kastanut"));
        // Rank 6 at band 1 counts 10 * 2 / 5.
        QCOMPARE(label("FA_In")->text(), "11");
        // The hint splits the same 11 by source: 4 from the buff and 7 from the item.
        QCOMPARE(label("FA_In")->toolTip(), "... из них 4 даёт обкаст и 7 даёт шмот");
        QCOMPARE(label("SilaIn")->toolTip(), "... из них 0 собственных, 4 обкаста и 0 дает шмот");
    }

    void aChangeOfLevelRecomputesTheBuffShare() {
        // No item is put on here, so each value is the buff's share alone: 10 * 2 / 5 = 4 at the
        // levels the window starts with.
        clickWidget(button("Kastanut"));
        QCOMPARE(label("FA_In")->text(), "4");
        auto* titul = f->find<QLineEdit>("Edit1");
        titul->setText("6");  // band 2: 10 * 3 / 5
        QCOMPARE(label("FA_In")->text(), "6");
        QCOMPARE(label("FA_In")->toolTip(), "... из них 6 даёт обкаст и 0 даёт шмот");
        QCOMPARE(label("SilaIn")->text(), "6");
        titul->setText("16");  // band 4: no penalty left
        QCOMPARE(label("FA_In")->text(), "10");
        // Back at band 1 the share has to be 4 again: it comes from the buff's own 10, not from
        // the figure shown last.
        titul->setText("5");
        QCOMPARE(label("FA_In")->text(), "4");
    }
};

QTEST_MAIN(CombatValuesTest)
#include "CombatValuesTest.moc"
