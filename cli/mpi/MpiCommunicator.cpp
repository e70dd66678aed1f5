// The communicator of an MPI build: MPI_COMM_WORLD, started for a streamed run and finished
// when the run ends. Only this file sees MPI.

#include <mpi.h>

#include <cstdio>

#include "Communicator.h"

namespace veltrane::cli {

namespace {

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
        MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
        std::vector<int> offsets(counts.size(), 0);
        for (std::size_t r = 1; r < counts.size(); ++r) offsets[r] = offsets[r - 1] + counts[r - 1];
        std::vector<double> all(static_cast<std::size_t>(offsets.back() + counts.back()));
        MPI_Allgatherv(mine.data(), count, MPI_DOUBLE, all.data(), counts.data(), offsets.data(),
                       MPI_DOUBLE, MPI_COMM_WORLD);
        return all;
    }
    std::vector<std::int64_t> allGather(std::int64_t mine) override {
        std::vector<std::int64_t> all(static_cast<std::size_t>(size_));
        MPI_Allgather(&mine, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
        return all;
    }
    void broadcast(std::vector<double>& values, int root) override {
        auto n = static_cast<std::int64_t>(values.size());
        MPI_Bcast(&n, 1, MPI_INT64_T, root, MPI_COMM_WORLD);
        values.resize(static_cast<std::size_t>(n));
        MPI_Bcast(values.data(), static_cast<int>(n), MPI_DOUBLE, root, MPI_COMM_WORLD);
    }
    void receiveFromPrevious(std::vector<double>& values) override {
        if (rank_ == 0) return;
        MPI_Status status;
        MPI_Probe(rank_ - 1, kSumTag, MPI_COMM_WORLD, &status);
        int n = 0;
        MPI_Get_count(&status, MPI_DOUBLE, &n);
        values.resize(static_cast<std::size_t>(n));
        MPI_Recv(values.data(), n, MPI_DOUBLE, rank_ - 1, kSumTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
    }
    void sendToNext(const std::vector<double>& values) override {
        if (rank_ + 1 >= size_) return;
        MPI_Send(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, rank_ + 1, kSumTag,
                 MPI_COMM_WORLD);
    }
    bool allTrue(bool ok) override {
        int mine = ok ? 1 : 0;
        int all = 0;
        MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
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
