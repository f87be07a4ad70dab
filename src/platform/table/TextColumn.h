#pragma once
#include "platform/table/PodVector.h"
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>

// One text column of a catalogue in memory: the characters of every row in one buffer, so a
// million names cost their characters and eight bytes each instead of a string object apiece.
// A text written again is appended anew; the characters it replaced stay until the column is
// read from the file again.
class TextColumn {
public:
    size_t size() const { return start_.size(); }
    bool empty() const { return start_.empty(); }
    bool isNull(size_t row) const { return length_[row] == kNull; }
    // The text, empty for a blank; valid until the column changes.
    QStringView view(size_t row) const {
        const uint32_t n = length_[row];
        return n == kNull ? QStringView() : QStringView(chars_.data() + start_[row], qsizetype(n));
    }
    // A copy of the text, a null QString for a blank.
    QString text(size_t row) const { return isNull(row) ? QString() : view(row).toString(); }

    void push_back(const QString& text) { push_back(QStringView(text), text.isNull()); }
    void push_back(QStringView text, bool blank);
    // Decodes UTF-8 as QString::fromUtf8 does.
    void pushUtf8(const char* utf8, qsizetype bytes);
    void pushBlank();
    void set(size_t row, const QString& text);
    void reserve(size_t rows, size_t chars);
    size_t characters() const { return chars_.size(); }
    void shrink_to_fit();
    // Appends every row of `other`.
    void append(const TextColumn& other);

    // So that a column reads and writes like a vector of QString.
    class Ref {
    public:
        Ref(TextColumn& c, size_t row) : c_(c), row_(row) {}
        operator QString() const { return c_.text(row_); }
        Ref& operator=(const QString& text) {
            c_.set(row_, text);
            return *this;
        }

    private:
        TextColumn& c_;
        size_t row_;
    };
    Ref operator[](size_t row) { return Ref(*this, row); }
    QString operator[](size_t row) const { return text(row); }

private:
    static constexpr uint32_t kNull = 0xffffffffu;
    char16_t* grow(size_t units);

    PodVector<char16_t> chars_;
    PodVector<uint32_t> start_;
    PodVector<uint32_t> length_;
};
