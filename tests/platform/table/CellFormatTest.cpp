/*
 * Pins down how a cell's double becomes a rounded int or a shown text, how typed text becomes a
 * double again, and how a text is cut to a width. The first two are data-driven: a _data slot
 * fills a table, and the slot of the same name runs once per row, fetching the columns by name. A
 * blank cell is a quiet NaN throughout: it rounds to 0, shows as no text, and is what text of
 * spaces alone parses to.
 */
#include "platform/table/CellFormat.h"
#include <QTest>
#include <limits>

class CellFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("expected");
        // A half goes to its even neighbour: 2.5 and 3.5 give 2 and 4, where rounding away from
        // zero would give 3 and 4.
        QTest::newRow("2.5 to even 2") << 2.5 << true << 2;
        QTest::newRow("3.5 to even 4") << 3.5 << true << 4;
        QTest::newRow("0.5 to 0") << 0.5 << true << 0;
        QTest::newRow("-2.5 to -2") << -2.5 << true << -2;
        QTest::newRow("-3.5 to -4") << -3.5 << true << -4;
        QTest::newRow("2.4999") << 2.4999 << true << 2;
        QTest::newRow("2.5001") << 2.5001 << true << 3;
        QTest::newRow("blank reads 0") << std::numeric_limits<double>::quiet_NaN() << true << 0;
        QTest::newRow("largest") << 2147483647.0 << true << 2147483647;
        QTest::newRow("smallest") << -2147483648.0 << true << int(-2147483647 - 1);
        // The range is judged after rounding: 2147483647.4 becomes 2147483647 and fits, while
        // 2147483647.5 goes to the even 2147483648 and is refused.
        QTest::newRow("rounds below the top") << 2147483647.4 << true << 2147483647;
        QTest::newRow("one above") << 2147483648.0 << false << 0;
        QTest::newRow("rounds above the top") << 2147483647.5 << false << 0;
        QTest::newRow("far below") << -1e12 << false << 0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0;
    }
    void wholeNumber() {
        QFETCH(double, value);
        QFETCH(bool, fits);
        QFETCH(int, expected);
        const auto w = CellFormat::wholeNumber(value);
        QCOMPARE(w.has_value(), fits);
        // Rows that do not fit hold no value to read, so their expected 0 is not compared.
        if (fits) QCOMPARE(*w, expected);
    }

    void shownNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << 5.0 << QStringLiteral("5");
        QTest::newRow("hundred") << 100.0 << QStringLiteral("100");
        QTest::newRow("half") << 2.5 << QStringLiteral("2.5");
        QTest::newRow("negative") << -3.0 << QStringLiteral("-3");
        QTest::newRow("no -0") << -0.0 << QStringLiteral("0");
        // The sum is 0.30000000000000004 as a double; 15 significant digits bring it back to 0.3.
        QTest::newRow("15 digits, no binary noise") << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("large whole") << 123456789012345.0 << QStringLiteral("123456789012345");
        QTest::newRow("no group separator") << 1234567.0 << QStringLiteral("1234567");
        QTest::newRow("blank shows nothing") << std::numeric_limits<double>::quiet_NaN() << QString();
    }
    void shownNumber() {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(CellFormat::shownNumber(value), shown);
    }

    void parseNumber() {
        QCOMPARE(*CellFormat::parseNumber(u"12"), 12.0);
        QCOMPARE(*CellFormat::parseNumber(u" -2.5 "), -2.5);
        QCOMPARE(*CellFormat::parseNumber(u"1e3"), 1000.0);
        // Blank text parses successfully to NaN, unlike "abc", which gives no value; == cannot
        // check it because NaN is unequal to itself.
        QVERIFY(std::isnan(*CellFormat::parseNumber(u"  ")));
        QVERIFY(!CellFormat::parseNumber(u"abc"));
        QVERIFY(!CellFormat::parseNumber(u"12abc"));
        QVERIFY(!CellFormat::parseNumber(u"inf"));
        // The largest double is about 1.8e308, so this must be refused instead of turning into
        // infinity.
        QVERIFY(!CellFormat::parseNumber(u"1e400"));
    }

    void cutToWidth() {
        QCOMPARE(CellFormat::cutToWidth(QString(60, u'ж'), 50), QString(50, u'ж'));
        QCOMPARE(CellFormat::cutToWidth(QStringLiteral("abc"), 50), QStringLiteral("abc"));
        // A character outside the basic plane counts once and is never split.
        const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
        // The clef takes two UTF-16 units, so a width of 3 keeps four units; counting units would
        // leave half a pair.
        QCOMPARE(CellFormat::cutToWidth(QStringLiteral("ab") + clef + QStringLiteral("cd"), 3),
                 QStringLiteral("ab") + clef);
    }
};

QTEST_APPLESS_MAIN(CellFormatTest)
#include "CellFormatTest.moc"
