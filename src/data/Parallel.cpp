/*
 * Spreads independent items over threads and decides how many threads to use. The count comes from
 * an explicit choice, else from a default measured once and kept in an atomic, which in turn rests
 * on the environment variable or on the affinity mask cut down by control-group quotas. In
 * parallelFor the workers draw item numbers from one shared counter, so a slow item holds up only
 * its own worker. The calling thread is worker 0, joins the others and then passes on the first
 * failure or the last progress.
 */
#include "data/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <sched.h>

namespace veltrane {

namespace {

// 0 means nothing was chosen, so parallelThreads falls back to the measured default.
std::atomic<unsigned> chosenThreads{0};
// The default, measured on first use and again after setParallelThreads(0); 0 = not measured.
std::atomic<unsigned> measuredThreads{0};

// Text that is not a number, 0 and negative values fall through to the measured count. The cap is
// applied while the value is still a long, so 1000 gives 256 and a huge value cannot wrap in the
// cast.
unsigned defaultThreads() {
    if (const char* text = std::getenv("VELTRANE_THREADS")) {
        const long n = std::strtol(text, nullptr, 10);
        if (n >= 1) return static_cast<unsigned>(std::min(n, 256L));
    }
    return std::min(availableProcessors(), 256u);
}

// A file that cannot be opened reads as empty text, which the quota code takes as no limit.
std::string readSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Processors allowed by `quota` microseconds per `period`; 0 when either is not a positive
// number ("max" means no limit).
unsigned quotaProcessors(const std::string& quota, const std::string& period) {
    char* end = nullptr;
    const double q = std::strtod(quota.c_str(), &end);
    // Also turns down the -1 that the older controller uses for no limit.
    if (end == quota.c_str() || !(q > 0)) return 0;
    const double p = std::strtod(period.c_str(), &end);
    if (end == period.c_str() || !(p > 0)) return 0;
    // Rounded up and kept within 1 to 4096 before the cast: 150000 per 100000 gives 2, 50000 per
    // 100000 gives 1.
    return static_cast<unsigned>(std::max(1.0, std::min(std::ceil(q / p), 4096.0)));
}

// The limit of one group folder, 0 for none.
unsigned folderQuota(const std::string& folder, bool unified) {
    if (unified) {
        std::istringstream max(readSmallFile(folder + "/cpu.max"));
        std::string quota, period;
        if (!(max >> quota >> period)) return 0;
        return quotaProcessors(quota, period);
    }
    std::string quota = readSmallFile(folder + "/cpu.cfs_quota_us");
    std::string period = readSmallFile(folder + "/cpu.cfs_period_us");
    return quotaProcessors(quota, period);
}

// The smallest limit of `group` and its enclosing groups under `mount`.
unsigned groupQuota(const std::string& mount, std::string group, bool unified) {
    // For "/a/b" the folders read are mount/a/b, mount/a and mount itself. The test for an empty
    // group follows the reading, so the mount point is included before the loop ends.
    unsigned least = 0;
    for (;;) {
        while (!group.empty() && group.back() == '/') group.pop_back();
        const unsigned here = folderQuota(mount + group, unified);
        if (here != 0 && (least == 0 || here < least)) least = here;
        if (group.empty()) return least;
        const auto slash = group.rfind('/');
        group.erase(slash == std::string::npos ? 0 : slash);
    }
}

}  // namespace

unsigned cgroupQuotaProcessors(const std::string& cgroupRoot, const std::string& selfCgroup) {
    unsigned least = 0;
    // 0 stands for no limit and must not win the minimum.
    auto take = [&least](unsigned q) {
        if (q != 0 && (least == 0 || q < least)) least = q;
    };
    std::istringstream lines(selfCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy-id:controllers:path"; the unified hierarchy has id 0 and no controllers.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // A path with ".." could lead the walk out of the mounted tree.
        if (path.empty() || path.front() != '/' || path.find("..") != std::string::npos) continue;
        if (id == "0" && controllers.empty()) {
            // Mounted at the root on a unified-only system, under "unified" beside the old ones.
            take(groupQuota(cgroupRoot, path, true));
            take(groupQuota(cgroupRoot + "/unified", path, true));
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        // Whole names are compared, so "cpuset" does not pass for "cpu". With "cpu,cpuacct" both
        // the joined folder name and plain "cpu" are tried; one that does not exist adds no limit.
        while (std::getline(names, name, ','))
            if (name == "cpu") {
                take(groupQuota(cgroupRoot + "/" + controllers, path, false));
                if (controllers != "cpu") take(groupQuota(cgroupRoot + "/cpu", path, false));
            }
    }
    return least;
}

unsigned availableProcessors() {
    unsigned count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t; the hardware count, itself
    // possibly 0, then stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
    if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
    const unsigned quota =
        cgroupQuotaProcessors("/sys/fs/cgroup", readSmallFile("/proc/self/cgroup"));
    if (quota != 0) count = std::min(count, quota);
    return std::max(1u, count);
}

unsigned parallelThreads() {
    const unsigned chosen = chosenThreads.load();
    if (chosen != 0) return chosen;
    unsigned measured = measuredThreads.load();
    // Threads arriving here together may each measure; that costs time but needs no lock.
    if (measured == 0) {
        measured = defaultThreads();
        measuredThreads.store(measured);
    }
    return measured;
}

// The 256 cap of the default does not apply to a chosen number.
void setParallelThreads(unsigned threads) {
    chosenThreads.store(threads);
    if (threads == 0) measuredThreads.store(0);
}

// Gives 1 even for a count of 0. parallelFor asks again, so the setting must not change between
// sizing scratch space by this and the run.
unsigned parallelWorkers(std::size_t count) {
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(parallelThreads(), count)));
}

void parallelFor(std::size_t count, const std::function<void(std::size_t, unsigned)>& body,
                 const std::function<void(std::size_t)>& done) {
    if (count == 0) return;
    const unsigned workers = parallelWorkers(count);
    // Runs in item order without starting a thread; an exception leaves directly and ends the
    // loop.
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
            if (stop.load(std::memory_order_relaxed)) return;
            // Each index is handed out once. The counter may run past count, which just ends the
            // worker.
            const std::size_t k = next.fetch_add(1);
            if (k >= count) return;
            // `done` runs inside the guard too: a throw there while the other workers run
            // must stop them and reach the caller, not end the program.
            try {
                body(k, worker);
                // Counts the items of all workers, so one report by the calling thread can cover
                // several.
                const std::size_t now = finished.fetch_add(1) + 1;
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
        // The threads hold references to this call's locals, so they must be joined before
        // unwinding destroys those.
        for (auto& t : threads) t.join();
        throw;
    }
    work(0, &reported);
    for (auto& t : threads) t.join();
    // Read without the lock, since no worker is left after the joins.
    if (failure) std::rethrow_exception(failure);
    const std::size_t total = finished.load();
    // Items finished by others after the calling thread's last report: with 10 items and 8
    // reported, done(2).
    if (done && total > reported) done(total - reported);
}

}  // namespace veltrane
