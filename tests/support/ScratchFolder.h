#pragma once

// A temporary folder for one test: created fresh under the system's temporary directory and
// removed with everything in it when the test ends. Tests write nowhere else.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/FileBytes.h"

namespace veltrane::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes `content` byte for byte to root/relative (folders created) and returns the path.
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        writeBytes(p, content);
        return p.string();
    }
    // The whole file, or empty when it cannot be read.
    [[nodiscard]] std::string read(const std::string& relative) const {
        return readBytes(root_ / relative);
    }
    [[nodiscard]] std::string path(const std::string& relative = {}) const {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

private:
    std::filesystem::path root_;
};

// The names of what a folder holds (files, folders, links), sorted.
[[nodiscard]] inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace veltrane::testing
