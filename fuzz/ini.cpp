// The preset file read and changed in place. The input makes the file's bytes and a few
// writes and erasures; after each of them:
// - a value that was written reads back as written, and a refused write leaves the bytes;
// - no other section's or key's value changes, sections keep their order;
// - lines the call does not touch are still there, in order;
// - ReadInteger reads exactly the values its rules allow (checked with std::from_chars).
#include "FuzzSupport.h"
#include "platform/Failure.h"
#include "platform/ini/IniFile.h"
#include <QMap>
#include <QPair>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Splits the input into a short script of choices and the bytes of the preset file, then runs up
// to three writes or erasures through one IniFile. Before each operation it keeps the file's
// bytes, the section list and a Snapshot of values; afterwards it reads them again and compares.
// What to expect is worked out apart from IniFile: keptInOrder judges lines, integerOf numbers and
// same names. The file on disk carries state from one operation to the next, so later ones start
// from what earlier ones left.
const QString kMissing = QStringLiteral("\n(missing)");  // no value read from a line can hold "\n"
constexpr qsizetype kMaxNames = 3;                       // each read opens the file anew: keep the reads per input few

// Names that differ only in case count as one, Cyrillic included: «Воин» and «ВОИН» are the same
// section.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString decode1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251");
    // decode() gives a lazy result that refers to the decoder; the return turns it into a QString
    // while the decoder still lives.
    return decoder.decode(bytes);
}

// The lines as the reader has them: after a UTF-8 byte order mark, each ended by CR LF, LF or a
// lone CR.
QList<QByteArray> linesOf(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < data.size()) {
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
        lines << data.sliced(pos, end - pos);
        // On CR LF, end moves on to the LF so that the next line starts after both bytes.
        // "a\r\n\nb" gives "a", "" and "b"; a break at the very end of the data adds no empty
        // line.
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

// Whether `inner`, less at most `dropped` of its lines, stands in `outer` in the same order:
// the longest common subsequence, since a line can stand in a file more than once.
bool keptInOrder(const QList<QByteArray>& inner, const QList<QByteArray>& outer, qsizetype dropped) {
    // previous[j] is the length of the longest common subsequence of the inner lines handled so
    // far and the first j lines of outer. Two rows are enough, and column 0 stays 0 in both.
    std::vector<qsizetype> previous(size_t(outer.size()) + 1, 0), current(previous.size(), 0);
    for (const QByteArray& line : inner) {
        for (qsizetype j = 0; j < outer.size(); ++j)
            current[size_t(j) + 1] =
                line == outer[j] ? previous[size_t(j)] + 1 : std::max(previous[size_t(j) + 1], current[size_t(j)]);
        std::swap(previous, current);
    }
    // With 5 inner lines and dropped = 1, a common subsequence of 4 passes and one of 3 does not.
    return previous.back() >= inner.size() - dropped;
}

// Key names as they stand in the file, to read and write existing keys.
QStringList keysIn(const QByteArray& data) {
    QStringList keys;
    for (const QByteArray& line : linesOf(data)) {
        const QString text = decode1251(line).trimmed();
        const qsizetype eq = text.indexOf(u'=');
        // The emptiness test must come before text[0]. eq is -1 for a line without "=" and 0 for
        // one without a key; neither names a key.
        if (text.isEmpty() || text[0] == u'[' || text[0] == u';' || text[0] == u'#' || eq <= 0) continue;
        const QString key = text.first(eq).trimmed();
        if (!key.isEmpty() && !keys.contains(key, Qt::CaseInsensitive)) keys << key;
        if (keys.size() == kMaxNames) break;
    }
    return keys;
}

// from_chars takes a minus sign itself, so signs are refused here; otherwise "--5" or "$-5" would
// pass as numbers. Comparing end with the end of the text refuses trailing characters, as in
// "12a", and a value beyond 64 bits comes back as an error.
std::optional<int64_t> fromChars(const std::string& digits, int base) {
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
    int64_t v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

// What ReadInteger should make of a value: decimal with a sign, or "0x"/"0X"/"$" and hex.
std::optional<int32_t> integerOf(const QString& value) {
    for (QChar c : value)
        if (c.unicode() > 0x7f) return std::nullopt;
    std::string s = value.toStdString();
    std::optional<int64_t> v;
    if (s.starts_with('$')) {
        v = fromChars(s.substr(1), 16);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        v = fromChars(s.substr(2), 16);
    } else {
        // A sign goes with decimal only: "-0x10" lands here, loses its minus and then fails at the
        // "x".
        bool negative = false;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            negative = s[0] == '-';
            s.erase(0, 1);
        }
        v = fromChars(s, 10);
        // fromChars gives no negative numbers, so this negation cannot overflow.
        if (v && negative) v = -*v;
    }
    // Working in 64 bits lets "-2147483648" through while "2147483648" is refused, and "$FFFFFFFF"
    // is 4294967295, out of range, instead of wrapping to -1.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(*v);
}

using Snapshot = QMap<QPair<QString, QString>, QString>;

// The map's keys are case-sensitive, so two spellings of one name get an entry each; comparisons
// between entries and names must go through same().
Snapshot snapshot(const IniFile& ini, const QStringList& sections, const QStringList& keys) {
    Snapshot s;
    for (const QString& section : sections)
        for (const QString& key : keys) s[{section, key}] = ini.ReadString(section, key, kMissing);
    return s;
}

// The bytes with line breaks and other controls escaped, for a report.
QString shown(const QByteArray& bytes) {
    QString out;
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        out += b >= 0x20 && b < 0x7f && b != '\\' ? QString(QLatin1Char(char(b)))
                                                  : QStringLiteral("\\x%1").arg(b, 2, 16, QChar(u'0'));
    }
    return out;
}

QString where(const QString& section, const QString& key) { return QStringLiteral("[%1] %2").arg(section, key); }

void checkIntegers(const IniFile& ini, const Snapshot& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Two different defaults tell a stored number from a fallback: a stored 1 reads as 1 both
        // times, while a missing or unfit value reads as 1 and then 2.
        const int32_t a = ini.ReadInteger(it.key().first, it.key().second, 1);
        const int32_t b = ini.ReadInteger(it.key().first, it.key().second, 2);
        const std::optional<int32_t> want = it.value() == kMissing ? std::nullopt : integerOf(it.value());
        const QString detail = where(it.key().first, it.key().second) +
                               QStringLiteral(" = «%1»: read %2/%3").arg(it.value()).arg(a).arg(b);
        if (want)
            FUZZ_EXPECT(a == *want && b == *want, detail);
        else
            FUZZ_EXPECT(a == 1 && b == 2, detail);
    }
}

void checkSections(const QStringList& sections) {
    for (qsizetype i = 0; i < sections.size(); ++i) {
        FUZZ_EXPECT(!sections[i].isEmpty(), sections.join(u'|'));
        for (qsizetype j = 0; j < i; ++j) FUZZ_EXPECT(!same(sections[i], sections[j]), sections.join(u'|'));
    }
}

// A name made by the fuzzer: Windows-1251 bytes, or UTF-8 (which reaches beyond the code page).
QString fuzzedName(FuzzedDataProvider& in) {
    const bool utf8 = in.ConsumeBool();
    const std::string bytes = in.ConsumeRandomLengthString(24);
    return utf8 ? QString::fromStdString(bytes) : decode1251(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// One byte decides both the source and the case: below 96 a name from the file, if there is one,
// below 160 a plain one, and from 160 a fuzzed one. An odd byte makes a listed name upper case: 7
// with three known names picks index 1, in capitals.
QString pick(FuzzedDataProvider& in, const QStringList& known, const QStringList& plain) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    QString name;
    if (how < 96 && !known.isEmpty())
        name = known[how % known.size()];
    else if (how < 160)
        name = plain[how % plain.size()];
    else
        return fuzzedName(in);
    return (how & 1) ? name.toUpper() : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int operations = 1 + in.ConsumeIntegralInRange(0, 2);
    const bool noFile = in.ConsumeIntegralInRange(0, 15) == 0;
    // The provider takes integers from the end of the input and strings from the front. A seed is
    // therefore the script, a backslash with some other byte to end it, the file's contents, then
    // one byte for noFile and one for operations.
    const std::string ops = in.ConsumeRandomLengthString(96);
    const std::vector<uint8_t> content = in.ConsumeRemainingBytes<uint8_t>();
    FuzzedDataProvider choices(reinterpret_cast<const uint8_t*>(ops.data()), ops.size());

    const QString path = fuzz::scratchFile(QStringLiteral("sl.ini"));
    // A file left by an earlier input would otherwise stand in for the missing one when noFile is
    // set.
    QFile::remove(path);
    if (!noFile)
        fuzz::writeFile(path, QByteArray(reinterpret_cast<const char*>(content.data()), qsizetype(content.size())));
    IniFile ini(path);

    const QStringList plainSections{QStringLiteral("Воин"), QStringLiteral("Mage 2"), QStringLiteral("ёЁ")};
    const QStringList plainKeys{QStringLiteral("Sila"), QStringLiteral("Uroven"), QStringLiteral("Титул")};

    bool integersChecked = false;
    for (int op = 0; op < operations; ++op) {
        const QByteArray before = fuzz::readFile(path);
        const bool existed = QFile::exists(path);
        const QStringList sections = ini.ReadSections();
        checkSections(sections);
        const QStringList keys = keysIn(before);

        // Once the script runs out, each choice gives its lowest value, so the remaining
        // operations erase the first section, or the first plain one if the file has none.
        const bool erase = choices.ConsumeIntegralInRange(0, 3) == 0;
        const QString section = pick(choices, sections, plainSections);
        const QString key = pick(choices, keys, plainKeys);
        const int32_t value = choices.ConsumeIntegral<int32_t>();

        // Three known sections and three known keys at most, plus the chosen pair, keep a snapshot
        // to 16 reads. The chosen names are added even when the file lacks them, so that their
        // absence is recorded too.
        QStringList readSections = sections.mid(0, kMaxNames);
        readSections << section;
        QStringList readKeys = keys;
        readKeys << key;
        const Snapshot old = snapshot(ini, readSections, readKeys);
        // This takes two more reads for each entry, so it runs for the first operation only.
        if (!integersChecked) {
            checkIntegers(ini, old);
            integersChecked = true;
        }
        const bool wasThere =
            std::any_of(sections.begin(), sections.end(), [&](const QString& s) { return same(s, section); });

        if (erase) {
            ini.EraseSection(section);
            const QByteArray after = fuzz::readFile(path);
            // Erasing an absent section must do nothing at all, not even create the file.
            if (!wasThere) {
                FUZZ_EXPECT(after == before && QFile::exists(path) == existed, where(section, key));
                continue;
            }
            QStringList left = sections;
            left.removeIf([&](const QString& s) { return same(s, section); });
            FUZZ_EXPECT(ini.ReadSections() == left,
                        section + QStringLiteral(" erased: ") + ini.ReadSections().join(u'|'));
            const Snapshot now = snapshot(ini, readSections, readKeys);
            for (auto it = old.begin(); it != old.end(); ++it) {
                const QString want = same(it.key().first, section) ? kMissing : it.value();
                FUZZ_EXPECT(now[it.key()] == want,
                            where(it.key().first, it.key().second) + QStringLiteral(" after erasing ") + section);
            }
            // Here the new lines are sought among the old: lines may go, but none may appear,
            // change or move.
            FUZZ_EXPECT(keptInOrder(linesOf(after), linesOf(before), 0),
                        QStringLiteral("erasing added lines\nbefore: %1\nafter:  %2").arg(shown(before), shown(after)));
            continue;
        }

        try {
            ini.WriteInteger(section, key, value);
        } catch (const Failure& e) {
            FUZZ_EXPECT(fuzz::readFile(path) == before && QFile::exists(path) == existed,
                        QStringLiteral("refused write changed the file: ") + e.message());
            // A refusal is accepted unless the section name is one the file can hold and the key
            // is one of the plain ones.
            FUZZ_EXPECT(!(IniFile::canHoldSectionName(section) && plainKeys.contains(key)),
                        QStringLiteral("refused a fit name: ") + e.message());
            continue;
        }
        const QString w = where(section, key);
        // The default must differ from value, or a failed lookup would look like success. At
        // 2147483647 it steps down, since adding 1 would overflow.
        const int32_t other = value == std::numeric_limits<int32_t>::max() ? value - 1 : value + 1;
        FUZZ_EXPECT(ini.ReadInteger(section, key, other) == value,
                    w + QStringLiteral(" = %1 does not read back").arg(value));
        FUZZ_EXPECT(ini.ReadString(section, key, kMissing) == QString::number(value), w);
        QStringList expected = sections;
        // A new section belongs at the end of the list; an existing one keeps its place and its
        // spelling.
        if (!wasThere) expected << section;
        FUZZ_EXPECT(ini.ReadSections() == expected, w + QStringLiteral(": sections ") + ini.ReadSections().join(u'|'));
        const Snapshot now = snapshot(ini, readSections, readKeys);
        for (auto it = old.begin(); it != old.end(); ++it) {
            // Other spellings of the written key name the same value, so they are skipped along
            // with it.
            if (same(it.key().first, section) && same(it.key().second, key)) continue;
            FUZZ_EXPECT(now[it.key()] == it.value(),
                        where(it.key().first, it.key().second) + QStringLiteral(" changed by writing ") + w);
        }
        const QByteArray after = fuzz::readFile(path);
        // The old lines are now sought among the new, and one may be missing: "Sila=1" turned into
        // "Sila=5" no longer matches.
        FUZZ_EXPECT(keptInOrder(linesOf(before), linesOf(after), 1),
                    w + QStringLiteral(": lines lost\nbefore: %1\nafter:  %2").arg(shown(before), shown(after)));
    }
    return 0;
}
