// The communicator of an MPI build: MPI_COMM_WORLD, started for a streamed run and finished
// when the run ends. Only this file sees MPI.

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Communicator.h"

namespace veltrane::cli {

namespace {

// Waits for a request by testing it with growing pauses instead of in MPI's blocking calls,
// which poll without pause: a rank waiting for another (the ordered hand-over of the mean, a
// gather at the end of a pass) would otherwise keep a core busy that the working ranks, or
// anything else on the machine, could use. A pause of at most a millisecond is small against
// the passes it ends.
void waitFor(MPI_Request& request) {
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

class MpiCommunicator final : public Communicator {
public:
    MpiCommunicator() {
        int started = 0;
        MPI_Initialized(&started);
        if (!started) MPI_Init(nullptr, nullptr);
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
    ~MpiCommunicator() override {
        int finished = 0;
        MPI_Finalized(&finished);
        if (!finished) MPI_Finalize();
    }
    MpiCommunicator(const MpiCommunicator&) = delete;
    MpiCommunicator& operator=(const MpiCommunicator&) = delete;

    [[nodiscard]] int rank() const override { return rank_; }
    [[nodiscard]] int size() const override { return size_; }

    std::vector<double> allGather(const std::vector<double>& mine) override {
        const int count = static_cast<int>(mine.size());
        std::vector<int> counts(static_cast<std::size_t>(size_));
        MPI_Request request;
        MPI_Iallgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD, &request);
        waitFor(request);
        std::vector<int> offsets(counts.size(), 0);
        for (std::size_t r = 1; r < counts.size(); ++r) offsets[r] = offsets[r - 1] + counts[r - 1];
        std::vector<double> all(static_cast<std::size_t>(offsets.back() + counts.back()));
        MPI_Iallgatherv(mine.data(), count, MPI_DOUBLE, all.data(), counts.data(), offsets.data(),
                        MPI_DOUBLE, MPI_COMM_WORLD, &request);
        waitFor(request);
        return all;
    }
    std::vector<std::int64_t> allGather(std::int64_t mine) override {
        std::vector<std::int64_t> all(static_cast<std::size_t>(size_));
        MPI_Request request;
        MPI_Iallgather(&mine, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, MPI_COMM_WORLD, &request);
        waitFor(request);
        return all;
    }
    void broadcast(std::vector<double>& values, int root) override {
        auto n = static_cast<std::int64_t>(values.size());
        MPI_Request request;
        MPI_Ibcast(&n, 1, MPI_INT64_T, root, MPI_COMM_WORLD, &request);
        waitFor(request);
        values.resize(static_cast<std::size_t>(n));
        MPI_Ibcast(values.data(), static_cast<int>(n), MPI_DOUBLE, root, MPI_COMM_WORLD, &request);
        waitFor(request);
    }
    void receiveFromPrevious(std::vector<double>& values) override {
        if (rank_ == 0) return;
        MPI_Status status;
        auto pause = std::chrono::microseconds(20);
        for (int found = 0;;) {
            MPI_Iprobe(rank_ - 1, kSumTag, MPI_COMM_WORLD, &found, &status);
            if (found) break;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(1000));
        }
        int n = 0;
        MPI_Get_count(&status, MPI_DOUBLE, &n);
        values.resize(static_cast<std::size_t>(n));
        MPI_Request request;
        MPI_Irecv(values.data(), n, MPI_DOUBLE, rank_ - 1, kSumTag, MPI_COMM_WORLD, &request);
        waitFor(request);
    }
    void sendToNext(const std::vector<double>& values) override {
        if (rank_ + 1 >= size_) return;
        MPI_Request request;
        MPI_Isend(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, rank_ + 1, kSumTag,
                  MPI_COMM_WORLD, &request);
        waitFor(request);
    }
    bool allTrue(bool ok) override {
        int mine = ok ? 1 : 0;
        int all = 0;
        MPI_Request request;
        MPI_Iallreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request);
        waitFor(request);
        return all == 1;
    }
    void abortRun(int status) override {
        // The message is already on this rank's error stream; make sure it is out before the
        // other ranks are killed.
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, status);
    }

private:
    static constexpr int kSumTag = 20;
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace

std::unique_ptr<Communicator> makeCommunicator() { return std::make_unique<MpiCommunicator>(); }

}  // namespace veltrane::cli
