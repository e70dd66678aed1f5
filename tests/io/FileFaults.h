#pragma once

// Faults a file writer must survive, for the tests: a disk that fills up, and a process killed
// in the middle of a write.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace veltrane::testing
