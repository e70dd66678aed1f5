#include <iostream>
#include <string>
#include <vector>

#include "Pipeline.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    veltrane::cli::CliSession session(std::cout, std::cerr);
    const int status = veltrane::cli::runPipeline(args, std::cout, std::cerr, session);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        std::cout << "The user manual: docs/manual/index.md (in the desktop program: Help > Help Topics, F1).\n";
    return status;
}
