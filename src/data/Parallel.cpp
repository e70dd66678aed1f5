/*
 * Spreads numbered items over threads that draw the next index from a shared atomic counter, so a
 * slow item does not hold up the rest. The calling thread works as worker 0 and does the progress
 * reporting. An exception sets a stop flag, and it is rethrown after the threads have been joined.
 */
#include "data/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane {

namespace {

// 0 means that no count was chosen.
std::atomic<unsigned> chosenThreads{0};

unsigned defaultThreads() {
    if (const char* text = std::getenv("VELTRANE_THREADS")) {
        // Text that is not a number parses as 0 and falls through to the processor count; "1000"
        // is cut to 256.
        const long n = std::strtol(text, nullptr, 10);
        if (n >= 1) return static_cast<unsigned>(std::min(n, 256L));
    }
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned parallelThreads() {
    const unsigned chosen = chosenThreads.load();
    if (chosen != 0) return chosen;
    // The environment is read once, on first use; later changes to the variable have no effect.
    static const unsigned fallback = defaultThreads();
    return fallback;
}

void setParallelThreads(unsigned threads) { chosenThreads.store(threads); }

unsigned parallelWorkers(std::size_t count) {
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(parallelThreads(), count)));
}

void parallelFor(std::size_t count, const std::function<void(std::size_t, unsigned)>& body,
                 const std::function<void(std::size_t)>& done) {
    if (count == 0) return;
    // Computed afresh here, so a caller that sized scratch space with parallelWorkers must not
    // raise the thread setting in between.
    const unsigned workers = parallelWorkers(count);
    if (workers == 1) {
        for (std::size_t k = 0; k < count; ++k) {
            body(k, 0);
            if (done) done(1);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;

    // `reported` is non-null for the calling thread only.
    auto work = [&](unsigned worker, std::size_t* reported) {
        for (;;) {
            // Checked between items, so an item already running is completed.
            if (stop.load(std::memory_order_relaxed)) return;
            const std::size_t k = next.fetch_add(1);
            if (k >= count) return;
            // `done` runs inside the guard too: a throw there while the other workers run
            // must stop them and reach the caller, not end the program.
            try {
                body(k, worker);
                const std::size_t now = finished.fetch_add(1) + 1;
                // If 5 items are finished and 2 were reported, done receives 3.
                if (reported && done && now > *reported) {
                    done(now - *reported);
                    *reported = now;
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                stop.store(true);
                return;
            }
        }
    };

    std::vector<std::thread> threads;
    std::size_t reported = 0;
    try {
        threads.reserve(workers - 1);
        for (unsigned w = 1; w < workers; ++w)
            threads.emplace_back([&work, w] { work(w, nullptr); });
    } catch (...) {
        // No thread may outlive this call: the ones started finish before the failure leaves.
        stop.store(true);
        for (auto& t : threads) t.join();
        throw;
    }
    work(0, &reported);
    // Joining first makes it sound to read failure without the lock.
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    // Covers items other workers finished after the calling thread's last report.
    const std::size_t total = finished.load();
    if (done && total > reported) done(total - reported);
}

}  // namespace veltrane
