/*
 * Checks parseWholeNumber through a table of texts, each with a verdict and an expected value, and
 * then the saturating sum and difference at both ends of the 32-bit range. The table fixes the
 * accepted form: leading blanks, one sign and leading zeros pass, while anything after the digits
 * makes the whole text invalid.
 */
#include "platform/text/WholeNumber.h"
#include <QTest>

class WholeNumberTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QStringLiteral("12") << true << 12;
        QTest::newRow("leading zeros") << QStringLiteral("007") << true << 7;
        QTest::newRow("blanks and plus") << QStringLiteral("  +5") << true << 5;
        QTest::newRow("negative") << QStringLiteral("-3") << true << -3;
        QTest::newRow("max") << QStringLiteral("2147483647") << true << INT32_MAX;
        QTest::newRow("min") << QStringLiteral("-2147483648") << true << INT32_MIN;
        QTest::newRow("beyond max") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("beyond min") << QStringLiteral("-2147483649") << false << 0;
        // 23 digits, more than even a 64-bit integer holds, so widening the running total alone
        // would not catch this overflow.
        QTest::newRow("very long") << QStringLiteral("99999999999999999999999") << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("sign only") << QStringLiteral("-") << false << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0;
        QTest::newRow("trailing blank") << QStringLiteral("5 ") << false << 0;
        QTest::newRow("inner blank") << QStringLiteral("1 2") << false << 0;
        QTest::newRow("hex") << QStringLiteral("0x10") << false << 0;
        QTest::newRow("fraction") << QStringLiteral("1.5") << false << 0;
        // U+0661 is a decimal digit to Unicode, so a parser that asks QChar::isDigit would let it
        // through; just 0 to 9 count here.
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661") << false << 0;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto parsed = parseWholeNumber(text);
        QCOMPARE(parsed.has_value(), valid);
        // The 0 in the invalid rows is a filler: an empty result has no value to read.
        if (valid) QCOMPARE(*parsed, value);
    }

    void saturates() {
        QCOMPARE(addSaturated(INT32_MAX, 1), INT32_MAX);
        QCOMPARE(addSaturated(INT32_MIN, -1), INT32_MIN);
        QCOMPARE(subSaturated(INT32_MIN, 1), INT32_MIN);
        QCOMPARE(addSaturated(2, 3), 5);
    }
};

QTEST_APPLESS_MAIN(WholeNumberTest)
#include "WholeNumberTest.moc"
