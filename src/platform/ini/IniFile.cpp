#include "platform/ini/IniFile.h"
#include "platform/Failure.h"
#include "platform/text/WholeNumber.h"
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

// Windows-1251 is a single-byte code page: every byte decodes to exactly one UTF-16 unit, so a
// character index in a decoded line is also its byte offset in the file.
class Decoder {
public:
    Decoder() : decoder_(codePage) {
        if (!decoder_.isValid())
            throw Failure(QStringLiteral("Кодировка Windows-1251 недоступна: файл наборов не прочитать."));
    }
    QString operator()(QByteArrayView bytes) {
        QString text = decoder_.decode(bytes);
        // Offsets found in the text are used as byte offsets when writing.
        if (text.size() != bytes.size())
            throw Failure(QStringLiteral("Кодировка Windows-1251 работает неверно: файл наборов не прочитать."));
        return text;
    }

private:
    QStringDecoder decoder_;
};

std::optional<QByteArray> encode(const QString& text) {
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

// Calls visit(span) for each line in order until it returns false.
template <class Visit>
void forEachLine(const QByteArray& data, Visit&& visit) {
    const qsizetype n = data.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype newline = data.indexOf('\n', pos);
        const qsizetype end = newline < 0 ? n : newline + 1;
        qsizetype contentEnd = newline < 0 ? n : newline;
        if (contentEnd > pos && data[contentEnd - 1] == '\r') --contentEnd;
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

Line parseLine(const QByteArray& data, const LineSpan& span, Decoder& decode) {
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
    line.valueBegin = span.begin + valueStart;
    return line;
}

QByteArray lineEndingOf(const QByteArray& data) {
    const qsizetype newline = data.indexOf('\n');
    if (newline > 0 && data[newline - 1] == '\r') return QByteArrayLiteral("\r\n");
    if (newline >= 0) return QByteArrayLiteral("\n");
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
        const qsizetype lastNewline = data.lastIndexOf('\n');
        data.truncate(lastNewline < 0 ? 0 : lastNewline + 1);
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

QString reasonFor(int error, const QString& path, qint64 needed, const QString& fallback) {
    const QString folder = QFileInfo(path).absolutePath();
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

// Replaces the file whole: the new bytes go to a temporary file beside it, which is renamed over
// the old one only when every write and the flush have been confirmed.
void replaceFile(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (info.exists() && !info.isWritable())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: файл доступен только для "
                                     "чтения. Файл оставлен без изменений.")
                          .arg(nativePath(path)));
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: нет папки «%2».")
                          .arg(nativePath(path), nativePath(folder)));
    if (!folderInfo.isWritable())
        throw Failure(QStringLiteral("Не удалось сохранить файл наборов «%1»: папка «%2» доступна только "
                                     "для чтения. Файл оставлен без изменений.")
                          .arg(nativePath(path), nativePath(folder)));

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
    Decoder decode;
    forEachLine(data, [&](const LineSpan& span) {
        const Line line = parseLine(data, span, decode);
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
    Decoder decode;
    forEachLine(data, [&](const LineSpan& span) {
        const Line line = parseLine(data, span, decode);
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
    Decoder decode;
    forEachLine(data, [&](const LineSpan& span) {
        const Line line = parseLine(data, span, decode);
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
    if (const QString problem = problemWithName(section); !problem.isEmpty())
        throw Failure(QStringLiteral("Набор «%1» нельзя сохранить в файле наборов: %2.").arg(section, problem));
    if (const QString problem = problemWithKey(key); !problem.isEmpty())
        throw Failure(QStringLiteral("Ключ «%1» нельзя записать в файл наборов: %2.").arg(key, problem));

    QByteArray data = readForWriting(path_);
    const QByteArray eol = lineEndingOf(data);
    const QByteArray number = decimal(value).toLatin1();
    const QByteArray keyLine = *encode(key) + '=' + number + eol;
    const SectionPlace place = findSection(data, section, key);

    if (place.keyFound) {
        data.replace(place.keyValueBegin, place.keyContentEnd - place.keyValueBegin, number);
    } else if (place.found) {
        const qsizetype at = place.lastKeyEnd >= 0 ? place.lastKeyEnd : place.headerEnd;
        // The line before may be the file's last one, without a line ending.
        const bool needsBreak = at > 0 && data[at - 1] != '\n';
        data.insert(at, needsBreak ? eol + keyLine : keyLine);
    } else {
        if (!data.isEmpty() && !data.endsWith('\n')) data += eol;
        data += '[' + *encode(section) + ']' + eol + keyLine;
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
    Decoder decode;
    forEachLine(data, [&](const LineSpan& span) {
        const Line line = parseLine(data, span, decode);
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
