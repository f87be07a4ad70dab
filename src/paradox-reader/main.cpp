// zorvik-paradox-reader PATH: writes the Paradox table at PATH to its standard output in the
// format of platform/table/ParadoxReaderFormat.h. Zorvik starts it for every Paradox file it reads, under limits of
// memory, time and output, so that whatever a foreign file does to pxlib stays in here.
#include "paradox-reader/ParadoxDump.h"
#include "platform/table/ParadoxReaderFormat.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class StandardOutput : public DumpSink {
public:
    bool write(const char* data, size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
};

}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvik-paradox-reader PATH\n");
        return ReaderFormat::kExitUsage;
    }
    StandardOutput out;
    // Never through a link, and never blocking on a pipe or a device named like a table.
    const int fd = open(argv[1], O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const std::string text = std::string(ReaderFormat::kMagic) + "\nerror open " + std::to_string(errno) + " 0\n";
        return out.write(text.data(), text.size()) ? 1 : ReaderFormat::kExitUsage;
    }
    const int status = dumpParadoxTable(fd, out);
    close(fd);
    return status;
}
