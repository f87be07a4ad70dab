/*
 * Keeps a column as one character buffer plus a start and a length per row. Writers take space
 * from grow, fill it, then record where the text lies; a blank takes no characters and is marked
 * by the length kNull.
 */
#include "platform/table/TextColumn.h"
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// Extends the buffer and returns where the new characters go; earlier pointers and views may
// dangle afterwards. The total stays at or below 0xfffffffe, so no real length can equal kNull.
char16_t* TextColumn::grow(size_t units) {
    const size_t at = chars_.size();
    // Positions are 32-bit; four thousand million characters of names is beyond any catalogue.
    if (units > std::numeric_limits<uint32_t>::max() - 1 - at) throw std::bad_alloc();
    // At least doubling the capacity keeps a long run of small appends from copying the buffer
    // each time.
    if (chars_.capacity() < at + units) chars_.reserve(std::max(at + units, chars_.capacity() * 2));
    chars_.resizeForWriting(at + units);
    return chars_.data() + at;
}

void TextColumn::push_back(QStringView text, bool blank) {
    if (blank) {
        pushBlank();
        return;
    }
    const size_t n = size_t(text.size());
    char16_t* to = grow(n);
    // An empty text is stored with length 0, which keeps it distinct from a blank.
    if (n) std::memcpy(to, text.utf16(), n * sizeof(char16_t));
    start_.push_back(uint32_t(chars_.size() - n));
    length_.push_back(uint32_t(n));
}

void TextColumn::pushUtf8(const char* utf8, qsizetype bytes) {
    // At most one UTF-16 unit per byte; the unused rest is given back.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const size_t at = chars_.size();
    char16_t* to = grow(size_t(decoder.requiredSpace(bytes)));
    QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(to), QByteArrayView(utf8, bytes));
    const size_t n = size_t(reinterpret_cast<char16_t*>(end) - to);
    // Only now is the decoded length known: the two bytes of "Ж" leave one unit.
    chars_.resizeForWriting(at + n);
    start_.push_back(uint32_t(at));
    length_.push_back(uint32_t(n));
}

void TextColumn::pushBlank() {
    start_.push_back(uint32_t(chars_.size()));
    length_.push_back(kNull);
}

void TextColumn::set(size_t row, const QString& text) {
    if (text.isNull()) {
        // The length alone makes the row blank; its old start is no longer read.
        length_[row] = kNull;
        return;
    }
    const size_t n = size_t(text.size());
    char16_t* to = grow(n);
    if (n) std::memcpy(to, text.utf16(), n * sizeof(char16_t));
    start_[row] = uint32_t(chars_.size() - n);
    length_[row] = uint32_t(n);
}

void TextColumn::reserve(size_t rows, size_t chars) {
    start_.reserve(rows);
    length_.reserve(rows);
    chars_.reserve(chars);
}

void TextColumn::shrink_to_fit() {
    chars_.shrink_to_fit();
    start_.shrink_to_fit();
    length_.shrink_to_fit();
}

void TextColumn::append(const TextColumn& other) {
    const size_t base = chars_.size();
    if (other.chars_.size() > std::numeric_limits<uint32_t>::max() - 1 - base) throw std::bad_alloc();
    chars_.append(other.chars_.data(), other.chars_.size());
    start_.reserve(start_.size() + other.start_.size());
    // Starts shift by the characters already here: with 10 present, a row at 3 moves to 13.
    // Lengths are copied unchanged, so blanks stay blank.
    for (uint32_t s : other.start_) start_.push_back(uint32_t(s + base));
    length_.append(other.length_.data(), other.length_.size());
}
