#pragma once

// The whole of a file, byte for byte, for tests that compare what was written; empty when the
// file cannot be read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace veltrane::testing {

[[nodiscard]] inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace veltrane::testing
