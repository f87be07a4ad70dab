/*
 * Checks how the rank of a buff cuts its value for a character in a lower band, and at which level
 * the cut ends. The expected results follow value * (band + 1) / (rang - 1), rounded towards zero
 * and never larger in size than the value itself. One table runs ranks against all twelve bands,
 * another holds rounding, signs and extreme numbers, and penaltyEnd looks for the level where the
 * fraction reaches 1.
 */
#include "rules/RankPenalty.h"
#include <QTest>

class RankPenaltyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // WithPenalty(10, rang) for every rank band 1..12.
    void tenByRankAndBand_data() {
        // Rank 6 gives 10 * 2 / 5 = 4 in band 1 and the full 10 from band 4 on. Rank 15 stays
        // reduced even in band 12: 10 * 13 / 14 = 9.
        QTest::addColumn<int>("rang");
        QTest::addColumn<QList<int>>("byBand");
        QTest::newRow("1") << 1 << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("3") << 3 << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("4") << 4 << QList<int>{6, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("5") << 5 << QList<int>{5, 7, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("6") << 6 << QList<int>{4, 6, 8, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("7") << 7 << QList<int>{3, 5, 6, 8, 10, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("8") << 8 << QList<int>{2, 4, 5, 7, 8, 10, 10, 10, 10, 10, 10, 10};
        QTest::newRow("9") << 9 << QList<int>{2, 3, 5, 6, 7, 8, 10, 10, 10, 10, 10, 10};
        QTest::newRow("10") << 10 << QList<int>{2, 3, 4, 5, 6, 7, 8, 10, 10, 10, 10, 10};
        QTest::newRow("11") << 11 << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10};
        QTest::newRow("12") << 12 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10};
        QTest::newRow("13") << 13 << QList<int>{1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 10};
        QTest::newRow("14") << 14 << QList<int>{1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 10};
        QTest::newRow("15") << 15 << QList<int>{1, 2, 2, 3, 4, 5, 5, 6, 7, 7, 8, 9};
    }
    void tenByRankAndBand() {
        QFETCH(int, rang);
        QFETCH(QList<int>, byBand);
        for (int band = 1; band <= 12; ++band) QCOMPARE(WithPenalty(10, rang, band), byBand[band - 1]);
    }

    void workedValues_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("rang");
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("result");
        // -7 at rank 6 in band 1 is -14 / 5, which becomes -2; rounding down would give -3. Ranks
        // of 0 and below leave the value whole, though the bare fraction would have a negative
        // divisor there.
        const int table[][4] = {{3, 4, 1, 2},   {7, 6, 1, 2},   {-7, 6, 1, -2},  {-5, 6, 1, -2},   {5, 6, 2, 3},
                                {5, 11, 1, 1},  {1, 14, 1, 0},  {100, 9, 3, 50}, {20, 14, 12, 20}, {20, 15, 12, 18},
                                {1, 14, 11, 0}, {1, 14, 12, 1}, {0, 0, 1, 0},    {10, 0, 1, 10},   {10, -5, 1, 10}};
        for (auto [v, r, c, res] : table) QTest::addRow("%d@%d band %d", v, r, c) << v << r << c << res;
        // No overflow at the 32-bit bounds: the product is 64-bit and the result never grows.
        QTest::newRow("max") << INT32_MAX << 15 << 1 << int(int64_t(INT32_MAX) * 2 / 14);
        QTest::newRow("min") << INT32_MIN << 15 << 1 << int(int64_t(INT32_MIN) * 2 / 14);
        QTest::newRow("huge rank") << 10 << INT32_MAX << 1 << 0;
    }
    void workedValues() {
        QFETCH(int, value);
        QFETCH(int, rang);
        QFETCH(int, band);
        QFETCH(int, result);
        QCOMPARE(WithPenalty(value, rang, band), result);
    }

    // The cut ends at the first level of band rang - 2, which is 5 * (rang - 3) + 1: rank 6 ends
    // at 16, seen from band 1 or band 2. Rank 15 would need band 13, starting at level 61, so it
    // gives 0, just like a rank without a penalty.
    void penaltyEnd() {
        const int ends[] = {6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56};
        for (int rang = 4; rang <= 14; ++rang) QCOMPARE(penaltyEndLevel(rang, 1), ends[rang - 4]);
        QCOMPARE(penaltyEndLevel(6, 2), 16);
        QCOMPARE(penaltyEndLevel(6, 4), 0);   // no penalty left
        QCOMPARE(penaltyEndLevel(15, 1), 0);  // never ends
        QCOMPARE(penaltyEndLevel(3, 1), 0);
    }
};

QTEST_APPLESS_MAIN(RankPenaltyTest)
#include "RankPenaltyTest.moc"
