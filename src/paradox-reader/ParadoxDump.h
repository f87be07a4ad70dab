#pragma once
#include <cstddef>

// Where the reader's output goes: its standard output, or memory in the fuzz target.
class DumpSink {
public:
    virtual ~DumpSink() = default;
    // False when the bytes could not be written; the reader then stops.
    virtual bool write(const char* data, size_t size) = 0;
};

// Reads the Paradox table open for reading on `fd` with pxlib and writes it to `out` in the
// format of platform/table/ParadoxReaderFormat.h. The header and the chain of data blocks are checked before pxlib
// reads a record, so a damaged file is refused with a reason instead of read as garbage.
// Returns the exit status: 0 when the whole table was written, 1 after an error line,
// ReaderFormat::kExitUsage when `out` refused the bytes.
int dumpParadoxTable(int fd, DumpSink& out);
