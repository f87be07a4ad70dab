#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ReaderProcess;

// A table of the Paradox format, as other programs keep catalogues. pxlib is an old C library
// and the file is foreign, so the table is read by a process of our own beside the program
// (zorvik-paradox-reader) under limits of memory, time and output, which hands the records over
// as plain data (platform/table/ParadoxReaderFormat.h); this side checks every byte of that. The
// records come one at a time, in the table's own order, as the reader reads them.
//
// Texts are decoded in the code page the table's header names (Windows-1251 when it names
// none). Every failure throws Failure whose message is the reason alone, a Russian phrase
// without a full stop, for the caller to put after the file's name.
class ParadoxCatalogue {
public:
    enum class Cell : uint8_t { Blank, Number, Text, Unread };
    struct Field {
        QString name;
        int type = 0;    // Paradox field type (1 alpha, 3 short, 4 long, 6 number, 0x17 BCD, ...)
        int length = 0;  // bytes in a record
    };

    // Whether a file starting with `head` (its first 0x58 bytes or more) is a Paradox table or
    // one of its companion files, told apart by the header's values since the format has no
    // signature. Such a file goes to the reader, which says precisely what it is.
    static bool isParadoxHeader(QByteArrayView head);
    static bool isParadoxFile(const QString& path);

    // Starts the reader on `path`; `waiting` is called every few milliseconds while the reader
    // has nothing new, so a window can keep painting.
    static std::unique_ptr<ParadoxCatalogue> open(const QString& path, const std::function<void()>& waiting = {});
    // Reads a reader's whole output held in memory.
    static std::unique_ptr<ParadoxCatalogue> fromOutput(const QByteArray& output);
    ~ParadoxCatalogue();
    ParadoxCatalogue(const ParadoxCatalogue&) = delete;
    ParadoxCatalogue& operator=(const ParadoxCatalogue&) = delete;

    int codePage() const { return codePage_; }
    const std::vector<Field>& fields() const { return fields_; }
    // The field of that name, letters compared without regard to case; -1 when there is none.
    int column(QStringView name) const;
    int RecordCount() const { return count_; }

    // Moves to the next record; false after the last one, once the reader has ended cleanly.
    bool next();
    int RecNo() const { return recNo_; }  // 1-based; 0 before the first record

    // The current record's cells.
    Cell cell(int column) const { return kinds_[size_t(column)]; }
    double number(int column) const { return numbers_[size_t(column)]; }  // of a Number cell
    QString text(int column) const;                                       // of a Text cell

    // The kind of a field in words, for messages ("дата", "логическое", ...).
    static QString typeName(int type);

    // The reader beside the program; tests name the one they built.
    static QString readerProgram();
    static void setReaderProgram(const QString& path);

private:
    ParadoxCatalogue() = default;
    void readHeader();
    bool fill(qsizetype bytes);
    char peek();
    QByteArrayView take(qsizetype bytes);
    QByteArrayView line(qsizetype longest);
    [[noreturn]] void failBadOutput();
    [[noreturn]] void failReported(QByteArrayView errorLine);
    [[noreturn]] void failEnded();
    void readRecord();

    std::unique_ptr<ReaderProcess> process_;
    std::function<void()> waiting_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool ended_ = false;  // the output has no more bytes
    bool done_ = false;   // past the last record
    int codePage_ = 0;
    mutable QStringDecoder decoder_;
    std::vector<Field> fields_;
    int count_ = 0;
    int recNo_ = 0;
    std::vector<Cell> kinds_;
    std::vector<double> numbers_;
    std::vector<QByteArray> texts_;
};
