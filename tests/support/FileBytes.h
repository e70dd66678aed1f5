#pragma once

// A file's whole content, byte for byte, for tests that write inputs and compare what was
// written: read back (empty when the file cannot be read) and written (a failed write fails
// the test, so a fixture that did not land cannot pass for an input the code refused).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace veltrane::testing {

[[nodiscard]] inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    EXPECT_TRUE(out.good()) << "could not write " << path;
}

}  // namespace veltrane::testing
