// The compact storage under the catalogue store: number columns in the narrowest width, texts in
// one buffer, the case-insensitive name index and the name order from ICU's sort keys. Each is
// checked against the plain thing it stands in for.
#include "platform/table/FilterExpression.h"
#include "platform/table/NameCollation.h"
#include "platform/table/NameIndex.h"
#include "platform/table/NumberColumn.h"
#include "platform/table/PodVector.h"
#include "platform/table/Table.h"
#include "platform/table/TextColumn.h"
#include <QCollator>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double blank = std::numeric_limits<double>::quiet_NaN();

// NaN is unequal to itself, so two blanks need a case of their own. Other values compare exactly,
// without a tolerance.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A name of a few words from an alphabet that mixes the awkward cases of the collation.
QString randomName(QRandomGenerator& rng) {
    // Every letter here is a single UTF-16 unit, so picking by index cannot split a character.
    static const QString letters = QString::fromUtf8("аАбвгдеЕёЁжзийЙклмнопрстуфхцчшщъыьэюяABCXYZabcxyz0129 -'.()");
    QString name;
    // bounded excludes its limit, so a name has 1 to 12 characters and is never empty; tests that
    // want empty names add them themselves.
    const int length = 1 + rng.bounded(12);
    for (int i = 0; i < length; ++i) name += letters[rng.bounded(int(letters.size()))];
    return name;
}

}

// The random tests seed their generators with fixed numbers, so each run sees the same data and a
// failure can be repeated.
class ColumnStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values come back exactly as given, whatever width they forced on the column and in
    // whatever order the widths were needed.
    void numbersReadBackAsGiven_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("width");
        using W = NumberColumn::Width;
        // An integer width gives up its lowest value to mark a blank, so -127 to 127 still fit in
        // 8 bits, while -128 as a real value needs 16 and -2147483648 needs doubles.
        QTest::newRow("small") << QList<double>{0, 1, -127, 127, blank, 5} << int(W::Int8);
        QTest::newRow("the 8-bit blank as a value") << QList<double>{3, -128, blank} << int(W::Int16);
        QTest::newRow("16 bits") << QList<double>{blank, 300, -32767, 32767} << int(W::Int16);
        QTest::newRow("32 bits") << QList<double>{1, -32768, 2147483647, -2147483647, blank} << int(W::Int32);
        QTest::newRow("the 32-bit blank as a value") << QList<double>{1, -2147483648.0} << int(W::Double);
        // No integer width can hold a fraction, so a single 2.5 moves the whole column to doubles.
        QTest::newRow("a half") << QList<double>{1, 2.5, blank, 1e300} << int(W::Double);
        QTest::newRow("beyond 32 bits") << QList<double>{3e9, -7} << int(W::Double);
        // Integers have no negative zero: the sign is dropped and the column stays at 8 bits.
        QTest::newRow("minus zero reads as zero") << QList<double>{-0.0} << int(W::Int8);
    }
    void numbersReadBackAsGiven() {
        QFETCH(QList<double>, values);
        QFETCH(int, width);
        // Three columns reach the same values by different roads: pushed one by one, set over
        // blanks, and appended as a whole column behind a first value. The fourth, part, is the
        // source of that append.
        NumberColumn pushed, set, appended, part;
        for (double v : values) {
            pushed.push_back(v);
            set.push_back(blank);
            part.push_back(v);
        }
        // Going backwards makes the widening happen at another value than in pushed: in the "16
        // bits" row it comes at 32767 here and at 300 there. The blanks not yet overwritten must
        // survive it.
        for (qsizetype i = values.size() - 1; i >= 0; --i) set.set(size_t(i), values[i]);
        appended.push_back(1);
        appended.append(part);
        QCOMPARE(int(pushed.width()), width);
        QCOMPARE(int(set.width()), width);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // -0.0 == 0 is true, so minus zero is expected as plain 0.0; a blank fails that test
            // and stays NaN.
            QVERIFY2(same(pushed.at(size_t(i)), values[i] == 0 ? 0.0 : values[i]), qPrintable(QString::number(i)));
            QVERIFY(same(set.at(size_t(i)), pushed.at(size_t(i))));
            // Rows are shifted by one because of the 1 pushed before the append.
            QVERIFY(same(appended.at(size_t(i) + 1), pushed.at(size_t(i))));
        }
        QCOMPARE(appended.at(0), 1.0);
    }

    // The filter over stored columns of every width passes exactly the rows it passes over the
    // same values as doubles: blanks, bounds at the edges of each width, halves.
    void filterOverEveryWidthAgreesWithDoubles() {
        QRandomGenerator rng(5);
        // The largest value each integer width holds. Round 3 has no entry, as halves force
        // doubles there.
        const double widest[] = {127, 32767, 2147483647.0};
        for (int width = 0; width < 4; ++width) {
            // Column 0 is left empty in both sets: the number columns start at 1, and resolve
            // below never returns 0, so no filter touches it.
            std::vector<NumberColumn> columns(TableSchema::items().columns.size());
            std::vector<std::vector<double>> doubles(columns.size());
            const size_t n = 1000;
            for (size_t c = 1; c < columns.size(); ++c)
                for (size_t i = 0; i < n; ++i) {
                    double v = blank;
                    // Picks 2 to 5 give small whole numbers from -10 to 19. Of the other two, one
                    // forces the width of the round, by a half or by plus or minus its largest
                    // value, and the other leaves a blank.
                    const int pick = rng.bounded(6);
                    if (width == 3 && pick == 0)
                        v = (rng.bounded(40) - 20) / 2.0;
                    else if (width < 3 && pick == 1)
                        v = (rng.bounded(2) ? 1 : -1) * widest[width];
                    else if (pick > 1)
                        v = rng.bounded(30) - 10;
                    columns[c].push_back(v);
                    doubles[c].push_back(v);
                }
            std::vector<FilterExpression::Values> values(columns.size());
            std::vector<const double*> pointers(columns.size());
            for (size_t c = 1; c < columns.size(); ++c) {
                // The width passes through int from one enum to the other, so both must number
                // their widths alike. The pointer is taken only once the column is filled, since a
                // later push may move or widen the storage.
                values[c] = {FilterExpression::Values::Width(int(columns[c].width())), columns[c].data()};
                pointers[c] = doubles[c].data();
            }
            const auto resolve = [](QStringView name) {
                for (size_t c = 1; c < TableSchema::items().columns.size(); ++c)
                    if (TableSchema::items().columns[c].name.compare(name, Qt::CaseInsensitive) == 0) return int(c);
                return -1;
            };
            // The bounds sit where a stored blank could be mistaken for a number. TrS<-126 must
            // pass -127 but not a blank held as -128, and TrS<-2147483647 must not pass a blank
            // held as the lowest 32-bit value. TrS>40000 lies outside what 8 or 16 bits can hold.
            for (const char* text : {"TrS<=3 and TrL>-2", "TrS=0 or TrS>32766 or TrS<-126", "TrS<-2147483647",
                                     "TrS>2147483646 and TrL=5", "(Tip=1 or Tip=2 or Tip=9) and TrO<4", "TrS>40000",
                                     "TrS<0 and TrS>0", "TrS=2 or TrL=-3 or TrVd<=127"}) {
                const FilterExpression e = FilterExpression::parse(QString::fromLatin1(text), resolve);
                std::vector<uint8_t> typed(n), plain(n);
                e.evaluate(values, n, typed.data());
                e.evaluate(pointers, n, plain.data());
                QVERIFY2(typed == plain, text);
            }
        }
    }

    void textsReadBackAsGiven() {
        TextColumn column;
        // A null string and an empty one stand side by side because the column must keep them
        // apart. The last text has a character of two UTF-16 units.
        const QStringList texts{QString(), QString(""), QStringLiteral("Меч"), QString(3000, u'я'),
                                QStringLiteral("😀 и ё")};
        for (const QString& t : texts) column.push_back(t);
        // The bytes include a byte order mark, an invalid byte and a sequence cut short. The first
        // literal is in two pieces because a, b and c are hex digits and would be read as part of
        // the \xBF escape.
        const QByteArray utf8[] = {
            "\xEF\xBB\xBF"
            "abc",
            "a\xFFz",
            "ok\xE2\x82",
            "\xF0\x9F\x98\x80!",
            "",
            "\xD0\x9C\xD0\xB5\xD1\x87"};
        for (const QByteArray& bytes : utf8) column.pushUtf8(bytes.constData(), bytes.size());
        // Both ways of overwriting are used on rows with others behind them, which must stay
        // readable. Row 1 goes from empty to null.
        column.set(2, QStringLiteral("Щит"));
        column[1] = QString();
        TextColumn copy;
        copy.push_back(QStringLiteral("первая"));
        // Appending behind an existing text moves each row on by one, so the rows must be found at
        // their new places.
        copy.append(column);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString expected = i == 2 ? QStringLiteral("Щит") : i == 1 ? QString() : texts[i];
            QCOMPARE(column.text(size_t(i)), expected);
            // QString treats null and empty as equal, so the comparison above cannot tell them
            // apart.
            QCOMPARE(column.text(size_t(i)).isNull(), expected.isNull());
            QCOMPARE(copy.text(size_t(i) + 1), expected);
        }
        for (size_t i = 0; i < std::size(utf8); ++i) {
            const size_t row = size_t(texts.size()) + i;
            // Whatever QString::fromUtf8 makes of malformed bytes is the measure; pushUtf8 has to
            // decode them the same way.
            QCOMPARE(column.text(row), QString::fromUtf8(utf8[i]));
            // Even the empty byte string must come back as an empty text and not as null.
            QVERIFY(!column.isNull(row));
        }
        QCOMPARE(copy.text(0), QStringLiteral("первая"));
    }

    // The index finds, lists and forgets slots exactly as a hash of QString::toCaseFolded
    // would, through collisions, removals and growth.
    void nameIndexAgreesWithFoldedHash() {
        QRandomGenerator rng(3);
        // Some of these differ only in case and must share an entry, such as Меч and МЕЧ; others
        // must not, such as Ёж and Еж, since folding changes case and not the letter.
        const QStringList pool{QStringLiteral("Меч"),      QStringLiteral("МЕЧ"),     QStringLiteral("мЕч"),
                               QStringLiteral("Ёж"),       QStringLiteral("ёж"),      QStringLiteral("Еж"),
                               QStringLiteral("Straße"),   QStringLiteral("STRASSE"), QStringLiteral("İstanbul"),
                               QStringLiteral("istanbul"), QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφος"),
                               QStringLiteral("😀a"),       QStringLiteral("😀A"),      QString(),
                               QStringLiteral("")};
        TextColumn names;
        std::vector<uint8_t> alive;
        for (int i = 0; i < 3000; ++i) {
            // The pool goes in bare first, then with a number from 0 to 96 added. Sixteen names
            // times 97 numbers make at most 1552 texts for nearly 3000 slots, so many slots share
            // a name.
            names.push_back(i < pool.size() ? pool[i] : pool[rng.bounded(int(pool.size()))] + QString::number(i % 97));
            alive.push_back(1);
        }
        NameIndex index;
        // Later calls give the index only a slot number, so it has to look the text up in names,
        // which must outlive it.
        index.build(names, alive);
        QMultiHash<QString, int> expected;
        for (size_t s = 0; s < names.size(); ++s) expected.insert(names.text(s).toCaseFolded(), int(s));
        auto agrees = [&] {
            for (const QString& probe : pool + QStringList{QStringLiteral("меч5"), QStringLiteral("нет такого")}) {
                // Each probe is tried bare and with a 5 added, to meet both kinds of stored name.
                for (const QString& p : {probe, probe + QStringLiteral("5")}) {
                    QList<int> want = expected.values(p.toCaseFolded());
                    std::vector<int> got = index.values(p);
                    // Neither side promises an order among slots of one name, so both are sorted
                    // before comparing.
                    std::sort(want.begin(), want.end());
                    std::sort(got.begin(), got.end());
                    if (std::vector<int>(want.begin(), want.end()) != got) return false;
                    if (index.contains(p) != !want.isEmpty()) return false;
                }
            }
            return true;
        };
        QVERIFY(agrees());
        for (int round = 0; round < 2000; ++round) {
            const int slot = rng.bounded(int(names.size()));
            // A slot's text may change only while the slot is out of the index. A live slot is
            // therefore removed under the name it was entered with, and a dead one gets its new
            // name before it is inserted.
            if (alive[size_t(slot)]) {
                index.remove(slot);
                expected.remove(names.text(size_t(slot)).toCaseFolded(), slot);
                alive[size_t(slot)] = 0;
            } else {
                names.set(size_t(slot), pool[rng.bounded(int(pool.size()))]);
                index.insert(slot);
                expected.insert(names.text(size_t(slot)).toCaseFolded(), slot);
                alive[size_t(slot)] = 1;
            }
        }
        QVERIFY(agrees());
    }

    // The order from the sort keys is QCollator's, ties by rowid, on one thread and on many.
    void namesSortAsQCollatorCompares_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("few") << 500;
        QTest::newRow("many, on several threads") << 70000;
    }
    void namesSortAsQCollatorCompares() {
        QFETCH(int, count);
        QRandomGenerator rng(9);
        TextColumn names;
        std::vector<int64_t> rowid;
        for (int i = 0; i < count; ++i) {
            // One name in fifty is null, which guarantees ties for the rowid to settle.
            names.push_back(i % 50 == 7 ? QString() : randomName(rng));
            rowid.push_back(int64_t(count - i) * 3);  // ties fall to the rowid, not to the slot
        }
        std::vector<int> all(static_cast<size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        const NameCollation collation;
        const std::vector<int> sorted = collation.sorted(all, names, rowid);
        QCOMPARE(sorted.size(), all.size());
        QCollator collator{QLocale(QLocale::Russian)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Checking neighbours is enough for the whole order. As rowids are distinct, each step
        // must be strictly upward, so no slot can appear twice, and with the equal size above none
        // is lost.
        for (size_t i = 1; i < sorted.size(); ++i) {
            const QString a = names.text(size_t(sorted[i - 1])), b = names.text(size_t(sorted[i]));
            const int c = collator.compare(a, b);
            QVERIFY2(c < 0 || (c == 0 && rowid[size_t(sorted[i - 1])] < rowid[size_t(sorted[i])]),
                     qPrintable(a + QStringLiteral(" | ") + b));
            // The comparison of two single names must agree with the order that the keys gave.
            QCOMPARE(collation.compare(a, b) < 0, c < 0);
        }
    }

    // Keys made in parts of uneven sizes, as the parts of a file are read, sort as one run,
    // whether the parts come sorted each or not.
    void partsSortAsOneRun() {
        QRandomGenerator rng(11);
        TextColumn names;
        std::vector<int64_t> rowid;
        constexpr int count = 60000;
        for (int i = 0; i < count; ++i) {
            // One shared name is spread over the whole range, so its ties cross the borders
            // between parts.
            names.push_back(i % 97 == 5 ? QStringLiteral("Один и тот же") : randomName(rng));
            // 7 and 60000 have no common factor, so the rowids are distinct but do not follow the
            // slots: slot 8571 gets 59997 and slot 8572 gets 4.
            rowid.push_back(int64_t(i) * 7 % count);
        }
        std::vector<int> all(static_cast<size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        const NameCollation collation;
        const std::vector<int> expected = collation.sorted(all, names, rowid);
        // Each list of sizes has to add up to count, or the parts would not cover the same slots
        // as the single sort.
        for (const std::vector<int>& sizes :
             std::vector<std::vector<int>>{{count}, {1, 59999}, {20000, 3, 39997}, {5000, 5000, 5000, 45000}}) {
            for (bool someSorted : {false, true}) {
                std::vector<NameCollation::Keys> parts;
                int first = 0;
                for (int size : sizes) {
                    parts.push_back(collation.keys(names, first, size));
                    // The size is read after the push, so the first, third and later odd parts are
                    // sorted while the others are left as made; the merge has to cope with the
                    // mixture.
                    if (someSorted && parts.size() % 2 == 1) parts.back().sortInPlace(rowid);
                    first += size;
                }
                // The parts are given away here, which is why they are built anew for every pass.
                QCOMPARE(collation.sorted(std::move(parts), rowid), expected);
            }
        }
    }

    // Storage that grows from the heap into a mapping of its own and back keeps its values.
    void podVectorKeepsItsValues() {
        PodVector<int32_t> v;
        std::vector<int32_t> model;
        for (int32_t i = 0; i < 700000; ++i) {  // past a mebibyte
            v.push_back(i * 3);
            model.push_back(i * 3);
        }
        QVERIFY(std::equal(v.begin(), v.end(), model.begin(), model.end()));
        // The copy must own its values, because v is cut down right after this and the copy is
        // then compared with the full model.
        PodVector<int32_t> copy = v;
        v.resize(10);
        v.shrink_to_fit();
        QCOMPARE(v.size(), size_t(10));
        QCOMPARE(v[9], 27);
        QVERIFY(std::equal(copy.begin(), copy.end(), model.begin(), model.end()));
        // Index 10 held 30 before the cut, so a 0 there shows that growing clears the values
        // instead of uncovering old ones.
        v.resize(400000);  // new values are zero
        QCOMPARE(v[10], 0);
        QCOMPARE(v[399999], 0);
        const int32_t more[] = {1, 2, 3};
        copy.append(more, 3);
        QCOMPARE(copy.size(), model.size() + 3);
        QCOMPARE(copy.back(), 3);
        PodVector<int32_t> moved = std::move(copy);
        QCOMPARE(moved[699999], 699999 * 3);
        // A moved-from vector has to be empty, not merely valid.
        QVERIFY(copy.empty());
        moved.clear();
        moved.shrink_to_fit();
        // Clearing and then shrinking must give up all the storage, leaving no small reserve.
        QCOMPARE(moved.capacity(), size_t(0));
    }
};

QTEST_APPLESS_MAIN(ColumnStorageTest)
#include "ColumnStorageTest.moc"
