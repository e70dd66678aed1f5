#pragma once

// Faults a reader or writer must survive, for the tests: a disk that fills up, a process killed
// in the middle of a write, and a measure of the memory an operation takes.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace veltrane::testing {

// Lets no file grow beyond `bytes` while it lives, as a full disk would: writes past it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// Runs `write` over and over in a child process and kills it with SIGKILL after `delay`, so
// that it dies at whatever point of a write it has reached.
inline void killWhileWriting(const std::function<void()>& write, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) write();
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

inline long maxResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a child process and returns how much its peak resident memory grew, in MB
// (-1 when the child died).
inline long peakGrowthMb(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        const long before = maxResidentKb();
        work();
        const long grown = (maxResidentKb() - before) / 1024;
        ::_exit(static_cast<int>(std::min(grown, 250L)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace veltrane::testing
