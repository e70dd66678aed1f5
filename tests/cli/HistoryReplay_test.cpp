// Every step that changes the data or writes a file, run on the sample cohort; the history it
// leaves, saved as a recipe, runs again on the same input and writes the same files, byte for
// byte. The list of steps is the step table's: a step added without a case here fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/StepTable.h"
#include "io/ProjectHistory.h"
#include "io/ZipArchive.h"

namespace veltrane::cli {
namespace {

using testing::readBytes;
using testing::writeBytes;
namespace fs = std::filesystem;

// The steps that run outside the document's table and change the data: the command line's own
// steps of the registered commands the history records (the mouse tools), and a panel's
// properties, which no command runs; the rest of the command line's own steps print or draw.
std::set<std::string> ownDataSteps() {
    std::set<std::string> steps = {"set-properties"};
    for (const CommandRegistration& r : commandRegistry().all())
        if (!r.commandLineStep.empty() && r.recorded) steps.insert(r.commandLineStep);
    return steps;
}

class HistoryReplay : public testing::RecipeTest {
protected:
    // Runs the words as one command line; returns the history as a recipe with every step.
    std::string run(const std::vector<std::string>& words) {
        std::ostringstream out, err;
        CliSession session(out, err);
        EXPECT_EQ(runPipeline(words, out, err, session), kExitOk) << err.str();
        return session.doc.history.toRecipe({.imports = true, .exports = true});
    }
    // Every file under `root`, by its path below it. A project is compared by what it holds
    // (its archive stamps each member with the time it was written): the data and the history.
    static std::map<std::string, std::string> files(const fs::path& root) {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::string bytes = readBytes(e.path());
            if (e.path().extension() == ".vtn") {
                bytes.clear();
                const auto data = openFirstZipEntry(e.path().string());
                char chunk[65536];
                for (std::ptrdiff_t n; data && (n = data->read(chunk, sizeof chunk)) > 0;)
                    bytes.append(chunk, static_cast<std::size_t>(n));
                bytes += "\n" + readProjectHistory(e.path().string()).value_or("no history");
            }
            all[fs::relative(e.path(), root).string()] = bytes;
        }
        return all;
    }
};

TEST_F(HistoryReplay, EveryRecordedStepRunsAgainFromTheHistoryWithTheSameOutputs) {
    const std::string data = file("cohort.csv");
    writeBytes(data, readBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv"));
    const std::string calibrants = file("calibrants.txt");
    writeBytes(calibrants, "1140.4\n1511.0\n2068.3\n2097.0\n");
    std::string classTable;
    std::string groupTable;
    for (int k = 1; k <= 24; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "syn%04d", k);
        classTable += std::string(name) + (k <= 12 ? ",a\n" : ",b\n");
        groupTable += std::string(name) + ",p" + std::to_string((k + 1) / 2) + "\n";
    }
    const std::string classes = file("classes.csv");
    const std::string groups = file("groups.csv");
    writeBytes(classes, classTable);
    writeBytes(groups, groupTable);
    const fs::path out = folder / "out";
    const auto at = [&](const std::string& name) { return (out / name).string(); };
    // The files the first run writes are read by the next two.
    const std::vector<std::vector<std::string>> runs = {
        {"import-file",
         data,
         "export-mzml",
         "--intensity-bits",
         "64",
         at("first.mzML"),
         "subtract",
         "1",
         "2",
         "combine",
         "1-3",
         "remove-spectrum",
         "3",
         "rescale-positive",
         "remove-negative",
         "log",
         "--base",
         "10",
         "--offset",
         "1",
         "undo",
         "average",
         "detect-peaks",
         "--snr",
         "3",
         "recalibrate",
         "--calibrants",
         calibrants,
         "--model",
         "linear",
         "--tolerance",
         "0.01",
         "--report",
         at("recalibrated.csv"),
         "crop",
         "--lower",
         "1100",
         "--upper",
         "9500",
         "bin",
         "tic",
         "--lower",
         "1500",
         "--upper",
         "9000",
         "smooth",
         "--width",
         "8",
         "denoise",
         "baseline",
         "--window",
         "20",
         "subtract-baseline",
         "baseline-snip",
         "--increasing",
         "baseline-tophat",
         "baseline-median",
         "average",
         "merge-average",
         "correlograph",
         "pick-peaks",
         "remove-peaks",
         "detect-peaks",
         "--snr",
         "3",
         "--noise",
         "running-mad",
         "add-peak",
         "--x",
         "5000",
         "remove-peaks-range",
         "--from",
         "2000",
         "--to",
         "2500",
         "align-peaks",
         "align-pafft",
         "align-rafft",
         "align-combined",
         "align",
         "--method",
         "rafft",
         "model-peaks",
         "--type",
         "gaussian",
         "--auto-baseline",
         "--auto-peaks",
         "evaluate",
         at("evaluate.csv"),
         "set-properties",
         "2",
         "--name",
         "renamed",
         "relative",
         "scale",
         "--factor",
         "0.5",
         "export-single",
         at("single.csv"),
         "export-separate",
         at("separate"),
         "export-peaks",
         at("peaks.csv"),
         "export-areas",
         at("areas.csv"),
         "export-average",
         at("average.csv"),
         "import-average",
         at("average.csv"),
         "export-model",
         at("model.csv"),
         "save",
         at("project.vtn"),
         "export-mzml",
         at("last.mzML")},
        {"import-file", data, "smooth", "undo-all", "import-folder", at("separate"),
         "export-single", at("after-undo-all.csv")},
        {"open", at("project.vtn"), "export-single", at("opened.csv")},
        // The cohort's steps: classes and groups, the peak matrix and what is computed on it.
        {"import-file",
         data,
         "classes",
         classes,
         "groups",
         groups,
         "set-class",
         "1-2",
         "b",
         "average",
         "detect-peaks-each",
         "bin-peaks",
         "filter-peaks",
         "export-matrix",
         at("matrix.csv"),
         "qc",
         at("qc.csv"),
         "peak-stats",
         at("stats.csv"),
         "pca",
         at("pca.csv"),
         "classify",
         at("classify.csv"),
         "average-groups",
         "export-single",
         at("groups.csv")},
    };

    // Every step of the table, and each of the tool's own steps that changes the data, is run.
    const std::set<std::string> own = ownDataSteps();
    EXPECT_EQ(own.count("add-peak"), 1u);
    std::set<std::string> covered;
    for (const auto& words : runs)
        for (const std::string& w : words)
            if (findStep(w) || own.count(w)) covered.insert(w);
    for (const StepSpec& spec : stepTable())
        EXPECT_EQ(covered.count(spec.name), 1u) << "no replay case for the step " << spec.name;
    for (const std::string& step : own) EXPECT_EQ(covered.count(step), 1u) << step;

    fs::create_directories(out / "separate");
    std::vector<std::string> recipes;
    for (const auto& words : runs) recipes.push_back(run(words));
    for (const std::string& recipe : recipes) {
        // Every entry is a step that runs again, none a comment.
        EXPECT_EQ(recipe.find("# not a command-line step"), std::string::npos) << recipe;
    }
    const auto first = files(out);
    ASSERT_GE(first.size(), 30u);

    // The histories run again, into the same paths, on a clean folder.
    fs::rename(out, folder / "first");
    fs::create_directories(out / "separate");
    for (std::size_t k = 0; k < recipes.size(); ++k) {
        const std::string recipe = file("recipe" + std::to_string(k) + ".txt");
        writeBytes(recipe, recipes[k]);
        run({"--recipe", recipe});
    }
    const auto second = files(out);
    for (const auto& [name, bytes] : second) EXPECT_EQ(first.count(name), 1u) << name;
    // Projects and mzML files carry the history, whose entries say when they ran.
    const std::regex time("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    for (const auto& [name, bytes] : first) {
        if (second.count(name) == 0) {
            ADD_FAILURE() << name << " was not written again";
            continue;
        }
        const bool timed = name.ends_with(".vtn") || name.ends_with(".mzML");
        const std::string a = timed ? std::regex_replace(bytes, time, "T") : bytes;
        const std::string b =
            timed ? std::regex_replace(second.at(name), time, "T") : second.at(name);
        // The first difference, not the whole file, when they differ.
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        EXPECT_TRUE(diff.first == a.end() && diff.second == b.end())
            << name << " differs at byte " << (diff.first - a.begin()) << ": "
            << std::string(diff.first, std::min(diff.first + 60, a.end())) << " | "
            << std::string(diff.second, std::min(diff.second + 60, b.end()));
    }
}

}  // namespace
}  // namespace veltrane::cli
