#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace veltrane {

// Per-spectrum work is independent for most operations on a set, so it is spread over the
// machine's cores. Results never depend on the number of threads: every item is computed by
// exactly the same code, only on another core.

// Threads parallelFor uses at most: the processors this process may run on (see
// availableProcessors), or VELTRANE_THREADS when set (1 turns the parallel runs off, e.g. to
// measure one core), or what setParallelThreads chose last.
unsigned parallelThreads();
// 0 returns to the default, measured afresh. Meant for the command line, benchmarks and tests.
void setParallelThreads(unsigned threads);

// The processors the calling thread may use: those of its affinity mask (taskset, a container's
// or a batch scheduler's CPU set), fewer when a CPU quota of its control group allows less
// (a quota of 1.5 processors gives 2). At least 1.
unsigned availableProcessors();

// The processors a control group's CPU quota allows, 0 for no quota. `cgroupRoot` is where the
// control groups are mounted (/sys/fs/cgroup) and `selfCgroup` the text of /proc/self/cgroup;
// the group's own limit and every enclosing group's count, the smallest wins. Understands the
// unified hierarchy (cpu.max) and the older cpu controller (cpu.cfs_quota_us, cpu.cfs_period_us).
unsigned cgroupQuotaProcessors(const std::string& cgroupRoot, const std::string& selfCgroup);

// How many workers parallelFor(count, ...) starts (the calling thread included), so a caller
// can give each worker its own scratch space.
unsigned parallelWorkers(std::size_t count);

// Calls body(item, worker) once for every item in [0, count), worker in [0, parallelWorkers).
// The calling thread works too and is the only thread that calls `done`, with the number of
// items finished since its last call, so a progress bar owned by the caller's thread can be
// stepped from it; all items are reported before parallelFor returns. When a body or `done`
// throws, no new items are started and the first exception is rethrown on the calling thread
// once every worker has stopped.
void parallelFor(std::size_t count,
                 const std::function<void(std::size_t item, unsigned worker)>& body,
                 const std::function<void(std::size_t finished)>& done = {});

}  // namespace veltrane
