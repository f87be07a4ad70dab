/*
 * Checks the rules that work on a Character value: which slot takes an item or buff, how own
 * points, buffs and items add up, which worn items fail their requirements, and how points move
 * between a pool and a stat. The tests build small characters with the helpers below, call the
 * rule functions directly and compare what they return. computeTotals turns the filled slots into
 * the totals that the requirement checks read. Qt Test runs a function once for each row of the
 * table made by its partner ending in _data.
 */
#include "rules/Character.h"
#include "rules/Requirements.h"
#include "rules/SlotChoice.h"
#include "rules/StatAllocation.h"
#include "rules/Totals.h"
#include <QTest>
#include <optional>

namespace {

using Slots = QList<int>;  // ItemSlot or buff slot index; -1 for none

// Each item gets the same name, so two items differ only in the numbers passed in. In the stat
// lists S, L and Mt are the first three values and O is the last.
SlotContent item(int tip, StatValues gives = {}, StatValues needs = {}, int trTitul = 0) {
    SlotContent c;
    c.name = QStringLiteral("предмет");
    c.tip = tip;
    c.numbers.DastStats = gives;
    c.numbers.TrStats = needs;
    c.numbers.TrTitul = trTitul;
    return c;
}

// With rang left at 0 the rank penalty does not apply and the buff counts in full.
SlotContent buff(int rod, int rang = 0, StatValues gives = {}, CombatNumbers combat = {}) {
    SlotContent c;
    c.name = QStringLiteral("порох");
    c.tip = 1;
    c.numbers.Rod = rod;
    c.numbers.Rang = rang;
    c.numbers.DastStats = gives;
    c.numbers.DastCombat = combat;
    return c;
}

// The free pools are not worked out from the levels here, so a test that spends points must fill
// them itself.
Character levels(int titul, int stepen) {
    Character c;
    c.Titul = titul;
    c.Stepen = stepen;
    return c;
}

}

class CharacterRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Putting on items of one type again and again: the slots they fill, in order, then none.
    void itemSlotsByType_data() {
        // The slots stand in filling order because the result is compared as a list. Types outside
        // 1 to 10 expect an empty list: the first request already finds no slot.
        QTest::addColumn<int>("type");
        QTest::addColumn<Slots>("filled");
        QTest::newRow("1 helmet") << 1 << Slots{Helm};
        QTest::newRow("2 amulet") << 2 << Slots{Amul};
        QTest::newRow("3 armour") << 3 << Slots{Body};
        QTest::newRow("4 shield") << 4 << Slots{Shit};
        QTest::newRow("5 gloves") << 5 << Slots{Perchi};
        QTest::newRow("6 bracelets") << 6 << Slots{Bras1, Bras2};
        QTest::newRow("7 belt") << 7 << Slots{Poyas};
        QTest::newRow("8 trousers") << 8 << Slots{Ponozi};
        QTest::newRow("9 boots") << 9 << Slots{Sapogi};
        QTest::newRow("10 rings") << 10 << Slots{Kol1, Kol2, Kol3, Kol4};
        QTest::newRow("0 no type") << 0 << Slots{};
        QTest::newRow("11") << 11 << Slots{};
        QTest::newRow("-1") << -1 << Slots{};
    }
    void itemSlotsByType() {
        QFETCH(int, type);
        QFETCH(Slots, filled);
        Character c = levels(1, 1);
        Slots got;
        // The slot found has to be occupied before the next request, or slotForItem would offer
        // the same one forever. For type 6 the loop gets Bras1, then Bras2, then nullopt, which
        // ends it.
        while (const std::optional<ItemSlot> slot = slotForItem(c, type)) {
            got << *slot;
            c.items[*slot] = Slot(item(type));
        }
        QCOMPARE(got, filled);
        // Nothing of another type was touched.
        for (int i = 0; i < ItemSlotCount; ++i) QCOMPARE(c.items[i].occupied(), filled.contains(i));
    }

    // A slot freed in the middle is used again: with Kol1, Kol3 and Kol4 worn, the next ring goes
    // to Kol2. Rings take nothing from bracelets, which still start at Bras1.
    void ringGapIsFilledFirst() {
        Character c = levels(1, 1);
        for (ItemSlot s : {Kol1, Kol2, Kol3, Kol4}) c.items[s] = Slot(item(10));
        c.items[Kol2] = Slot();
        QCOMPARE(slotForItem(c, 10), std::optional<ItemSlot>(Kol2));
        QCOMPARE(slotForItem(c, 6), std::optional<ItemSlot>(Bras1));
    }

    // Buff slots hold kinships (-1: empty); casting kinship `rod` goes to `slot` (-1: nowhere).
    void buffSlotByKinship_data() {
        // The position in held is the slot index. The first slot that is empty or holds the same
        // kinship wins, so {1, -1, 3} with kinship 3 gives slot 1, although slot 2 already holds
        // that kinship.
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<int>("rod");
        QTest::addColumn<int>("slot");
        QTest::newRow("first empty") << QList<int>{} << 3 << 0;
        QTest::newRow("after others") << QList<int>{1, 2} << 3 << 2;
        QTest::newRow("same kinship replaced") << QList<int>{1, 2, 3} << 2 << 1;
        QTest::newRow("gap before the kin") << QList<int>{1, -1, 3} << 3 << 1;
        QTest::newRow("kinship 0 is a kinship") << QList<int>{0, 5} << 0 << 0;
        QTest::newRow("all ten others") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 11 << -1;
        QTest::newRow("all ten, last kin") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 10 << 9;
    }
    void buffSlotByKinship() {
        QFETCH(QList<int>, held);
        QFETCH(int, rod);
        QFETCH(int, slot);
        Character c = levels(1, 1);
        for (int i = 0; i < held.size(); ++i)
            if (held[i] >= 0) c.buffs[i] = Slot(buff(held[i]));
        QCOMPARE(slotForBuff(c, rod).value_or(-1), slot);
    }

    // The totals and their three shares, buffs reduced by the rank penalty of the levels.
    void totalsWithShares_data() {
        // The degree stays at 1, so titul alone sets the band. The share is 10 * (band + 1) /
        // (rang - 1), but at most 10: in band 4, rank 6 reaches 10 * 5 / 5 and loses nothing.
        QTest::addColumn<int>("titul");
        QTest::addColumn<int>("rang");
        QTest::addColumn<int>("buffShare");
        QTest::newRow("no penalty") << 30 << 4 << 10;
        QTest::newRow("band 1, rank 6") << 1 << 6 << 4;  // 10 * 2 / 5
        QTest::newRow("band 2, rank 6") << 6 << 6 << 6;  // 10 * 3 / 5
        QTest::newRow("band 4, rank 6") << 16 << 6 << 10;
    }
    void totalsWithShares() {
        QFETCH(int, titul);
        QFETCH(int, rang);
        QFETCH(int, buffShare);
        Character c = levels(titul, 1);
        c.OwnStats[Mt] = 3;
        // Slots before the buff and the ring are left empty, so a sum that stopped at the first
        // empty slot would fail here.
        c.buffs[4] = Slot(buff(1, rang, {0, 0, 10, 0, 0, 0, 0, 0}, {0, 0, 10, 0}));
        c.items[Kol3] = Slot(item(10, {0, 0, 5, 0, 0, 0, 0, -2}));
        c.items[Helm] = Slot(item(1, {0, 0, 1, 0, 0, 0, 0, 0}));
        // In band 1 the total of Mt is 3 own + 4 from the buff + 5 and 1 from ring and helmet =
        // 13. The ring's -2 must reach O without being cut to 0.
        const Totals t = computeTotals(c);
        QCOMPARE(t.own[Mt], 3);
        QCOMPARE(t.buffs[Mt], buffShare);
        QCOMPARE(t.items[Mt], 6);
        QCOMPARE(t.total[Mt], 3 + buffShare + 6);
        QCOMPARE(t.total[O], -2);
        QCOMPARE(t.total[S], 0);
        // The same penalty reaches the combat values; own points give none.
        const CombatValues v = computeCombatValues(c);
        QCOMPARE(v.buffs[MA], buffShare);
        QCOMPARE(v.items[MA], 0);
        QCOMPARE(v.total[MA], buffShare);
    }

    // Sums stop at the 32-bit bounds instead of overflowing: two rings with the largest S still
    // give the largest value. Own S is at the maximum too, so adding the shares together has to
    // saturate as well as the sum over the items.
    void sumsSaturate() {
        Character c = levels(1, 1);
        c.OwnStats[S] = std::numeric_limits<int32_t>::max();
        for (ItemSlot s : {Kol1, Kol2}) {
            SlotContent ring = item(10, {std::numeric_limits<int32_t>::max(), 0, 0, 0, 0, 0, 0, 0});
            ring.numbers.DastCombat[FA] = std::numeric_limits<int32_t>::min();
            ring.numbers.DastHeals = std::numeric_limits<int32_t>::max();
            c.items[s] = Slot(ring);
        }
        QCOMPARE(computeTotals(c).items[S], std::numeric_limits<int32_t>::max());
        QCOMPARE(computeTotals(c).total[S], std::numeric_limits<int32_t>::max());
        QCOMPARE(computeCombatValues(c).total[FA], std::numeric_limits<int32_t>::min());
        QCOMPARE(wornExtras(c).heals, std::numeric_limits<int32_t>::max());
    }

    // A worn set and the slots the sweep empties: one pass, then the whole sweep.
    void sweep_data() {
        // With all three worn, the S total is ownS - 1. From 7 it is 6, enough for Body and Helm;
        // from 6 it is 5 and only Body fails; from 5 it is 4 and both fail. Kol1 fails only after
        // the helmet's L 3 is gone, so it comes last.
        QTest::addColumn<int>("ownS");
        QTest::addColumn<Slots>("onePass");
        QTest::addColumn<Slots>("whole");
        // Helm needs S 5 and gives L 3; Kol1 needs L 3 (met only by the helmet); Body needs S 6
        // but gives S -1 itself.
        QTest::newRow("all met") << 7 << Slots{} << Slots{};
        QTest::newRow("own bonus counts against itself") << 6 << Slots{Body} << Slots{Body};
        QTest::newRow("chain") << 5 << Slots{Helm, Body} << Slots{Helm, Body, Kol1};
    }
    void sweep() {
        QFETCH(int, ownS);
        QFETCH(Slots, onePass);
        QFETCH(Slots, whole);
        Character c = levels(1, 1);
        c.OwnStats[S] = ownS;
        c.items[Helm] = Slot(item(1, {0, 3, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0}));
        c.items[Kol1] = Slot(item(10, {}, {0, 3, 0, 0, 0, 0, 0, 0}));
        c.items[Body] = Slot(item(3, {-1, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0, 0}));
        Slots pass;
        // The items are judged against the totals handed in. In the chain row Kol1 still passes
        // here, because the L of the failing helmet is still counted.
        for (ItemSlot s : unmetItems(c, computeTotals(c).total)) pass << s;
        QCOMPARE(pass, onePass);
        std::vector<ItemSlot> dropped;
        // The sweep returns a changed copy; c keeps its items and serves below as the state
        // before. In the chain row Helm stays off although S is back at 5 once Body is gone.
        const Character after = sweepUnmetItems(c, &dropped);
        QCOMPARE(Slots(dropped.begin(), dropped.end()), whole);
        for (int i = 0; i < ItemSlotCount; ++i)
            QCOMPARE(after.items[i].occupied(), c.items[i].occupied() && !whole.contains(i));
    }

    // A requirement is met at equality and compared with its sign: a need of -5 is met by a total
    // of -5, while a need of -4 is not, since -5 lies below it.
    void levelRequirementsAreSigned() {
        Character c = levels(3, 1);
        const SlotNumbers needsFour = item(1, {}, {}, 4).numbers;
        QVERIFY(!meetsRequirements(needsFour, 3, 1, {}));
        QVERIFY(meetsRequirements(needsFour, 4, 1, {}));
        QVERIFY(meetsRequirements(item(1, {}, {0, 0, 0, 0, 0, 0, 0, -5}).numbers, 1, 1, {0, 0, 0, 0, 0, 0, 0, -5}));
        QVERIFY(!meetsRequirements(item(1, {}, {0, 0, 0, 0, 0, 0, 0, -4}).numbers, 1, 1, {0, 0, 0, 0, 0, 0, 0, -5}));
        c.items[Helm] = Slot(item(1, {}, {}, 4));
        QCOMPARE(unmetItems(c, {}), std::vector<ItemSlot>{Helm});
    }

    // One spinner step: pool and own stat before, direction, both after (or refused).
    void statStep_data() {
        // A step up needs a pool above 0, a step down needs own points above 0. A negative pool
        // must not block the step down, which is how an overdrawn pool gets its points back.
        QTest::addColumn<int>("stat");
        QTest::addColumn<int>("pool");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("taken");
        QTest::newRow("up") << int(S) << 4 << 0 << 1 << true;
        QTest::newRow("up, empty pool") << int(S) << 0 << 3 << 1 << false;
        QTest::newRow("up, negative pool") << int(Vn) << -2 << 3 << 1 << false;
        QTest::newRow("down") << int(Z) << 0 << 3 << -1 << true;
        QTest::newRow("down, negative pool") << int(O) << -2 << 3 << -1 << true;
        QTest::newRow("down at 0") << int(Vd) << 4 << 0 << -1 << false;
    }
    void statStep() {
        QFETCH(int, stat);
        QFETCH(int, pool);
        QFETCH(int, own);
        QFETCH(int, direction);
        QFETCH(bool, taken);
        Character c = levels(1, 1);
        c.TitulFree = c.StepenFree = 100;  // the other pool must not move
        // poolFor gives a reference to the pool that pays for this stat, so just one of the two
        // 100s is overwritten.
        c.poolFor(stat) = pool;
        c.OwnStats[stat] = own;
        const std::optional<Character> after = steppedStat(c, stat, direction);
        QCOMPARE(after.has_value(), taken);
        if (!taken) return;
        QCOMPARE(after->OwnStats[stat], own + direction);
        QCOMPARE(after->poolFor(stat), pool - direction);
        // Asks for a stat of the other pool: Z if the title pays, S if not. Stepping S up from
        // pool 4 and own 0 gives own 1 and pool 3, with StepenFree still 100.
        QCOMPARE(after->poolFor(paidByTitle(stat) ? Z : S), 100);
    }

    // The upper limit is the points already in the stat plus the free ones, 3 + 4 = 7, so 50
    // becomes 7.
    void typedStatIsClamped_data() {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("own");
        QTest::newRow("within") << 5 << 5;
        QTest::newRow("everything") << 7 << 7;
        QTest::newRow("too much") << 50 << 7;
        QTest::newRow("negative") << -3 << 0;
    }
    void typedStatIsClamped() {
        QFETCH(int, typed);
        QFETCH(int, own);
        Character c = levels(1, 1);
        c.OwnStats[L] = 3;
        c.TitulFree = 4;
        QCOMPARE(typedOwnStat(c, L, typed), own);
    }

    // An empty slot can still be asked for its numbers and gives default ones, so the caller need
    // not test occupied() first.
    void copiesCompareByContent() {
        Character a = levels(5, 7);
        a.items[Amul] = Slot(item(2, {1, 0, 0, 0, 0, 0, 0, 0}));
        Character b = a;
        QCOMPARE(a, b);
        b.items[Amul] = Slot(item(2, {1, 0, 0, 0, 0, 0, 0, 0}));  // equal content, another copy
        QCOMPARE(a, b);
        b.items[Amul] = Slot(item(2, {2, 0, 0, 0, 0, 0, 0, 0}));
        QVERIFY(!(a == b));
        QVERIFY(!a.items[Helm].occupied());
        QCOMPARE(a.items[Helm].numbers(), SlotNumbers{});
    }
};

// No application object is created, as these rules need neither widgets nor an event loop. The
// .moc include is needed because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(CharacterRulesTest)
#include "CharacterRulesTest.moc"
