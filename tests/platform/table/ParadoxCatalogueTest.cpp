// Paradox tables read through the reader process: field types, code pages and blanks as
// pxlib's writer makes them, damaged files refused with their reason, and a reader that
// crashes, hangs or talks nonsense refused cleanly.
#include "platform/Failure.h"
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/ReaderProcess.h"
#include "support/Fixture.h"
#include "support/ParadoxWriter.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// Field type codes, handed to the writer, compared with what fields() reports, and in one damage
// case patched straight into a header.
constexpr int kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kNumber = 0x06, kBcd = 0x17;

// One record as "cell|cell|...": "-" blank, "?" unread, numbers in 'g' form, texts in quotes.
QString describe(const ParadoxCatalogue& t) {
    QStringList cells;
    for (int c = 0; c < int(t.fields().size()); ++c) {
        switch (t.cell(c)) {
        case ParadoxCatalogue::Cell::Blank: cells << QStringLiteral("-"); break;
        case ParadoxCatalogue::Cell::Unread: cells << QStringLiteral("?"); break;
        // Seventeen digits are enough to tell any two doubles apart, while short values stay
        // short: 2.5 gives "2.5" and 2147483647 has no exponent.
        case ParadoxCatalogue::Cell::Number: cells << QString::number(t.number(c), 'g', 17); break;
        case ParadoxCatalogue::Cell::Text: cells << QLatin1Char('"') + t.text(c) + QLatin1Char('"'); break;
        }
    }
    return cells.join(QLatin1Char('|'));
}

// Every record described, or "FAIL reason" where the reading stopped.
QStringList readAll(const QString& path) {
    QStringList out;
    try {
        auto t = ParadoxCatalogue::open(path);
        while (t->next()) out << describe(*t);
        // Adds an extra line when the reading ends without an error but at another record than the
        // header's count, so that a comparison of the list notices it.
        if (t->RecNo() != t->RecordCount()) out << QStringLiteral("COUNT %1").arg(t->RecordCount());
    } catch (const Failure& e) {
        // Records read before the failure stay in the list ahead of this line. A list holding only
        // the FAIL line therefore means that no record was given out.
        out << QStringLiteral("FAIL ") + e.message();
    }
    return out;
}

// The bytes go through uint8_t because char may be signed, and a byte from 0x80 up would otherwise
// fill the upper bits with ones.
uint16_t u16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }
// Low byte first, as the header stores its numbers: 1251 is 0x04E3 and becomes E3 04.
QByteArray le16(int v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xff);
    b[1] = char((v >> 8) & 0xff);
    return b;
}
// The low half comes first, so 0x12345678 becomes 78 56 34 12.
QByteArray le32(int v) { return le16(v & 0xffff) + le16((v >> 16) & 0xffff); }

}

// The tests share one temporary directory and tell their files apart by name. They also share the
// reader program, which is set for the whole class, so a test that changes it must put the real
// one back.
class ParadoxCatalogueTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString file(const QString& name) const { return dir_.filePath(name); }

    // Three records of a name and two numbers, for the damaged cases.
    QString small(const QString& name) {
        // One record takes 20 + 8 = 28 bytes, a number that the damage cases build on.
        const QString path = file(name);
        writeParadoxTable(path, {{QStringLiteral("Name"), kAlpha, 20}, {QStringLiteral("TrS"), kNumber, 8}},
                          {{QStringLiteral("Меч"), 1.0}, {QStringLiteral("Щит"), 2.0}, {QStringLiteral("Шлем"), 3.0}});
        return path;
    }

    // A script that stands in for the reader.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = file(name);
        QFile f(path);
        // qFatal and not QVERIFY, because QVERIFY leaves by a plain return and this function has
        // to return a path.
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closed before anyone starts it, so that the whole script is on disk; without the execute
        // permission set next it could not be started.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER)); }

    void readsFieldTypesAndBlanks();
    void decodesTheHeadersCodePage_data();
    void decodesTheHeadersCodePage();
    void readsManyRecordsInOrder();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void toldApartByHeader();
    void refusesWhatTheReaderGetsWrong_data();
    void refusesWhatTheReaderGetsWrong();
    void stopsAReaderBeyondItsLimits_data();
    void stopsAReaderBeyondItsLimits();
};

void ParadoxCatalogueTest::readsFieldTypesAndBlanks() {
    const QString path = file(QStringLiteral("types.db"));
    // Longer than fifty characters but within the field's 70 bytes, as the code page takes one
    // byte for each character.
    const QString longName = QStringLiteral("Очень длинное имя предмета, которое длиннее пятидесяти знаков");
    QVERIFY(longName.size() > 51);
    writeParadoxTable(path,
                      {{QStringLiteral("Name"), kAlpha, 70},
                       {QStringLiteral("Short"), kShort, 2},
                       {QStringLiteral("Long"), kLong, 4},
                       {QStringLiteral("Number"), kNumber, 8},
                       {QStringLiteral("Money"), kBcd, 2},
                       {QStringLiteral("When"), kDate, 4}},
                      {{longName, -7.0, 2147483647.0, 2.5, 12.25, {}},
                       {{}, {}, {}, {}, {}, {}},
                       {QStringLiteral("ноль"), 0.0, -2147483647.0, -0.5, -3.5, {}}});
    auto t = ParadoxCatalogue::open(path);
    QCOMPARE(t->RecordCount(), 3);
    QCOMPARE(t->fields().size(), size_t(6));
    QCOMPARE(t->fields()[4].type, kBcd);
    // The column is found although the case differs, "number" for "Number"; a name the table lacks
    // gives -1.
    QCOMPARE(t->column(u"number"), 3);
    QCOMPARE(t->column(u"Rang"), -1);
    QVERIFY(t->next());
    // The date column reads as "?" and not as blank, although no value was written to it: its type
    // is reported as unread in every record.
    QCOMPARE(describe(*t), QLatin1Char('"') + longName + QStringLiteral("\"|-7|2147483647|2.5|12.25|?"));
    QVERIFY(t->next());
    // A blank stays blank whatever the type, a zero stays a zero.
    QCOMPARE(describe(*t), QStringLiteral("-|-|-|-|-|?"));
    QVERIFY(t->next());
    QCOMPARE(describe(*t), QStringLiteral("\"ноль\"|0|-2147483647|-0.5|-3.5|?"));
    QCOMPARE(t->RecNo(), 3);
    // Asked twice, since next() must go on returning false once the end has been reached.
    QVERIFY(!t->next());
    QVERIFY(!t->next());
}

void ParadoxCatalogueTest::decodesTheHeadersCodePage_data() {
    QTest::addColumn<int>("codePage");
    QTest::newRow("Windows-1251") << 1251;
    QTest::newRow("DOS 866") << 866;
    QTest::newRow("none named: Windows-1251") << 0;
}

void ParadoxCatalogueTest::decodesTheHeadersCodePage() {
    QFETCH(int, codePage);
    const QString path = file(QStringLiteral("cp%1.db").arg(codePage));
    // Ё and № lie apart from the run of ordinary letters and at different bytes in the two pages:
    // A8 and B9 in Windows-1251, F0 and FC in DOS 866. A mixed-up page would show at once.
    const QString name = QStringLiteral("Ёжик в тумане №1, щит");
    // The writer encodes as the page says; an unnamed page is written as Windows-1251.
    writeParadoxTable(path, {{QStringLiteral("Name"), kAlpha, 50}}, {{name}}, codePage == 0 ? 1251 : codePage);
    // Clears the code page in the header after the text has been written as Windows-1251.
    // codePage() then reports the 0 as it stands, while the text must still decode.
    if (codePage == 0) patchFile(path, 0x6A, le16(0));
    auto t = ParadoxCatalogue::open(path);
    QCOMPARE(t->codePage(), codePage);
    QVERIFY(t->next());
    QCOMPARE(t->text(0), name);
}

void ParadoxCatalogueTest::readsManyRecordsInOrder() {
    const QString path = file(QStringLiteral("many.db"));
    const int count = 100000;
    // Each record carries its number twice, padded in the name and as TrS: record 42 is "Предмет
    // 000042" with TrS 42. A lost, doubled or swapped record is caught at the first place it
    // occurs.
    writeParadoxTable(path, paradoxItemFields(), count, [](int r) {
        return paradoxItem(QStringLiteral("Предмет %1").arg(r, 6, 10, QLatin1Char('0')), {{"TrS", double(r)}});
    });
    auto t = ParadoxCatalogue::open(path);
    QCOMPARE(t->RecordCount(), count);
    const int name = t->column(u"Name"), trs = t->column(u"TrS");
    int seen = 0;
    while (t->next()) {
        if (t->text(name) != QStringLiteral("Предмет %1").arg(seen, 6, 10, QLatin1Char('0')) || t->number(trs) != seen)
            QFAIL(qPrintable(QStringLiteral("record %1 reads %2").arg(seen).arg(describe(*t))));
        ++seen;
    }
    // The loop alone would accept a reading that stops early.
    QCOMPARE(seen, count);
}

// The damage is only a keyword, which the test turns into a patch of the file; the reason is the
// complete message expected.
void ParadoxCatalogueTest::refusesDamagedFiles_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("block size not whole records") << "used 7"
                                                  << "повреждён блок данных 1";
    QTest::newRow("block chain in a circle") << "loop"
                                             << "повреждён блок данных 1";
    QTest::newRow("wrong record size") << "record size"
                                       << "в заголовке размер записи 29 байт, а поля занимают 28";
    QTest::newRow("more records claimed than the blocks hold")
        << "records 4"
        << "в заголовке указано записей: 4, а в блоках данных их 3";
    QTest::newRow("fewer records claimed") << "records 2"
                                           << "в заголовке указано записей: 2, а в блоках данных их 3";
    QTest::newRow("file cut short") << "cut"
                                    << "файл обрезан: в нём нет всех 1 блоков данных, что указаны в заголовке";
    QTest::newRow("password") << "encrypted"
                              << "таблица Paradox защищена паролем";
    QTest::newRow("an index, not a table") << "kind 1"
                                           << "это не таблица Paradox, а её индекс или другой служебный файл";
    QTest::newRow("field of impossible length") << "field"
                                                << "в заголовке повреждено описание поля 2";
    QTest::newRow("table name without its end") << "name"
                                                << "заголовок таблицы Paradox повреждён";
}

// Starts from a sound table of one block, does one kind of damage to it and expects the reading to
// fail with the given reason before any record is given out.
void ParadoxCatalogueTest::refusesDamagedFiles() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QString path = small(QStringLiteral("damaged.db"));
    const QByteArray bytes = fileBytes(path);
    // The header's length stands at byte 2 and the block size in kilobytes at byte 5. Together
    // they give the place of the first block, which several patches need.
    const int headerSize = u16(bytes, 2);
    const int blockSize = uint8_t(bytes[5]) * 1024;
    QCOMPARE(bytes.size(), headerSize + blockSize);  // the writer made one block
    // Offset 4 in the block holds how much of it is used; 7 is no multiple of the 28-byte record.
    if (damage == QLatin1String("used 7")) patchFile(path, headerSize + 4, le16(7));
    // The first word of a block names the next one, so block 1 now follows itself and a reader
    // that trusted the chain would never end.
    if (damage == QLatin1String("loop")) patchFile(path, headerSize, le16(1));
    if (damage == QLatin1String("record size")) patchFile(path, 0, le16(29));
    if (damage == QLatin1String("records 4")) patchFile(path, 6, le32(4));
    if (damage == QLatin1String("records 2")) patchFile(path, 6, le32(2));
    // A single missing byte is enough, as the only block is then no longer whole.
    if (damage == QLatin1String("cut")) QVERIFY(QFile::resize(path, headerSize + blockSize - 1));
    if (damage == QLatin1String("encrypted")) patchFile(path, 0x25, le32(0x12345678));
    if (damage == QLatin1String("kind 1")) patchFile(path, 4, QByteArray(1, '\1'));
    // Field descriptions are two bytes each, type and then length, so the second starts at 0x78 +
    // 2. The patch writes 06 05, a number field of 5 bytes where 8 are needed.
    if (damage == QLatin1String("field")) patchFile(path, 0x78 + 2, le16(kNumber | (5 << 8)));
    // The name's room of a version 7 table, after two field descriptions and three pointers.
    if (damage == QLatin1String("name")) patchFile(path, 0x78 + 2 * 2 + 4 + 2 * 4, QByteArray(261, 'x'));
    QCOMPARE(readAll(path), QStringList{QStringLiteral("FAIL ") + reason});
}

void ParadoxCatalogueTest::toldApartByHeader() {
    QVERIFY(ParadoxCatalogue::isParadoxFile(small(QStringLiteral("table.db"))));
    const QString sqlite = file(QStringLiteral("sqlite.db"));
    runSql(sqlite, QStringLiteral("CREATE TABLE Shmot(Name TEXT);"));
    QVERIFY(!ParadoxCatalogue::isParadoxFile(sqlite));
    // A header of nothing but zeros must not pass, and neither must 0x40 bytes of arbitrary text.
    QVERIFY(!ParadoxCatalogue::isParadoxHeader(QByteArray(0x58, '\0')));
    QVERIFY(!ParadoxCatalogue::isParadoxHeader(QByteArray(0x40, 'x')));
}

void ParadoxCatalogueTest::refusesWhatTheReaderGetsWrong_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    // A sound beginning of the reader's output: one record is promised, with one text field of 5
    // bytes called Name. The cases below continue it, each with one thing wrong. The doubled
    // backslashes leave the line breaks to the shell's printf.
    const QByteArray head = "printf 'ZPX 1\\ntable 1251 1 1\\nfield 1 5 4\\nName\\n'";
    QTest::newRow("nonsense") << QByteArray("echo hello") << "программа чтения таблицы выдала неверные данные";
    // One record was promised and none comes before the end.
    QTest::newRow("a record too few") << head + "; printf 'end\\n'"
                                      << "программа чтения таблицы выдала неверные данные";
    // The text announces 6 bytes and the field holds 5.
    QTest::newRow("text longer than its field") << head + "; printf 'rt6:abcdef\\nend\\n'"
                                                << "программа чтения таблицы выдала неверные данные";
    // The sixteen hex digits are the double 1.0, well formed in itself but not allowed in a text
    // field.
    QTest::newRow("a number in a text field") << head + "; printf 'rn3ff0000000000000\\nend\\n'"
                                              << "программа чтения таблицы выдала неверные данные";
    QTest::newRow("bytes after the end") << head + "; printf 'rt2:ab\\nend\\nmore'"
                                         << "программа чтения таблицы выдала неверные данные";
    // The output is complete and correct here; the exit code alone must make the reading fail.
    QTest::newRow("end, but a failing exit") << head + "; printf 'rt2:ab\\nend\\n'; exit 3"
                                             << "программа чтения таблицы выдала неверные данные";
    // The shell sends the signal to itself through $$, so the reader process really dies of signal
    // 11 in the middle of a record.
    QTest::newRow("crash in the middle") << head + "; printf 'r'; kill -SEGV $$"
                                         << "программа чтения аварийно завершилась (сигнал 11)";
    // An error the reader reports in the proper form is turned into its own message, with the
    // block number 9 carried over.
    QTest::newRow("its own error") << QByteArray("printf 'ZPX 1\\nerror block 9 0\\n'; exit 1")
                                   << "повреждён блок данных 9";
    QTest::newRow("an error it does not know") << QByteArray("printf 'ZPX 1\\nerror oops 0 0\\n'; exit 1")
                                               << "программа чтения таблицы выдала неверные данные";
}

void ParadoxCatalogueTest::refusesWhatTheReaderGetsWrong() {
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    const QString table = small(QStringLiteral("fine.db"));
    ParadoxCatalogue::setReaderProgram(script(QStringLiteral("fake-reader"), body));
    const QStringList got = readAll(table);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the fake reader to the tests that follow. readAll catches the Failure, so this line is
    // reached.
    ParadoxCatalogue::setReaderProgram(QStringLiteral(ZORVIK_PARADOX_READER));
    // Only the last line counts, since records may have been described before the fault was found.
    QCOMPARE(got.last(), QStringLiteral("FAIL ") + reason);
}

void ParadoxCatalogueTest::stopsAReaderBeyondItsLimits_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<bool>("waits");  // the caller got control back while the reader was silent
    QTest::addColumn<QString>("reason");
    // exec puts sleep in the place of the shell, so the process to be stopped is the silent one
    // itself and not a child that would outlive it.
    QTest::newRow("hangs") << QByteArray("exec /bin/sleep 60") << 1000 << true << "программа чтения не ответила за 1 с";
    // Closing the standard output ends the reading while the process lives on, so it is finish()
    // that has to give up waiting.
    QTest::newRow("hangs after its output") << QByteArray("printf 'x'; exec /bin/sleep 60 >&-") << 1000 << false
                                            << "программа чтения не завершилась за 1 с";
    // The idle limit is set well above the one second of processor time, so that the processor
    // limit is what stops this loop.
    QTest::newRow("spins") << QByteArray("while :; do :; done") << 8000 << true
                           << "программа чтения работала слишком долго и была остановлена";
    // Each round prints 1000 digits, so the limit of 100000 bytes is passed after about a hundred
    // rounds.
    QTest::newRow("talks too much") << QByteArray("while :; do printf '%01000d' 0; done") << 1000 << false
                                    << "программа чтения выдала больше данных, чем может быть в таком файле";
    // The empty body tells the test to name a file that does not exist.
    QTest::newRow("no such program") << QByteArray() << 1000 << false << "не удалось запустить программу чтения";
}

void ParadoxCatalogueTest::stopsAReaderBeyondItsLimits() {
    QFETCH(QByteArray, body);
    QFETCH(int, idleMs);
    QFETCH(bool, waits);
    QFETCH(QString, reason);
    ReaderLimits limits;
    limits.idleMs = idleMs;
    limits.cpuSeconds = 1;
    limits.outputBytes = 100000;
    const QString program = body.isEmpty() ? file(QStringLiteral("missing")) : script(QStringLiteral("limited"), body);
    QString failure;
    QElapsedTimer timer;
    timer.start();
    try {
        // Starting is inside the outer try because a missing program may already fail here, before
        // anything is read.
        auto p = ReaderProcess::start(program, QStringLiteral("x"), limits);
        char buffer[4096];
        int slices = 0;
        try {
            // Reads until the output ends, counting how often the waiting calls back; finish()
            // then has to see the process exit.
            while (p->read(buffer, sizeof buffer, [&] { ++slices; }) > 0) {}
            p->finish({});
        } catch (const Failure&) {
            // A silent reader is waited for in slices, each one a chance to paint.
            if (waits) QVERIFY(slices > 10);
            // Passed on so that the outer handler records the message. If nothing is thrown at
            // all, failure stays empty and matches none of the reasons.
            throw;
        }
    } catch (const Failure& e) {
        failure = e.message();
    }
    QCOMPARE(failure, reason);
    // The allowance is the idle limit plus three seconds: 4 s for most cases and 11 s for the
    // spinning one. A sleeping reader that was simply waited for would take 60 s.
    QVERIFY2(timer.elapsed() < idleMs + 3000, "the limits stopped the reader late");
}

QTEST_MAIN(ParadoxCatalogueTest)
#include "ParadoxCatalogueTest.moc"
