// Golden end-to-end runs: whole command-line pipelines over the sample cohort, their outputs
// compared with the expected files checked in under tests/cli/golden, number by number within a
// tolerance, so any drift in a result between releases shows. The tables are written at full
// precision (the shortest text that reads back to the same double), so the tolerance is the
// test's own choice, not the text's. After a deliberate change of a
// result, VELTRANE_UPDATE_GOLDEN=1 writes the new expected files (review the diff).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

using veltrane::testing::readBytes;
using veltrane::testing::ScratchFolder;
using veltrane::testing::writeBytes;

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

// One unit in the last digit the text printed ("1000.02" -> 0.01, "5.5e+03" -> 100, "42" -> 1):
// a table written with 6 significant digits can say no more than that, so a tighter tolerance
// would compare the text and a looser one would let real drift through.
double lastDigitUnit(const std::string& cell) {
    const std::size_t e = cell.find_first_of("eE");
    const std::string mantissa = cell.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::atoi(cell.c_str() + e + 1);
    const std::size_t point = mantissa.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    return std::pow(10.0, exponent - decimals);
}

// Cells equal as text, or as numbers within `relative` of the expected value, and never closer
// than one unit of its last printed digit (a cell written with fewer digits can say no more).
void expectSameTable(const std::string& name, const std::string& actual,
                     const std::string& expected, double relative) {
    const auto a = splitCells(actual);
    const auto e = splitCells(expected);
    ASSERT_EQ(a.size(), e.size()) << name;
    int reported = 0;
    for (std::size_t k = 0; k < a.size() && reported < 5; ++k) {
        double x = 0.0;
        double y = 0.0;
        if (number(a[k], x) && number(e[k], y)) {
            const double tolerance =
                std::max(lastDigitUnit(e[k]) * (1.0 + 1e-9), relative * std::abs(y));
            if (std::abs(x - y) <= tolerance) continue;
        } else if (a[k] == e[k]) {
            continue;
        }
        ++reported;
        ADD_FAILURE() << name << " cell " << k << ": " << a[k] << " expected " << e[k];
    }
}

TEST(Golden, ToleranceIsOneUnitOfTheLastPrintedDigit) {
    const struct {
        const char* cell;
        double unit;
    } cases[] = {{"1000.02", 0.01},
                 {"42", 1.0},
                 {"5.5e+03", 100.0},
                 {"-1.25e-05", 1e-7},
                 {"0.000123457", 1e-9}};
    for (const auto& c : cases)
        EXPECT_NEAR(lastDigitUnit(c.cell), c.unit, c.unit * 1e-12) << c.cell;
}

// Runs the pipeline (steps separated by blanks; "@name" stands for a file of the scratch
// folder); `outputs` are the files it writes there, compared with (or, when updating, written
// as) tests/cli/golden/<run>_<file>.
// A further pipeline after the first, in a session of its own, reads what the first wrote
// (`then`; empty: none), so a written format is checked by what reads back from it.
//
// 1e-12 relative: exact on the processor that wrote the expected files, and still loose enough
// for the last bit that another processor's libm (with or without fused multiply-add) may round
// the other way. The model fits take `relative` 1e-6: a fit ends on a step threshold, so a last
// bit that differs can end it one small step apart.
void goldenRun(const std::string& run, const std::string& steps,
               const std::vector<std::string>& outputs, const std::string& then = "",
               double relative = 1e-12) {
    ScratchFolder dir;
    const auto words = [&dir](const std::string& text) {
        std::vector<std::string> args;
        std::istringstream in(text);
        for (std::string a; in >> a;)
            args.push_back(a.rfind('@', 0) == 0 ? dir.path(a.substr(1)) : a);
        return args;
    };
    std::vector<std::string> args = words(steps);
    args.insert(args.begin(), kStart.begin(), kStart.end());
    for (const auto& pipeline : {args, words(then)}) {
        if (pipeline.empty()) continue;
        std::ostringstream out, err;
        CliSession session(out, err);
        ASSERT_EQ(runPipeline(pipeline, out, err, session), kExitOk) << err.str();
    }
    const bool update = std::getenv("VELTRANE_UPDATE_GOLDEN") != nullptr;
    for (const std::string& file : outputs) {
        const std::string actual = dir.read(file);
        ASSERT_FALSE(actual.empty()) << file;
        std::string flat = file;
        for (char& c : flat)
            if (c == '/') c = '_';
        const std::filesystem::path expectedPath = kGolden / (run + "_" + flat);
        if (update) {
            writeBytes(expectedPath, actual);
            continue;
        }
        expectSameTable(run + "/" + file, actual, readBytes(expectedPath), relative);
    }
}

TEST(Golden, CleanAverageAndPick) {
    goldenRun("clean",
              "baseline --window 10 subtract-baseline smooth --width 5 denoise --threshold 0.5 "
              "tic average pick-peaks bin --width 2 export-single --digits full @single.csv "
              "export-average --digits full @average.csv export-peaks --digits full @peaks.csv "
              "export-separate --digits full @",
              {"single.csv", "average.csv", "peaks.csv", "syn0001.csv", "syn0008.csv"});
}

TEST(Golden, EveryAlignment) {
    goldenRun("align",
              "baseline --window 10 average pick-peaks align-peaks align-pafft align-rafft "
              "align-combined export-single --digits full @single.csv export-peaks --digits full "
              "@peaks.csv",
              {"single.csv", "peaks.csv"});
}

TEST(Golden, ModelsAndTheirExports) {
    goldenRun("models",
              "baseline --window 10 average pick-peaks model-peaks --type 0 "
              "export-areas --digits full --percent 68 @gauss_areas.csv export-model --digits full "
              "@gauss_model.csv "
              "model-peaks --type 3 export-areas --digits full @lognormal_areas.csv",
              {"gauss_areas.csv", "gauss_model.csv", "lognormal_areas.csv"}, "", 1e-6);
}

// The baselines and the peak detection of the literature, each on its own data (a baseline
// replaces the one before it) and exported as what it leaves.
TEST(Golden, LiteratureMethods) {
    goldenRun(
        "methods",
        "baseline-snip --iterations 40 subtract-baseline export-single --digits full @snip.csv "
        "baseline-tophat --half-window 30 subtract-baseline export-single --digits full "
        "@tophat.csv "
        "baseline-median --half-window 30 subtract-baseline export-single --digits full "
        "@median.csv "
        "average detect-peaks --half-window 10 --snr 3 export-peaks --digits full @peaks.csv",
        {"snip.csv", "tophat.csv", "median.csv", "peaks.csv"});
}

// The mzML export is checked by what a fresh session reads back from it (the file itself names
// the input's path, which differs from one checkout to another).
TEST(Golden, MzmlExportReadsBack) {
    goldenRun("mzml", "smooth --width 5 export-mzml --intensity-bits 64 @set.mzML", {"back.csv"},
              "import-file @set.mzML export-single --digits full @back.csv");
}

}  // namespace
}  // namespace veltrane::cli
