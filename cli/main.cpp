#include <iostream>
#include <string>
#include <vector>

#include "Pipeline.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    veltrane::cli::CliSession session(std::cout, std::cerr);
    return veltrane::cli::runPipeline(args, std::cout, std::cerr, session);
}
