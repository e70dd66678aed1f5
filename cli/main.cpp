/*
 * Dispatches on the first argument: `batch` and `run` pass on the words after it, and anything
 * else goes whole to an ordinary pipeline.
 */
#include <iostream>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "Pipeline.h"
#include "StreamRun.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "batch")
        return veltrane::cli::runBatch({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (!args.empty() && args[0] == "run") {
        // Outlives the call below, so an MPI build finalizes MPI only after runStreamed has
        // returned.
        const auto comm = veltrane::cli::makeCommunicator();
        return veltrane::cli::runStreamed({args.begin() + 1, args.end()}, std::cout, std::cerr,
                                          *comm);
    }
    veltrane::cli::CliSession session(std::cout, std::cerr);
    session.endsWithPlan = true;
    const int status = veltrane::cli::runPipeline(args, std::cout, std::cerr, session);
    // Needs the flag as the sole word; the pipeline's status is still returned.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        std::cout << "The user manual: docs/manual/index.md (in the desktop program: Help > Help "
                     "Topics, F1).\n";
    return status;
}
