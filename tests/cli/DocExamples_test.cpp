// Every example of the READMEs (the project's and the examples') and the manual runs as written, with the program itself, on the
// sample cohort and on real data (the 16 MALDI-TOF spectra that come with R's MALDIquant, made
// by make_real16.R when R and MALDIquant are installed): an example that fails on real data
// misleads a new user more than a missing one.
//
// The shell blocks are run by bash in a folder that holds what the examples read: the data under
// every name the examples use (examples/sample_cohort.csv, data.csv, real16.csv, run1.csv,
// run1/spectra.csv and run2/spectra.csv, plates/*.csv, a folder spectra/ of one file per
// spectrum and the project cohort.vtn), and the program under the names they call it by. A
// block that starts with "# NAME.txt" is a recipe and is written as that file; usage synopses
// (with [--option] or a|b) are not examples. Blocks that build or install are left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using veltrane::testing::readBytes;

struct Block {
    std::string where;  // file:line of its first line
    std::vector<std::string> lines;
};

// The ```sh fenced blocks of a Markdown file, and its indented (four-space) blocks.
std::vector<Block> shellBlocks(const fs::path& file) {
    std::vector<Block> blocks;
    std::istringstream in(readBytes(file));
    std::string line;
    std::string previous;
    bool fenced = false;
    bool indented = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = file.filename().string() + ":" + std::to_string(number);
        if (fenced) {
            if (line.rfind("```", 0) == 0)
                fenced = false;
            else
                blocks.back().lines.push_back(line);
        } else if (line.rfind("```sh", 0) == 0) {
            fenced = true;
            indented = false;
            blocks.push_back({where, {}});
        } else if (line.rfind("    ", 0) == 0 && (indented || previous.empty())) {
            if (!indented) blocks.push_back({where, {}});
            indented = true;
            blocks.back().lines.push_back(line.substr(4));
        } else if (!line.empty()) {
            indented = false;
        }
        previous = line;
    }
    return blocks;
}

bool mentions(const Block& b, const std::string& word) {
    for (const std::string& l : b.lines)
        if (l.find(word) != std::string::npos) return true;
    return false;
}

bool isSynopsis(const std::string& line) {
    return line.find(" [--") != std::string::npos || line.find("|OUT") != std::string::npos;
}

// The script of a block: its lines without synopses (and without a synopsis's continuation).
std::string scriptOf(const Block& b) {
    // The README names the program $cli once, in its first example block.
    std::string script = "set -e\ncli=build/release/cli/veltrane-cli\n";
    bool skipping = false;
    for (const std::string& l : b.lines) {
        const bool continued = !l.empty() && l.back() == '\\';
        if (skipping || isSynopsis(l)) {
            skipping = continued;
            continue;
        }
        script += l + "\n";
    }
    return script;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs `command` in `folder` with bash; returns the exit status and sets `output`.
int runIn(const fs::path& folder, const std::string& command, std::string& output) {
    const fs::path log = folder / ".example.log";
    const std::string line = "cd " + quoted(folder.string()) + " && PATH=" +
                             quoted((folder / ".bin").string()) + ":\"$PATH\" " +
                             "QT_QPA_PLATFORM=offscreen bash -c " + quoted(command) + " > " +
                             quoted(log.string()) + " 2>&1";
    const int status = std::system(line.c_str());
    output = readBytes(log);
    return status;
}

class DocExamples : public ::testing::Test {
protected:
    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();

    // The folder the examples run in, with `data` under every name they read.
    void prepare(const fs::path& data) {
        const fs::path program = VELTRANE_CLI_PROGRAM;
        for (const fs::path& dir : {folder / ".bin", folder / "build/release/cli"}) {
            fs::create_directories(dir);
            fs::create_symlink(program, dir / "veltrane-cli");
        }
        for (const char* name : {"examples/sample_cohort.csv", "data.csv", "real16.csv",
                                 "run1.csv", "run1/spectra.csv", "run2/spectra.csv",
                                 "plates/plate1.csv", "plates/plate2.csv"}) {
            fs::create_directories((folder / name).parent_path());
            fs::copy_file(data, folder / name);
        }
        // The classes and groups the cohort pages use: spectra 1-4 control, 5-8 cancer and so on,
        // each pair (1-2, 3-4, ...) a group, as in the real data.
        std::istringstream header(readBytes(data).substr(0, readBytes(data).find('\n')));
        std::string name;
        std::getline(header, name, ',');
        std::ofstream classes(folder / "classes.csv", std::ios::binary);
        std::ofstream groups(folder / "groups.csv", std::ios::binary);
        classes << "name,class\n";
        groups << "name,group\n";
        for (int k = 0; std::getline(header, name, ','); ++k) {
            if (!name.empty() && name.back() == '\r') name.pop_back();
            classes << name << ',' << ((k / 4) % 2 == 0 ? "control" : "cancer") << '\n';
            groups << name << ",pair" << k / 2 + 1 << '\n';
        }
        classes.close();
        groups.close();
        fs::create_directories(folder / "spectra");
        fs::copy(fs::path(VELTRANE_SOURCE_DIR) / "examples/recipes", folder / "examples/recipes");
        std::string output;
        ASSERT_EQ(runIn(folder,
                        "veltrane-cli import-file real16.csv export-separate spectra "
                        "save cohort.vtn",
                        output),
                  0)
            << output;
    }

    // Runs every example block of the README and of each manual page.
    void runAll() {
        const fs::path source = VELTRANE_SOURCE_DIR;
        std::vector<fs::path> docs{source / "README.md", source / "examples/README.md"};
        const std::size_t pages = docs.size();
        for (const auto& entry : fs::directory_iterator(source / "docs/manual"))
            if (entry.path().extension() == ".md") docs.push_back(entry.path());
        std::sort(docs.begin() + static_cast<std::ptrdiff_t>(pages), docs.end());
        int run = 0;
        for (const fs::path& doc : docs) {
            for (const Block& b : shellBlocks(doc)) {
                SCOPED_TRACE(b.where);
                if (!b.lines.empty() && b.lines.front().rfind("# ", 0) == 0 &&
                    b.lines.front().find(".txt") != std::string::npos) {
                    std::ofstream out(folder / b.lines.front().substr(2), std::ios::binary);
                    for (const std::string& l : b.lines) out << l << '\n';
                    continue;
                }
                if (!mentions(b, "veltrane-cli") && !mentions(b, "$cli")) continue;
                std::string output;
                EXPECT_EQ(runIn(folder, scriptOf(b), output), 0) << scriptOf(b) << output;
                ++run;
            }
        }
        // The extraction itself must find the examples, or this test would pass on nothing.
        EXPECT_GE(run, 6);
    }
};

TEST_F(DocExamples, RunOnTheSampleCohort) {
    prepare(fs::path(VELTRANE_SOURCE_DIR) / "examples/sample_cohort.csv");
    runAll();
}

TEST_F(DocExamples, RunOnRealSpectra) {
    if (std::system("Rscript -e 'suppressPackageStartupMessages(library(MALDIquant))' "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "R with MALDIquant is not installed";
    const fs::path data = folder / ".real16.csv";
    const std::string make = "Rscript " +
                             quoted((fs::path(VELTRANE_SOURCE_DIR) / "tests/cli/make_real16.R").string()) +
                             " " + quoted(data.string());
    ASSERT_EQ(std::system(make.c_str()), 0);
    prepare(data);
    runAll();
}

}  // namespace
