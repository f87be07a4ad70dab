/*
 * Runs a child program under resource limits and hands its output to the caller through a pipe.
 * The expected order is start(), then read() until it returns 0, then finish() for the exit
 * status. Between calls out_ turns to -1 once the output is over, and reaped_ turns true once the
 * pid must no longer be signalled or waited for. Timeouts and excess output go through stop(),
 * which the destructor calls too, so an abandoned reader leaves no child behind.
 */
#include "platform/table/ReaderProcess.h"
#include "platform/Failure.h"
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 20;      // how often a waiting caller gets control back
constexpr int kExecFailed = 127;  // the child's status when the program could not be started

void setLimit(int resource, rlim_t value, rlim_t hard) {
    const rlimit limit{value, hard};
    setrlimit(resource, &limit);
}

}

std::unique_ptr<ReaderProcess> ReaderProcess::start(const QString& program, const QString& argument,
                                                    const ReaderLimits& limits) {
    std::unique_ptr<ReaderProcess> p(new ReaderProcess);
    p->limits_ = limits;
    // Everything the child needs is made before fork(): between fork() and exec() only calls
    // that are safe in a copy of a threaded process may run.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray arg = QFile::encodeName(argument);
    char* const argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(arg.constData()), nullptr};
    char* const envp[] = {nullptr};
    int pipeEnds[2];
    // O_CLOEXEC is set as the pipe is made, so a program started by another thread at that moment
    // cannot inherit the write end and hold off the end of output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw Failure(QStringLiteral("не удалось запустить программу чтения"));
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: stdin and stderr on /dev/null, stdout on the pipe, nothing else open.
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, STDERR_FILENO);
        }
        // The copy made by dup2() does not carry close-on-exec, so it survives execve().
        dup2(pipeEnds[1], STDOUT_FILENO);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd) close(fd);
        setLimit(RLIMIT_AS, rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes));
        // At the soft limit the child gets SIGXCPU, which tells this case from a kill.
        setLimit(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1);
        // Zero forbids growing regular files; writing to the pipe is not affected.
        setLimit(RLIMIT_FSIZE, 0, 0);
        setLimit(RLIMIT_CORE, 0, 0);
        setLimit(RLIMIT_NOFILE, 16, 16);
        // An ignored signal stays ignored across execve(); with the default restored, a write
        // after the parent has closed the pipe ends the child.
        signal(SIGPIPE, SIG_DFL);
        execve(argv[0], argv, envp);
        // _exit() skips the exit handlers and stdio buffers copied from the parent.
        _exit(kExecFailed);
    }
    if (nothing >= 0) close(nothing);
    // While the parent held a write end, read() would never see the end of output.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        throw Failure(QStringLiteral("не удалось запустить программу чтения"));
    }
    p->pid_ = pid;
    p->out_ = pipeEnds[0];
    return p;
}

ReaderProcess::~ReaderProcess() { stop(); }

void ReaderProcess::stop() {
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }
}

int64_t ReaderProcess::read(char* into, int64_t size, const std::function<void()>& waiting) {
    if (out_ < 0) return 0;
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        pollfd pfd{out_, POLLIN, 0};
        const int ready = poll(&pfd, 1, waiting ? kSliceMs : limits_.idleMs);
        if (ready < 0 && errno != EINTR) {
            stop();
            throw Failure(QStringLiteral("не удалось прочитать ответ программы чтения"));
        }
        // A hang-up also counts as ready, so a closed, drained pipe gets here and reads 0.
        if (ready > 0) {
            const ssize_t n = ::read(out_, into, size_t(size));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) {
                stop();
                throw Failure(QStringLiteral("не удалось прочитать ответ программы чтения"));
            }
            if (n == 0) {
                close(out_);
                out_ = -1;
                return 0;
            }
            received_ += n;
            // The total runs across calls: with a limit of 1000, bytes up to 1000 pass, and the
            // chunk that reaches 1001 is dropped with the failure.
            if (received_ > limits_.outputBytes) {
                stop();
                throw Failure(QStringLiteral("программа чтения выдала больше данных, чем может быть в таком файле"));
            }
            return n;
        }
        if (idle.elapsed() >= limits_.idleMs) {
            stop();
            throw Failure(QStringLiteral("программа чтения не ответила за %1 с").arg(limits_.idleMs / 1000));
        }
        if (waiting) waiting();
    }
}

// Nothing is drained here: a child blocked on a full pipe would wait until the idle limit, so read
// to the end first.
int ReaderProcess::finish(const std::function<void()>& waiting) {
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            if (WIFEXITED(status) && WEXITSTATUS(status) != kExecFailed) return WEXITSTATUS(status);
            failEnded(status);
        }
        if (done < 0 && errno != EINTR) {
            // There is no child left to wait for, so stop() must leave this pid alone.
            reaped_ = true;
            throw Failure(QStringLiteral("программа чтения пропала"));
        }
        if (idle.elapsed() >= limits_.idleMs) {
            stop();
            throw Failure(QStringLiteral("программа чтения не завершилась за %1 с").arg(limits_.idleMs / 1000));
        }
        if (waiting) waiting();
        usleep(1000);
    }
}

void ReaderProcess::failEnded(int status) {
    // finish() passes on a normal exit only when its status is kExecFailed.
    if (WIFEXITED(status)) throw Failure(QStringLiteral("не удалось запустить программу чтения"));
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU) throw Failure(QStringLiteral("программа чтения работала слишком долго и была остановлена"));
    if (sig == SIGKILL) throw Failure(QStringLiteral("программа чтения была остановлена"));
    throw Failure(QStringLiteral("программа чтения аварийно завершилась (сигнал %1)").arg(sig));
}
