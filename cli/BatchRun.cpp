/*
 * Runs one recipe over many inputs, each in a session of its own, on a small pool of threads.
 * runBatch parses the arguments and has planInputs turn every input into a list of parsed steps
 * before it makes the output folder. The workers then draw inputs from an atomic counter and pass
 * them to runInput; a mutex guards the printing and the storing of outcomes. After the join the
 * outcomes go into a CSV report in input order, and the exit code reflects failed inputs and a
 * failed report. Unless --jobs is above 0, batchWorkers picks the thread count from input sizes,
 * free memory and processors.
 */
#include "BatchRun.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "Recipe.h"
#include "TerminalProgressBar.h"
#include "data/Parallel.h"
#include "document/DocumentHistory.h"

namespace veltrane::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportName = "batch-report.csv";

// A Step only so that parseStepArguments can fill it in like the options of other steps. runBatch
// reads the fields itself, which is why run() is empty.
class BatchArguments final : public Step {
public:
    std::string recipe;
    std::string output;
    int jobs = 0;
    bool historySidecar = false;
    bool allowAbsolute = false;
    bool overwrite = false;
    std::vector<std::string> inputs;

    void define(StepOptions& app) override {
        app.add_option("--recipe", recipe, "Recipe file: one step per line, run on every input")
            ->required();
        app.add_option("--output", output,
                       "Folder for the results (made when missing); relative paths the recipe "
                       "writes go here, with {name} standing for the input's base name")
            ->required();
        app.add_option("--jobs", jobs,
                       "Inputs run at once; 0 chooses from the processors and the free memory")
            ->range(0, 256)
            ->capture_default_str();
        app.add_flag("--allow-absolute", allowAbsolute,
                     "Let the recipe write absolute paths, outside the output folder");
        app.add_flag("--overwrite", overwrite,
                     "Replace files that exist already; without it a batch writes no file it did "
                     "not create itself");
        app.add_flag("--history-sidecar", historySidecar,
                     "Write NAME.history.txt, how the data were made, beside every table written");
        app.add_option("inputs", inputs,
                       "Spectrum files and projects (.vtn), each a set of its own; a folder is one "
                       "set of all its spectrum files, as import-folder reads it")
            ->required();
    }
    void run(CliSession&) override {}
};

// One input with its parsed pipeline. runInput empties steps when it finishes, but path has to
// survive because the report is written from it at the end.
struct Input {
    std::string path;
    std::vector<PlannedStep> steps;
    std::uintmax_t bytes = 0;
};

// Starts out as failed, so a run that ends in an exception before ok is assigned is reported as a
// failure.
struct Outcome {
    bool ok = false;
    std::string message;
    double seconds = 0.0;
    std::size_t spectra = 0;
    std::size_t points = 0;
};

// The step that reads an input into its set.
std::string readingStep(const std::string& path) {
    // The folder test comes first, so a folder is imported as one even if its name ends in .vtn.
    // The extension is compared in lower case, so RUN.VTN is opened as a project too.
    if (fs::is_directory(path)) return "import-folder";
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".vtn" ? "open" : "import-file";
}

// Size of a file, or the sum over a folder and its subfolders. It only feeds the memory estimate,
// so errors don't stop the batch: an unreadable file counts as 0, and a walk that breaks off
// returns the total so far.
std::uintmax_t sizeOnDisk(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }
    std::uintmax_t total = 0;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: a file whose size can't be read is skipped and
        // the walk goes on.
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

std::uintmax_t availableMemory() {
    // MemAvailable counts the caches the system can give back; the free pages alone understate
    // what a run may use.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uintmax_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    // Reached when the loop found no MemAvailable entry. If sysconf fails as well the result is 0,
    // which makes batchWorkers settle on a single worker.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize)
               : 0;
}

// A report cell; quoted only when it holds a separator, a quote or a line break.
std::string csvCell(const std::string& text) {
    // Inner quotes are doubled: the text a,"b" becomes "a,""b""" in the report.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The lines of a message stream as one report cell.
std::string oneLine(const std::string& text) {
    // Empty lines are dropped and the others joined, so "first", an empty line and "second" give
    // "first; second".
    std::string line;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        if (l.empty()) continue;
        if (!line.empty()) line += "; ";
        line += l;
    }
    return line;
}

// Needs one outcome per input at the same index. Returns false if the file can't be opened or
// written.
bool writeReport(const fs::path& path, const std::vector<Input>& inputs,
                 const std::vector<Outcome>& outcomes) {
    std::ofstream report(path, std::ios::binary | std::ios::trunc);
    if (!report) return false;
    report << "input,status,message,seconds,spectra,points\r\n";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Outcome& o = outcomes[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
        report << csvCell(inputs[i].path) << ',' << (o.ok ? "ok" : "failed") << ','
               << csvCell(o.message) << ',' << seconds << ',' << o.spectra << ',' << o.points
               << "\r\n";
    }
    // Buffered text may fail only when it reaches the disk, so the stream is flushed before its
    // state is tested.
    report.flush();
    return static_cast<bool>(report);
}

// Runs one input's steps in a fresh session and turns standard exceptions into a failed outcome,
// since an exception leaving a worker thread would end the whole program. Messages go to a local
// stream, which keeps those of inputs running at the same time apart and becomes the report's
// message.
Outcome runInput(Input& input, bool historySidecar, std::ostream& out) {
    std::ostringstream err;
    CliSession session(out, err);
    session.endsWithPlan = true;
    session.doc.settings.historySidecar = historySidecar;
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
        outcome.ok = runPlannedSteps(input.steps, session, err) == kExitOk;
    } catch (const std::bad_alloc&) {
        // This handler has to precede the one for std::exception, the base class, which would
        // otherwise catch it first.
        err << "Not enough memory to run the recipe on this input\n";
    } catch (const std::exception& e) {
        err << e.what() << '\n';
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read while the session still exists, and for failed runs too, where they describe the set as
    // the last step left it.
    outcome.spectra = session.set.spectra.size();
    outcome.points = session.set.xAxis.size();
    outcome.message = oneLine(err.str());
    // The steps and their set are done with; free them before the next input starts.
    input.steps.clear();
    return outcome;
}

// Parses every input's pipeline before anything runs, so a bad recipe line or a clash of
// output names stops the batch with nothing done.
bool planInputs(const BatchArguments& a, std::vector<Input>& inputs, std::ostream& err) {
    // Maps each input's name to the first path that had it, so the clash message can show both
    // paths. It is filled only when there are two or more inputs, as a single one has nothing to
    // clash with.
    std::map<std::string, std::string> byName;
    for (const std::string& path : a.inputs) {
        Input input;
        input.path = path;
        input.bytes = sizeOnDisk(path);
        PlanContext context;
        context.input = describeInput(path);
        context.outputDir = a.output;
        context.outputsNeedName = a.inputs.size() > 1;
        context.allowAbsolute = a.allowAbsolute;
        if (context.outputsNeedName) {
            auto [it, added] = byName.emplace(context.input->name, path);
            if (!added) {
                err << "batch: " << it->second << " and " << path << " share the name " << it->first
                    << ", so their results would overwrite each other\n";
                return false;
            }
        }
        std::ostringstream help;
        // "./" keeps an input named like a step from being read as one.
        const std::string given =
            fs::path(path).is_relative() ? (fs::path(".") / path).string() : path;
        // The reading step is planned first so that it stands ahead of the recipe's steps in
        // input.steps. The recipe is parsed again for each input because the context, with its
        // name, differs. Any outcome but Parsed stops the batch.
        if (planStep({readingStep(path), given}, context, input.steps, help, err) !=
                PlanOutcome::Parsed ||
            planRecipe(a.recipe, context, input.steps, help, err) != PlanOutcome::Parsed)
            return false;
        inputs.push_back(std::move(input));
    }
    // A file that is there before the batch starts is someone's: only --overwrite replaces it.
    if (!a.overwrite)
        for (const Input& input : inputs)
            for (const PlannedStep& step : input.steps)
                for (const std::string& file : step.writtenFiles) {
                    // With --history-sidecar the history file beside a table is checked as well as
                    // the table.
                    std::vector<std::string> files{file};
                    if (a.historySidecar) files.push_back(historySidecarPath(file));
                    for (const std::string& f : files) {
                        std::error_code ec;
                        // symlink_status looks at the link itself, so a link whose target is gone
                        // still counts as an existing file.
                        if (fs::exists(fs::symlink_status(f, ec))) {
                            err << "batch: " << f
                                << " exists already; --overwrite lets the batch replace it\n";
                            return false;
                        }
                    }
                }
    return true;
}

}  // namespace

// A 100 MiB input is estimated at 10 * 100 + 16 = 1016 MiB; an input of unknown size, counted as
// 0, still gets the fixed 16 MiB.
std::uintmax_t estimateRunBytes(std::uintmax_t inputBytes) {
    // A value takes about as many bytes parsed as written; the set holds the current, previous
    // and loaded states, baselines and model curves beside them, and an operation builds its
    // result beside its input. A whole cleaning, picking, alignment and modelling recipe peaked
    // at about 6 times the table's size; the rest is room for steps that copy more. The fixed
    // part is the set's alignment work area and the buffers.
    return 10 * inputBytes + (16u << 20);
}

// Counts how many of the largest estimates fit together into half the available memory, up to the
// number of processors. Workers take inputs in the order given, so any of them may coincide;
// adding up the largest first covers the worst combination. Three inputs of 100 MiB with 4096 MiB
// available have a budget of 2048 MiB: 1016 and 2032 fit, 3048 doesn't, so two workers run.
unsigned batchWorkers(const std::vector<std::uintmax_t>& inputBytes, std::uintmax_t availableBytes,
                      unsigned processors) {
    std::vector<std::uintmax_t> largestFirst;
    largestFirst.reserve(inputBytes.size());
    for (std::uintmax_t b : inputBytes) largestFirst.push_back(estimateRunBytes(b));
    std::sort(largestFirst.rbegin(), largestFirst.rend());
    const std::uintmax_t budget = availableBytes / 2;
    const std::size_t most = std::min<std::size_t>(processors, largestFirst.size());
    std::uintmax_t used = 0;
    unsigned workers = 0;
    for (std::size_t k = 0; k < most; ++k) {
        used += largestFirst[k];
        if (used > budget) break;
        ++workers;
    }
    // An input too large for the budget still has to run, so the result is at least 1.
    return std::max(workers, 1u);
}

// Returns kExitUsage when the arguments or a plan are rejected, before any step has run, and
// kExitStepFailed when the output folder, an input or the report fails.
int runBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const StepInfo info{"batch", "Run a recipe on every input as a set of its own", {}};
    BatchArguments a;
    switch (parseStepArguments(info, a, args, out, err)) {
        case ParseOutcome::Parsed:
            break;
        case ParseOutcome::HelpShown:
            return kExitOk;
        case ParseOutcome::BadUsage:
            return kExitUsage;
    }
    std::vector<Input> inputs;
    if (!planInputs(a, inputs, err)) return kExitUsage;
    std::error_code ec;
    fs::create_directories(a.output, ec);
    // The folder itself is the test, since one that exists already is fine; ec only adds the
    // reason to the message.
    if (!fs::is_directory(a.output)) {
        err << "batch: cannot make the folder " << a.output
            << (ec ? ": " + ec.message() : std::string()) << "\n";
        return kExitStepFailed;
    }

    std::vector<std::uintmax_t> sizes;
    for (const Input& i : inputs) sizes.push_back(i.bytes);
    // A given --jobs skips the memory estimate and is capped at the number of inputs: 8 jobs for 3
    // inputs start 3 workers.
    const unsigned workers = a.jobs > 0 ? static_cast<unsigned>(std::min<std::size_t>(
                                              static_cast<std::size_t>(a.jobs), inputs.size()))
                                        : batchWorkers(sizes, availableMemory(), parallelThreads());

    // Lines per input replace the steps' own bars, which would overwrite each other.
    const bool terminal = &err == &std::cerr && TerminalProgressBar::stderrIsTerminal();
    // Set before the threads start and lifted only after they are joined, so that no step of the
    // batch runs with its bar on.
    TerminalProgressBar::setBarsSuppressed(true);
    // Sized in advance, so workers fill their own slots without the vector ever moving, and the
    // report keeps the input order whichever run ends first.
    std::vector<Outcome> outcomes(inputs.size());
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::mutex report;
    auto work = [&] {
        // fetch_add hands each index to exactly one worker. With 3 inputs and 2 workers, 0, 1 and
        // 2 are run, and the draws of 3 and 4 end the two loops.
        for (std::size_t k; (k = next.fetch_add(1)) < inputs.size();) {
            std::ostringstream printed;
            Outcome o = runInput(inputs[k], a.historySidecar, printed);
            // Taken only after the run, so inputs are processed in parallel. It guards finished
            // and both streams, which keeps an input's collected output in one block under its "#
            // path" line.
            const std::lock_guard<std::mutex> lock(report);
            ++finished;
            if (!printed.str().empty())
                out << "# " << inputs[k].path << '\n' << printed.str() << std::flush;
            // A terminal gets a counted line for every input; otherwise only failures are written
            // here.
            if (terminal) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%.1f s", o.seconds);
                err << '[' << finished << '/' << inputs.size() << "] " << inputs[k].path << ": "
                    << (o.ok ? std::string("done in ") + seconds : "failed: " + o.message) << '\n';
            } else if (!o.ok) {
                err << inputs[k].path << ": " << o.message << '\n';
            }
            // Has to come after the messages above, because the move takes o.message away.
            outcomes[k] = std::move(o);
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works too: 4 workers mean 3 new threads, and with
    // one worker no thread is started.
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    // The outcomes may be counted and reported only once every worker has stopped writing them.
    for (auto& t : threads) t.join();
    TerminalProgressBar::setBarsSuppressed(false);

    const std::size_t failed = static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.ok; }));
    const fs::path reportPath = fs::path(a.output) / kReportName;
    const bool reported = writeReport(reportPath, inputs, outcomes);
    err << "batch: " << inputs.size() - failed << " of " << inputs.size() << " inputs done";
    if (failed > 0) err << ", " << failed << " failed";
    if (reported)
        err << "; report: " << reportPath.string() << '\n';
    else
        err << "; cannot write " << reportPath.string() << ": " << std::strerror(errno) << '\n';
    // A report that can't be written fails the batch even when every input succeeded.
    return failed > 0 || !reported ? kExitStepFailed : kExitOk;
}

}  // namespace veltrane::cli
