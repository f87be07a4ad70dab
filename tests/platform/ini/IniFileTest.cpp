/*
 * Runs IniFile against real files: a test writes exact bytes, reads or edits them through IniFile,
 * then compares the parsed values or the bytes left on disk. The functions ending in _data supply
 * the rows, and the slot of the same name without the ending runs once for each row. Tests that
 * need one ordinary file share a single path, which is cleared before every run, so no row sees
 * another's content. The failure tests bring on a refusal by the system, collect the message
 * through failureOf, undo what they changed in the process or the folder, and check that the old
 * bytes survived.
 */
#include "platform/Failure.h"
#include "platform/ini/IniFile.h"
#include "support/FailureOf.h"
#include "support/Immutable.h"
#include "support/TmpfsMount.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Windows-1251 bytes of the Cyrillic names the tests use, spelled out so that the expected file
// content does not depend on the encoder under test.
const QByteArray voin = "\xC2\xEE\xE8\xED"_ba;       // Воин
// Three spellings of one name, so that a lookup or a duplicate check can be shown to ignore case
// for Cyrillic as well as for Latin letters.
const QByteArray voinLower = "\xE2\xEE\xE8\xED"_ba;  // воин
const QByteArray voinUpper = "\xC2\xCE\xC8\xCD"_ba;  // ВОИН
const QByteArray mag = "\xCC\xE0\xE3"_ba;            // Маг
// This pair lies outside the run of the other Russian letters: A8 and B8 are 0x10 apart, while C6
// and E6 are 0x20 apart. A case fold that only shifts by 0x20 would pass for the other names and
// fail here.
const QByteArray yozh = "\xB8\xE6"_ba;               // ёж
const QByteArray yozhUpper = "\xA8\xC6"_ba;          // ЁЖ

// Opened without the Text flag, so CR and LF arrive as they are on disk. The marker keeps a file
// that cannot be opened from comparing equal to an empty one.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>"_ba;
    return file.readAll();
}

// Truncation drops the tail of a longer earlier file, and the QFile closes on return, so the bytes
// are out before IniFile opens the path. A failed check here marks the test as failed but leaves
// only this function; the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Both sections hold a Titul key, so an edit that ignores the section shows up. The leading
// comment and the blank line between the sections show what insertion and erasure do with lines
// that are no keys.
const QByteArray sample =
    "; presets\r\n"
    "[" +
    voin +
    "]\r\n"
    "Titul=12\r\n"
    "Stepen=7\r\n"
    "\r\n"
    "[" +
    mag +
    "]\r\n"
    "Titul=3\r\n"_ba;

}  // namespace

class IniFileTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole test object, so subfolders made by some tests stay for the later
    // ones. The checks for leftovers in it therefore list files only.
    QTemporaryDir dir_;
    QString iniPath() const { return dir_.filePath(u"sl.ini"_s); }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Removing a missing file
    // merely returns false, which is ignored. It cannot remove a folder of that name, so a test
    // that makes one has to take it away itself.
    void init() {
        QFile::remove(iniPath());
        QVERIFY(dir_.isValid());
    }

    void readSections_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        // B before A shows that the names are not sorted.
        QTest::newRow("file order") << "[B]\r\n[A]\r\n[" + mag + "]\r\n" << QStringList{u"B"_s, u"A"_s, u"Маг"_s};
        QTest::newRow("duplicates once, first spelling")
            << "[" + voin + "]\r\nS=1\r\n[" + mag + "]\r\n[" + voinUpper + "]\r\n[" + voinLower + "]\r\n"
            << QStringList{u"Воин"_s, u"Маг"_s};
        // Only two of these lines are headers. Blanks before the bracket, inside it and text after
        // it are allowed, giving "Padded" and "A"; a header with no closing bracket, an empty name
        // and commented headers give nothing.
        QTest::newRow("garbage, comments and keys outside sections")
            << "S=5\r\njunk line\r\n; [Hidden]\r\n# [Hidden2]\r\n[Open\r\n  [ Padded ]  tail\r\n[]\r\n[A]x=1\r\n"_ba
            << QStringList{u"Padded"_s, u"A"_s};
        // The last header counts although no line break ends it.
        QTest::newRow("LF endings, no final break") << "[A]\nS=1\n[B]"_ba << QStringList{u"A"_s, u"B"_s};
        // The literal is split after \x98 because a hex escape takes every hex digit that follows,
        // and the A would become part of it. The _ba suffix keeps the embedded zero bytes, where a
        // plain C string would end at the first. Byte 98, which has no character in Windows-1251,
        // is expected back as the code point of the same number.
        QTest::newRow("bytes that are not text") << "\x00\xFF\x98\x01\r\n[\x98"
                                                    "A\x00]\r\n\xFF\xFE=\x00\r\n["_ba +
                                                        yozh + "]\r\n"
                                                 << QStringList{QString(QChar(0x98)) + u"A"_s + QChar(0), u"ёж"_s};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    void readSections() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeBytes(iniPath(), content);
        QCOMPARE(IniFile(iniPath()).ReadSections(), expected);
    }

    // Reading never reports a failure here: no file means no sections and the caller's default. A
    // folder in the file's place reads the same way, but a write to it has to say why it cannot be
    // done.
    void missingOrUnreadableFileReadsAsEmpty() {
        QCOMPARE(IniFile(iniPath()).ReadSections(), QStringList());
        QCOMPARE(IniFile(iniPath()).ReadInteger(u"A"_s, u"S"_s, 7), 7);
        QCOMPARE(IniFile(iniPath()).ReadString(u"A"_s, u"Titul"_s, u"1"_s), u"1"_s);
        // A folder where the file should be.
        QVERIFY(QDir(dir_.path()).mkdir(u"sl.ini"_s));
        QCOMPARE(IniFile(iniPath()).ReadSections(), QStringList());
        const QString message = failureOf([&] { IniFile(iniPath()).WriteInteger(u"A"_s, u"S"_s, 1); });
        QVERIFY2(message.contains(u"не обычный файл"_s), qPrintable(message));
        QVERIFY(QDir(dir_.path()).rmdir(u"sl.ini"_s));
    }

    void readInteger_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");  // the default is always -99
        const QByteArray head = "[" + voin + "]\r\n";
        // Each value becomes the S line of one section, so these rows differ only in the text to
        // be parsed.
        auto row = [&](const char* name, const QByteArray& value, int expected) {
            QTest::newRow(name) << head + "S=" + value + "\r\n" << u"Воин"_s << u"S"_s << expected;
        };
        row("decimal", "42", 42);
        row("negative", "-17", -17);
        row("plus sign", "+8", 8);
        row("blanks around", " \t 5 \t", 5);
        row("int32 min", "-2147483648", INT32_MIN);
        row("int32 max", "2147483647", INT32_MAX);
        // One past the largest int32 gives the default; it is neither clamped to 2147483647 nor
        // wrapped to a negative number.
        row("beyond int32", "2147483648", -99);
        row("hex 0x", "0x1f", 31);
        row("hex 0X", "0X1F", 31);
        row("hex $", "$FF", 255);
        row("hex leading zeros", "$0000000A", 10);
        row("hex int32 max", "0x7FFFFFFF", INT32_MAX);
        // Hex follows the same range as decimal: 0x7FFFFFFF is 2147483647 and is taken, 0x80000000
        // is one more and gives the default instead of turning into INT32_MIN.
        row("hex beyond int32", "0x80000000", -99);
        row("hex without digits", "0x", -99);
        row("hex with sign", "-$10", -99);
        row("hex bad digit", "0x1G", -99);
        row("trailing letters", "12abc", -99);
        row("inner blank", "1 2", -99);
        row("sign alone", "-", -99);
        row("exponent", "1e3", -99);
        // A key without a value counts as no number, so the default is returned; ReadString treats
        // the same line differently and returns the empty text.
        row("empty value", "", -99);
        row("Cyrillic text", voin, -99);
        QTest::newRow("missing key") << head + "L=3\r\n" << u"Воин"_s << u"S"_s << -99;
        QTest::newRow("missing section") << head + "S=3\r\n" << u"Маг"_s << u"S"_s << -99;
        QTest::newRow("key case: l read as L") << head + "l=3\r\n" << u"Воин"_s << u"L"_s << 3;
        QTest::newRow("section case, Cyrillic") << "[" + voinUpper + "]\r\nS=4\r\n" << u"воин"_s << u"S"_s << 4;
        QTest::newRow("section case, Ё") << "[" + yozhUpper + "]\r\nS=4\r\n" << u"ёж"_s << u"S"_s << 4;
        // The lookup settles on the first section of that name and does not go on to the second,
        // so S=2 stays unseen although the first section has no S. Writing picks the same section,
        // so a value written is the value read back.
        QTest::newRow("first of duplicate sections") << head + "L=1\r\n[" + voinLower + "]\r\nS=2\r\n"
                                                     << u"Воин"_s << u"S"_s << -99;
        QTest::newRow("first of duplicate keys") << head + "S=1\r\ns=2\r\n" << u"Воин"_s << u"S"_s << 1;
        // The search for a key has to end at the next header, or a missing key would take its
        // value from a neighbour.
        QTest::newRow("key of the next section not borrowed") << head + "L=1\r\n[" + mag + "]\r\nS=2\r\n"
                                                              << u"Воин"_s << u"S"_s << -99;
        QTest::newRow("key before any section not borrowed") << "S=5\r\n" + head << u"Воин"_s << u"S"_s << -99;
        QTest::newRow("commented key ignored") << head + ";S=5\r\n" << u"Воин"_s << u"S"_s << -99;
        QTest::newRow("LF endings") << "[A]\nS=6\n"_ba << u"a"_s << u"s"_s << 6;
    }
    void readInteger() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, expected);
        writeBytes(iniPath(), content);
        // No row stores -99, so getting it back always means that the default was used and not
        // that a number was parsed.
        QCOMPARE(IniFile(iniPath()).ReadInteger(section, key, -99), expected);
    }

    void readString_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // the default is always "деф"
        QTest::newRow("trimmed") << "[A]\r\nTitul =  12  \r\n"_ba << u"Titul"_s << u"12"_s;
        QTest::newRow("Cyrillic value") << "[A]\r\nName=" + voin + "\r\n" << u"name"_s << u"Воин"_s;
        // The line is split at its first equals sign; later ones belong to the value.
        QTest::newRow("equals sign in value") << "[A]\r\nK=a=b\r\n"_ba << u"K"_s << u"a=b"_s;
        // A key that is there with nothing after the sign yields empty text; the default is kept
        // for a key or section that is missing.
        QTest::newRow("present but empty") << "[A]\r\nTitul=\r\n"_ba << u"Titul"_s << QString();
        QTest::newRow("missing key") << "[A]\r\nTitul=3\r\n"_ba << u"Stepen"_s << u"деф"_s;
        QTest::newRow("missing section") << "[B]\r\nTitul=3\r\n"_ba << u"Titul"_s << u"деф"_s;
    }
    void readString() {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(iniPath(), content);
        // The section is asked for as "a" while the rows write [A], so the rows that find a value
        // also depend on the name matching in either case.
        QCOMPARE(IniFile(iniPath()).ReadString(u"a"_s, key, u"деф"_s), expected);
    }

    void writeInteger_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("after");
        // Both names are given in lower case, yet the file keeps its own spelling and only 12
        // becomes 30. The Titul of the second section must stay at 3.
        QTest::newRow("replaced in place, rest kept")
            << sample << u"воин"_s << u"titul"_s << 30
            << "; presets\r\n[" + voin + "]\r\nTitul=30\r\nStepen=7\r\n\r\n[" + mag + "]\r\nTitul=3\r\n";
        QTest::newRow("key in other case keeps its spelling")
            << "[A]\r\nL=3\r\n"_ba << u"A"_s << u"l"_s << -4 << "[A]\r\nL=-4\r\n"_ba;
        // The text from the first character of the value to the end of the line is replaced: "  S
        // = 5  " becomes "  S = 12", with the indent and the blanks around the sign untouched.
        QTest::newRow("blanks before the value kept, trailing ones dropped")
            << "[A]\r\n  S = 5  \r\n"_ba << u"A"_s << u"S"_s << 12 << "[A]\r\n  S = 12\r\n"_ba;
        QTest::newRow("missing key after the last key, before the blank line")
            << sample << u"Воин"_s << u"S"_s << 5
            << "; presets\r\n[" + voin + "]\r\nTitul=12\r\nStepen=7\r\nS=5\r\n\r\n[" + mag + "]\r\nTitul=3\r\n";
        // With no key to follow, the new line goes straight under the header and ahead of the
        // note, which keeps it within its section.
        QTest::newRow("section without keys gets the key under its header")
            << "[A]\r\n; note\r\n[B]\r\n"_ba << u"a"_s << u"S"_s << 1 << "[A]\r\nS=1\r\n; note\r\n[B]\r\n"_ba;
        // The new name begins with the name of an existing section, so this also shows that whole
        // names are compared, not beginnings.
        QTest::newRow("missing section appended at the end")
            << sample << u"Маг2"_s << u"S"_s << 0 << sample + "[" + mag + "2]\r\nS=0\r\n";
        // The unfinished last line must get its break first; without it the result would be the
        // single line "S=1L=2". The break is CRLF, as in the rest of the file.
        QTest::newRow("no final line break") << "[A]\r\nS=1"_ba << u"A"_s << u"L"_s << 2 << "[A]\r\nS=1\r\nL=2\r\n"_ba;
        QTest::newRow("no final line break, new section")
            << "[A]\r\nS=1"_ba << u"B"_s << u"L"_s << 2 << "[A]\r\nS=1\r\n[B]\r\nL=2\r\n"_ba;
        QTest::newRow("LF file stays LF") << "[A]\nS=1\n"_ba << u"B"_s << u"S"_s << 2 << "[A]\nS=1\n[B]\nS=2\n"_ba;
        QTest::newRow("first of duplicate sections written")
            << "[A]\r\nS=1\r\n[a]\r\nS=2\r\n"_ba << u"A"_s << u"S"_s << 9 << "[A]\r\nS=9\r\n[a]\r\nS=2\r\n"_ba;
        // These bytes have to pass through a write unchanged, so the untouched lines cannot depend
        // on how they decode. The S=1 ahead of the first header is outside any section and must
        // not be taken for the one in A.
        QTest::newRow("garbage and foreign bytes kept byte for byte")
            << "\x00\xFF junk\r\nS=1\r\n[A]\r\n\x98\x98\r\nS=1\r\n[B]\r\n"_ba << u"A"_s << u"S"_s << 2
            << "\x00\xFF junk\r\nS=1\r\n[A]\r\n\x98\x98\r\nS=2\r\n[B]\r\n"_ba;
    }
    void writeInteger() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(QByteArray, after);
        writeBytes(iniPath(), before);
        IniFile(iniPath()).WriteInteger(section, key, value);
        QCOMPARE(readBytes(iniPath()), after);
    }

    // Each key is a separate write through one IniFile object, so every call has to build on what
    // the one before left on disk. The first call finds no file and creates it with CRLF line
    // ends.
    void savePresetCreatesFileThenOverwritesInAnyCase() {
        IniFile ini(iniPath());
        const QStringList keys{u"Titul"_s, u"Stepen"_s, u"S"_s,  u"l"_s,  u"Mt"_s,
                               u"Vn"_s,    u"Z"_s,      u"Vz"_s, u"Vd"_s, u"O"_s};
        const QList<int> first{12, 7, 5, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < keys.size(); ++i) ini.WriteInteger(u"Воин"_s, keys[i], first[i]);
        QCOMPARE(
            readBytes(iniPath()),
            "[" + voin + "]\r\nTitul=12\r\nStepen=7\r\nS=5\r\nl=0\r\nMt=0\r\nVn=0\r\nZ=0\r\nVz=0\r\nVd=0\r\nO=0\r\n");

        const QList<int> second{59, 1, -3, 4, 0, 0, 0, 0, 0, 11};
        for (int i = 0; i < keys.size(); ++i) ini.WriteInteger(u"воин"_s, keys[i], second[i]);
        // The second round named the section in lower case; a single entry in the first spelling
        // shows that it was found again and not appended a second time.
        QCOMPARE(ini.ReadSections(), QStringList{u"Воин"_s});
        QCOMPARE(
            readBytes(iniPath()),
            "[" + voin + "]\r\nTitul=59\r\nStepen=1\r\nS=-3\r\nl=4\r\nMt=0\r\nVn=0\r\nZ=0\r\nVz=0\r\nVd=0\r\nO=11\r\n");
        QCOMPARE(ini.ReadInteger(u"ВОИН"_s, u"L"_s, 0), 4);
        QCOMPARE(ini.ReadString(u"Воин"_s, u"Titul"_s, u"1"_s), u"59"_s);
        // Hidden files are listed too, so a temporary file left by any of the twenty writes would
        // show.
        QVERIFY(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{u"sl.ini"_s});
    }

    // A byte order mark makes the file UTF-8; lines may end in a lone CR. Both read as any other
    // file, and a write keeps the mark, the encoding and the line ends.
    void otherEncodingAndLineEnds_data() {
        // Every "after" is "before" with the same edits: Titul 12 becomes 30, l=2 is added below
        // S, and a third section is appended. Whatever else differs would be a change the write
        // was not asked for.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray bom = "\xEF\xBB\xBF"_ba;
        const QByteArray voin8 = u"Воин"_s.toUtf8(), mag8 = u"Маг"_s.toUtf8(), luchnik8 = u"Лучник"_s.toUtf8();
        const QByteArray luchnik = "\xCB\xF3\xF7\xED\xE8\xEA"_ba;
        QTest::newRow("UTF-8 with its mark") << bom + "[" + voin8 + "]\r\nTitul=12\r\nS=5\r\n[" + mag8 + "]\r\nS=3\r\n"
                                             << bom + "[" + voin8 + "]\r\nTitul=30\r\nS=5\r\nl=2\r\n[" + mag8 +
                                                    "]\r\nS=3\r\n[" + luchnik8 + "]\r\nS=1\r\n";
        // F0 opens a four-byte UTF-8 sequence that the line end cuts short. Were the bytes after
        // it taken as its continuation, the line break and the header below would be lost, so
        // lines must be found regardless of it.
        QTest::newRow("UTF-8, a character cut short at a line's end")
            << bom + "\xF0\r\n[" + voin8 + "]\r\nTitul=12\r\nS=5\r\n[" + mag8 + "]\r\nS=3\r\n"
            << bom + "\xF0\r\n[" + voin8 + "]\r\nTitul=30\r\nS=5\r\nl=2\r\n[" + mag8 + "]\r\nS=3\r\n[" + luchnik8 +
                   "]\r\nS=1\r\n";
        QTest::newRow("CR alone") << "[" + voin + "]\rTitul=12\rS=5\r[" + mag + "]\rS=3\r"
                                  << "[" + voin + "]\rTitul=30\rS=5\rl=2\r[" + mag + "]\rS=3\r[" + luchnik + "]\rS=1\r";
        // The file has CR line ends but none at its close, so a CR has to be supplied before the
        // appended header.
        QTest::newRow("mark and CR alone, no final break")
            << bom + "[" + voin8 + "]\rTitul=12\rS=5\r[" + mag8 + "]\rS=3"
            << bom + "[" + voin8 + "]\rTitul=30\rS=5\rl=2\r[" + mag8 + "]\rS=3\r[" + luchnik8 + "]\rS=1\r";
    }
    void otherEncodingAndLineEnds() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeBytes(iniPath(), before);
        IniFile ini(iniPath());
        QCOMPARE(ini.ReadSections(), (QStringList{u"Воин"_s, u"Маг"_s}));
        QCOMPARE(ini.ReadInteger(u"воин"_s, u"Titul"_s, 0), 12);
        QCOMPARE(ini.ReadInteger(u"Воин"_s, u"S"_s, 0), 5);
        QCOMPARE(ini.ReadString(u"МАГ"_s, u"S"_s, u"-"_s), u"3"_s);
        // One call both replaces a key that exists and adds one that does not; the next call has
        // to create its section.
        ini.WriteIntegers(u"Воин"_s, {{u"Titul"_s, 30}, {u"l"_s, 2}});
        ini.WriteIntegers(u"Лучник"_s, {{u"S"_s, 1}});
        QCOMPARE(readBytes(iniPath()), after);
        QCOMPARE(ini.ReadSections(), (QStringList{u"Воин"_s, u"Маг"_s, u"Лучник"_s}));
        ini.EraseSection(u"Маг"_s);
        QCOMPARE(ini.ReadSections(), (QStringList{u"Воин"_s, u"Лучник"_s}));
        // With a mark, the first three bytes are the mark itself. In the row without one they are
        // the start of the first header, which the erasure of another section must also leave
        // alone.
        QVERIFY(readBytes(iniPath()).startsWith(before.first(3)));
    }

    // Several keys go in with one replacement: a write refused part way leaves none of them.
    void severalKeysAllOrNone() {
        writeBytes(iniPath(), sample);
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the
        // limit return an error, which IniFile can then report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit tight = old;
        // The sample is 57 bytes, so the limit is 77. The new header takes 10 and "Titul=1" with
        // its break 9, which makes 76; the Stepen line would reach 86. Keys saved one by one would
        // thus leave a section with Titul alone.
        tight.rlim_cur = rlim_t(sample.size() + 20);  // room for a key or two, not for ten
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
        std::vector<std::pair<QString, int32_t>> keys;
        for (const char* key : {"Titul", "Stepen", "S", "l", "Mt", "Vn", "Z", "Vz", "Vd", "O"})
            keys.emplace_back(QString::fromLatin1(key), 1);
        const QString message = failureOf([&] { IniFile(iniPath()).WriteIntegers(u"Лучник"_s, keys); });
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit and the handler belong to the whole process, and a failed check returns at
        // once. Both are put back before the checks so that later tests do not run under them.
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(message.contains(u"Файл оставлен без изменений"_s), qPrintable(message));
        QCOMPARE(readBytes(iniPath()), sample);
        // The same call with the limit lifted goes through, so the refusal came from the limit and
        // not from the keys.
        IniFile(iniPath()).WriteIntegers(u"Лучник"_s, keys);
        QCOMPARE(
            readBytes(iniPath()),
            sample +
                "[\xCB\xF3\xF7\xED\xE8\xEA]\r\nTitul=1\r\nStepen=1\r\nS=1\r\nl=1\r\nMt=1\r\nVn=1\r\nZ=1\r\nVz=1\r\nVd=1\r\nO=1\r\n"_ba);
    }

    // What a program killed before its rename left beside the file goes with the next write once
    // it is old; anything else of a similar name stays.
    void oldTemporariesAreRemoved() {
        QTemporaryDir folder;
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        auto put = [&](const QString& name, bool old) {
            writeBytes(folder.filePath(name), "[A]\r\n"_ba);
            QFile file(folder.filePath(name));
            // QFile sets a file time only while the file is open; ReadWrite opens it without
            // cutting its content.
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (old) QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        };
        for (const QString& name : {u"sl.ini.AbCdEf"_s, u"sl.ini.qWERTY"_s, u"sl.ini.xY12zw"_s}) put(name, true);
        // Names the cleanup must leave: another base name, no dot before the ending, a hyphen,
        // seven characters, endings cased like an ordinary word, a folder, and one file too
        // recent. They stand in case-sensitive order because the result is sorted that way before
        // the comparison.
        const QStringList kept{u"other.AbCdEf"_s,  u"sl.ini"_s,        u"sl.ini.AbC-Ef"_s, u"sl.ini.AbCdEfG"_s,
                               u"sl.ini.BACKUP"_s, u"sl.ini.Backup"_s, u"sl.ini.FrEsHh"_s, u"sl.ini.backup"_s,
                               u"sl.ini.dIrEcT"_s, u"sl.iniAAbCdEf"_s};
        for (const QString& name : kept) {
            // This one is not prepared: the write below creates it, and the cleanup happens along
            // with that write.
            if (name == u"sl.ini"_s) continue;
            if (name == u"sl.ini.dIrEcT"_s)
                QVERIFY(QDir(folder.path()).mkdir(name));
            else
                put(name, name != u"sl.ini.FrEsHh"_s);  // one that a running copy may still write
        }
        IniFile(folder.filePath(u"sl.ini"_s)).WriteInteger(u"A"_s, u"S"_s, 1);
        QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // QDir sorts without regard to case by default, which would mix BACKUP, Backup and backup
        // differently from the list above.
        left.sort();
        QCOMPARE(left, kept);
    }

    void eraseSection_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("after");
        // A section reaches from its header to the next one, so its blank line goes with it, while
        // the comment above the header stays.
        QTest::newRow("first section with the lines up to the next header")
            << sample << u"ВОИН"_s << "; presets\r\n[" + mag + "]\r\nTitul=3\r\n";
        QTest::newRow("last section") << sample << u"маг"_s
                                      << "; presets\r\n[" + voin + "]\r\nTitul=12\r\nStepen=7\r\n\r\n";
        // Unlike reading and writing, which use the first section of a name, erasing takes them
        // all. If only the first went, the next duplicate would appear in its place and the name
        // would still be listed.
        QTest::newRow("every duplicate") << "[A]\r\nS=1\r\n[B]\r\nS=2\r\n[a]\r\nS=3\r\n[A]\r\n[C]\r\n"_ba << u"a"_s
                                         << "[B]\r\nS=2\r\n[C]\r\n"_ba;
        QTest::newRow("missing section changes nothing") << sample << u"Лучник"_s << sample;
    }
    void eraseSection() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QByteArray, after);
        writeBytes(iniPath(), before);
        IniFile(iniPath()).EraseSection(section);
        QCOMPARE(readBytes(iniPath()), after);
    }

    // Erasing from a file that does not exist is no failure, and it must not leave an empty file
    // behind.
    void eraseOnMissingFileCreatesNothing() {
        IniFile(iniPath()).EraseSection(u"Воин"_s);
        QVERIFY(!QFile::exists(iniPath()));
    }

    void namesTheFileCannotHold_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("holdable");
        QTest::newRow("Cyrillic") << u"Воин 2"_s << true;
        QTest::newRow("ampersand and inner blanks") << u"Р&Д  x"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("opening bracket") << u"a[b"_s << false;
        QTest::newRow("closing bracket") << u"a]b"_s << false;
        // Written as it stands, this name would close its own header and put a Titul=59 line into
        // the file.
        QTest::newRow("line break injecting keys") << u"x]\r\nTitul=59\r\n[y"_s << false;
        QTest::newRow("lone LF") << u"a\nb"_s << false;
        // Header names are trimmed on reading, so this one would come back as "Воин" and no longer
        // match what was saved. Blanks inside a name are kept, which is why the row with two of
        // them is allowed.
        QTest::newRow("leading blank") << u" Воин"_s << false;
        QTest::newRow("trailing tab") << u"Воин\t"_s << false;
        QTest::newRow("outside Windows-1251") << u"Воин☺"_s << false;
        QTest::newRow("CJK") << u"戦士"_s << false;
    }
    void namesTheFileCannotHold() {
        QFETCH(QString, name);
        QFETCH(bool, holdable);
        // The check and the write have to agree: a name the check accepts can be written and read
        // back, and one it rejects makes the write fail with the file unchanged.
        QCOMPARE(IniFile::canHoldSectionName(name), holdable);
        writeBytes(iniPath(), sample);
        const QString message = failureOf([&] { IniFile(iniPath()).WriteInteger(name, u"S"_s, 1); });
        QCOMPARE(message.isEmpty(), holdable);
        if (holdable) {
            QCOMPARE(IniFile(iniPath()).ReadInteger(name, u"S"_s, 0), 1);
        } else {
            QVERIFY2(message.contains(u"нельзя сохранить"_s), qPrintable(message));
            QCOMPARE(readBytes(iniPath()), sample);
        }
    }

    void hugeFileReadsItsStartAndIsNotWritten() {
        QByteArray content = "[First]\r\nS=3\r\n"_ba;
        content.reserve(IniFile::maxFileSize + 100);
        const QByteArray filler(1000, 'x');
        while (content.size() <= IniFile::maxFileSize) content += filler + "\r\n";
        // The loop ends only once the content is past maxFileSize, so this header starts beyond
        // the part that is read and must not be listed.
        content += "[Beyond]\r\n";
        writeBytes(iniPath(), content);
        IniFile ini(iniPath());
        QCOMPARE(ini.ReadSections(), QStringList{u"First"_s});
        QCOMPARE(ini.ReadInteger(u"First"_s, u"S"_s, 0), 3);
        // The object knows only the start of the file, and a rewrite from that would drop the
        // rest. Both writing and erasing therefore have to refuse.
        const QString message = failureOf([&] { ini.WriteInteger(u"First"_s, u"S"_s, 4); });
        QVERIFY2(message.contains(u"слишком велик"_s), qPrintable(message));
        QVERIFY(!failureOf([&] { ini.EraseSection(u"First"_s); }).isEmpty());
        QVERIFY(readBytes(iniPath()) == content);
    }

    void fullDiskKeepsTheOldFile() {
        const QString folder = dir_.filePath(u"small"_s);
        QVERIFY(QDir().mkpath(folder));
        TmpfsMount tmpfs(folder, "size=64k");
        if (!tmpfs.mounted()) QSKIP("mounting a small tmpfs needs CAP_SYS_ADMIN");
        const QString path = folder + u"/sl.ini"_s;
        writeBytes(path, sample);
        {
            // Fill what is left of the disk.
            QFile filler(folder + u"/filler"_s);
            // Unbuffered, so each block goes to the disk at once and the loop sees the first short
            // or failed write. With a buffer, write could report success for bytes that never
            // found room.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {}
        }
        IniFile ini(path);
        const QString message = failureOf([&] { ini.WriteInteger(u"Воин"_s, u"S"_s, 5); });
        QVERIFY2(message.contains(u"не хватает места"_s), qPrintable(message));
        QCOMPARE(readBytes(path), sample);
        // Nothing but the two known files may remain: a half-written copy would also hold on to
        // space on a disk that is already full.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"filler"_s, u"sl.ini"_s}));
        // Erasing makes the file shorter and still fails here, and the old content has to survive
        // that as well.
        QVERIFY(!failureOf([&] { ini.EraseSection(u"Маг"_s); }).isEmpty());
        QCOMPARE(readBytes(path), sample);

        // With space free again the same object writes successfully, so an earlier failure leaves
        // nothing in it that blocks later saves.
        QVERIFY(QFile::remove(folder + u"/filler"_s));
        ini.WriteInteger(u"Воин"_s, u"S"_s, 5);
        QCOMPARE(ini.ReadInteger(u"Воин"_s, u"S"_s, 0), 5);
    }

    void refusedWriteKeepsTheOldFile() {
        // The same fault without root: a file size limit makes the write fail part way.
        writeBytes(iniPath(), sample);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit tight = old;
        // 16 bytes is less than the 57 of the sample, so no complete new version of the file can
        // be written.
        tight.rlim_cur = 16;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
        const QString message = failureOf([&] { IniFile(iniPath()).WriteInteger(u"Воин"_s, u"S"_s, 5); });
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        // The message has to carry both the outcome, that the file was left unchanged, and the
        // system's reason.
        QVERIFY2(message.contains(u"Файл оставлен без изменений"_s), qPrintable(message));
        QVERIFY2(message.contains(u"больше, чем разрешено"_s), qPrintable(message));
        QCOMPARE(readBytes(iniPath()), sample);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"sl.ini"_s});
    }

    void readOnlyFolderRefusesSaveAndDelete() {
        const QString folder = dir_.filePath(u"locked"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/sl.ini"_s;
        // Two ways to get a folder that refuses writes: a tmpfs remounted read-only where mounting
        // is allowed, otherwise permission bits. In either case the sample has to be written
        // before the folder is closed.
        TmpfsMount tmpfs(folder, "size=64k");
        if (tmpfs.mounted()) {
            writeBytes(path, sample);
            QVERIFY(tmpfs.remountReadOnly());
        } else {
            writeBytes(path, sample);
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Root is not held back by permission bits. If the folder still counts as writable,
            // the refusal cannot be produced and the test is skipped.
            if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
                QSKIP("cannot make a folder read-only here (root without mount rights)");
        }
        IniFile ini(path);
        // A read-only disk is named as such, not blamed on the file or the folder.
        const QString expected = tmpfs.mounted() ? u"диск доступен только для чтения"_s : u"только для чтения"_s;
        const QString saveMessage = failureOf([&] { ini.WriteInteger(u"Воин"_s, u"S"_s, 5); });
        QVERIFY2(saveMessage.contains(expected), qPrintable(saveMessage));
        const QString eraseMessage = failureOf([&] { ini.EraseSection(u"Воин"_s); });
        QVERIFY2(eraseMessage.contains(expected), qPrintable(eraseMessage));
        // Creating a file that was not there has to fail with the same reason as changing an
        // existing one.
        const QString newFileMessage =
            failureOf([&] { IniFile(folder + u"/new.ini"_s).WriteInteger(u"A"_s, u"S"_s, 1); });
        QVERIFY2(newFileMessage.contains(expected), qPrintable(newFileMessage));
        QCOMPARE(readBytes(path), sample);
        QCOMPARE(ini.ReadSections(), (QStringList{u"Воин"_s, u"Маг"_s}));
        // Without write permission on the folder its entries cannot be deleted, and the temporary
        // folder around it could not be cleaned up at the end.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void readOnlyFileRefusesSaveAndDelete() {
        writeBytes(iniPath(), sample);
        QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::ReadOwner));
        bool immutable = false;
        // Write access in spite of the read-only bits means the test runs as root; the immutable
        // flag stops root too, so it takes over as the obstacle.
        if (::access(QFile::encodeName(iniPath()).constData(), W_OK) == 0) {
            immutable = setImmutable(iniPath(), true);
            if (!immutable) QSKIP("cannot make a file read-only here (root without the immutable flag)");
        }
        IniFile ini(iniPath());
        const QString saveMessage = failureOf([&] { ini.WriteInteger(u"Воин"_s, u"S"_s, 5); });
        const QString eraseMessage = failureOf([&] { ini.EraseSection(u"Воин"_s); });
        // Undone before the checks, since a failed one returns at once and an immutable file could
        // not be removed for the next test.
        if (immutable) setImmutable(iniPath(), false);
        QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY2(saveMessage.contains(u"файл доступен только для чтения"_s), qPrintable(saveMessage));
        QVERIFY2(eraseMessage.contains(u"файл доступен только для чтения"_s), qPrintable(eraseMessage));
        // The folder is writable here, and replacing a file by a rename asks permission of the
        // folder, not of the file. The refusal therefore has to come from regard for the file's
        // own state.
        QCOMPARE(readBytes(iniPath()), sample);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"sl.ini"_s});
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(IniFileTest)
#include "IniFileTest.moc"
