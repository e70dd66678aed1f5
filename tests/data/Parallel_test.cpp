#include "data/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "data/Storage.h"
#include "support/ScratchFolder.h"

#include <sched.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace veltrane {
namespace {

// Runs each case with a fixed thread count and restores the default afterwards.
class ParallelFor : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { setParallelThreads(GetParam()); }
    void TearDown() override { setParallelThreads(0); }
};

TEST_P(ParallelFor, RunsEveryItemOnceAndReportsThemAllOnTheCallingThread) {
    const std::size_t count = 1000;
    std::vector<std::atomic<int>> calls(count);
    std::vector<std::atomic<int>> perWorker(parallelWorkers(count));
    std::size_t reported = 0;
    bool reportedElsewhere = false;
    const auto caller = std::this_thread::get_id();
    parallelFor(
        count,
        [&](std::size_t k, unsigned worker) {
            ASSERT_LT(worker, perWorker.size());
            ++calls[k];
            ++perWorker[worker];
        },
        [&](std::size_t n) {
            reported += n;
            if (std::this_thread::get_id() != caller) reportedElsewhere = true;
        });
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(calls[k].load(), 1) << k;
    EXPECT_EQ(reported, count);
    EXPECT_FALSE(reportedElsewhere);
    EXPECT_LE(parallelWorkers(count), GetParam());
}

TEST_P(ParallelFor, RethrowsTheFirstFailureAndStopsStartingItems) {
    // Every other item takes a millisecond, so the items left after the failure would take
    // seconds if they all ran; a thread that fails stops the run within microseconds, however
    // busy the machine is.
    constexpr int kItems = 2000;
    std::atomic<int> started{0};
    EXPECT_THROW(parallelFor(kItems,
                             [&](std::size_t k, unsigned) {
                                 ++started;
                                 if (k == 10) throw std::runtime_error("item failed");
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }),
                 std::runtime_error);
    EXPECT_LT(started.load(), kItems / 2);
}

TEST_P(ParallelFor, AThrowFromDoneStopsTheWorkersAndReachesTheCaller) {
    // A progress bar whose Cancel was pressed throws from its step, while the other workers
    // are still running; that must end the run, not the program.
    std::atomic<int> started{0};
    struct Cancelled {};
    EXPECT_THROW(parallelFor(
                     2000,
                     [&](std::size_t, unsigned) {
                         ++started;
                         std::this_thread::sleep_for(std::chrono::microseconds(200));
                     },
                     [](std::size_t) { throw Cancelled{}; }),
                 Cancelled);
    EXPECT_LT(started.load(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelFor, ::testing::Values(1u, 2u, 4u));

TEST(ParallelFor, NothingToDoCallsNothing) {
    bool called = false;
    parallelFor(
        0, [&](std::size_t, unsigned) { called = true; }, [&](std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

// Without VELTRANE_THREADS the default follows the CPU set the process is given (taskset, a
// container, a batch scheduler), not the machine's processor count.
TEST(ParallelThreads, DefaultFollowsANarrowedAffinityMask) {
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    if (CPU_COUNT(&original) < 3) GTEST_SKIP() << "needs three processors to narrow the set";
    std::optional<std::string> variable;
    if (const char* v = std::getenv("VELTRANE_THREADS")) variable = v;
    unsetenv("VELTRANE_THREADS");

    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &narrow);
            ++kept;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    setParallelThreads(0);
    const unsigned narrowed = parallelThreads();
    const unsigned workers = parallelWorkers(1000);
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    setParallelThreads(0);
    const unsigned widened = parallelThreads();
    if (variable) setenv("VELTRANE_THREADS", variable->c_str(), 1);
    setParallelThreads(0);

    // A CPU quota of one processor, where the machine sets one, would give fewer still.
    EXPECT_EQ(narrowed, std::min(2u, availableProcessors()));
    EXPECT_EQ(workers, narrowed);
    EXPECT_GE(widened, narrowed);
}

// The quota of the process's control group, and of every group enclosing it, caps the count.
TEST(ParallelThreads, CgroupQuotaCapsTheProcessors) {
    veltrane::testing::ScratchFolder root;
    ASSERT_FALSE(root.path().empty());
    root.write("job/task/cpu.max", "max 100000\n");
    root.write("job/cpu.max", "250000 100000\n");  // 2.5 processors: 3 threads
    root.write("cpu.max", "max 100000\n");
    root.write("half/cpu.max", "50000 100000\n");  // less than one: still 1
    root.write("cpu,cpuacct/batch/cpu.cfs_quota_us", "400000\n");
    root.write("cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n");
    root.write("cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
    root.write("cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
    root.write("broken/cpu.max", "garbage\n");
    const struct {
        const char* selfCgroup;
        unsigned expected;
    } cases[] = {
        {"0::/job/task\n", 3},
        {"0::/job\n", 3},
        {"0::/\n", 0},
        {"0::/half\n", 1},
        {"0::/elsewhere\n", 0},
        {"0::/broken\n", 0},
        {"4:memory:/x\n3:cpu,cpuacct:/batch\n0::/\n", 4},
        {"3:cpu,cpuacct:/free\n", 0},
        {"3:cpu,cpuacct:/batch\n0::/job/task\n", 3},
        {"0::/../job\n", 0},
        {"nonsense", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cgroupQuotaProcessors(root.path(), c.selfCgroup), c.expected) << c.selfCgroup;
}

TEST(Storage, CopyKeepsLargeEnoughStorageAndGrowsOtherwise) {
    const std::vector<double> src(100000, 2.5);
    std::vector<double> dst(200000, 1.0);
    const double* before = dst.data();
    copyInto(dst, src);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(dst.data(), before);

    std::vector<double> small(3, 1.0);
    copyInto(small, src);
    EXPECT_EQ(small, src);

    assignFilled(small, 300000, -1.0);
    ASSERT_EQ(small.size(), 300000u);
    EXPECT_EQ(small.front(), -1.0);
    EXPECT_EQ(small.back(), -1.0);
}

}  // namespace
}  // namespace veltrane
