#include "StreamRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "Recipe.h"
#include "StepKinds.h"
#include "TerminalProgressBar.h"
#include "io/ExportWriter.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"
#include "preprocess/IntensityTransforms.h"

namespace veltrane::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDefaultBlockSpectra = 128;
// What a pass asked for when the blocks handed out the shares of a gathered result (the peaks
// or bins of the cohort steps).
constexpr int kAskedGathered = 4;

void printRunUsage(std::ostream& out) {
    out << "Usage: veltrane-cli run --recipe FILE --stream [--block N] [--temp DIR] INPUT...\n"
           "Runs the recipe over the inputs (files, or folders whose files are read in name\n"
           "order) holding only blocks of about N spectra (default "
        << kDefaultBlockSpectra
        << ") in memory; a block may hold part of a file or span files.\n"
           "The result equals 'import-file INPUT1 import-file INPUT2 ... --recipe FILE'.\n"
           "Steps that need every spectrum at once (compare, evaluate, save, ...) are refused;\n"
           "tic and average cost one more pass over the inputs each. Each input is read once into\n"
           "a binary copy in DIR (default: the system's temporary folder) from which the passes\n"
           "read only the spectra of their blocks; the copies are removed when the run ends.\n"
           "Under mpirun (MPI build) each process takes a contiguous share of the spectra of all\n"
           "inputs together (a single large file is shared too); the processes must all see DIR.\n";
}

// A stream that drops what it is given: the notices of the passes before the last one, which
// the last pass shows again.
class NullBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct RunOptions {
    std::string recipe;
    std::vector<std::string> inputs;
    std::size_t block = kDefaultBlockSpectra;
    std::string temp;
};

// The words after "run", declared as every other step's options are, so they are read by the
// same parser with the same rules (an option given twice is an error, a value is checked by its
// range).
class RunArguments final : public Step {
public:
    explicit RunArguments(RunOptions& o) : o_(o) {}
    bool stream = false;
    int block = static_cast<int>(kDefaultBlockSpectra);

    void define(StepOptions& app) override {
        app.add_option("--recipe", o_.recipe, "Recipe file: one step per line")->required();
        app.add_flag("--stream", stream, "Hold only blocks of the spectra in memory (required)");
        app.add_option("--block", block, "Spectra per block, 1 or more")
            ->range(1, std::numeric_limits<int>::max())
            ->capture_default_str();
        app.add_option("--temp", o_.temp, "Folder for the binary copies of the inputs");
        app.add_option("inputs", o_.inputs,
                       "Spectrum files, or folders (every file of the tree, in name order)")
            ->required();
    }
    void run(CliSession&) override {}

private:
    RunOptions& o_;
};

// Parses the words after "run"; false (with the message printed) on a usage error.
bool parseRunArguments(const std::vector<std::string>& args, RunOptions& o, std::ostream& err) {
    const StepInfo info{"run", "Run a recipe over many inputs, a block of spectra at a time", {}};
    RunArguments a(o);
    std::ostringstream help;
    if (parseStepArguments(info, a, args, help, err) != ParseOutcome::Parsed) return false;
    o.block = static_cast<std::size_t>(a.block);
    if (!a.stream) {
        err << "run: only streamed runs exist so far; give --stream\n";
        return false;
    }
    return true;
}

// One line naming the files a folder gave, in the order they are read; a long list names its
// first files and its last.
void tellFolderFiles(const std::string& folder, const std::vector<std::string>& found,
                     std::ostream& err) {
    constexpr std::size_t kNamed = 8;
    std::string line = "run: the folder " + folder + " gives " + std::to_string(found.size()) +
                       (found.size() == 1 ? " file" : " files") +
                       ", each read as import-file "
                       "reads it, in this order: ";
    const auto relative = [&](const std::string& f) {
        return fs::path(f).lexically_relative(folder).string();
    };
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (found.size() > kNamed + 2 && k == kNamed) {
            line += ", ... (" + std::to_string(found.size() - kNamed - 1) + " more), ";
            k = found.size() - 1;
        } else if (k > 0) {
            line += ", ";
        }
        line += relative(found[k]);
    }
    err << line << "\n";
}

// The files the inputs name, in run order: a folder gives the regular files of its tree in
// name order (every file, whatever its name, since a run reads any format Import File reads),
// and the run says which they are, so a stray file or an unexpected order shows.
bool expandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& files,
                  std::ostream& err, bool tell) {
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            std::vector<std::string> found;
            for (fs::recursive_directory_iterator it(input, ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->is_regular_file(ec)) found.push_back(it->path().string());
            if (ec) {
                err << "run: cannot read the folder " << input << ": " << ec.message() << "\n";
                return false;
            }
            if (found.empty()) {
                err << "run: the folder " << input << " holds no files\n";
                return false;
            }
            std::sort(found.begin(), found.end());
            if (tell) tellFolderFiles(input, found, err);
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(input, ec)) {
            files.push_back(input);
        } else {
            err << "run: cannot read " << input << "\n";
            return false;
        }
    }
    if (files.empty()) err << "run: the inputs hold no files\n";
    return !files.empty();
}

// Refuses, before anything runs, the steps a block cannot run as the whole set would.
bool checkStreamable(const std::vector<PlannedStep>& steps, std::ostream& err) {
    for (const PlannedStep& p : steps) {
        if (p.info->name == "recalibrate") {
            // A block sees only its own spectra: it would write the report of its block over
            // the others', average a group it holds a part of, or look for spectrum N among
            // its own.
            const std::vector<std::string>& w = p.words;
            for (std::size_t k = 1; k < w.size(); ++k) {
                const std::string& word = w[k];
                const std::string next = k + 1 < w.size() ? w[k + 1] : std::string();
                const bool report = word == "--report"
                                        ? !next.empty()
                                        : word.rfind("--report=", 0) == 0 && word.size() > 9;
                const bool from = word == "--from"
                                      ? next != "0"
                                      : word.rfind("--from=", 0) == 0 && word != "--from=0";
                const bool remove =
                    (word == "--on-fail" && next == "remove") || word == "--on-fail=remove";
                if (report || from || remove || word == "--per-group") {
                    err << (p.origin.empty() ? std::string() : p.origin + ": ")
                        << "recalibrate: --report, --per-group, --from and --on-fail remove need "
                           "every spectrum at once; they cannot be used in a streamed run\n";
                    return false;
                }
            }
            continue;
        }
        if (stepKind(p.info->name) != StepKind::WholeSet) continue;
        // A group's replicates may lie in any blocks (and on any process), so its mean needs
        // them all at once; summed block by block it would not be the in-memory sum, and held
        // until the last replicate comes it would keep up to the whole cohort. The means also
        // renumber every spectrum after them, which the later steps' blocks rely on.
        if (p.info->name == "average-groups") {
            err << (p.origin.empty() ? std::string() : p.origin + ": ")
                << "average-groups: a group's mean needs all its replicates, which may lie in "
                   "any block, and the means change which spectra the blocks hold; it cannot "
                   "run in a streamed run: average the groups in memory (groups FILE "
                   "average-groups export-single --digits full TABLE) and stream that table\n";
            return false;
        }
        err << (p.origin.empty() ? std::string() : p.origin + ": ") << p.info->name
            << ": needs every spectrum at once (or changes which spectra the set holds); it cannot "
               "run in a streamed run\n";
        return false;
    }
    return true;
}

// Where the blocks put their columns of one table before they are joined: a hidden folder
// beside the table, so the parts lie on the same file system as the table (every rank of a
// cluster run sees the folder the table goes to).
std::string partsFolderOf(const std::string& output) {
    const fs::path p(output);
    return (p.parent_path() / ("." + p.filename().string() + ".stream-parts")).string();
}

std::string partName(const std::string& folder, int rank, std::size_t block) {
    char name[48];
    std::snprintf(name, sizeof name, "r%06d-b%09zu.part", rank, block);
    return (fs::path(folder) / name).string();
}

// The spectra of a rank beyond the first, spilled between the pass that makes them and the
// hand-over of the running sum of the mean: their intensities as raw doubles, spectrum after
// spectrum, so the sum is added again in spectrum order without reading the inputs again.
class SumSpill {
public:
    explicit SumSpill(const std::string& folder)
        : path_((fs::path(folder) / "mean-share.bin").string()) {}
    ~SumSpill() {
        out_.reset();
        std::error_code ec;
        fs::remove(path_, ec);
    }
    SumSpill(const SumSpill&) = delete;
    SumSpill& operator=(const SumSpill&) = delete;

    bool write(const std::vector<double>& values) {
        if (!out_)
            out_ = std::make_unique<std::ofstream>(path_, std::ios::binary | std::ios::trunc);
        const auto n = static_cast<std::uint64_t>(values.size());
        out_->write(reinterpret_cast<const char*>(&n), sizeof n);
        out_->write(reinterpret_cast<const char*>(values.data()),
                    static_cast<std::streamsize>(values.size() * sizeof(double)));
        return static_cast<bool>(*out_);
    }
    // Adds every spilled spectrum to `sum`, in the order written.
    bool addTo(std::vector<double>& sum) {
        if (!out_) return true;
        out_->close();
        if (!*out_) return false;
        std::ifstream in(path_, std::ios::binary);
        std::vector<double> values;
        std::uint64_t n = 0;
        while (in.read(reinterpret_cast<char*>(&n), sizeof n)) {
            values.resize(n);
            if (!in.read(reinterpret_cast<char*>(values.data()),
                         static_cast<std::streamsize>(n * sizeof(double))))
                return false;
            if (sum.empty()) sum.assign(n, 0.0);
            addToSum(sum, values);
        }
        return in.eof();
    }

private:
    std::string path_;
    std::unique_ptr<std::ofstream> out_;
};

// The temporary files of one rank: the caches of its share of the input files (each input is
// read once, before the passes; the blocks of every rank import ranges of the caches, which give
// the values of the inputs), the slices its blocks import and the spill of the mean's hand-over.
// They live in <temp>/veltrane-stream-<id>/r<rank>, where the id (rank 0's process id) is the same
// on every rank. Ranks end a failed run together (they agree on it at each point where they meet)
// and each removes its own folder; only a rank that ends the run alone, killing the others,
// removes the whole run's folder, since the others cannot clean up themselves.
class RunFolder {
public:
    RunFolder() = default;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() { removeMine(); }

    bool create(const std::string& temp, std::int64_t id, int rank, std::ostream& err) {
        run_ = fs::path(temp) / ("veltrane-stream-" + std::to_string(id));
        mine_ = run_ / ("r" + std::to_string(rank));
        std::error_code ec;
        fs::create_directories(mine_, ec);
        if (!ec) return true;
        err << "run: cannot create the temporary folder " << mine_.string() << ": " << ec.message()
            << "\n";
        mine_.clear();
        return false;
    }
    [[nodiscard]] const fs::path& path() const { return mine_; }
    [[nodiscard]] fs::path rankPath(int rank) const { return run_ / ("r" + std::to_string(rank)); }
    void removeMine() {
        if (mine_.empty()) return;
        std::error_code ec;
        fs::remove_all(mine_, ec);
        fs::remove(run_, ec);  // only once the last rank's folder is gone
        mine_.clear();
    }
    void removeRun() {
        if (run_.empty()) return;
        std::error_code ec;
        fs::remove_all(run_, ec);
        mine_.clear();
    }

private:
    fs::path run_;
    fs::path mine_;
};

class StreamRunner {
public:
    StreamRunner(RunOptions options, std::vector<PlannedStep>& steps, std::ostream& err,
                 Communicator& comm)
        : o_(std::move(options)), steps_(steps), err_(err), comm_(comm), quiet_(&nullBuffer_) {}

    int run(const std::vector<std::string>& files) {
        try {
            return runAll(files);
        } catch (const std::bad_alloc&) {
            err_ << "run: not enough memory to run the recipe\n";
        } catch (const std::exception& e) {
            err_ << "run: " << e.what() << "\n";
        }
        return abandon();
    }

private:
    int runAll(const std::vector<std::string>& files) {
        files_ = files;
        for (std::size_t k = 0; k < steps_.size(); ++k) {
            const StepKind kind = stepKind(steps_[k].info->name);
            if ((kind == StepKind::ColumnTable || kind == StepKind::AverageTable ||
                 kind == StepKind::RowTable) &&
                !steps_[k].positionals.empty())
                outputs_[steps_[k].positionals.front()] = kind;
        }
        // A rank that fails says why and goes on to the next point where the ranks meet, where
        // all learn that the run failed and end it together, each with a clean exit: no rank is
        // left waiting for another, and no rank is killed with an abort banner of MPI's.
        const std::int64_t id = comm_.allGather(static_cast<std::int64_t>(::getpid())).front();
        if (!comm_.allTrue(folder_.create(tempFolder(), id, comm_.rank(), err_))) return fail();
        if (!comm_.allTrue(prepareOutputs())) return fail();

        const bool terminal = &err_ == &std::cerr && TerminalProgressBar::stderrIsTerminal();
        TerminalProgressBar::setBarsSuppressed(true);
        TerminalProgressBar bar(err_, terminal && comm_.rank() == 0);
        const bool planned = convertInputs(bar) && comm_.allTrue(planBlocks());
        const int status = planned ? runPasses(bar) : fail();
        TerminalProgressBar::setBarsSuppressed(false);
        // What the run cost in reading and writing (page-cache hits included), for the
        // benchmarks, which cannot read a finished process's counts.
        if (std::getenv("VELTRANE_STREAM_IO") != nullptr) {
            std::ifstream io("/proc/self/io");
            std::string key;
            unsigned long long value = 0, readBytes = 0, written = 0;
            while (io >> key >> value) {
                if (key == "rchar:") readBytes = value;
                if (key == "wchar:") written = value;
            }
            err_ << "io: process " << comm_.rank() << " read " << readBytes << " bytes, wrote "
                 << written << " bytes in " << passes_ << " passes\n";
        }
        return status;
    }

    // Each pass replays the recipe on every block up to the first step that asks for a
    // whole-set result not known yet (the blocks hand out their shares of it), combines the
    // shares, and starts again knowing one result more; the pass that asks for nothing new
    // is the last one, and its tables stand.
    int runPasses(TerminalProgressBar& bar) {
        for (std::size_t pass = 0;; ++pass) {
            passes_ = pass + 1;
            ProgressScope progress(bar, "Streaming: pass " + std::to_string(pass + 1),
                                   static_cast<int>(blocks_.size()));
            std::vector<double> sum;
            // The running sum of the mean starts on rank 0; the other ranks keep their spectra
            // until the sum comes to them.
            std::optional<SumSpill> spill;
            if (comm_.rank() > 0) spill.emplace(folder_.path().string());
            bool spillOk = true;
            totals_.ticMeans.clear();
            totals_.gatheredShare.clear();
            totals_.addToMean = [&](const std::vector<Spectrum>& spectra) {
                for (const Spectrum& s : spectra) {
                    if (spill) {
                        spillOk = spill->write(s.intensities) && spillOk;
                        continue;
                    }
                    if (sum.empty()) sum.assign(s.intensities.size(), 0.0);
                    addToSum(sum, s.intensities);
                }
            };
            std::ostringstream notices;
            bool ok = true;
            // -1 no block, 0 nothing asked, 1 a TIC target, 2 a mean, 3 the blocks disagree,
            // kAskedGathered the shares of the cohort steps
            int asked = -1;
            for (std::size_t block = 0; ok && block < blocks_.size(); ++block) {
                CliSession session(notices, notices);
                session.set.wholeSet = &totals_;
                totals_.stopAtShare = true;
                // A large block keeps its loaded state beside the run's other temporary files.
                session.set.setLoadedSpill({.folder = tempFolder()});
                totals_.asked = 0;
                totals_.collected = false;
                totals_.collectedGathered = false;
                const Block& b = blocks_[block];
                totals_.firstSpectrum = b.first;
                totals_.totalSpectra = total_;
                for (std::size_t k = 0; ok && k < b.slices.size(); ++k)
                    ok = runStep(session, {"import-file", b.slices[k]}, files_[b.files[k]], block);
                progress.step();
                if (ok && pass == 0) {
                    // One write per line, so the lines of several processes do not mix.
                    if (debugBlocks_)
                        err_ << "run: block " + std::to_string(block) + " of process " +
                                    std::to_string(comm_.rank()) + " holds " +
                                    std::to_string(session.set.spectra.size()) + " spectra\n";
                    ok = checkAxis(session.set.xAxis, files_[b.files.back()]);
                }
                for (std::size_t k = 0; ok && k < steps_.size() && !totals_.collected; ++k)
                    ok = runStep(session, steps_[k].words, steps_[k].origin, block);
                const int mine = !totals_.collected          ? 0
                                 : totals_.collectedGathered ? kAskedGathered
                                 : totals_.collectedTic      ? 1
                                                             : 2;
                asked = asked < 0 || asked == mine ? mine : 3;
                if (totals_.diverged) asked = 3;
            }
            if (ok && !spillOk) {
                err_ << "run: cannot write the temporary file in " << folder_.path().string()
                     << "\n";
                ok = false;
            }
            if (!comm_.allTrue(ok)) return fail();
            if (pass == 0)
                for (std::int64_t c : comm_.allGather(static_cast<std::int64_t>(blocks_.size())))
                    blocksOfRank_.push_back(static_cast<std::size_t>(c));
            int agreed = -1;
            for (std::int64_t a : comm_.allGather(static_cast<std::int64_t>(asked)))
                if (a >= 0) agreed = agreed < 0 || agreed == a ? static_cast<int>(a) : 3;
            if (agreed == 3) {
                if (comm_.rank() == 0)
                    err_ << "run: the blocks took different ways through the recipe (a step "
                            "decides by "
                            "the data it sees); this recipe cannot be streamed\n";
                return fail();
            }
            if (agreed <= 0) {
                err_ << notices.str();
                break;
            }
            WholeSetTotals::Result result;
            result.tic = agreed == 1;
            if (agreed == kAskedGathered) {
                result.gathered = true;
                result.data = comm_.allGather(totals_.gatheredShare);
            } else if (result.tic) {
                result.ticTarget = ticTargetOf(comm_.allGather(totals_.ticMeans));
            } else {
                // The running sum goes from rank to rank, so every spectrum is added in the
                // order of a single run, whatever the number of ranks. A rank whose spill
                // cannot be read still passes the sum on, so the next ranks are not left
                // waiting for it, and the ranks fail together after the hand-over.
                comm_.receiveFromPrevious(sum);
                bool added = true;
                if (spill && !spill->addTo(sum)) {
                    err_ << "run: cannot read back the temporary file in "
                         << folder_.path().string() << "\n";
                    added = false;
                }
                comm_.sendToNext(sum);
                if (comm_.rank() + 1 == comm_.size()) divideSum(sum, total_);
                comm_.broadcast(sum, comm_.size() - 1);
                if (!comm_.allTrue(added)) return fail();
                result.mean = std::move(sum);
                result.meanCount = static_cast<int>(total_);
            }
            totals_.known.push_back(std::move(result));
        }
        if (!comm_.allTrue(true)) return fail();
        return comm_.rank() == 0 ? joinOutputs() : kExitOk;
    }

    // Runs one step (given by its words) on the block; a table's path is turned into the
    // block's part of it.
    bool runStep(CliSession& session, std::vector<std::string> words, const std::string& origin,
                 std::size_t block) {
        std::vector<PlannedStep> planned;
        PlanContext context;
        const StepKind kind = stepKind(words.front());
        if (kind == StepKind::ColumnTable || kind == StepKind::AverageTable ||
            kind == StepKind::RowTable) {
            const auto step = std::find_if(steps_.begin(), steps_.end(),
                                           [&](const PlannedStep& p) { return p.words == words; });
            if (step != steps_.end() && !step->positionals.empty()) {
                const std::string& path = step->positionals.front();
                const auto at = std::find(words.rbegin(), words.rend(), path);
                if (at != words.rend()) *at = partName(partsFolderOf(path), comm_.rank(), block);
            }
        }
        std::ostringstream help;
        if (planStep(words, context, planned, help, err_) != PlanOutcome::Parsed) return false;
        planned.back().origin = origin;
        try {
            if (runPlannedSteps(planned, session, err_) == kExitOk) return true;
        } catch (const WholeSetTotals::ShareTaken&) {
            return true;  // the block has handed out its share; the pass drops it now
        }
        if (comm_.size() > 1)
            err_ << "(process " << comm_.rank() << " of " << comm_.size() << ")\n";
        return false;
    }

    // Reads the inputs once into caches, and learns from every rank how many spectra each input
    // holds. The first inputs, as many as the ranks divide evenly, are read whole, a contiguous
    // share of them by each rank. Each of the rest (a single input, say) is shared: a table is
    // parsed by every rank a share of its lines, any other file read whole by the ranks in
    // turn. A file the cache cannot be made from is imported as it is, so the fault is reported
    // as an ordinary run reports it.
    bool convertInputs(TerminalProgressBar& bar) {
        const std::size_t n = files_.size();
        const auto r = static_cast<std::size_t>(comm_.rank());
        const std::size_t even = evenInputs(), per = even / static_cast<std::size_t>(comm_.size());
        std::vector<double> counts(n, 0.0);
        caches_.assign(n, InputCache{});
        for (std::size_t k = 0; k < n; ++k) caches_[k] = {{cachePath(k)}, {0}};
        bool ok = true;
        {
            ProgressScope progress(bar, "Streaming: reading the inputs",
                                   static_cast<int>(per + n - even));
            for (std::size_t k = r * per; ok && k < (r + 1) * per; ++k) {
                ok = convertWhole(k, counts[k]);
                progress.step();
            }
            // The ranks meet in every shared input, so they agree on a failure before each.
            ok = comm_.allTrue(ok);
            for (std::size_t k = even; ok && k < n; ++k) {
                ok = comm_.allTrue(convertShared(k, counts[k]));
                progress.step();
            }
        }
        if (!ok) return false;
        spectraOfFile_.assign(n, 0);
        const std::vector<double> all = comm_.allGather(counts);
        for (std::size_t i = 0; i < all.size(); ++i)
            spectraOfFile_[i % n] += static_cast<std::size_t>(all[i]);
        return true;
    }

    // The inputs read whole, a contiguous share per rank: the first ones, as many as the ranks
    // divide evenly.
    [[nodiscard]] std::size_t evenInputs() const {
        const auto ranks = static_cast<std::size_t>(comm_.size());
        return files_.size() / ranks * ranks;
    }

    bool convertWhole(std::size_t k, double& count) {
        const std::string cache = cachePath(k);
        std::error_code ec;
        fs::create_directory(fs::path(cache).parent_path(), ec);
        std::size_t spectra = 0;
        std::string note;
        const int made =
            ec ? kImportCannotWrite : writeSpectrumCache(files_[k], cache, spectra, note);
        if (made == kImportCannotWrite) {
            err_ << "run: cannot write the temporary file " << cache << "\n";
            return false;
        }
        if (made != kImportDone || spectra == 0) {
            std::ostringstream quiet;
            CliSession session(quiet, quiet);
            if (runStep(session, {"import-file", files_[k]}, files_[k], 0))
                err_ << "run: " << files_[k] << ": cannot be read in parts\n";
            return false;
        }
        count = static_cast<double>(spectra);
        return true;
    }

    // Input k, shared by every rank (see convertInputs). A table that cannot be split for sure
    // as a whole read would split it is read whole by rank 0, which then reports any fault.
    bool convertShared(std::size_t k, double& count) {
        const std::size_t even = evenInputs();
        const auto ranks = static_cast<std::size_t>(comm_.size());
        if (detectFileFormat(files_[k]) != SpectrumFormat::kTable)
            return static_cast<std::size_t>(comm_.rank()) != (k - even) % ranks ||
                   convertWhole(k, count);
        const std::string cache = cachePath(k);
        SharedTableCache shared(files_[k], cache,
                                (folder_.path() / ("share-" + std::to_string(k))).string());
        shared.parse(static_cast<std::size_t>(comm_.rank()), ranks);
        if (debugBlocks_)
            err_ << "run: process " + std::to_string(comm_.rank()) + " parsed bytes " +
                        std::to_string(shared.from()) + "-" + std::to_string(shared.to()) +
                        " of " + files_[k] + " (read " + std::to_string(shared.bytesParsed()) +
                        ")\n";
        if (!shared.plan(comm_.allGather(shared.summary())))
            return comm_.rank() != 0 || convertWhole(k, count);
        // Part p holds the spectra rank p takes in the passes when this is the only input.
        std::vector<std::string> paths;
        InputCache parts;
        for (std::size_t p = 0; p < ranks; ++p) {
            paths.push_back((folder_.rankPath(static_cast<int>(p)) / std::to_string(k) /
                             (fs::path(files_[k]).filename().string() + "." + std::to_string(p)))
                                .string());
            if (shared.firstSpectrumOf(p + 1) == shared.firstSpectrumOf(p)) continue;
            parts.paths.push_back(paths.back());
            parts.firsts.push_back(shared.firstSpectrumOf(p));
        }
        const std::string& mine = paths[static_cast<std::size_t>(comm_.rank())];
        std::error_code ec;
        fs::create_directory(fs::path(mine).parent_path(), ec);
        const bool created = !ec && shared.create(mine) == kImportDone;
        if (!created) err_ << "run: cannot write the temporary file " << mine << "\n";
        // Every part is there before any rank writes into it.
        if (!comm_.allTrue(created)) return false;
        const int wrote = shared.write(paths);
        if (wrote == kImportCannotOpen) {
            err_ << "run: the parts of " << cache
                 << " are missing: every process must see the temporary folder (give --temp a "
                    "folder they share)\n";
            return false;
        }
        if (wrote != kImportDone) {
            err_ << "run: cannot write the temporary file " << cache << "\n";
            return false;
        }
        // Every rank's rows are in place once the counts are gathered, before any block reads.
        if (comm_.rank() == 0) count = static_cast<double>(shared.spectra());
        caches_[k] = std::move(parts);
        return true;
    }

    // The cache of input k: in the folder of the rank that reads it whole, or of rank 0 for a
    // shared input.
    [[nodiscard]] std::string cachePath(std::size_t k) const {
        const std::size_t even = evenInputs();
        const std::size_t owner = k < even ? k / (even / static_cast<std::size_t>(comm_.size())) : 0;
        return (folder_.rankPath(static_cast<int>(owner)) / std::to_string(k) /
                fs::path(files_[k]).filename())
            .string();
    }

    // This rank's share of the spectra of all inputs together, in input order, cut into blocks
    // of at most N spectra; a block imports a slice of every input it touches.
    bool planBlocks() {
        std::size_t total = 0;
        for (std::size_t c : spectraOfFile_) total += c;
        const auto r = static_cast<std::size_t>(comm_.rank());
        const auto ranks = static_cast<std::size_t>(comm_.size());
        const std::size_t low = total * r / ranks, high = total * (r + 1) / ranks;
        total_ = total;
        for (std::size_t from = low; from < high; from += o_.block) {
            const std::size_t to = std::min(from + o_.block, high);
            Block b;
            b.first = from;
            std::size_t start = 0;  // of input k among all spectra
            for (std::size_t k = 0; k < files_.size(); start += spectraOfFile_[k], ++k) {
                const std::size_t stop = start + spectraOfFile_[k];
                if (stop <= from || start >= to) continue;
                // The caches of the input that hold spectra of the block.
                const InputCache& cached = caches_[k];
                for (std::size_t j = 0; j < cached.paths.size(); ++j) {
                    const std::size_t begins = start + cached.firsts[j];
                    const std::size_t ends =
                        j + 1 < cached.paths.size() ? start + cached.firsts[j + 1] : stop;
                    if (ends <= from || begins >= to) continue;
                    const std::string& cache = cached.paths[j];
                    std::error_code ec;
                    if (!fs::exists(cache, ec)) {
                        err_ << "run: " << cache
                             << " is missing: every process must see the temporary folder (give "
                                "--temp a folder they share)\n";
                        return false;
                    }
                    const std::string slice =
                        (folder_.path() / ("b" + std::to_string(blocks_.size()) + "-" +
                                           std::to_string(b.slices.size()) + ".slice"))
                            .string();
                    if (!writeTableSlice(slice, cache, std::max(from, begins) - begins,
                                         std::min(to, ends) - begins, files_[k], cached.firsts[j],
                                         cached.paths.size() > 1 ? spectraOfFile_[k] : 0)) {
                        err_ << "run: cannot write the temporary file " << slice << "\n";
                        return false;
                    }
                    b.slices.push_back(slice);
                    b.files.push_back(k);
                }
            }
            blocks_.push_back(std::move(b));
        }
        return true;
    }

    // Every block must come on the x axis of the first: a block reads its files as the first
    // of a set, so one on another axis would be kept as it is rather than reconciled.
    bool checkAxis(const std::vector<double>& axis, const std::string& file) {
        if (axis_.empty()) {
            axis_ = axis;
            return true;
        }
        if (axis == axis_) return true;
        err_ << "run: " << file
             << " is not on the x axis of the first input; a streamed run needs one axis for "
                "all inputs (bin or crop them to one first)\n";
        return false;
    }

    std::string tempFolder() const {
        if (!o_.temp.empty()) return o_.temp;
        std::error_code ec;
        const fs::path p = fs::temp_directory_path(ec);
        return ec ? std::string(".") : p.string();
    }

    // Clears the parts of earlier runs, so no stale part is joined in.
    bool prepareOutputs() {
        for (const auto& [path, kind] : outputs_) {
            const std::string folder = partsFolderOf(path);
            std::error_code ec;
            if (comm_.rank() == 0) fs::remove_all(folder, ec);
        }
        if (!comm_.allTrue(true)) return false;
        for (const auto& [path, kind] : outputs_) {
            std::error_code ec;
            fs::create_directories(partsFolderOf(path), ec);
            if (ec) {
                err_ << "run: cannot create " << partsFolderOf(path) << ": " << ec.message()
                     << "\n";
                return false;
            }
        }
        return true;
    }

    int joinOutputs() {
        int status = kExitOk;
        for (const auto& [path, kind] : outputs_) {
            const std::string folder = partsFolderOf(path);
            std::vector<std::string> parts;
            for (int r = 0; r < comm_.size(); ++r)
                for (std::size_t b = 0; b < blocksOfRank_[static_cast<std::size_t>(r)]; ++b) {
                    std::string part = partName(folder, r, b);
                    if (fs::exists(part)) parts.push_back(std::move(part));
                }
            std::size_t blocks = 0;
            for (std::size_t b : blocksOfRank_) blocks += b;
            // The average is the same in every block: its first part is the table.
            if (kind == StepKind::AverageTable && parts.size() > 1) parts.resize(1);
            std::string error;
            if (kind == StepKind::RowTable) {
                if (!joinRowParts(parts, blocks, path, error)) {
                    err_ << "run: " << path << ": " << error << "\n";
                    status = kExitStepFailed;
                }
                std::error_code ec;
                fs::remove_all(folder, ec);
                continue;
            }
            // A table decides by its first spectrum whether it has anything to write (the
            // models, the peaks); blocks that decided differently cannot make the one table.
            if (kind == StepKind::ColumnTable && !parts.empty() && parts.size() != blocks) {
                err_ << "run: " << path << ": only " << parts.size() << " of " << blocks
                     << " blocks had something to write (the table is decided by its first "
                        "spectrum); the table is not written\n";
                status = kExitStepFailed;
            } else if (!parts.empty() && !joinColumnParts(parts, path, error)) {
                err_ << "run: " << path << ": " << error << "\n";
                status = kExitStepFailed;
            }
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
        return status;
    }

    // Ends a run that every rank knows has failed; no rank writes a part any more.
    int fail() {
        if (comm_.rank() == 0)
            for (const auto& [path, kind] : outputs_) {
                std::error_code ec;
                fs::remove_all(partsFolderOf(path), ec);
            }
        folder_.removeMine();
        return kExitStepFailed;
    }

    // The last resort for a rank that cannot reach the others' agreement (an exception out of
    // the run's own code): it ends every rank at once, and so cleans up for all of them.
    int abandon() {
        for (const auto& [path, kind] : outputs_) {
            std::error_code ec;
            fs::remove_all(partsFolderOf(path), ec);
        }
        folder_.removeRun();
        comm_.abortRun(kExitStepFailed);
        return kExitStepFailed;
    }

    RunOptions o_;
    std::vector<PlannedStep>& steps_;
    std::ostream& err_;
    Communicator& comm_;
    NullBuffer nullBuffer_;
    std::ostream quiet_;
    // What one block imports: slices of the caches, and the input each comes from.
    struct Block {
        std::vector<std::string> slices;
        std::vector<std::size_t> files;
        std::size_t first = 0;  // the index of its first spectrum among every rank's
    };
    std::vector<std::string> files_;          // every input file, in run order
    std::vector<std::size_t> spectraOfFile_;  // the number of spectra of each
    // The caches of an input: one, or the parts of a shared table, each with the index of its
    // first spectrum in the input.
    struct InputCache {
        std::vector<std::string> paths;
        std::vector<std::size_t> firsts;
    };
    std::vector<InputCache> caches_;
    RunFolder folder_;
    std::vector<Block> blocks_;                // this rank's
    std::vector<std::size_t> blocksOfRank_;    // number of blocks of every rank
    std::map<std::string, StepKind> outputs_;  // the tables the run writes
    std::vector<double> axis_;
    std::size_t total_ = 0;  // every rank's spectra
    // Tells what each block holds, for the tests that check the blocks' size.
    const bool debugBlocks_ = std::getenv("VELTRANE_STREAM_BLOCKS") != nullptr;
    WholeSetTotals totals_;
    std::size_t passes_ = 0;  // over the caches, so far
};

}  // namespace

bool joinColumnParts(const std::vector<std::string>& parts, const std::string& path,
                     std::string& error) {
    std::vector<std::unique_ptr<std::ifstream>> in;
    for (const std::string& p : parts) {
        in.push_back(std::make_unique<std::ifstream>(p, std::ios::binary));
        if (!*in.back()) {
            error = "cannot read " + p;
            return false;
        }
    }
    FileWriter out;
    if (!out.open(path, false)) {
        error = "cannot write the file";
        return false;
    }
    bool ok = true;
    std::string line;
    std::string piece;
    while (ok && std::getline(*in.front(), line)) {
        const bool newline = !in.front()->eof();
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        for (std::size_t k = 1; ok && k < in.size(); ++k) {
            if (!std::getline(*in[k], piece)) {
                ok = false;
                break;
            }
            if (!piece.empty() && piece.back() == '\r') piece.pop_back();
            const std::size_t comma = piece.find(',');
            if (comma != std::string::npos) line.append(piece, comma, std::string::npos);
        }
        out.put(line);
        if (cr) out.put('\r');
        if (newline) out.put('\n');
    }
    for (std::size_t k = 1; ok && k < in.size(); ++k)
        if (std::getline(*in[k], piece)) ok = false;
    if (!ok) {
        error = "the blocks wrote tables of different rows";
        return false;  // the writer, never closed, abandons its temporary file
    }
    if (!out.close()) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

bool joinRowParts(const std::vector<std::string>& parts, std::size_t blocks,
                  const std::string& path, std::string& error) {
    // Every block writes the rows of its spectra below the same header; a block that wrote
    // nothing (its step failed, or decided otherwise) would lose rows.
    if (parts.size() != blocks) {
        error = "only " + std::to_string(parts.size()) + " of " + std::to_string(blocks) +
                " blocks wrote their rows; the table is not written";
        return false;
    }
    FileWriter out;
    if (!out.open(path, false)) {
        error = "cannot write the file";
        return false;
    }
    std::string header;
    std::vector<char> chunk(1 << 16);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::ifstream in(parts[k], std::ios::binary);
        std::string line;
        if (!in || !std::getline(in, line)) {
            error = "cannot read " + parts[k];
            return false;
        }
        if (k == 0) {
            header = line;
            out.put(line);
            out.put('\n');
        } else if (line != header) {
            error = "the blocks wrote tables of different columns";
            return false;
        }
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
            out.put(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (!out.close()) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

int runStreamed(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Communicator& comm) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        printRunUsage(args.empty() ? err : out);
        return args.empty() ? kExitUsage : kExitOk;
    }
    RunOptions options;
    std::vector<std::string> files;
    if (!parseRunArguments(args, options, err) ||
        !expandInputs(options.inputs, files, err, comm.rank() == 0))
        return kExitUsage;
    PlanContext context;
    context.input = describeInput(options.inputs.front());
    std::vector<PlannedStep> steps;
    if (planRecipe(options.recipe, context, steps, out, err) != PlanOutcome::Parsed)
        return kExitUsage;
    if (!checkStreamable(steps, err)) return kExitUsage;
    StreamRunner runner(std::move(options), steps, err, comm);
    return runner.run(files);
}

}  // namespace veltrane::cli
