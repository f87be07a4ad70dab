#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// What a reader process may take before it is stopped.
struct ReaderLimits {
    int64_t memoryBytes = int64_t(512) << 20;  // address space
    int cpuSeconds = 60;
    int idleMs = 10000;  // longest wait for the next bytes or for the end
    int64_t outputBytes = int64_t(1) << 30;
};

// A helper program of ours, started with one argument under limits of memory, processor time
// and open files, with nothing to read, no environment, and its output on a pipe. The parent
// reads the output when it needs it, so the pipe holds the child back instead of memory
// growing here. Every failure throws Failure with a Russian reason (a phrase, no full stop).
class ReaderProcess {
public:
    static std::unique_ptr<ReaderProcess> start(const QString& program, const QString& argument,
                                                const ReaderLimits& limits);
    ~ReaderProcess();  // stops the child if it still runs, and reaps it
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Reads up to `size` bytes; 0 once the output has ended. While it waits, `waiting` is
    // called every few milliseconds. Waiting longer than the limit, or output beyond its
    // limit, stops the child and fails.
    int64_t read(char* into, int64_t size, const std::function<void()>& waiting);

    // Waits for the child to end (within the idle limit) and returns its exit status, or
    // fails saying how it ended when it did not exit by itself.
    int finish(const std::function<void()>& waiting);

private:
    ReaderProcess() = default;
    void stop();
    [[noreturn]] void failEnded(int status);

    int pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int64_t received_ = 0;
    ReaderLimits limits_;
};
