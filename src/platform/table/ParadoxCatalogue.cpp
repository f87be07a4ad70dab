/*
 * Reads a Paradox table through a separate reader program, whose output is checked piece by piece
 * and turned into one current record. open() starts the program, while fromOutput() takes output
 * already at hand; both read the header at once, and next() then moves record by record. Input
 * goes through fill(), which keeps the unread bytes in buffer_ from pos_ on, so a view from take()
 * or line() lasts only until the next read. Unexpected output ends in a thrown Failure, and the
 * table counts as whole only once its closing line and the program's exit status have been
 * checked.
 */
#include "platform/table/ParadoxCatalogue.h"
#include "platform/table/ParadoxReaderFormat.h"
#include "platform/Failure.h"
#include "platform/table/ReaderProcess.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr qsizetype kHeadBytes = 0x58;

// Empty means no override, so setting an empty path brings the default program back.
QString& readerOverride() {
    static QString path;
    return path;
}

// Low byte first. The casts keep a byte above 0x7F from being sign-extended; the byte at `at + 1`
// must exist.
uint16_t u16(QByteArrayView b, qsizetype at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }

// A decimal number of up to ten digits, nothing else: no sign, no blank, no leading zero.
bool wholeNumber(QByteArrayView text, int& out) {
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    // Ten digits cannot overflow 64 bits, so one range test at the end will do: 2147483647 passes,
    // 2147483648 does not. `out` is left alone on failure.
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > std::numeric_limits<int>::max()) return false;
    out = int(v);
    return true;
}

// Two spaces in a row give an empty word, which the callers' checks then refuse. The views point
// into the bytes of `line` and last no longer than they do.
QList<QByteArrayView> words(QByteArrayView line) {
    QList<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            out << line.sliced(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

// An empty result makes readHeader() refuse the table.
QByteArray decoderName(int codePage) {
    // Tables made without a data header name no code page; the game's files are Windows-1251.
    if (codePage == 0) return QByteArrayLiteral("windows-1251");
    if (codePage >= 1250 && codePage <= 1258) return "windows-" + QByteArray::number(codePage);
    for (int dos : {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869})
        if (codePage == dos) return "IBM" + QByteArray::number(codePage);
    return {};
}

// The types whose cells may come as 'n' and may not come as '?'.
bool isNumberType(int type) {
    using namespace ReaderFormat;
    return type == kShort || type == kLong || type == kCurrency || type == kNumber || type == kAutoInc || type == kBcd;
}

}

bool ParadoxCatalogue::isParadoxHeader(QByteArrayView head) {
    // The length test has to come first, as the reads below go by fixed offsets.
    if (head.size() < kHeadBytes || head.startsWith("SQLite format 3")) return false;
    const int recordSize = u16(head, 0x00);
    const int headerSize = u16(head, 0x02);
    const int kind = uint8_t(head[0x04]);
    const int blockKb = uint8_t(head[0x05]);
    const int version = uint8_t(head[0x39]);
    // Read as signed, so 0xFFFF is -1 and fails the test for a positive count.
    const int fields = int16_t(u16(head, 0x21));
    const bool blockSize =
        blockKb == 1 || blockKb == 2 || blockKb == 3 || blockKb == 4 || blockKb == 8 || blockKb == 16 || blockKb == 32;
    return recordSize > 0 && headerSize >= kHeadBytes && kind <= 8 && blockSize && version >= 3 && version <= 12 &&
           fields > 0;
}

bool ParadoxCatalogue::isParadoxFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    // A shorter file gives fewer bytes, which the length test refuses.
    return isParadoxHeader(file.read(kHeadBytes));
}

QString ParadoxCatalogue::readerProgram() {
    if (!readerOverride().isEmpty()) return readerOverride();
    // Without an application object its directory is not known; the empty result makes open()
    // report the program as not found.
    if (!QCoreApplication::instance()) return QString();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zorvik-paradox-reader");
}

void ParadoxCatalogue::setReaderProgram(const QString& path) { readerOverride() = path; }

// An unlisted code is shown by its number: 7 gives "тип 7".
QString ParadoxCatalogue::typeName(int type) {
    switch (type) {
    case 0x01: return QStringLiteral("текст");
    case 0x02: return QStringLiteral("дата");
    case 0x03: return QStringLiteral("короткое целое");
    case 0x04: return QStringLiteral("целое");
    case 0x05: return QStringLiteral("деньги");
    case 0x06: return QStringLiteral("число");
    case 0x09: return QStringLiteral("логическое");
    case 0x0C:
    case 0x0E: return QStringLiteral("мемо");
    case 0x0D:
    case 0x0F:
    case 0x10: return QStringLiteral("двоичные данные");
    case 0x14: return QStringLiteral("время");
    case 0x15: return QStringLiteral("дата и время");
    case 0x16: return QStringLiteral("счётчик");
    case 0x17: return QStringLiteral("BCD");
    case 0x18: return QStringLiteral("байты");
    default: return QStringLiteral("тип %1").arg(type);
    }
}

// Throws Failure when the program cannot be run or the header is refused. The table returned
// stands before its first record, so next() has to be called before cells are read.
std::unique_ptr<ParadoxCatalogue> ParadoxCatalogue::open(const QString& path, const std::function<void()>& waiting) {
    const QString program = readerProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw Failure(QStringLiteral("не найдена программа чтения таблиц Paradox (%1)")
                          .arg(program.isEmpty() ? QStringLiteral("zorvik-paradox-reader") : program));
    const QFileInfo info(path);
    ReaderLimits limits;
    // No table gives more than a few times its own size: each field of a record becomes at
    // most 17 bytes of output, and the smallest field takes one byte of the file.
    limits.outputBytes = (int64_t(1) << 20) + 17 * info.size();
    std::unique_ptr<ParadoxCatalogue> t(new ParadoxCatalogue);
    // Set before readHeader(), whose reads already pass it on.
    t->waiting_ = waiting;
    t->process_ = ReaderProcess::start(program, info.absoluteFilePath(), limits);
    t->readHeader();
    return t;
}

// With no process, fill() gives nothing beyond `output`, and the checks of the exit status are
// skipped.
std::unique_ptr<ParadoxCatalogue> ParadoxCatalogue::fromOutput(const QByteArray& output) {
    std::unique_ptr<ParadoxCatalogue> t(new ParadoxCatalogue);
    t->buffer_ = output;
    t->ended_ = true;
    t->readHeader();
    return t;
}

ParadoxCatalogue::~ParadoxCatalogue() = default;

// The first match wins; -1 when there is none.
int ParadoxCatalogue::column(QStringView name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// readRecord() leaves a column's old bytes in place when a later cell is blank, so the result
// belongs to the current record only if the cell's kind is Text.
QString ParadoxCatalogue::text(int column) const {
    return decoder_.isValid() ? decoder_(texts_[size_t(column)]) : QString();
}

// Makes sure that `bytes` unread bytes follow pos_. False means the output ended sooner; what did
// arrive stays in the buffer.
bool ParadoxCatalogue::fill(qsizetype bytes) {
    while (buffer_.size() - pos_ < bytes) {
        if (ended_ || !process_) return false;
        // What has been used goes once it is most of the buffer, so the buffer stays a few chunks.
        if (pos_ > kChunk && pos_ * 2 > buffer_.size()) {
            // At 70,000 used of 100,000 both tests hold, and 30,000 bytes are kept.
            buffer_.remove(0, pos_);
            pos_ = 0;
        }
        const qsizetype size = buffer_.size();
        // Grown by a whole chunk to read into, then cut back to what came, as a read may bring
        // less.
        buffer_.resize(size + kChunk);
        const int64_t n = process_->read(buffer_.data() + size, kChunk, waiting_);
        buffer_.resize(size + qsizetype(n));
        if (n == 0) ended_ = true;
    }
    return true;
}

char ParadoxCatalogue::peek() {
    if (!fill(1)) failEnded();
    return buffer_[pos_];
}

// pos_ is used only after fill(), which may have set it back to 0.
QByteArrayView ParadoxCatalogue::take(qsizetype bytes) {
    if (!fill(bytes)) failEnded();
    const QByteArrayView out(buffer_.constData() + pos_, bytes);
    pos_ += bytes;
    return out;
}

// One line without its end, at most `longest` bytes long.
QByteArrayView ParadoxCatalogue::line(qsizetype longest) {
    // The limit stops a line that has no end: line(16) gives up after 17 bytes without a newline.
    // Counting from pos_ keeps `n` right when fill() moves the buffer.
    for (qsizetype n = 0; n <= longest; ++n) {
        if (!fill(n + 1)) failEnded();
        if (buffer_[pos_ + n] == '\n') {
            const QByteArrayView out(buffer_.constData() + pos_, n);
            pos_ += n + 1;
            return out;
        }
    }
    failBadOutput();
}

void ParadoxCatalogue::failBadOutput() {
    // Once the process is gone, fill() can give only what is already buffered.
    process_.reset();
    throw Failure(QStringLiteral("программа чтения таблицы выдала неверные данные"));
}

// The output stopped early: the way the reader ended says why, if it did not exit by itself.
void ParadoxCatalogue::failEnded() {
    if (process_) process_->finish(waiting_);
    failBadOutput();
}

// Always throws. The line is the word error, a code and two numbers: "error value 12 3" names
// record 12 and field 3. Both numbers must be there even for a code that does not use them, and an
// unknown code counts as bad output.
void ParadoxCatalogue::failReported(QByteArrayView errorLine) {
    const QByteArray kept = errorLine.toByteArray();  // the buffer moves as more is read
    const QList<QByteArrayView> w = words(kept);
    int a = 0, b = 0;
    if (w.size() != 4 || w[0] != "error" || !wholeNumber(w[2], a) || !wholeNumber(w[3], b)) failBadOutput();
    // Nothing may follow the error, and the reader must end as it said it would.
    if (fill(1)) failBadOutput();
    if (process_ && process_->finish(waiting_) != 1) failBadOutput();
    const QByteArrayView code = w[1];
    QString reason;
    if (code == "open") {
        // For this code `a` is the errno of the failed open.
        reason = a == ELOOP    ? QStringLiteral("это ссылка, а не сам файл")
                 : a == ENOENT ? QStringLiteral("файл не найден")
                 : a == EACCES ? QStringLiteral("нет доступа к файлу")
                               : QStringLiteral("файл не открывается (ошибка %1)").arg(a);
    } else if (code == "notfile") {
        reason = QStringLiteral("это не обычный файл");
    } else if (code == "short") {
        reason = QStringLiteral("файл слишком короткий для таблицы Paradox");
    } else if (code == "header") {
        reason = QStringLiteral("заголовок таблицы Paradox повреждён");
    } else if (code == "kind") {
        reason = QStringLiteral("это не таблица Paradox, а её индекс или другой служебный файл");
    } else if (code == "encrypted") {
        reason = QStringLiteral("таблица Paradox защищена паролем");
    } else if (code == "field") {
        reason = QStringLiteral("в заголовке повреждено описание поля %1").arg(a);
    } else if (code == "recordsize") {
        reason = QStringLiteral("в заголовке размер записи %1 байт, а поля занимают %2").arg(a).arg(b);
    } else if (code == "truncated") {
        reason = QStringLiteral("файл обрезан: в нём нет всех %1 блоков данных, что указаны в заголовке").arg(a);
    } else if (code == "block") {
        reason = QStringLiteral("повреждён блок данных %1").arg(a);
    } else if (code == "count") {
        reason = QStringLiteral("в заголовке указано записей: %1, а в блоках данных их %2").arg(a).arg(b);
    } else if (code == "record") {
        reason = QStringLiteral("не читается запись %1").arg(a);
    } else if (code == "value") {
        reason = QStringLiteral("в записи %1 не читается число в поле %2").arg(a).arg(b);
    } else if (code == "memory") {
        reason = QStringLiteral("программе чтения не хватило памяти");
    } else if (code == "pxlib") {
        reason = QStringLiteral("библиотека pxlib не смогла прочитать таблицу");
    } else {
        failBadOutput();
    }
    process_.reset();
    throw Failure(reason);
}

// After the magic line, "table 1251 5 200" means code page 1251, five fields and 200 records; one
// entry for each field follows. The decoder has to be ready before the first of them, because
// field names are in the table's code page.
void ParadoxCatalogue::readHeader() {
    if (line(16) != QByteArrayView(ReaderFormat::kMagic)) failBadOutput();
    const QByteArrayView table = line(64);
    if (table.startsWith("error ")) failReported(table);
    const QList<QByteArrayView> w = words(table);
    int fields = 0;
    if (w.size() != 4 || w[0] != "table" || !wholeNumber(w[1], codePage_) || !wholeNumber(w[2], fields) ||
        !wholeNumber(w[3], count_) || fields < 1 || fields > ReaderFormat::kMaxFields)
        failBadOutput();
    const QByteArray codec = decoderName(codePage_);
    // Stateless, so that a broken sequence in one name or cell cannot affect the next.
    if (!codec.isEmpty()) decoder_ = QStringDecoder(codec.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder_.isValid()) {
        process_.reset();
        throw Failure(QStringLiteral("кодовая страница таблицы %1 не поддерживается").arg(codePage_));
    }
    for (int i = 0; i < fields; ++i) {
        const QList<QByteArrayView> f = words(line(64));
        Field field;
        int nameBytes = 0;
        if (f.size() != 4 || f[0] != "field" || !wholeNumber(f[1], field.type) || !wholeNumber(f[2], field.length) ||
            !wholeNumber(f[3], nameBytes) || field.type > 0xFF || field.length < 1 ||
            field.length > ReaderFormat::kMaxText || nameBytes > ReaderFormat::kMaxFieldName)
            failBadOutput();
        // The name's length in bytes comes ahead of it, so the name may hold spaces. The views in
        // `f` are done with by now, as take() may move the buffer.
        field.name = decoder_(take(nameBytes));
        if (take(1) != "\n") failBadOutput();
        fields_.push_back(std::move(field));
    }
    // Sized once here, so that readRecord() can write by field index.
    kinds_.assign(fields_.size(), Cell::Blank);
    numbers_.assign(fields_.size(), 0);
    texts_.assign(fields_.size(), QByteArray());
}

// Returns false only after the ending has been checked: the line "end", no byte after it, and exit
// status 0 if there is a process.
bool ParadoxCatalogue::next() {
    if (done_) return false;
    if (recNo_ == count_) {
        const QByteArrayView last = line(64);
        if (last.startsWith("error ")) failReported(last);
        if (last != "end" || fill(1)) failBadOutput();
        if (process_ && process_->finish(waiting_) != 0) failBadOutput();
        process_.reset();
        done_ = true;
        // Keeps the last record's cells from passing for a current one.
        kinds_.assign(fields_.size(), Cell::Blank);
        return false;
    }
    // A record starts with 'r'. An "end" that comes too early lands here as well and is refused,
    // being one word and not four.
    if (peek() == 'e') failReported(line(64));
    readRecord();
    ++recNo_;
    return true;
}

// A record is 'r', one cell for each field in the header's order, and a newline. Nothing separates
// the cells, so each branch must take exactly its own bytes or the next cell is misread.
void ParadoxCatalogue::readRecord() {
    if (take(1) != "r") failBadOutput();
    for (size_t c = 0; c < fields_.size(); ++c) {
        const Field& f = fields_[c];
        const char kind = take(1)[0];
        switch (kind) {
        case '-': kinds_[c] = Cell::Blank; break;
        case '?':
            // Text and numbers are not allowed to be left unread; only the other types are.
            if (f.type == ReaderFormat::kAlpha || isNumberType(f.type)) failBadOutput();
            kinds_[c] = Cell::Unread;
            break;
        case 'n': {
            if (!isNumberType(f.type)) failBadOutput();
            const QByteArrayView hex = take(16);
            uint64_t bits = 0;
            for (char h : hex) {
                const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                if (d < 0) failBadOutput();
                bits = (bits << 4) | uint64_t(d);
            }
            // Copies the bit pattern instead of converting the value: 3ff0000000000000 is the
            // double 1.0.
            std::memcpy(&numbers_[c], &bits, sizeof bits);
            kinds_[c] = Cell::Number;
            break;
        }
        case 't': {
            if (f.type != ReaderFormat::kAlpha) failBadOutput();
            QByteArrayView digits;
            // In "t12:" the colon is the third byte after 't', so the digits are 12. With no
            // digit, or no colon within four bytes, `digits` stays empty and wholeNumber() fails.
            for (qsizetype n = 1; n <= 4; ++n) {
                if (!fill(n)) failEnded();
                if (buffer_[pos_ + n - 1] == ':') {
                    digits = take(n).first(n - 1);
                    break;
                }
            }
            int size = 0;
            // Has to be parsed before the next take(), which may move the bytes `digits` points
            // to.
            if (!wholeNumber(digits, size) || size > f.length) failBadOutput();
            const QByteArrayView bytes = take(size);
            // Copied, as the view ends with the next read. A size of 0 gives an empty Text cell,
            // which is not a Blank one.
            texts_[c] = QByteArray(bytes.data(), bytes.size());
            kinds_[c] = Cell::Text;
            break;
        }
        default: failBadOutput();
        }
    }
    // Refuses a record with more cells than the header has fields.
    if (take(1) != "\n") failBadOutput();
}
