#pragma once

// The few collective operations a streamed run needs across processes. One process (the
// ordinary build) uses the serial communicator; an MPI build (-DVELTRANE_MPI=ON) has one rank
// per process under mpirun. Ranks hold contiguous shares of the spectra, rank 0 the first.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrane::cli {

class Communicator {
public:
    virtual ~Communicator() = default;
    [[nodiscard]] virtual int rank() const = 0;
    [[nodiscard]] virtual int size() const = 0;
    // Every rank's values, concatenated in rank order, on every rank.
    virtual std::vector<double> allGather(const std::vector<double>& mine) = 0;
    virtual std::vector<std::int64_t> allGather(std::int64_t mine) = 0;
    // `values` of rank `root` on every rank (resized as needed).
    virtual void broadcast(std::vector<double>& values, int root) = 0;
    // The ordered hand-over of a running sum: rank r waits for rank r-1's values (rank 0
    // keeps its own), then passes its result on to rank r+1.
    virtual void receiveFromPrevious(std::vector<double>& values) = 0;
    virtual void sendToNext(const std::vector<double>& values) = 0;
    // True on every rank when `ok` is true on every rank.
    virtual bool allTrue(bool ok) = 0;
    // Ends the whole run at once, killing the other ranks, after this rank failed where it
    // cannot tell them (its message already printed); a failure the ranks agree on through
    // allTrue ends each of them cleanly instead. The serial communicator returns, and the
    // caller returns the exit status itself.
    virtual void abortRun(int status) = 0;
};

// The communicator of this process: MPI's world when the tool was built with MPI and started
// by mpirun, else one rank.
std::unique_ptr<Communicator> makeCommunicator();

class SerialCommunicator final : public Communicator {
public:
    [[nodiscard]] int rank() const override { return 0; }
    [[nodiscard]] int size() const override { return 1; }
    std::vector<double> allGather(const std::vector<double>& mine) override { return mine; }
    std::vector<std::int64_t> allGather(std::int64_t mine) override { return {mine}; }
    void broadcast(std::vector<double>&, int) override {}
    void receiveFromPrevious(std::vector<double>&) override {}
    void sendToNext(const std::vector<double>&) override {}
    bool allTrue(bool ok) override { return ok; }
    void abortRun(int) override {}
};

}  // namespace veltrane::cli
