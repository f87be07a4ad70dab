#include "platform/ini/IniFile.h"
#include "platform/Failure.h"
#include "platform/text/WholeNumber.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr const char* codePage = "windows-1251";

// How the file's bytes are text: Windows-1251 unless it starts with the UTF-8 byte order mark.
struct Encoding {
    bool utf8 = false;
    qsizetype bodyStart = 0;  // the first byte after the mark

    static Encoding of(const QByteArray& data) {
        if (data.startsWith("\xEF\xBB\xBF")) return {true, 3};
        return {};
    }
};

// Each line is decoded alone, so that a character cut short at a line's end cannot swallow the
// next line. Windows-1251 is a single-byte code page: a line that decodes to another length than
// its bytes means a broken codec. In UTF-8 bytes that are no character decode to U+FFFD.
class Decoder {
public:
    explicit Decoder(Encoding encoding) : utf8_(encoding.utf8), decoder_(codePage) {
        if (!decoder_.isValid())
            throw Failure(QStringLiteral("Кодировка Windows-1251 недоступна: файл наборов не прочитать."));
    }
    QString operator()(QByteArrayView bytes) {
        if (utf8_) return QString::fromUtf8(bytes);
        QString text = decoder_.decode(bytes);
        if (text.size() != bytes.size())
            throw Failure(QStringLiteral("Кодировка Windows-1251 работает неверно: файл наборов не прочитать."));
        return text;
    }

private:
    bool utf8_;
    QStringDecoder decoder_;
};

std::optional<QByteArray> encode(const QString& text, Encoding encoding = {}) {
    if (encoding.utf8) return text.toUtf8();
    QStringEncoder encoder(codePage);
    if (!encoder.isValid()) return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return bytes;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct LineSpan {
    qsizetype begin;       // first byte of the line
    qsizetype contentEnd;  // where the line ending starts
    qsizetype end;         // first byte of the next line
};

bool isBreak(char c) { return c == '\n' || c == '\r'; }

// Calls visit(span) for each line after the byte order mark, in order, until it returns false.
// A line ends at CR LF, LF or a lone CR.
template <class Visit>
void forEachLine(const QByteArray& data, Encoding encoding, Visit&& visit) {
    const qsizetype n = data.size();
    qsizetype pos = encoding.bodyStart;
    while (pos < n) {
        qsizetype contentEnd = pos;
        while (contentEnd < n && !isBreak(data[contentEnd])) ++contentEnd;
        qsizetype end = contentEnd;
        if (end < n) end += data[end] == '\r' && end + 1 < n && data[end + 1] == '\n' ? 2 : 1;
        if (!visit(LineSpan{pos, contentEnd, end})) return;
        pos = end;
    }
}

enum class LineKind { Other, Section, Key };

struct Line {
    LineKind kind = LineKind::Other;
    QString name;
    QString value;
    qsizetype valueBegin = 0;  // key lines: the byte after "=" and the blanks that follow it
};

qsizetype skipSpace(const QString& text, qsizetype i) {
    while (i < text.size() && text[i].isSpace()) ++i;
    return i;
}

Line parseLine(const QByteArray& data, const LineSpan& span, Decoder& decode, Encoding encoding) {
    Line line;
    const QString text = decode(QByteArrayView(data).sliced(span.begin, span.contentEnd - span.begin));
    const qsizetype first = skipSpace(text, 0);
    if (first == text.size()) return line;
    const QChar lead = text[first];
    if (lead == u';' || lead == u'#') return line;
    if (lead == u'[') {
        const qsizetype close = text.indexOf(u']', first + 1);
        if (close < 0) return line;
        line.kind = LineKind::Section;
        line.name = text.sliced(first + 1, close - first - 1).trimmed();
        return line;
    }
    const qsizetype equals = text.indexOf(u'=', first);
    if (equals < 0) return line;
    line.name = text.first(equals).trimmed();
    if (line.name.isEmpty()) return line;
    line.kind = LineKind::Key;
    const qsizetype valueStart = skipSpace(text, equals + 1);
    line.value = text.sliced(valueStart).trimmed();
    // "=" is one byte in both encodings and no other byte decodes to it; the blanks after it
    // were decoded from whole characters, so they encode back to the bytes they came from.
    const QString blanks = text.sliced(equals + 1, valueStart - equals - 1);
    const std::optional<QByteArray> blankBytes = encode(blanks, encoding);
    line.valueBegin = data.indexOf('=', span.begin) + 1 + (blankBytes ? blankBytes->size() : blanks.size());
    return line;
}

// Calls visit(span, line) for each line of the file in order until it returns false.
template <class Visit>
void forEachParsedLine(const QByteArray& data, Visit&& visit) {
    const Encoding encoding = Encoding::of(data);
    Decoder decode(encoding);
    forEachLine(data, encoding,
                [&](const LineSpan& span) { return visit(span, parseLine(data, span, decode, encoding)); });
}

// The line ending the file's first line uses; CR LF for a file of one line.
QByteArray lineEndingOf(const QByteArray& data) {
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') return QByteArrayLiteral("\n");
        if (data[i] == '\r')
            return i + 1 < data.size() && data[i + 1] == '\n' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\r\n");
}

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

// Up to `limit` bytes from the file's current position. The buffer grows with what the file
// holds rather than starting at the limit: the preset file is read for every value, and a
// limit-sized buffer per read costs more than the whole file.
QByteArray readAtMost(QFile& file, qint64 limit) {
    QByteArray data;
    while (data.size() < limit) {
        const qint64 left = std::max<qint64>(file.size() - file.pos(), 4096);
        const QByteArray chunk = file.read(std::min(limit - data.size(), left));
        if (chunk.isEmpty()) break;
        data += chunk;
    }
    return data;
}

// What reading found: the bytes, or nothing for a missing or unreadable file.
QByteArray readForReading(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray data = readAtMost(file, IniFile::maxFileSize);
    if (file.error() != QFileDevice::NoError) return {};
    if (!file.atEnd()) {
        // Cut short on purpose: keep whole lines only.
        const qsizetype lastBreak = std::max(data.lastIndexOf('\n'), data.lastIndexOf('\r'));
        data.truncate(lastBreak < 0 ? 0 : lastBreak + 1);
    }
    return data;
}

// The bytes a write starts from. Anything short of the whole file would be written back cut
// short, so every doubt fails here, before the file is touched.
QByteArray readForWriting(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (info.isSymLink())
            throw Failure(
                QStringLiteral("Не удалось сохранить файл наборов «%1»: ссылка ведёт в никуда.").arg(nativePath(path)));
        return {};
    }
    if (!info.isFile())
        throw Failure(
            QStringLiteral("Не удалось сохранить файл наборов «%1»: это не обычный файл.").arg(nativePath(path)));
    if (info.size() > IniFile::maxFileSize)
        throw Failure(QStringLiteral("Файл наборов «%1» слишком велик (%2 байт, допустимо не более %3): "
                                     "он оставлен без изменений.")
                          .arg(nativePath(path), QString::number(info.size()), QString::number(IniFile::maxFileSize)));
    if (!info.isReadable())
        throw Failure(QStringLiteral("Не удалось прочитать файл наборов «%1» перед записью: нет права на "
                                     "чтение. Файл оставлен без изменений.")
                          .arg(nativePath(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Не удалось прочитать файл наборов «%1» перед записью: %2.")
                          .arg(nativePath(path), file.errorString()));
    QByteArray data = readAtMost(file, IniFile::maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Не удалось прочитать файл наборов «%1» перед записью: %2.")
                          .arg(nativePath(path), file.errorString()));
    if (data.size() > IniFile::maxFileSize)
        throw Failure(
            QStringLiteral("Файл наборов «%1» слишком велик: он оставлен без изменений.").arg(nativePath(path)));
    return data;
}

// A disk mounted read-only refuses every write, whatever the file's and folder's own rights say.
bool onReadOnlyDisk(const QString& folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() && storage.isReadOnly();
}

QString reasonFor(int error, const QString& path, qint64 needed, const QString& fallback) {
    const QString folder = QFileInfo(path).absolutePath();
    if (onReadOnlyDisk(folder)) return QStringLiteral("диск доступен только для чтения");
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("на диске не хватает места");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EACCES:
    case EPERM: {
        const QFileInfo info(path);
        if (info.exists() && !info.isWritable()) return QStringLiteral("файл доступен только для чтения");
        return QStringLiteral("нет права на запись в папку «%1»").arg(nativePath(folder));
    }
    case EFBIG: return QStringLiteral("файл больше, чем разрешено записывать");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    default: break;
    }
    // The error number did not survive the way up: look at the disk itself.
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady()) {
        if (storage.isReadOnly()) return QStringLiteral("диск доступен только для чтения");
        if (storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed)
            return QStringLiteral("на диске не хватает места");
    }
    return QStringLiteral("ошибка записи (%1)").arg(fallback);
}

[[noreturn]] void failWrite(const QString& path, int error, qint64 needed, const QString& fallback) {
    throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: %2. Файл оставлен без изменений.")
                      .arg(nativePath(path), reasonFor(error, path, needed, fallback)));
}

// Whether `name` is what QSaveFile calls its temporary file beside `target`: the target's name,
// a dot and six random letters or digits. Suffixes a person would give ("backup", "BACKUP",
// "Backup") are passed over even though they have the shape.
bool isSaveFileTemporary(const QString& name, const QString& target) {
    constexpr qsizetype randomLength = 6;
    if (name.size() != target.size() + 1 + randomLength || !name.startsWith(target) || name[target.size()] != u'.')
        return false;
    const QStringView random = QStringView(name).sliced(target.size() + 1);
    int upper = 0, lower = 0;
    for (const QChar c : random) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            ++upper;
        else if (c.unicode() >= 'a' && c.unicode() <= 'z')
            ++lower;
        else if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    const bool capitalised = upper == 1 && random.front().isUpper();
    return upper > 0 && lower > 0 && !capitalised;
}

// A program killed between writing its temporary file and renaming it leaves the file behind.
// Those old enough that no running copy can still be writing them are removed; a failure to
// remove one is no reason to refuse the save.
void removeLeftTemporaries(const QString& path) {
    constexpr qint64 oldEnoughSeconds = 10 * 60;
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList candidates = folder.entryList({target.fileName() + QStringLiteral(".*")},
                                                    QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QString& name : candidates) {
        if (!isSaveFileTemporary(name, target.fileName())) continue;
        const QFileInfo info(folder.filePath(name));
        if (!info.isFile() || info.isSymLink()) continue;
        if (info.lastModified().secsTo(now) < oldEnoughSeconds) continue;
        QFile::remove(info.filePath());
    }
}

// Replaces the file whole: the new bytes go to a temporary file beside it, which is renamed over
// the old one only when every write and the flush have been confirmed.
void replaceFile(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: нет папки «%2».")
                          .arg(nativePath(path), nativePath(folder)));
    if (onReadOnlyDisk(folder))
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: диск доступен только для чтения. "
                                     "Файл оставлен без изменений.")
                          .arg(nativePath(path)));
    if (info.exists() && !info.isWritable())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: файл доступен только для "
                                     "чтения. Файл оставлен без изменений.")
                          .arg(nativePath(path)));
    if (!folderInfo.isWritable())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: папка «%2» доступна только "
                                     "для чтения. Файл оставлен без изменений.")
                          .arg(nativePath(path), nativePath(folder)));
    removeLeftTemporaries(path);

    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) failWrite(path, errno, data.size(), file.errorString());
    // QSaveFile can report a successful commit after a write that did not reach the disk, so
    // each step is checked before the rename.
    errno = 0;
    const qint64 written = file.write(data);
    if (written != data.size() || file.error() != QFileDevice::NoError) {
        const int error = errno;
        const QString qtReason = file.errorString();
        file.cancelWriting();
        failWrite(path, error, data.size(), qtReason);
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int error = errno;
        const QString qtReason = file.errorString();
        file.cancelWriting();
        failWrite(path, error, data.size(), qtReason);
    }
    errno = 0;
    if (!file.commit()) failWrite(path, errno, data.size(), file.errorString());
}

// Why a name cannot be held by the file, or nothing when it can.
QString problemWithName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("имя пустое");
    if (name.contains(u'[') || name.contains(u']')) return QStringLiteral("в имени есть квадратная скобка");
    if (name.contains(u'\n') || name.contains(u'\r')) return QStringLiteral("в имени есть перевод строки");
    if (name.front().isSpace() || name.back().isSpace()) return QStringLiteral("имя начинается или кончается пробелом");
    if (!encode(name)) return QStringLiteral("в имени есть знаки, которых нет в кодировке Windows-1251");
    return {};
}

QString problemWithKey(const QString& key) {
    QString problem = problemWithName(key);
    if (problem.isEmpty() && (key.contains(u'=') || key.front() == u';' || key.front() == u'#'))
        problem = QStringLiteral("в имени есть «=» или оно начинается с «;» или «#»");
    return problem;
}

// Where the first section of a name lies, and the key in it.
struct SectionPlace {
    bool found = false;
    qsizetype headerEnd = 0;    // first byte after the header line
    qsizetype lastKeyEnd = -1;  // first byte after the last key line, -1 when none
    bool keyFound = false;
    qsizetype keyValueBegin = 0;
    qsizetype keyContentEnd = 0;
};

SectionPlace findSection(const QByteArray& data, const QString& section, const QString& key) {
    SectionPlace place;
    forEachParsedLine(data, [&](const LineSpan& span, const Line& line) {
        if (line.kind == LineKind::Section) {
            if (place.found) return false;
            if (sameName(line.name, section)) {
                place.found = true;
                place.headerEnd = span.end;
            }
        } else if (line.kind == LineKind::Key && place.found) {
            place.lastKeyEnd = span.end;
            if (!place.keyFound && sameName(line.name, key)) {
                place.keyFound = true;
                place.keyValueBegin = line.valueBegin;
                place.keyContentEnd = span.contentEnd;
            }
        }
        return true;
    });
    return place;
}

// The value of a key in the first section of that name.
std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    const QByteArray data = readForReading(path);
    std::optional<QString> value;
    bool inSection = false;
    forEachParsedLine(data, [&](const LineSpan&, const Line& line) {
        if (line.kind == LineKind::Section) {
            if (inSection) return false;
            inSection = sameName(line.name, section);
        } else if (line.kind == LineKind::Key && inSection && sameName(line.name, key)) {
            value = line.value;
            return false;
        }
        return true;
    });
    return value;
}

std::optional<int32_t> parseHex(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : digits) {
        const int digit = c.unicode() >= u'0' && c.unicode() <= u'9'   ? c.unicode() - u'0'
                          : c.unicode() >= u'a' && c.unicode() <= u'f' ? c.unicode() - u'a' + 10
                          : c.unicode() >= u'A' && c.unicode() <= u'F' ? c.unicode() - u'A' + 10
                                                                       : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return int32_t(value);
}

std::optional<int32_t> parseInteger(QStringView text) {
    if (text.startsWith(u'$')) return parseHex(text.sliced(1));
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) return parseHex(text.sliced(2));
    if (text.isEmpty() || text.front().isSpace()) return std::nullopt;
    return parseWholeNumber(text);
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QStringList IniFile::ReadSections() const {
    const QByteArray data = readForReading(path_);
    QStringList names;
    QSet<QString> seen;
    forEachParsedLine(data, [&](const LineSpan&, const Line& line) {
        if (line.kind == LineKind::Section && !line.name.isEmpty()) {
            const QString folded = line.name.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(folded);
                names.append(line.name);
            }
        }
        return true;
    });
    return names;
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const {
    const std::optional<QString> text = readValue(path_, section, key);
    if (!text) return defaultValue;
    return parseInteger(*text).value_or(defaultValue);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    return readValue(path_, section, key).value_or(defaultValue);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value) {
    WriteIntegers(section, {{key, value}});
}

void IniFile::WriteIntegers(const QString& section, const std::vector<std::pair<QString, int32_t>>& values) {
    if (const QString problem = problemWithName(section); !problem.isEmpty())
        throw Failure(QStringLiteral("Набор «%1» нельзя сохранить в файле наборов: %2.").arg(section, problem));
    for (const auto& [key, value] : values)
        if (const QString problem = problemWithKey(key); !problem.isEmpty())
            throw Failure(QStringLiteral("Ключ «%1» нельзя записать в файл наборов: %2.").arg(key, problem));

    QByteArray data = readForWriting(path_);
    const Encoding encoding = Encoding::of(data);
    const QByteArray eol = lineEndingOf(data);
    for (const auto& [key, value] : values) {
        const QByteArray number = decimal(value).toLatin1();
        const SectionPlace place = findSection(data, section, key);
        // A line ending of CR alone must not run into an LF that follows it.
        auto lineAt = [&](qsizetype at, const QByteArray& text) {
            return eol == "\r" && at < data.size() && data[at] == '\n' ? text + "\r\n" : text + eol;
        };
        if (place.keyFound) {
            data.replace(place.keyValueBegin, place.keyContentEnd - place.keyValueBegin, number);
        } else if (place.found) {
            const qsizetype at = place.lastKeyEnd >= 0 ? place.lastKeyEnd : place.headerEnd;
            // The line before may be the file's last one, without a line ending.
            const bool needsBreak = at > encoding.bodyStart && !isBreak(data[at - 1]);
            data.insert(at, (needsBreak ? eol : QByteArray()) + lineAt(at, *encode(key, encoding) + '=' + number));
        } else {
            if (data.size() > encoding.bodyStart && !isBreak(data.back())) data += eol;
            data += '[' + *encode(section, encoding) + ']' + eol + *encode(key, encoding) + '=' + number + eol;
        }
    }
    replaceFile(path_, data);
}

void IniFile::EraseSection(const QString& section) {
    if (section.isEmpty()) return;  // a header without a name is no preset
    const QByteArray data = readForWriting(path_);
    QByteArray kept;
    bool erasing = false;
    bool erasedAny = false;
    qsizetype keptFrom = 0;
    forEachParsedLine(data, [&](const LineSpan& span, const Line& line) {
        if (line.kind == LineKind::Section) {
            const bool match = sameName(line.name, section);
            if (match && !erasing) {
                kept += QByteArrayView(data).sliced(keptFrom, span.begin - keptFrom);
                erasing = true;
                erasedAny = true;
            } else if (!match && erasing) {
                keptFrom = span.begin;
                erasing = false;
            }
        }
        return true;
    });
    if (!erasedAny) return;
    if (!erasing) kept += QByteArrayView(data).sliced(keptFrom);
    replaceFile(path_, kept);
}

bool IniFile::canHoldSectionName(const QString& name) { return problemWithName(name).isEmpty(); }
