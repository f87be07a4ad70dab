// The gear search against the rules themselves: every set the window could reach by putting
// items on one by one, tried on many small random catalogues, and hand-made cases.
#include "gear/search/GearSearch.h"
#include "rules/Requirements.h"
#include "rules/SlotChoice.h"
#include "rules/Totals.h"
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using Cells = std::initializer_list<std::pair<const char*, int32_t>>;

void setCell(SlotNumbers& n, const QString& column, int32_t v) {
    for (int s = 0; s < StatCount; ++s) {
        if (column == QStringLiteral("Tr") + statCodes()[size_t(s)]) n.TrStats[size_t(s)] = v;
        if (column == QStringLiteral("Dast") + statCodes()[size_t(s)]) n.DastStats[size_t(s)] = v;
    }
    static const char* const combat[CombatCount] = {"DastFA", "DastFD", "DastMA", "DastMD"};
    for (int i = 0; i < CombatCount; ++i)
        if (column == QLatin1String(combat[i])) n.DastCombat[size_t(i)] = v;
    if (column == QLatin1String("DastHeals")) n.DastHeals = v;
    if (column == QLatin1String("DastPran")) n.DastPran = v;
    if (column == QLatin1String("TrTitul")) n.TrTitul = v;
    if (column == QLatin1String("TrStepen")) n.TrStepen = v;
}

SlotContent content(const QString& name, int tip, Cells cells) {
    SlotContent c;
    c.name = name;
    c.tip = tip;
    for (const auto& [column, v] : cells) setCell(c.numbers, QString::fromLatin1(column), v);
    return c;
}

Character start(int titul = 1, int stepen = 1, StatValues own = {}) {
    Character c;
    c.Titul = titul;
    c.Stepen = stepen;
    c.OwnStats = own;
    return c;
}

// What decides between sets: the goal, the number of items, the places slot by slot.
struct Key {
    int64_t goal = 0;
    int count = 0;
    std::array<int, ItemSlotCount> places{};
    bool before(const Key& o) const {
        if (goal != o.goal) return goal > o.goal;
        if (count != o.count) return count < o.count;
        return places < o.places;
    }
};

// Every arrangement the window can reach from the start by putting candidates on one at a time
// with nothing coming off; the best of them.
Key bruteForce(const GearProblem& p) {
    Key best;
    best.goal = goalValue(p.start, p.goal);
    best.places.fill(-1);
    std::set<std::array<int, ItemSlotCount>> seen;
    std::function<void(const Character&, const Key&)> visit = [&](const Character& c, const Key& key) {
        const StatValues totals = computeTotals(c).total;
        for (size_t i = 0; i < p.candidates.size(); ++i) {
            const SlotContent& item = p.candidates[i].content;
            if (!hasAnythingToShow(item.numbers) || !meetsRequirements(item.numbers, c.Titul, c.Stepen, totals))
                continue;
            const std::optional<ItemSlot> slot = slotForItem(c, item.tip);
            if (!slot) continue;
            Character next = c;
            next.items[size_t(*slot)] = Slot(item);
            if (!unmetItems(next, computeTotals(next).total).empty()) continue;
            Key k = key;
            k.places[size_t(*slot)] = p.candidates[i].place;
            ++k.count;
            if (!seen.insert(k.places).second) continue;
            k.goal = goalValue(next, p.goal);
            if (k.before(best)) best = k;
            visit(next, k);
        }
    };
    Key empty;
    empty.places.fill(-1);
    visit(p.start, empty);
    return best;
}

// The found set put on by the rules in its order, each into the slot it names; its key.
std::optional<Key> keyOf(const GearProblem& p, const GearOutcome& out) {
    std::vector<SlotContent> items;
    Key k;
    k.places.fill(-1);
    Character c = p.start;
    for (const GearStep& step : out.steps) {
        const SlotContent& item = p.candidates[size_t(step.candidate)].content;
        if (slotForItem(c, item.tip) != step.slot) return std::nullopt;
        const std::optional<Character> next = wearInOrder(c, {item});
        if (!next) return std::nullopt;
        c = *next;
        k.places[size_t(step.slot)] = p.candidates[size_t(step.candidate)].place;
    }
    k.count = int(out.steps.size());
    k.goal = goalValue(c, p.goal);
    return k;
}

QString placesText(const std::array<int, ItemSlotCount>& places) {
    QStringList parts;
    for (int place : places) parts << QString::number(place);
    return parts.join(u' ');
}

QString describe(const GearProblem& p) {
    QStringList lines;
    QStringList own, worn;
    for (int s = 0; s < StatCount; ++s) own << QString::number(p.start.OwnStats[size_t(s)]);
    for (int i = 0; i < ItemSlotCount; ++i)
        if (p.start.items[size_t(i)].occupied())
            worn << QString::number(i) + u'=' + p.start.items[size_t(i)].content().name;
    lines << QStringLiteral("levels %1 %2 own [%3] worn [%4] buff %5")
                 .arg(p.start.Titul)
                 .arg(p.start.Stepen)
                 .arg(own.join(u' '), worn.join(u' '))
                 .arg(p.start.buffs[0].occupied());
    for (const GearCandidate& c : p.candidates) {
        const SlotNumbers& n = c.content.numbers;
        QStringList tr, da;
        for (int s = 0; s < StatCount; ++s) {
            tr << QString::number(n.TrStats[size_t(s)]);
            da << QString::number(n.DastStats[size_t(s)]);
        }
        lines << QStringLiteral("%1 tip %2 tr [%3] dast [%4] fa %5")
                     .arg(c.content.name)
                     .arg(c.content.tip)
                     .arg(tr.join(u' '), da.join(u' '))
                     .arg(n.DastCombat[0]);
    }
    return lines.join(u'\n');
}

// A small catalogue where items lend each other stats: few stats, small numbers, needs that a
// bonus or two can reach, some bonuses negative.
GearProblem randomProblem(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    GearProblem p;
    p.start = start(pick(1, 12), pick(1, 12), {pick(0, 3), pick(0, 3), pick(0, 2), 0, 0, 0, 0, 0});
    if (pick(0, 3) == 0) {
        SlotContent buff = content(QStringLiteral("порох"), 1, {{"DastS", pick(1, 4)}, {"DastFA", pick(-2, 5)}});
        buff.numbers.Rang = pick(1, 8);
        p.start.buffs[0] = Slot(buff);
    }
    std::vector<int> types = {10, 6, pick(1, 5), pick(7, 9)};
    types.resize(size_t(pick(2, 4)));
    const int count = pick(3, 8);
    // Now and then attacks so large that a sum leaves the 32-bit range and stays at its bound.
    const int32_t scale = pick(0, 9) == 0 ? 300000000 : 1;
    static const char* const gives[] = {"DastS", "DastL", "DastMt"};
    static const char* const needs[] = {"TrS", "TrL", "TrMt"};
    for (int i = 0; i < count; ++i) {
        SlotContent c;
        c.name = QStringLiteral("вещь %1").arg(i);
        c.tip = types[size_t(pick(0, int(types.size()) - 1))];
        for (int s = 0; s < 3; ++s) {
            if (pick(0, 2) == 0) setCell(c.numbers, QString::fromLatin1(needs[s]), pick(1, 7));
            if (pick(0, 1) == 0) setCell(c.numbers, QString::fromLatin1(gives[s]), pick(-3, 5));
        }
        c.numbers.DastCombat[0] = pick(-2, 6) * scale;
        c.numbers.DastCombat[2] = pick(0, 2) ? 0 : pick(-1, 4);
        c.numbers.DastHeals = pick(0, 3) ? 0 : pick(0, 9);
        if (pick(0, 9) == 0) c.numbers.TrTitul = pick(1, 14);
        p.candidates.push_back({i, c});
    }
    // Sometimes the start wears some of them already.
    if (pick(0, 2) == 0) {
        for (int tries = 0; tries < 3; ++tries) {
            const SlotContent& c = p.candidates[size_t(pick(0, count - 1))].content;
            if (const std::optional<Character> worn = wearInOrder(p.start, {c})) p.start = *worn;
        }
    }
    switch (pick(0, 5)) {
    case 0: p.goal = GearGoal::single(GoalMA); break;
    case 1: p.goal = GearGoal::single(GoalS); break;
    case 2: p.goal = GearGoal::single(GoalHeals); break;
    case 3:
        for (int v = 0; v < GoalValueCount; ++v) p.goal.weights[size_t(v)] = pick(0, 2) ? 0 : pick(-3, 3);
        break;
    default: p.goal = GearGoal::single(GoalFA);
    }
    return p;
}

// A larger catalogue whose needs and bonuses fall on any stat, for searches that take a while;
// its items add to the physical attack, and with `moreValues` to more goal values.
GearProblem scatteredProblem(uint32_t seed, int count, GearGoal goal, bool moreValues = false) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    GearProblem p{start(), {}, goal};
    for (int i = 0; i < count; ++i) {
        SlotContent c;
        c.name = QStringLiteral("вещь %1").arg(i);
        c.tip = pick(1, 10);
        for (int s = 0; s < StatCount; ++s) {
            if (pick(0, 3) == 0) c.numbers.TrStats[size_t(s)] = pick(0, 39);
            if (pick(0, 4) == 0) c.numbers.DastStats[size_t(s)] = pick(-3, 17);
        }
        c.numbers.DastCombat[0] = pick(0, 4) ? 0 : pick(-3, 17);
        if (moreValues) {
            c.numbers.DastCombat[3] = pick(0, 4) ? 0 : pick(-3, 17);
            c.numbers.DastHeals = pick(0, 4) ? 0 : pick(0, 30);
        }
        p.candidates.push_back({i, c});
    }
    return p;
}

QString setText(const GearProblem& p, const GearOutcome& out) {
    static const char* const names[ItemSlotCount] = {"Helm",  "Amul",   "Shit",   "Body", "Perchi", "Bras1", "Bras2",
                                                     "Poyas", "Ponozi", "Sapogi", "Kol1", "Kol2",   "Kol3",  "Kol4"};
    std::array<QString, ItemSlotCount> at;
    for (const GearStep& s : out.steps) at[size_t(s.slot)] = p.candidates[size_t(s.candidate)].content.name;
    QStringList parts;
    for (int i = 0; i < ItemSlotCount; ++i)
        if (!at[size_t(i)].isEmpty()) parts << QString::fromLatin1(names[i]) + u'=' + at[size_t(i)];
    return parts.join(u' ');
}

}

Q_DECLARE_METATYPE(GearProblem)
Q_DECLARE_METATYPE(GearStart)
Q_DECLARE_METATYPE(GearThreads)

class GearSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The found set is exactly the best of every set the rules allow, ties included, and its
    // order puts it on. Started from nothing, the search must find the best set itself, not
    // only prove the good set it starts from best, so a cut too strong shows there too. With
    // threads that join at once, the tree is handed from thread to thread from the first node
    // on, so a part lost or searched with a wrong start on the way shows as well.
    void matchesTryingEverySet_data() {
        QTest::addColumn<GearStart>("start");
        QTest::addColumn<GearThreads>("threads");
        QTest::newRow("from a good set") << GearStart::FromGoodSet << GearThreads{1};
        QTest::newRow("from nothing") << GearStart::FromNothing << GearThreads{1};
        QTest::newRow("from a good set, four threads") << GearStart::FromGoodSet << GearThreads{4, 0};
        QTest::newRow("from nothing, four threads") << GearStart::FromNothing << GearThreads{4, 0};
    }
    void matchesTryingEverySet() {
        QFETCH(GearStart, start);
        QFETCH(GearThreads, threads);
        std::mt19937 rng(20261224);
        for (int round = 0; round < 1500; ++round) {
            const GearProblem p = randomProblem(rng);
            const GearOutcome out = findBestGear(p, {}, nullptr, start, threads);
            const Key expected = bruteForce(p);
            const std::optional<Key> got = keyOf(p, out);
            QVERIFY2(
                got,
                qPrintable(
                    QStringLiteral("round %1: the order does not put the set on\n%2").arg(round).arg(describe(p))));
            const bool same =
                got->goal == expected.goal && got->count == expected.count && got->places == expected.places;
            QVERIFY2(same, qPrintable(QStringLiteral("round %1: goal %2/%3, items %4/%5, places [%6]/[%7]\n%8")
                                          .arg(round)
                                          .arg(got->goal)
                                          .arg(expected.goal)
                                          .arg(got->count)
                                          .arg(expected.count)
                                          .arg(placesText(got->places), placesText(expected.places), describe(p))));
            QCOMPARE(out.goal, expected.goal);
        }
    }

    void handMadeCases_data() {
        QTest::addColumn<GearProblem>("problem");
        QTest::addColumn<QString>("set");
        QTest::addColumn<qint64>("goal");
        auto add = [](const char* name, GearProblem p, const char* set, qint64 goal) {
            for (size_t i = 0; i < p.candidates.size(); ++i) p.candidates[i].place = int(i);
            QTest::newRow(name) << p << QString::fromUtf8(set) << goal;
        };
        auto cand = [](const char* name, int tip, Cells cells) {
            return GearCandidate{0, content(QString::fromUtf8(name), tip, cells)};
        };

        add("reachable only through another's bonus",
            {start(),
             {cand("шлем", 1, {{"TrS", 5}, {"DastFA", 10}}), cand("кольцо", 10, {{"DastS", 5}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем Kol1=кольцо", 10);
        add("the best helmet needs what a weaker amulet lends",
            {start(),
             {cand("амулет сильный", 2, {{"DastFA", 8}}), cand("амулет силы", 2, {{"DastFA", 1}, {"DastS", 6}}),
              cand("шлем", 1, {{"TrS", 6}, {"DastFA", 10}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем Amul=амулет силы", 11);
        // The helmet's -2 would take the amulet off again unless a third ring is on: two rings
        // meet the amulet's need when it goes on, but not after the helmet.
        add("a negative bonus that would take an earlier item off",
            {start(),
             {cand("амулет", 2, {{"TrL", 3}, {"DastFA", 5}}), cand("кольцо", 10, {{"DastL", 2}}),
              cand("шлем", 1, {{"DastFA", 6}, {"DastL", -2}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем Amul=амулет Kol1=кольцо Kol2=кольцо Kol3=кольцо", 11);
        add("a goal no item raises: nothing",
            {start(1, 1, {5, 0, 0, 0, 0, 0, 0, 0}),
             {cand("шлем", 1, {{"DastFA", 4}}), cand("щит", 4, {{"DastMD", -2}})},
             GearGoal::single(GoalMD)},
            "", 0);
        add("two items that each need the other's bonus",
            {start(),
             {cand("кольцо А", 10, {{"TrS", 1}, {"DastL", 1}, {"DastFA", 5}}),
              cand("кольцо Б", 10, {{"TrL", 1}, {"DastS", 1}, {"DastFA", 5}})},
             GearGoal::single(GoalFA)},
            "", 0);
        add("one ring in all four ring slots",
            {start(),
             {cand("кольцо", 10, {{"DastFA", 3}}), cand("кольцо слабое", 10, {{"DastFA", 2}})},
             GearGoal::single(GoalFA)},
            "Kol1=кольцо Kol2=кольцо Kol3=кольцо Kol4=кольцо", 12);
        add("equal goals: the fewer items",
            {start(),
             {cand("шлем простой", 1, {{"DastFA", 5}}), cand("шлем силы", 1, {{"DastFA", 3}, {"DastS", 2}}),
              cand("амулет", 2, {{"TrS", 2}, {"DastFA", 2}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем простой", 5);
        add("equal goals and counts: the earlier place in slot order",
            {start(),
             {cand("шлем Б", 1, {{"DastMA", 3}}), cand("шлем А", 1, {{"DastMA", 3}})},
             GearGoal::single(GoalMA)},
            "Helm=шлем Б", 3);
        // The helmet's -1 leaves the shield's need unmet: one of the two.
        add("an empty slot comes before any item",
            {start(1, 1, {1, 0, 0, 0, 0, 0, 0, 0}),
             {cand("шлем", 1, {{"DastFD", 2}, {"DastS", -1}}), cand("щит", 4, {{"TrS", 1}, {"DastFD", 2}}),
              cand("амулет", 2, {{"DastFD", 4}})},
             GearGoal::single(GoalFD)},
            "Amul=амулет Shit=щит", 6);
        add("rings go on in the order their needs allow",
            {start(),
             {cand("кольцо А", 10, {{"TrL", 2}, {"DastFA", 5}}), cand("кольцо Б", 10, {{"DastL", 2}, {"DastFA", 1}})},
             GearGoal::single(GoalFA)},
            "Kol1=кольцо Б Kol2=кольцо А Kol3=кольцо А Kol4=кольцо А", 16);
        add("one amulet lends both stats the helmet needs",
            {start(),
             {cand("шлем", 1, {{"TrS", 3}, {"TrL", 3}, {"DastFA", 10}}),
              cand("амулет двух сил", 2, {{"DastS", 3}, {"DastL", 3}}), cand("амулет", 2, {{"DastFA", 4}}),
              cand("кольцо", 10, {{"DastFA", 1}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем Amul=амулет двух сил Kol1=кольцо Kol2=кольцо Kol3=кольцо Kol4=кольцо", 14);
        // Each need alone can be met from the amulet slot, both together cannot.
        add("two needs, one slot to lend them",
            {start(),
             {cand("шлем", 1, {{"TrS", 3}, {"TrL", 3}, {"DastFA", 10}}), cand("амулет силы", 2, {{"DastS", 3}}),
              cand("амулет ловкости", 2, {{"DastL", 3}}), cand("щит", 4, {{"DastFA", 2}})},
             GearGoal::single(GoalFA)},
            "Shit=щит", 2);
        // Two sets of 10 in two items; the first one found has the later helmet. Once the
        // earlier helmet is on and the shield (which would take its strength) left out, no goal
        // is left to spare, and the amulet that lends the strength may still come as one item
        // more.
        add("equal sets, the earlier one through a lender",
            {start(1, 1, {2, 0, 0, 0, 0, 0, 0, 0}),
             {cand("шлем силы", 1, {{"TrS", 4}, {"DastFA", 10}}), cand("амулет силы", 2, {{"DastS", 2}}),
              cand("шлем простой", 1, {{"DastFA", 5}}), cand("щит", 4, {{"DastS", -2}, {"DastFA", 5}})},
             GearGoal::single(GoalFA)},
            "Helm=шлем силы Amul=амулет силы", 10);
        add("level requirement out of reach",
            {start(5, 5),
             {cand("шлем", 1, {{"TrTitul", 6}, {"DastFA", 9}}), cand("шапка", 1, {{"DastFA", 1}})},
             GearGoal::single(GoalFA)},
            "Helm=шапка", 1);
        add("lives count, though they reach no total",
            {start(),
             {cand("амулет", 2, {{"DastHeals", 30}}), cand("шлем", 1, {{"DastFA", 9}})},
             GearGoal::single(GoalHeals)},
            "Amul=амулет", 30);
        GearGoal weighted;
        weighted.weights[GoalFA] = 2;
        weighted.weights[GoalMD] = 3;
        weighted.weights[GoalS] = -1;
        add("weights, one of them negative",
            {start(1, 1, {4, 0, 0, 0, 0, 0, 0, 0}),
             {cand("шлем", 1, {{"DastFA", 3}, {"DastS", 7}}), cand("шапка", 1, {{"DastMD", 1}}),
              cand("амулет", 2, {{"DastFA", 1}, {"DastS", -2}})},
             weighted},
            "Helm=шапка Amul=амулет", 3 * 1 + 2 * 1 - 2);
        // Past the 32-bit range the value stays at its bound, and fewer or earlier items win.
        add("a combat value at its 32-bit bound",
            {start(),
             {cand("амулет", 2, {{"DastFA", 2000000000}}), cand("шлем", 1, {{"DastFA", 2000000000}}),
              cand("кольцо", 10, {{"DastFA", 147483647}})},
             GearGoal::single(GoalFA)},
            "Amul=амулет Kol1=кольцо", 2147483647);
        GearProblem kept{start(),
                         {cand("шлем", 1, {{"TrS", 3}, {"DastFA", 4}}), cand("кольцо", 10, {{"DastFA", 1}})},
                         GearGoal::single(GoalFA)};
        kept.start.items[Amul] = Slot(content(QStringLiteral("надетый амулет"), 2, {{"DastS", 3}, {"DastFA", 2}}));
        add("kept items lend their stats and hold their slots", kept,
            "Helm=шлем Kol1=кольцо Kol2=кольцо Kol3=кольцо Kol4=кольцо", 2 + 4 + 4);
    }
    void handMadeCases() {
        QFETCH(GearProblem, problem);
        QFETCH(QString, set);
        QFETCH(qint64, goal);
        const GearOutcome out = findBestGear(problem);
        QCOMPARE(setText(problem, out), set);
        QCOMPARE(out.goal, goal);
        const std::optional<Key> got = keyOf(problem, out);
        QVERIFY(got);
        QCOMPARE(got->goal, goal);
        const Key expected = bruteForce(problem);
        QCOMPARE(got->places, expected.places);
    }

    // With nothing that can go on, the outcome says so.
    void nothingCanBePutOn() {
        GearProblem p{start(), {}, GearGoal::single(GoalFA)};
        p.candidates.push_back({0, content(QStringLiteral("шлем"), 1, {{"TrS", 1}, {"DastFA", 3}})});
        p.candidates.push_back({1, content(QStringLiteral("пустое"), 2, {})});
        const GearOutcome out = findBestGear(p);
        QCOMPARE(out.puttableFirst, 0);
        QVERIFY(out.steps.empty());
        p.candidates.push_back({2, content(QStringLiteral("амулет"), 2, {{"DastFA", -1}})});
        QCOMPARE(findBestGear(p).puttableFirst, 1);
    }

    // Threads share a long search and the best sets they find; what they find is what one thread
    // finds, the order of putting it on included, from either start.
    void sameSetWithMoreThreads_data() {
        QTest::addColumn<GearProblem>("problem");
        GearGoal weighted;
        weighted.weights[GoalFA] = 2;
        weighted.weights[GoalFD] = weighted.weights[GoalMD] = weighted.weights[GoalHeals] = 1;
        QTest::newRow("attack") << scatteredProblem(12, 60, GearGoal::single(GoalFA));
        QTest::newRow("a weighted sum") << scatteredProblem(12, 60, weighted, true);
        QTest::newRow("strength") << scatteredProblem(13, 70, GearGoal::single(GoalS));
    }
    void sameSetWithMoreThreads() {
        QFETCH(GearProblem, problem);
        for (const GearStart start : {GearStart::FromGoodSet, GearStart::FromNothing}) {
            const GearOutcome alone = findBestGear(problem, {}, nullptr, start, {1});
            // Progress comes on the calling thread only, rising.
            const std::thread::id caller = std::this_thread::get_id();
            bool onCaller = true;
            int permille = 0;
            const GearOutcome shared = findBestGear(problem,
                                                    [&](const GearProgress& p) {
                                                        onCaller = onCaller && std::this_thread::get_id() == caller;
                                                        QVERIFY(p.permille >= permille);
                                                        permille = p.permille;
                                                    },
                                                    nullptr, start, {4});
            QVERIFY(onCaller);
            QVERIFY(!alone.cancelled && !shared.cancelled);
            // Long enough for the other threads to join.
            QCOMPARE(alone.threads, 1);
            QVERIFY(shared.threads > 1);
            QCOMPARE(shared.goal, alone.goal);
            QCOMPARE(setText(problem, shared), setText(problem, alone));
            QVERIFY(shared.steps == alone.steps);
        }
    }

    // A cancel ends the search soon, and what it found so far can still be put on.
    void cancelStops() {
        const GearProblem p = scatteredProblem(7, 3000, GearGoal::single(GoalFA));
        // Cancelled from the third report on, as a window would from its own thread.
        std::atomic<bool> cancel{false};
        QElapsedTimer sinceCancel;
        int reports = 0, permille = 0;
        const GearOutcome out = findBestGear(
            p,
            [&](const GearProgress& progress) {
                QVERIFY(progress.nodes > 0);
                QVERIFY(progress.permille >= permille && progress.permille <= 1000);
                permille = progress.permille;
                if (++reports == 3) {
                    sinceCancel.start();
                    cancel = true;
                }
            },
            &cancel);
        QVERIFY(out.cancelled);
        QVERIFY(sinceCancel.elapsed() < 1000);
        QVERIFY(keyOf(p, out));
    }

    // What the progress report throws comes out of the search, after the other threads end.
    void throwingReportEndsEveryThread() {
        const GearProblem p = scatteredProblem(7, 3000, GearGoal::single(GoalFA));
        int reports = 0;
        auto report = [&](const GearProgress&) {
            if (++reports == 3) throw std::runtime_error("report");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, findBestGear(p, report, nullptr, GearStart::FromGoodSet, {4, 0}));
    }
};

QTEST_GUILESS_MAIN(GearSearchTest)
#include "GearSearchTest.moc"
