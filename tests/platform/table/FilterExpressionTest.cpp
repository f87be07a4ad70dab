/*
 * Checks the item filter language: which texts parse, what they pass, and that evaluating many
 * rows at once agrees with checking one. The function resolve turns a column name into its index
 * in the item schema; the parser and the test rows both use it, so an expression and its data mean
 * the same column by the same number. One row is checked through matches, which asks a callback
 * for cells, while evaluate takes one pointer per column and writes one byte per row. A text that
 * does not parse ends in a thrown Failure.
 */
#include "platform/Failure.h"
#include "platform/table/FilterExpression.h"
#include "platform/table/Table.h"
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <limits>
#include <map>

namespace {

const double blank = std::numeric_limits<double>::quiet_NaN();

// Names match without regard to case. A text column gives -2 and an unknown name -1, and the
// parser must refuse both, as "Name=1" and "Foo=1" among the invalid texts show.
int resolve(QStringView name) {
    const auto& cols = TableSchema::items().columns;
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c].name.compare(name, Qt::CaseInsensitive) == 0) return cols[c].text ? -2 : int(c);
    return -1;
}

int col(const char* name) { return resolve(QString::fromLatin1(name)); }

// A row of the item table: every number column blank unless given.
using Row = std::map<int, double>;
// Cells are stored under the column number that matches later asks for, so a row needs to list
// only the cells its case depends on.
Row row(std::initializer_list<std::pair<const char*, double>> cells) {
    Row r;
    for (const auto& [c, v] : cells) r[col(c)] = v;
    return r;
}

bool passes(const QString& text, const Row& r) {
    const FilterExpression e = FilterExpression::parse(text, resolve);
    // A column the row does not list reads as NaN, the blank, and not as 0; turning it into 0 is
    // left to the expression.
    return e.matches([&](int c) {
        auto it = r.find(c);
        return it == r.end() ? blank : it->second;
    });
}

// A group of types followed by upper limits on requirements. The one-row cases and the comparison
// with the bulk evaluation both use it.
const char* longItemText =
    "(Tip=1 or Tip=10) and TrTitul<=12 and TrStepen<=7 and TrS<=30 and TrL<=5 and TrMt<=0 and TrVn<=10 "
    "and TrZ<=0 and TrVz<=0 and TrVd<=0 and TrO<=0";

}

// Lets QtTest carry a Row through addColumn and QFETCH. The alias is needed as well: written out,
// the comma in std::map<int, double> would split the macro's argument.
Q_DECLARE_METATYPE(Row)

class FilterExpressionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Row>("row");
        QTest::addColumn<bool>("passes");
        auto add = [](const char* tag, const char* text, Row r, bool p) {
            QTest::newRow(tag) << QString::fromUtf8(text) << r << p;
        };
        add("empty text lets all pass", "", row({}), true);
        add("type group hit", "(Tip=1 or Tip=2 or Tip=3)", row({{"Tip", 2}}), true);
        add("type group miss", "(Tip=1 or Tip=2 or Tip=3)", row({{"Tip", 4}}), false);
        add("single type", "(Tip=10)", row({{"Tip", 10}}), true);
        add("type 0 hidden by every type filter",
            "(Tip=1 or Tip=2 or Tip=3 or Tip=4 or Tip=5 or Tip=6 or Tip=7 or Tip=8 or Tip=9 or Tip=10)",
            row({{"Tip", 0}}), false);
        // TrS at exactly 30 meets TrS<=30, and the requirements left out are blank, so they read 0
        // and meet their limits too.
        add("suitable item", longItemText, row({{"Tip", 10}, {"TrTitul", 12}, {"TrS", 30}, {"TrVn", 3}}), true);
        add("too strong an item", longItemText, row({{"Tip", 10}, {"TrTitul", 12}, {"TrS", 31}}), false);
        add("wrong type, suitable", longItemText, row({{"Tip", 3}}), false);
        // Both bounds are exclusive, so the band 20 to 24 is written as above 19 and below 25; the
        // next three rows test its ends.
        add("band low end", "TrTitul>19 and TrTitul<25", row({{"TrTitul", 20}}), true);
        add("band high end", "TrTitul>19 and TrTitul<25", row({{"TrTitul", 24}}), true);
        add("below band", "TrTitul>19 and TrTitul<25", row({{"TrTitul", 19}}), false);
        add("above band", "TrTitul>19 and TrTitul<25", row({{"TrTitul", 25}}), false);
        add("degree band", "TrStepen>54 and TrStepen<60", row({{"TrStepen", 59}}), true);
        add("buff text",
            "(Tip=1 or Tip=2) and TrS<=12 and TrL<=8 and TrMt<=0 and TrVn<=0 and TrZ<=0 and TrVz<=0 and TrVd<=0 and "
            "TrO<=0",
            row({{"Tip", 2}, {"TrS", 12}, {"TrL", 8}}), true);
        add("buff text, stat short",
            "(Tip=1) and TrS<=12 and TrL<=8 and TrMt<=0 and TrVn<=0 and TrZ<=0 and TrVz<=0 and TrVd<=0 and TrO<=0",
            row({{"Tip", 1}, {"TrL", 9}}), false);
        add("negative number", "TrS<=-3", row({{"TrS", -3}}), true);
        add("negative number miss", "TrS<=-3", row({{"TrS", -2}}), false);
        // Cells compare as they read: rounded half to even, a blank as 0.
        add("2.5 reads 2", "TrS<=2", row({{"TrS", 2.5}}), true);
        add("3.5 reads 4", "TrS<=3", row({{"TrS", 3.5}}), false);
        add("2.5 is not above 2", "TrS>2", row({{"TrS", 2.5}}), false);
        // Rounding comes before the comparison: 2.51 reads 3 and passes, while 2.5 in the row
        // above reads 2 and does not.
        add("2.51 is above 2", "TrS>2", row({{"TrS", 2.51}}), true);
        add("-2.5 reads -2", "TrS=-2", row({{"TrS", -2.5}}), true);
        add("1.5 reads 2", "Tip=2", row({{"Tip", 1.5}}), true);
        add("below lower", "TrS<3", row({{"TrS", 2.5}}), true);
        add("blank is 0 for =", "Tip=0", row({}), true);
        add("blank is not a type", "(Tip=1)", row({}), false);
        add("blank meets a requirement", "TrS<=0", row({}), true);
        // A blank counts as 0 on both sides of zero, so it fails <=-1 here and passes >-1 in the
        // next row.
        add("blank below -1 fails", "TrS<=-1", row({}), false);
        add("blank above -1", "TrS>-1", row({}), true);
        // Read as Tip=1 or (Tip=2 and TrS>5), so a type 1 row passes with a blank TrS. The next
        // row puts the "or" in parentheses, and the same cells fail.
        add("and binds tighter", "Tip=1 or Tip=2 and TrS>5", row({{"Tip", 1}}), true);
        add("parentheses group", "(Tip=1 or Tip=2) and TrS>5", row({{"Tip", 1}}), false);
        add("nested parentheses", "((Tip=1) or (Tip=2 and TrS>5))", row({{"Tip", 2}, {"TrS", 6}}), true);
        add("column without regard to case", "trs<=3 AND tip=1", row({{"TrS", 3}, {"Tip", 1}}), true);
        // The cell must not be clamped to 32 bits, since as 2147483647 it would meet the limit.
        add("huge cell", "TrS<=2147483647", row({{"TrS", 1e12}}), false);
    }
    void validTexts() {
        QFETCH(QString, text);
        QFETCH(Row, row);
        QFETCH(bool, passes);
        // The fetched variable hides the function of the same name, hence the leading colons.
        QCOMPARE(::passes(text, row), passes);
    }

    void invalidTexts_data() {
        QTest::addColumn<QString>("text");
        // Together these fix the grammar: the operators are =, <=, < and > alone, numbers are
        // whole with the minus sign attached, a number may not run into the next word, and nothing
        // may remain after a complete expression.
        for (const char* t : {")",
                              ") and TrS<=3",
                              ") and TrTitul<=12 and TrStepen<=7",
                              "(Tip=1",
                              "Tip=1)",
                              "Tip=1 or",
                              "Tip=1 and",
                              "and Tip=1",
                              "()",
                              "Foo=1",
                              "Name=1",
                              "TrS=>1",
                              "TrS>=1",
                              "TrS<>1",
                              "TrS==1",
                              "TrS<=1.5",
                              "TrS<=",
                              "TrS<=- 3",
                              "TrS<=3and TrL<=2",
                              "TrS<=3 TrL<=2",
                              "TrS<=3 or or TrL<=2",
                              "Tip=1 xor Tip=2",
                              "TrS",
                              "TrS<=99999999999999999999",
                              "Tip=1;DROP TABLE Shmot",
                              "(Tip=1 or Tip=2))"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void invalidTexts() {
        QFETCH(QString, text);
        try {
            FilterExpression::parse(text, resolve);
            QFAIL("accepted an invalid filter");
        } catch (const Failure& f) {
            // The message has to quote the whole refused text, so the user can see which filter
            // was meant.
            QVERIFY2(f.message().contains(text), qPrintable(f.message()));
        }
    }

    // The column-wise evaluation that sets a filter on many rows must agree with the one-row check
    // used after a single write.
    void bulkAgreesWithOneRow() {
        const QStringList texts{QString::fromLatin1(longItemText), QStringLiteral("TrTitul>4 and TrTitul<10"),
                                QStringLiteral("Tip=1 or Tip=2 and TrS>5 or (TrL=0 and TrS<2)"),
                                QStringLiteral("TrS=0")};
        const size_t n = 5000;
        // Every schema column gets data, the text one included, so that a pointer's position
        // equals its column number.
        std::vector<std::vector<double>> data(TableSchema::items().columns.size(), std::vector<double>(n));
        QRandomGenerator rng(7);
        for (auto& column : data)
            for (double& v : column) {
                const int pick = rng.bounded(10);
                // Types are whole numbers from 0 to 11, so that the type conditions hit often
                // enough. In the other columns about one cell in ten is blank and one in ten may
                // be a half; the rest are whole numbers from -2 to 11.
                if (&column == &data[size_t(col("Tip"))]) {
                    v = rng.bounded(12);
                    continue;
                }
                v = pick == 0 ? blank : (rng.bounded(14) - 2) / (pick == 1 ? 2.0 : 1.0);
            }
        std::vector<const double*> ptrs;
        for (auto& column : data) ptrs.push_back(column.data());
        for (const QString& text : texts) {
            const FilterExpression e = FilterExpression::parse(text, resolve);
            // Filled with 7, so a row that evaluate left unwritten shows up in the check that each
            // byte is 0 or 1.
            std::vector<uint8_t> out(n, 7);
            e.evaluate(ptrs, n, out.data());
            size_t hits = 0;
            for (size_t i = 0; i < n; ++i) {
                const bool one = e.matches([&](int c) { return data[size_t(c)][i]; });
                QCOMPARE(bool(out[i]), one);
                QVERIFY(out[i] <= 1);
                hits += one;
            }
            // Agreement would prove little if a filter passed every row or none, so each text must
            // do some of both.
            QVERIFY2(hits > 0 && hits < n, qPrintable(text));
        }
    }

    // Comparisons of one column joined by "or" are merged into fewer intervals; the merged
    // condition must pass exactly the rows that one of its comparisons passes, halves and
    // blanks included.
    void orGroupsAgreeWithTheirParts() {
        QRandomGenerator rng(11);
        const char* const ops[] = {"=", "<=", "<", ">"};
        std::vector<double> values;
        // The cells run from -4 to 12 in halves and the constants from -2 to 9, so there are cells
        // on both sides of every constant.
        for (int k = -8; k <= 24; ++k) values.push_back(k / 2.0);
        values.push_back(blank);
        // All columns point to the same cells, so the TrS term added in some rounds reads the same
        // numbers as the Tip terms.
        std::vector<const double*> ptrs(TableSchema::items().columns.size(), values.data());
        for (int round = 0; round < 300; ++round) {
            QStringList parts;
            const int terms = 1 + rng.bounded(6);
            for (int t = 0; t < terms; ++t)
                parts
                    << QStringLiteral("Tip%1%2").arg(QString::fromLatin1(ops[rng.bounded(4)])).arg(rng.bounded(12) - 2);
            if (rng.bounded(3) == 0) parts << QStringLiteral("TrS=1");  // another column stays apart
            const FilterExpression whole = FilterExpression::parse(parts.join(QStringLiteral(" or ")), resolve);
            std::vector<uint8_t> got(values.size());
            whole.evaluate(ptrs, values.size(), got.data());
            std::vector<uint8_t> expected(values.size(), 0);
            for (const QString& part : parts) {
                std::vector<uint8_t> one(values.size());
                // A part parsed alone has no "or" to merge, so joining the separate results gives
                // the answer the merged form must match.
                FilterExpression::parse(part, resolve).evaluate(ptrs, values.size(), one.data());
                for (size_t i = 0; i < values.size(); ++i) expected[i] |= one[i];
            }
            for (size_t i = 0; i < values.size(); ++i)
                QVERIFY2(got[i] == expected[i],
                         qPrintable(QStringLiteral("%1 at %2").arg(parts.join(QStringLiteral(" or "))).arg(values[i])));
        }
    }
};

QTEST_APPLESS_MAIN(FilterExpressionTest)
#include "FilterExpressionTest.moc"
