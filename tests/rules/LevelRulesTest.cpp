/*
 * Checks the arithmetic behind the two levels: the points they bring, the free pools left after
 * spending, the rank and the fallback for levels out of range. A pool is LevelBase of its own
 * level plus CrossBonus of the other level, less the points spent on its four stats. Fixed tables
 * pin single values, and a running sum checks LevelBase at each level from 1 to 59.
 */
#include "rules/LevelRules.h"
#include <QTest>

class LevelRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void base_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("base");
        // First and last level of each band, where a shifted boundary would show: level 9 has 46,
        // and level 10 adds the 8 points of the next band for 54.
        const int table[][2] = {{1, 4},    {4, 16},   {5, 22},   {9, 46},   {10, 54},  {19, 126}, {20, 136},
                                {29, 226}, {30, 238}, {39, 346}, {40, 360}, {49, 486}, {50, 502}, {59, 646}};
        for (auto [level, base] : table) QTest::addRow("%d", level) << level << base;
    }
    void base() {
        QFETCH(int, level);
        QFETCH(int, base);
        QCOMPARE(LevelBase(level), base);
    }

    void baseIsTheSumOfPointsPerLevel() {
        int sum = 0;
        for (int level = 1; level <= 59; ++level) {
            // Levels below 5 bring 4 points, 5 to 9 bring 6, and each band of ten after that 2
            // more: level 59 is in band 59 / 10 + 1 = 6 and brings 16.
            const int band = level < 5 ? 0 : level < 10 ? 1 : level / 10 + 1;
            sum += 4 + 2 * band;
            QCOMPARE(LevelBase(level), sum);
        }
    }

    void pools_data() {
        QTest::addColumn<int>("titul");
        QTest::addColumn<int>("stepen");
        QTest::addColumn<StatValues>("own");
        QTest::addColumn<int>("titulFree");
        QTest::addColumn<int>("stepenFree");
        // For 15/12 the title pool is 94 + CrossBonus(12) = 94 + 2 = 96, and the degree pool is 70
        // + CrossBonus(15) = 70 + 4 = 74.
        const int table[][4] = {{1, 1, 4, 4},     {4, 4, 16, 16},    {5, 1, 22, 5},      {5, 5, 23, 23},
                                {10, 10, 56, 56}, {15, 12, 96, 74},  {25, 30, 200, 248}, {59, 1, 646, 56},
                                {1, 59, 56, 646}, {59, 59, 698, 698}};
        for (auto [t, s, tf, sf] : table) QTest::addRow("%d/%d", t, s) << t << s << StatValues{} << tf << sf;
        // Each pool pays for its own four stats only.
        QTest::newRow("10/10 spent") << 10 << 10 << StatValues{20, 10, 0, 5, 30, 0, 0, 0} << 21 << 26;
        // A pool may go below 0: 4 - 50 = -46.
        QTest::newRow("lowered level") << 1 << 1 << StatValues{50, 0, 0, 0, 0, 0, 0, 0} << -46 << 4;
        QTest::newRow("degree stats") << 1 << 1 << StatValues{0, 0, 0, 0, 1, 1, 1, 1} << 4 << 0;
    }
    void pools() {
        QFETCH(int, titul);
        QFETCH(int, stepen);
        QFETCH(StatValues, own);
        QFETCH(int, titulFree);
        QFETCH(int, stepenFree);
        QCOMPARE(freePools(titul, stepen, own), (FreePools{titulFree, stepenFree}));
    }

    void crossBonusSteps() {
        const int expected[] = {0, 1, 2, 4, 6, 10, 14, 20, 26, 34, 42, 52};
        for (int level = 1; level <= 59; ++level) QCOMPARE(CrossBonus(level), expected[level / 5]);
    }

    void rank_data() {
        QTest::addColumn<int>("titul");
        QTest::addColumn<int>("stepen");
        QTest::addColumn<int>("rank");
        // The higher level decides, in bands of five: 55 still has rank 11, 56 has 12. Level 60
        // counts as 1, not as the nearest valid level.
        QTest::newRow("5/1") << 5 << 1 << 1;
        QTest::newRow("6/1") << 6 << 1 << 2;
        QTest::newRow("1/56") << 1 << 56 << 12;
        QTest::newRow("59/59") << 59 << 59 << 12;
        QTest::newRow("55/3") << 55 << 3 << 11;
        QTest::newRow("out of range") << 60 << 1 << 1;
        QTest::newRow("zero") << 0 << 0 << 1;
    }
    void rank() {
        QFETCH(int, titul);
        QFETCH(int, stepen);
        QFETCH(int, rank);
        QCOMPARE(CharacterRank(titul, stepen), rank);
    }

    void levelFallsBackToOne() {
        QCOMPARE(levelOrOne(60), 1);
        QCOMPARE(levelOrOne(0), 1);
        QCOMPARE(levelOrOne(-3), 1);
        QCOMPARE(levelOrOne(59), 59);
    }
};

QTEST_APPLESS_MAIN(LevelRulesTest)
#include "LevelRulesTest.moc"
