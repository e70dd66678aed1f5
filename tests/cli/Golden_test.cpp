// Golden end-to-end runs: whole command-line pipelines over the sample cohort, their outputs
// compared with the expected files checked in under tests/cli/golden, number by number within a
// tolerance, so any drift in a result between releases shows. After a deliberate change of a
// result, VELTRANE_UPDATE_GOLDEN=1 writes the new expected files (review the diff).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

using veltrane::testing::ScratchFolder;

const std::string kSample = std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv";
const std::filesystem::path kGolden =
    std::filesystem::path(VELTRANE_SOURCE_DIR) / "tests/cli/golden";

// Eight spectra over 2000..3000 m/z keep every run well under a second.
const std::vector<std::string> kStart = {"import-file", kSample, "remove-spectrum", "9-24", "crop",
                                         "--lower",     "2000",  "--upper",         "3000"};

std::vector<std::string> splitCells(const std::string& text) {
    std::vector<std::string> cells;
    std::string cell;
    for (char c : text) {
        if (c == ',' || c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            if (!cell.empty()) cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (!cell.empty()) cells.push_back(cell);
    return cells;
}

bool number(const std::string& cell, double& value) {
    char* end = nullptr;
    value = std::strtod(cell.c_str(), &end);
    return end != cell.c_str() && *end == '\0';
}

// Cells equal as text, or as numbers within a relative 1e-6 (fits and alignments iterate, and
// compilers may fuse their arithmetic differently).
void expectSameTable(const std::string& name, const std::string& actual,
                     const std::string& expected) {
    const auto a = splitCells(actual);
    const auto e = splitCells(expected);
    ASSERT_EQ(a.size(), e.size()) << name;
    int reported = 0;
    for (std::size_t k = 0; k < a.size() && reported < 5; ++k) {
        double x = 0.0;
        double y = 0.0;
        if (number(a[k], x) && number(e[k], y)) {
            if (std::abs(x - y) <= 1e-6 * std::max(std::abs(y), 1e-3)) continue;
        } else if (a[k] == e[k]) {
            continue;
        }
        ++reported;
        ADD_FAILURE() << name << " cell " << k << ": " << a[k] << " expected " << e[k];
    }
}

// Runs the pipeline (steps separated by blanks; "@name" stands for a file of the scratch
// folder); `outputs` are the files it writes there, compared with (or, when updating, written
// as) tests/cli/golden/<run>_<file>.
void goldenRun(const std::string& run, const std::string& steps,
               const std::vector<std::string>& outputs) {
    ScratchFolder dir;
    std::vector<std::string> args;
    std::istringstream words(steps);
    for (std::string a; words >> a;)
        args.push_back(a.rfind('@', 0) == 0 ? dir.path(a.substr(1)) : a);
    args.insert(args.begin(), kStart.begin(), kStart.end());
    std::ostringstream out, err;
    CliSession session(out, err);
    ASSERT_EQ(runPipeline(args, out, err, session), kExitOk) << err.str();
    const bool update = std::getenv("VELTRANE_UPDATE_GOLDEN") != nullptr;
    for (const std::string& file : outputs) {
        const std::string actual = dir.read(file);
        ASSERT_FALSE(actual.empty()) << file;
        std::string flat = file;
        for (char& c : flat)
            if (c == '/') c = '_';
        const std::filesystem::path expectedPath = kGolden / (run + "_" + flat);
        if (update) {
            ScratchFolder::writeTo(expectedPath.string(), actual);
            continue;
        }
        expectSameTable(run + "/" + file, actual, ScratchFolder::readFrom(expectedPath.string()));
    }
}

TEST(Golden, CleanAverageAndPick) {
    goldenRun("clean",
              "baseline --window 10 subtract-baseline smooth --width 5 denoise --threshold 0.5 "
              "tic average pick-peaks bin --width 2 export-single @single.csv "
              "export-average @average.csv export-peaks @peaks.csv export-separate @",
              {"single.csv", "average.csv", "peaks.csv", "syn0001.csv", "syn0008.csv"});
}

TEST(Golden, EveryAlignment) {
    goldenRun("align",
              "baseline --window 10 average pick-peaks align-peaks align-pafft align-rafft "
              "align-combined export-single @single.csv export-peaks @peaks.csv",
              {"single.csv", "peaks.csv"});
}

TEST(Golden, ModelsAndTheirExports) {
    goldenRun("models",
              "baseline --window 10 average pick-peaks model-peaks --type 0 "
              "export-areas --percent 68 @gauss_areas.csv export-model @gauss_model.csv "
              "model-peaks --type 3 export-areas @lognormal_areas.csv",
              {"gauss_areas.csv", "gauss_model.csv", "lognormal_areas.csv"});
}

}  // namespace
}  // namespace veltrane::cli
