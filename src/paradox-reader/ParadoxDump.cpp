#include "paradox-reader/ParadoxDump.h"
#include "paradox-reader/Pxlib.h"
#include "platform/table/ParadoxReaderFormat.h"
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The fixed part of a table header (byte offsets). Tables of version 4 and later carry a
// second part, the data header, right after it.
constexpr size_t kHeaderBytes = 0x58;
constexpr size_t kDataHeaderEnd = 0x78;
constexpr size_t kBlockHead = 6;  // next block, previous block, bytes used less one record

uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t s16(const unsigned char* p) { return int16_t(u16(p)); }
uint32_t u32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Ends the dump after its error line has been written.
struct Stop {
    int status;
};

class Output {
public:
    explicit Output(DumpSink& sink) : sink_(sink) { buffer_.reserve(kChunk * 2); }

    void put(const char* text) { buffer_ += text; }
    void put(char c) { buffer_ += c; }
    void put(const char* bytes, size_t size) { buffer_.append(bytes, size); }
    void number(long long n) { buffer_ += std::to_string(n); }
    void line(const char* text) {
        buffer_ += text;
        buffer_ += '\n';
    }
    void beginRecord() {
        recordStart_ = buffer_.size();
        buffer_ += 'r';
    }
    void endRecord() {
        buffer_ += '\n';
        recordStart_ = std::string::npos;
        if (buffer_.size() >= kChunk) flush();
    }
    void flush() {
        if (!buffer_.empty() && !sink_.write(buffer_.data(), buffer_.size())) throw Stop{ReaderFormat::kExitUsage};
        buffer_.clear();
    }
    void cellNumber(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char hex[18];
        hex[0] = 'n';
        for (int i = 0; i < 16; ++i) hex[1 + i] = "0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xf];
        buffer_.append(hex, 17);
    }
    void cellText(const char* bytes, size_t size) {
        buffer_ += 't';
        buffer_ += std::to_string(size);
        buffer_ += ':';
        buffer_.append(bytes, size);
    }

    [[noreturn]] void error(const char* code, long long a = 0, long long b = 0) {
        // An error stands in place of the record it was met in.
        if (recordStart_ != std::string::npos) buffer_.resize(recordStart_);
        recordStart_ = std::string::npos;
        buffer_ += "error ";
        buffer_ += code;
        buffer_ += ' ';
        buffer_ += std::to_string(a);
        buffer_ += ' ';
        buffer_ += std::to_string(b);
        buffer_ += '\n';
        flush();
        throw Stop{1};
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    DumpSink& sink_;
    std::string buffer_;
    size_t recordStart_ = std::string::npos;  // where the record being written begins
};

// pxlib's errors end up here; what it says is only for its own log, so the dump remembers
// that something failed and says so in its own words.
void onPxError(pxdoc_t*, int level, const char*, void* data) {
    if (level != PX_Warning) *static_cast<bool*>(data) = true;
}

// Everything pxlib allocates for one dump, freed with the dump: pxlib forgets some of its
// blocks (the stream of a file it did not open itself, memory on its error paths). Zeroed,
// because pxlib reads parts of its block index it never wrote when a chain is short; and
// bounded, so that a table asking for much ends as "memory" rather than by the system's limit.
class Arena {
public:
    static constexpr size_t kLimit = size_t(64) << 20;
    ~Arena() {
        for (auto& [block, size] : blocks_) std::free(block);
    }
    void* allocate(size_t size) {
        if (size > kLimit - used_) return nullptr;
        void* block = std::calloc(1, size ? size : 1);
        if (block) {
            blocks_[block] = size;
            used_ += size;
        }
        return block;
    }
    void* reallocate(void* old, size_t size) {
        if (!old) return allocate(size);
        const auto at = blocks_.find(old);
        if (at == blocks_.end()) return nullptr;
        if (size > at->second && size - at->second > kLimit - used_) return nullptr;
        void* block = std::realloc(old, size ? size : 1);
        if (!block) return nullptr;
        used_ = used_ - at->second + size;
        blocks_.erase(at);
        blocks_[block] = size;
        return block;
    }
    void release(void* block) {
        const auto at = blocks_.find(block);
        if (at == blocks_.end()) return;
        used_ -= at->second;
        blocks_.erase(at);
        std::free(block);
    }

private:
    std::unordered_map<void*, size_t> blocks_;
    size_t used_ = 0;
};

Arena* arena = nullptr;  // the running dump's; the reader dumps one table at a time

// The file as pxlib reads it once it is open: pxlib seeks to a record's block and then to the
// record, for every record, and through stdio each of those costs a system call or two. A
// window of the file in memory, larger than any block, serves both.
class Window {
public:
    Window(int fd, off_t size) : fd_(fd), size_(size), bytes_(kSize) {}
    size_t read(void* into, size_t n) {
        auto* out = static_cast<char*>(into);
        size_t done = 0;
        while (done < n && pos_ < size_) {
            if (pos_ < start_ || pos_ >= start_ + off_t(filled_)) {
                const ssize_t got = pread(fd_, bytes_.data(), kSize, pos_);
                if (got <= 0) break;
                start_ = pos_;
                filled_ = size_t(got);
            }
            const size_t from = size_t(pos_ - start_);
            const size_t take = std::min(n - done, filled_ - from);
            std::memcpy(out + done, bytes_.data() + from, take);
            done += take;
            pos_ += off_t(take);
        }
        return done;
    }
    int seek(long offset, int whence) {
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
        if (offset < 0 && off_t(-offset) > base) return -1;
        pos_ = base + offset;
        return 0;
    }
    long tell() const { return long(pos_); }

private:
    static constexpr size_t kSize = 64 * 1024;
    int fd_;
    off_t size_;
    off_t pos_ = 0;
    off_t start_ = 0;
    size_t filled_ = 0;
    std::vector<char> bytes_;
};

Window* window = nullptr;  // the running dump's

size_t windowRead(pxdoc_t*, pxstream_t*, size_t n, void* into) { return window->read(into, n); }
int windowSeek(pxdoc_t*, pxstream_t*, long offset, int whence) { return window->seek(offset, whence); }
long windowTell(pxdoc_t*, pxstream_t*) { return window->tell(); }

void* pxAlloc(pxdoc_t*, size_t size, const char*) { return arena->allocate(size); }
void* pxRealloc(pxdoc_t*, void* mem, size_t size, const char*) { return arena->reallocate(mem, size); }
void pxFree(pxdoc_t*, void* mem) { arena->release(mem); }

bool readAt(int fd, void* into, size_t size, off_t at) {
    auto* p = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

bool lengthFits(int type, int length) {
    switch (type) {
    case pxfAlpha:
    case pxfBytes: return length >= 1 && length <= ReaderFormat::kMaxText;
    case pxfShort: return length == 2;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc: return length == 4;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp: return length == 8;
    case pxfLogical: return length == 1;
    case pxfBCD: return length == 17;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic: return length >= 11 && length <= 240;
    default: return false;
    }
}

bool numberType(int type) {
    return type == pxfShort || type == pxfLong || type == pxfAutoInc || type == pxfNumber || type == pxfCurrency;
}

bool allZero(const char* bytes, int size) {
    for (int i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

struct Block {
    int number;
    int records;
};

class Dump {
public:
    Dump(int fd, DumpSink& sink) : fd_(fd), out_(sink) { arena = &arena_; }
    ~Dump() {
        if (doc_) PX_delete(doc_);
        if (file_) std::fclose(file_);
        arena = nullptr;
        window = nullptr;
    }

    void run() {
        // Out at once, so that an error line, even the last one for want of memory, always
        // follows it.
        out_.line(ReaderFormat::kMagic);
        out_.flush();
        // Everything pxlib would trust is checked before pxlib sees the file: it follows a
        // chain of blocks in a circle for ever.
        checkHeader();
        checkFields();
        walkBlocks();
        openWithPxlib();
        writeTable();
        writeRecords();
        out_.line("end");
        out_.flush();
    }

private:
    void checkHeader() {
        struct stat st {};
        if (fstat(fd_, &st) != 0) out_.error("open", errno);
        if (!S_ISREG(st.st_mode)) out_.error("notfile");
        fileSize_ = st.st_size;
        if (fileSize_ < off_t(kHeaderBytes)) out_.error("short", fileSize_);
        unsigned char h[kDataHeaderEnd] = {};
        const size_t have = fileSize_ < off_t(kDataHeaderEnd) ? size_t(fileSize_) : kDataHeaderEnd;
        if (!readAt(fd_, h, have, 0)) out_.error("open", errno);

        recordSize_ = u16(h + 0x00);
        headerSize_ = u16(h + 0x02);
        const int kind = h[0x04];
        const int blockKb = h[0x05];
        const int32_t records = int32_t(u32(h + 0x06));
        fileBlocks_ = u16(h + 0x0C);
        firstBlock_ = u16(h + 0x0E);
        const int fields = s16(h + 0x21);
        const uint32_t encryption = u32(h + 0x25);
        const int version = h[0x39];

        if (version < 3 || version > 12 || blockKb < 1 || blockKb > 32) out_.error("header");
        if (kind != pxfFileTypIndexDB && kind != pxfFileTypNonIndexDB) out_.error(kind <= 8 ? "kind" : "header", kind);
        // Tables from version 4 on have the data header with the code page.
        const bool dataHeader = version >= 5;
        fieldInfo_ = dataHeader ? kDataHeaderEnd : kHeaderBytes;
        if (dataHeader && have < kDataHeaderEnd) out_.error("short", fileSize_);
        if (recordSize_ < 1 || fields < 1 || fields > ReaderFormat::kMaxFields || records < 0) out_.error("header");
        if (headerSize_ < fieldInfo_ + size_t(fields) * 2 || off_t(headerSize_) > fileSize_) out_.error("header");
        if (encryption != 0 && encryption != 0xFF00FF00u) out_.error("encrypted");
        if (dataHeader && encryption == 0xFF00FF00u && u32(h + 0x5C) != 0) out_.error("encrypted");
        codePage_ = dataHeader ? u16(h + 0x6A) : 0;

        blockSize_ = size_t(blockKb) * 0x400;
        perBlock_ = int((blockSize_ - kBlockHead) / recordSize_);
        if (perBlock_ < 1) out_.error("header");
        if (off_t(headerSize_ + uint64_t(fileBlocks_) * blockSize_) > fileSize_) out_.error("truncated", fileBlocks_);
        records_ = records;
        fields_ = fields;
        version_ = version;
    }

    void openWithPxlib() {
        doc_ = PX_new3(onPxError, pxAlloc, pxRealloc, pxFree, &pxFailed_);
        if (!doc_) out_.error("memory");
        const int copy = dup(fd_);
        if (copy < 0) out_.error("open", errno);
        file_ = fdopen(copy, "rb");
        if (!file_) {
            close(copy);
            out_.error("open", errno);
        }

        if (PX_open_fp(doc_, file_) < 0 || pxFailed_ || !doc_->px_head) out_.error("pxlib");
        window_ = std::make_unique<Window>(fd_, fileSize_);
        window = window_.get();
        doc_->read = windowRead;
        doc_->seek = windowSeek;
        doc_->tell = windowTell;
        const pxhead_t* head = doc_->px_head;
        // pxlib read the same bytes; a disagreement means it took them otherwise.
        if (head->px_recordsize != int(recordSize_) || head->px_numfields != fields_ || head->px_numrecords != records_)
            out_.error("pxlib");
        for (int i = 0; i < fields_; ++i) {
            const pxfield_t* f = PX_get_field(doc_, i);
            if (!f || static_cast<unsigned char>(f->px_ftype) != types_[size_t(i)] || f->px_flen != lengths_[size_t(i)])
                out_.error("pxlib");
        }
    }

    // The field descriptions follow the header: a type byte and a size byte each (for BCD the
    // size is its digits after the point, and the field takes 17 bytes).
    void checkFields() {
        std::vector<unsigned char> info(size_t(fields_) * 2);
        if (!readAt(fd_, info.data(), info.size(), off_t(fieldInfo_))) out_.error("header");
        int sum = 0;
        for (int i = 0; i < fields_; ++i) {
            const int type = info[size_t(i) * 2];
            const int size = info[size_t(i) * 2 + 1];
            const int length = type == pxfBCD ? 17 : size;
            if (!lengthFits(type, length) || (type == pxfBCD && size > 32)) out_.error("field", i + 1, type);
            types_.push_back(type);
            lengths_.push_back(length);
            sum += length;
        }
        if (sum != int(recordSize_)) out_.error("recordsize", recordSize_, sum);
        // After them a pointer, one pointer a field, then the table's name in a fixed room:
        // pxlib copies it as a C string, so it must end within that room.
        const size_t nameAt = fieldInfo_ + size_t(fields_) * 2 + 4 + size_t(fields_) * 4;
        const size_t room = version_ == 12 ? 261 : 79;
        std::vector<char> name(room);
        if (nameAt + room > headerSize_ || !readAt(fd_, name.data(), room, off_t(nameAt)) ||
            std::memchr(name.data(), 0, room) == nullptr)
            out_.error("header");
    }

    // Follows the chain of data blocks from the first one, as pxlib does, and checks each on
    // the way: a number within the file, never visited before, holding a whole number of
    // records that fits the block. The records they hold must be the records the header counts.
    void walkBlocks() {
        std::vector<bool> seen(size_t(fileBlocks_) + 1, false);
        long long total = 0;
        for (unsigned block = firstBlock_; block != 0;) {
            if (block > fileBlocks_ || seen[block]) out_.error("block", block);
            seen[block] = true;
            unsigned char head[kBlockHead];
            if (!readAt(fd_, head, kBlockHead, blockStart(int(block)))) out_.error("block", block);
            const int used = s16(head + 4) + int(recordSize_);
            if (used < 0 || used % int(recordSize_) != 0 || used / int(recordSize_) > perBlock_)
                out_.error("block", block);
            const int n = used / int(recordSize_);
            if (n > 0) blocks_.push_back({int(block), n});
            total += n;
            block = u16(head);
        }
        if (total != records_) out_.error("count", records_, total);
    }

    off_t blockStart(int block) const { return off_t(headerSize_ + uint64_t(block - 1) * blockSize_); }

    void writeTable() {
        out_.put("table ");
        out_.number(codePage_);
        out_.put(' ');
        out_.number(fields_);
        out_.put(' ');
        out_.number(records_);
        out_.put('\n');
        for (int i = 0; i < fields_; ++i) {
            const pxfield_t* f = PX_get_field(doc_, i);
            const char* name = f->px_fname ? f->px_fname : "";
            const size_t size = strnlen(name, ReaderFormat::kMaxFieldName);
            out_.put("field ");
            out_.number(static_cast<unsigned char>(f->px_ftype));
            out_.put(' ');
            out_.number(f->px_flen);
            out_.put(' ');
            out_.number(static_cast<long long>(size));
            out_.put('\n');
            out_.put(name, size);
            out_.put('\n');
        }
    }

    void writeRecords() {
        std::vector<char> record(recordSize_);
        int recno = 0;
        for (const Block& block : blocks_) {
            for (int i = 0; i < block.records; ++i, ++recno) {
                std::memset(record.data(), 0, record.size());
                int deleted = 0;
                pxdatablockinfo_t info{};
                if (!PX_get_record2(doc_, recno, record.data(), &deleted, &info) || pxFailed_)
                    out_.error("record", recno + 1);
                // pxlib found the record by its own index of the blocks; it must be where the
                // walk of the chain put it.
                const off_t expected = blockStart(block.number) + off_t(kBlockHead + size_t(i) * recordSize_);
                if (info.number != block.number || info.recordpos != expected) out_.error("record", recno + 1);
                writeRecord(record.data(), recno);
            }
        }
    }

    void writeRecord(char* data, int recno) {
        out_.beginRecord();
        int offset = 0;
        for (int i = 0; i < fields_; ++i) {
            const pxfield_t* f = PX_get_field(doc_, i);
            char* cell = data + offset;
            offset += f->px_flen;
            const int type = static_cast<unsigned char>(f->px_ftype);
            // A blank number is all zero bytes. pxlib looks at eight bytes of a four-byte long to
            // tell, so the dump tells itself.
            if (type != pxfAlpha && type != pxfBCD && numberType(type) && allZero(cell, f->px_flen)) {
                out_.put('-');
                continue;
            }
            switch (type) {
            case pxfAlpha: {
                char* text = nullptr;
                const int got = PX_get_data_alpha(doc_, cell, f->px_flen, &text);
                if (got < 0) out_.error("memory");
                if (got == 0 || !text) {
                    out_.put('-');
                } else {
                    out_.cellText(text, strnlen(text, size_t(f->px_flen)));
                }
                if (text) doc_->free(doc_, text);
                break;
            }
            case pxfShort: {
                short value = 0;
                if (PX_get_data_short(doc_, cell, 2, &value) > 0)
                    out_.cellNumber(value);
                else
                    out_.put('-');
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long value = 0;
                if (PX_get_data_long(doc_, cell, 4, &value) > 0)
                    out_.cellNumber(double(int32_t(value)));
                else
                    out_.put('-');
                break;
            }
            case pxfNumber:
            case pxfCurrency: {
                double value = 0;
                if (PX_get_data_double(doc_, cell, 8, &value) > 0)
                    out_.cellNumber(value);
                else
                    out_.put('-');
                break;
            }
            case pxfBCD: {
                // pxlib loses its buffer when the digits in the value are not the field's.
                if (cell[0] != 0 && (cell[0] & 0x3f) != f->px_fdc) out_.error("value", recno + 1, i + 1);
                char* text = nullptr;
                const int got = PX_get_data_bcd(doc_, reinterpret_cast<unsigned char*>(cell), f->px_fdc, &text);
                if (got == 0) {
                    out_.put('-');
                } else {
                    char* end = nullptr;
                    const double value = text ? std::strtod(text, &end) : 0;
                    const bool whole = text && end != text && *end == '\0';
                    if (text) doc_->free(doc_, text);
                    if (got < 0 || !whole) out_.error("value", recno + 1, i + 1);
                    out_.cellNumber(value);
                }
                break;
            }
            default: out_.put('?');
            }
        }
        out_.endRecord();
    }

    Arena arena_;  // first in, last out: pxlib's memory outlives the document
    int fd_;
    Output out_;
    pxdoc_t* doc_ = nullptr;
    FILE* file_ = nullptr;
    std::unique_ptr<Window> window_;
    bool pxFailed_ = false;
    off_t fileSize_ = 0;
    unsigned recordSize_ = 0;
    size_t headerSize_ = 0;
    size_t fieldInfo_ = 0;
    unsigned fileBlocks_ = 0;
    unsigned firstBlock_ = 0;
    size_t blockSize_ = 0;
    int perBlock_ = 0;
    int fields_ = 0;
    int version_ = 0;
    int32_t records_ = 0;
    int codePage_ = 0;
    std::vector<int> types_;
    std::vector<int> lengths_;
    std::vector<Block> blocks_;
};

}

int dumpParadoxTable(int fd, DumpSink& out) {
    try {
        Dump dump(fd, out);
        dump.run();
        return 0;
    } catch (const Stop& stop) {
        return stop.status;
    } catch (const std::bad_alloc&) {
        // The dump's buffer is gone by now, which leaves room for the error line.
        try {
            Output last(out);
            last.error("memory");
        } catch (const Stop& stop) {
            return stop.status;
        } catch (...) {}
        return 1;
    }
}
