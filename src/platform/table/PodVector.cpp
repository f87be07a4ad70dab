/*
 * Gives raw storage from one of two sources, chosen by size alone: the malloc heap, or on Linux a
 * private mapping from a mebibyte up. No record of the source is kept, so callers must pass back
 * the exact byte count they asked for. Failed requests throw std::bad_alloc and leave the old
 * block as it was.
 */
#include "platform/table/PodVector.h"
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
constexpr size_t kMappedFrom = size_t(1) << 20;  // below a mebibyte, malloc's own heap

bool mapped(size_t bytes) { return bytes >= kMappedFrom; }

// With pages of 4096 bytes, 1048577 becomes 1052672, which is 257 pages.
size_t pageRounded(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void* map(size_t bytes) {
    void* p = mmap(nullptr, pageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}
#else
bool mapped(size_t) { return false; }
#endif

void* heap(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

}

namespace podstorage {

void* allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
#if defined(__linux__)
    if (mapped(bytes)) return map(bytes);
#endif
    return heap(bytes);
}

void* resize(void* p, size_t oldBytes, size_t newBytes, size_t keep) {
    if (!p) return allocate(newBytes);
    if (newBytes == 0) {
        release(p, oldBytes);
        return nullptr;
    }
#if defined(__linux__)
    // The system remaps the pages to another address if need be, so pointers into the old storage
    // are invalid afterwards.
    if (mapped(oldBytes) && mapped(newBytes)) {
        void* moved = mremap(p, pageRounded(oldBytes), pageRounded(newBytes), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        return moved;
    }
#endif
    if (!mapped(oldBytes) && !mapped(newBytes)) {
        void* moved = std::realloc(p, newBytes);
        if (!moved) throw std::bad_alloc();
        return moved;
    }
    // From the heap to a mapping or back: copied once.
    void* to = allocate(newBytes);
    // When shrinking, keep may exceed the new size.
    std::memcpy(to, p, keep < newBytes ? keep : newBytes);
    release(p, oldBytes);
    return to;
}

void release(void* p, size_t bytes) noexcept {
    if (!p) return;
#if defined(__linux__)
    if (mapped(bytes)) {
        munmap(p, pageRounded(bytes));
        return;
    }
#endif
    std::free(p);
}

}
