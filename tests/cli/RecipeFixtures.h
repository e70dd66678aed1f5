#pragma once

// A temporary folder with a small cut of the sample cohort in it, for the recipe and batch
// tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli::testing {

namespace fs = std::filesystem;

using veltrane::testing::readBytes;
using veltrane::testing::writeBytes;

class RecipeTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string file(const std::string& name) const {
        return (folder / name).string();
    }

    // The first `spectra` spectra and `points` points of the sample cohort, as a table file.
    std::string writeCohort(const std::string& name, int spectra = 3, int points = 600) const {
        std::ifstream in(std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv",
                         std::ios::binary);
        std::ostringstream cut;
        std::string line;
        for (int row = 0; row <= points && std::getline(in, line); ++row) {
            std::size_t end = 0;
            for (int column = 0; column <= spectra && end != std::string::npos; ++column)
                end = line.find(',', end + (column == 0 ? 0 : 1));
            cut << line.substr(0, end == std::string::npos ? line.find('\r') : end) << "\r\n";
        }
        writeBytes(folder / name, cut.str());
        return file(name);
    }

    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();
};

}  // namespace veltrane::cli::testing
