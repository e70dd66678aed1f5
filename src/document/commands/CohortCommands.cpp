// The cohort analysis (Tools > Cohort): class and group labels, per-spectrum peaks, their bins
// and matrix, and the statistics, PCA, classifier and quality control written from it.

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/cohort/CohortTables.h"
#include "data/SpectrumList.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/FileMessages.h"
#include "document/ScriptedAnswers.h"
#include "document/StepTable.h"
#include "document/commands/AverageCommands.h"
#include "document/dialogs/CohortParams.h"
#include "document/dialogs/CohortResults.h"
#include "document/dialogs/MethodDialogs.h"
#include "preprocess/AverageSpectrum.h"

namespace veltrane {

namespace {

using namespace cohort;

// The group's command ids.
constexpr int kCmdCohortClasses = 32880;
constexpr int kCmdCohortGroups = 32881;
constexpr int kCmdCohortSetClass = 32882;
constexpr int kCmdCohortAverageGroups = 32883;
constexpr int kCmdCohortDetectPeaks = 32884;
constexpr int kCmdCohortBinPeaks = 32885;
constexpr int kCmdCohortFilterPeaks = 32886;
constexpr int kCmdCohortExportMatrix = 32887;
constexpr int kCmdCohortPeakStats = 32888;
constexpr int kCmdCohortPca = 32889;
constexpr int kCmdCohortClassify = 32890;
constexpr int kCmdCohortQc = 32891;

// Pairs of label and pattern separated by bars, with a double bar to end the list, as Windows file
// dialogs expect.
constexpr const char* kCsvFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";
constexpr const char* kNoPeaksMessage =
    "Detect the peaks of every spectrum first (Detect peaks of every spectrum): there are none, "
    "or the spectra changed since.";
constexpr const char* kNoBinsMessage = "Bin the peaks first (Bin peaks).";
constexpr const char* kEmptyMatrixMessage = "The peak matrix has no bins.";
constexpr const char* kWriteError = "Error writing to file";
constexpr const char* kReadError = "Error reading file";

// An empty path is turned into the same result as a cancelled dialog, so callers have a single
// case to test before going on.
std::optional<std::string> pickInput(CVeltraneDoc& doc, const char* title) {
    auto path = doc.user().openFile(
        {.title = title, .filter = kCsvFilter, .defaultExtension = "csv", .initialName = "*.csv"});
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// The dialog itself asks before an existing file is replaced; writeTable later truncates the file
// without asking.
std::optional<std::string> pickOutput(CVeltraneDoc& doc, const char* title) {
    auto path = doc.user().saveFile({.title = title,
                                     .filter = kCsvFilter,
                                     .defaultExtension = "csv",
                                     .initialName = "*.csv",
                                     .overwritePrompt = true});
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// The three lists run in the order of the set's spectra: entry i of names, classes and groups
// describes spectrum i, which is also row i of the peak matrix. Writers rely on that match.
RowLabels rowLabels(const SpectrumSet& set) {
    RowLabels l;
    for (const Spectrum& s : set.spectra) l.names.push_back(s.name);
    l.classes = spectrumClasses(set);
    l.groups = spectrumGroups(set);
    return l;
}

// Writes through `write` into path; a message (and false) when the file cannot be written.
template <typename Write>
bool writeTable(CVeltraneDoc& doc, const std::string& path, Write write) {
    // Binary mode keeps the line ends exactly as the writer produces them on each platform, and
    // trunc drops what the file held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    // Buffered bytes may not have reached the disk yet. Flushing before the test lets a full disk
    // show up in the stream's state, so it is reported instead of passing as success.
    out.flush();
    if (!out) doc.message(fileMessage(kWriteError, path, FileAccess::Write));
    return static_cast<bool>(out);
}

// The panels (and the average's, and a combined graph) show mz +- kPeakZoomHalfWidth of it,
// each with the height of its own data there: wide enough to see the peak's shape and its
// neighbours, as a zoom band dragged around it would.
constexpr double kPeakZoomHalfWidth = 0.01;

void zoomPanelsTo(CVeltraneDoc& doc, double mz) {
    const SpectrumSet& set = doc.set;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values.
    if (set.xAxis.empty() || !(mz > 0.0)) return;
    // The window is relative to the peak: for mz 1000 it runs from 990 to 1010, for mz 5000 from
    // 4950 to 5050.
    const double lo = mz * (1.0 - kPeakZoomHalfWidth);
    const double hi = mz * (1.0 + kPeakZoomHalfWidth);
    // The spectra share one x axis, so this pair of indices is looked up once and used for the
    // average and for each panel.
    const int first = set.indexOfX(lo);
    const int end = set.indexOfX(hi);
    IDocView& v = doc.view();
    // An average that is absent or has a different number of points than the axis is skipped,
    // since first and end would not match its data.
    if (set.average.intensities.size() == set.xAxis.size())
        v.setPanelRange(kAveragePanel, lo, hi,
                        kPanelLimitFactor * rangeMinClipped(set.average, first, end),
                        kPanelLimitFactor * rangeMax(set.average, first, end));
    // Panel i shows spectrum i. The loop goes by the number of panels, so spectra without a panel
    // are left out.
    for (int i = 0; i < doc.panelCount(); ++i) {
        const Spectrum& s = set.spectra[static_cast<std::size_t>(i)];
        v.setPanelRange(i, lo, hi, kPanelLimitFactor * rangeMinClipped(s, first, end),
                        kPanelLimitFactor * rangeMax(s, first, end));
    }
    if (v.combinedGraphCreated()) v.zoomCombinedGraph(lo, hi);
}

// The bins as they stand, or a message (and nothing) when there are none to use.
bool haveBins(CVeltraneDoc& doc) {
    // Two cases share this branch. Peaks that do not fit the set call for detection first; peaks
    // that fit but have not been binned call for binning. The message is chosen by asking fits
    // again.
    if (!doc.cohort.fits(doc.set) || !doc.cohort.binned) {
        doc.message(doc.cohort.fits(doc.set) ? kNoBinsMessage : kNoPeaksMessage);
        return false;
    }
    // Binning may have been done and still leave nothing, for example when a filter has removed
    // all the bins.
    if (doc.cohort.bins.mz.empty()) {
        doc.message(kEmptyMatrixMessage);
        return false;
    }
    return true;
}

// Texts as a streamed run's blocks hand them out among doubles: the length, then the bytes.
void appendText(std::vector<double>& out, const std::string& text) {
    // The text "ab" becomes 2, 97, 98. Going through unsigned char keeps bytes above 127 positive,
    // so readText can turn them back into the same characters.
    out.push_back(static_cast<double>(text.size()));
    for (unsigned char c : text) out.push_back(static_cast<double>(c));
}

// Moves `at` past the text it has read, so successive calls walk through texts stored one after
// another. The caller decides when the data ends; starting at or past the end throws.
std::string readText(const std::vector<double>& data, std::size_t& at) {
    if (at >= data.size()) throw std::runtime_error("truncated texts");
    const auto length = static_cast<std::size_t>(data[at++]);
    // Comparing the length with what is left, instead of adding it to `at`, cannot overflow when a
    // damaged share holds a huge length.
    if (data.size() - at < length) throw std::runtime_error("truncated texts");
    std::string text;
    for (std::size_t k = 0; k < length; ++k)
        text.push_back(static_cast<char>(static_cast<unsigned char>(data[at++])));
    return text;
}

// The names of every spectrum of a streamed run, once every block has handed out its own;
// null while they are being handed out (the block stops after the step then).
const std::vector<std::string>* streamedNames(const SpectrumSet& set) {
    // Must be called in a streamed run only, because wholeSet is dereferenced without a test.
    WholeSetTotals& whole = *set.wholeSet;
    const WholeSetTotals::Result* known = whole.nextGathered([&] {
        for (const Spectrum& s : set.spectra) appendText(whole.gatheredShare, s.name);
    });
    if (!known) return nullptr;
    // The names are decoded by the first block that finds the gathered result and kept in its
    // memo; later blocks reuse that list instead of decoding the data again.
    if (!known->memo) {
        std::vector<std::string> names;
        for (std::size_t at = 0; at < known->data.size();)
            names.push_back(readText(known->data, at));
        known->memo = std::make_shared<const std::vector<std::string>>(std::move(names));
    }
    // The cast must name the same type that was stored above. The pointer is borrowed from the
    // memo, so it is good for as long as the gathered result keeps it.
    return std::static_pointer_cast<const std::vector<std::string>>(known->memo).get();
}

// Reads a name,label table and gives every named spectrum its label through `assign`. Refused
// whole, nothing changed, when it names a spectrum the set does not hold.
template <typename Assign>
void readLabels(CVeltraneDoc& doc, const char* title, const char* what, Assign assign) {
    const auto path = pickInput(doc, title);
    if (!path) return;
    std::vector<std::pair<std::string, std::string>> rows;
    try {
        // The whole file is read and checked before any spectrum is touched, which is what lets a
        // bad table be refused without leaving half the labels in place.
        rows = readLabelFile(*path);
    } catch (const std::runtime_error& e) {
        doc.message(std::string(kReadError) + "\n" + e.what());
        return;
    }
    // Names need not be unique. Each name keeps the indices of all spectra that carry it, and a
    // label given to the name goes to all of them.
    std::map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t i = 0; i < doc.set.spectra.size(); ++i)
        byName[doc.set.spectra[i].name].push_back(i);
    // A streamed run's block holds some of the spectra: a name is unknown when no block holds it.
    std::map<std::string, bool> known;
    // The names of the whole run are gathered first. Testing against this block's spectra alone
    // would reject a table that names spectra held by another block.
    if (doc.set.wholeSet) {
        const std::vector<std::string>* all = nullptr;
        try {
            all = streamedNames(doc.set);
        } catch (const std::runtime_error& e) {
            doc.message(e.what());
            return;
        }
        // The blocks are still handing out their names, so nothing can be judged yet. The labels
        // are assigned on the pass where the full list is known.
        if (!all) return;
        for (const std::string& name : *all) known[name] = true;
    }
    std::string unknown;
    std::size_t unknownCount = 0;
    for (const auto& [name, label] : rows) {
        if (doc.set.wholeSet ? known.count(name) > 0 : byName.count(name) > 0) continue;
        // Five names at most are spelled out. With seven unknown rows the message lists five names
        // and then ", ... (7 names)". Rows are counted, so an unknown name on two rows counts
        // twice.
        if (++unknownCount <= 5) unknown += (unknown.empty() ? "" : ", ") + name;
    }
    if (unknownCount > 0) {
        if (unknownCount > 5) unknown += ", ... (" + std::to_string(unknownCount) + " names)";
        doc.message(std::string("The ") + what + " file names spectra that are not in the set: " +
                    unknown + ". Nothing was changed.");
        return;
    }
    // A table without rows has no unknown names either, so it passes the check above and needs its
    // own message.
    if (rows.empty()) {
        doc.message(std::string("The ") + what + " file names no spectrum.");
        return;
    }
    // Rows are applied in file order, so if a name stands on two rows the later label is the one
    // that stays.
    for (const auto& [name, label] : rows) {
        const auto at = byName.find(name);
        if (at == byName.end()) continue;  // another block's
        for (std::size_t i : at->second) assign(doc.set.spectra[i], label);
    }
    doc.updateAllViews();
}

// In a streamed run (the set holds one block of the run's spectra), binning and filtering need
// the peaks of every spectrum: the blocks hand out their peak lists (small beside the spectra),
// and once every block's are known each block makes the bins of the whole run from them and
// keeps its own spectra's rows. The lists travel as doubles: per spectrum its count, then its
// values.
void appendList(std::vector<double>& out, const PeakList& p) {
    // A list of two peaks becomes seven values: 2, both mz, both intensities, both S/N values. The
    // count is written once for all three arrays, so they must have the same length.
    out.push_back(static_cast<double>(p.mz.size()));
    out.insert(out.end(), p.mz.begin(), p.mz.end());
    out.insert(out.end(), p.intensity.begin(), p.intensity.end());
    out.insert(out.end(), p.snr.begin(), p.snr.end());
}

// Reads what appendList wrote for every spectrum of the run; throws on a malformed share.
std::vector<PeakList> readLists(const std::vector<double>& data) {
    std::vector<PeakList> lists;
    for (std::size_t at = 0; at < data.size();) {
        // Each round reads one spectrum's count and then three runs of that length. For a count of
        // 2, `at` moves on by 1 and then by 6, to the next spectrum's count. A spectrum without
        // peaks is a single 0 and still yields an empty list, which keeps the lists lined up with
        // the spectra.
        const auto n = static_cast<std::size_t>(data[at++]);
        // Checked before the iterators are formed, because a cut-off share would otherwise send
        // them past the end of the data.
        if (data.size() - at < 3 * n) throw std::runtime_error("truncated peak lists");
        PeakList p;
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        const auto step = static_cast<std::ptrdiff_t>(n);
        p.mz.assign(from, from + step);
        p.intensity.assign(from + step, from + 2 * step);
        p.snr.assign(from + 2 * step, from + 3 * step);
        at += 3 * n;
        lists.push_back(std::move(p));
    }
    return lists;
}

// A block's binned spectra and their classes, as filter-peaks hands them out: per spectrum the
// class's length and characters, the number of its peaks, then (bin, intensity) pairs.
void appendBinned(std::vector<double>& out, const std::vector<BinnedPeak>& peaks,
                  const std::string& label) {
    // The class "A" with one peak of intensity 5 in bin 3 is written as 1, 65, 1, 3, 5. An empty
    // class is a single 0 before the peak count.
    out.push_back(static_cast<double>(label.size()));
    for (unsigned char c : label) out.push_back(static_cast<double>(c));
    out.push_back(static_cast<double>(peaks.size()));
    for (const BinnedPeak& b : peaks) {
        out.push_back(static_cast<double>(b.bin));
        out.push_back(b.intensity);
    }
}

// Entry i of classes belongs to entry i of bins.spectra; readBinned appends to both in the same
// round.
struct GatheredBins {
    BinnedPeaks bins;
    std::vector<std::string> classes;
};

// The shares hold bin numbers but no m/z values, so the caller supplies the bins' m/z list. It has
// to be the list those numbers were made for.
GatheredBins readBinned(const std::vector<double>& data, const std::vector<double>& mz) {
    GatheredBins g;
    g.bins.mz = mz;
    for (std::size_t at = 0; at < data.size();) {
        const auto length = static_cast<std::size_t>(data[at++]);
        // The extra 1 is the peak count that follows the label. It is checked here so that it can
        // be read below without another test.
        if (data.size() - at < length + 1) throw std::runtime_error("truncated bins");
        std::string label;
        for (std::size_t k = 0; k < length; ++k)
            label.push_back(static_cast<char>(static_cast<unsigned char>(data[at++])));
        const auto n = static_cast<std::size_t>(data[at++]);
        // Two values per peak, the bin and its intensity, must still be there.
        if (data.size() - at < 2 * n) throw std::runtime_error("truncated bins");
        std::vector<BinnedPeak> peaks(n);
        for (BinnedPeak& b : peaks) {
            b.bin = static_cast<int>(data[at++]);
            b.intensity = data[at++];
        }
        g.bins.spectra.push_back(std::move(peaks));
        g.classes.push_back(std::move(label));
    }
    return g;
}

// The rows of the block's spectra of bins made over every spectrum of the run.
BinnedPeaks blockRows(const BinnedPeaks& whole, const SpectrumSet& set) {
    // With firstSpectrum 20 and 10 spectra in the block, rows 20 to 29 counted from zero are
    // copied.
    const std::size_t first = set.wholeSet->firstSpectrum;
    const std::size_t n = set.spectra.size();
    if (first + n > whole.spectra.size())
        throw std::runtime_error("the blocks handed out fewer spectra than the run holds");
    BinnedPeaks b;
    // The m/z list is kept whole, including bins in which this block has no peak. Bin numbers
    // therefore mean the same in all blocks, which later steps depend on when they join the
    // blocks' rows.
    b.mz = whole.mz;
    b.spectra.assign(whole.spectra.begin() + static_cast<std::ptrdiff_t>(first),
                     whole.spectra.begin() + static_cast<std::ptrdiff_t>(first + n));
    return b;
}

// The bins of every spectrum of a streamed run for this block: null while the blocks are
// still handing out their shares (the block stops after this step then). `make` makes the
// whole run's bins from the gathered shares, once per pass.
template <typename Share, typename Make>
std::optional<BinnedPeaks> streamedBins(const SpectrumSet& set, Share share, Make make) {
    WholeSetTotals& whole = *set.wholeSet;
    // `share` appends this block's values to the gathered data. It has to write exactly the layout
    // that `make` reads back.
    const WholeSetTotals::Result* known = whole.nextGathered([&] { share(whole.gatheredShare); });
    if (!known) return std::nullopt;
    // The first block to find the gathered data makes the bins, and the others take them from the
    // memo. If `make` throws, the memo stays empty and the exception goes to the caller.
    if (!known->memo) known->memo = std::make_shared<const BinnedPeaks>(make(known->data));
    return blockRows(*std::static_pointer_cast<const BinnedPeaks>(known->memo), set);
}

// Spectra that the table does not name keep the class they had.
void onClasses(CVeltraneDoc& doc) {
    readLabels(doc, "Read classes (name,class)", "class",
               [](Spectrum& s, const std::string& label) { s.classText = label; });
}

// Works like the class table but fills the group, which onAverageGroups uses to merge spectra and
// onClassify passes on to the cross-validation.
void onGroups(CVeltraneDoc& doc) {
    readLabels(doc, "Read groups (name,group)", "group",
               [](Spectrum& s, const std::string& label) { s.group = label; });
}

void onSetClass(CVeltraneDoc& doc) {
    SetClassParams dlg;
    if (!doc.runDialog(dlg)) return;
    // A streamed run's block holds the spectra first+1 ... first+size of the run's numbers.
    const WholeSetTotals* whole = doc.set.wholeSet;
    // The numbers are checked against the whole run, so a list that is valid for the run is
    // accepted by every block, including blocks that hold none of the listed spectra.
    const std::size_t total = whole ? whole->totalSpectra : doc.set.spectra.size();
    const std::size_t first = whole ? whole->firstSpectrum : 0;
    const auto list = parseSpectrumList(dlg.list, static_cast<int>(total));
    if (!list || list->empty()) {
        doc.message("Enter spectrum numbers between 1 and " + std::to_string(total) +
                    ", e.g. 1-4,9.");
        return;
    }
    for (int n : *list) {
        const auto at = static_cast<std::size_t>(n - 1);
        // With first 20 and 10 spectra in the block, number 25 gives at 24 and sets entry 4, while
        // number 12 gives at 11 and is left to another block. Testing at >= first comes first
        // because the subtraction is unsigned and would wrap around.
        if (at >= first && at - first < doc.set.spectra.size())
            doc.set.spectra[at - first].classText = dlg.className;
    }
    doc.updateAllViews();
}

void onAverageGroups(CVeltraneDoc& doc) {
    SpectrumSet& set = doc.set;
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::size_t>> members;
    // The members of each group are collected before anything changes, so a group's spectra need
    // not stand next to each other.
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        const std::string& g = set.spectra[i].group;
        if (g.empty()) continue;
        if (!members.count(g)) order.push_back(g);
        members[g].push_back(i);
    }
    // Returning here leaves the set as it was and records no snapshot, so there is no empty undo
    // step.
    if (order.empty()) {
        doc.message("No spectrum has a group: read the groups first (Read groups).");
        return;
    }
    auto wait = doc.waitCursor();
    // Taken before the first change, so that undo can bring back the separate spectra.
    set.recordSnapshot(kProcessRemoveSpectrum);
    // Each group becomes one spectrum where its first member stood: its mean, named after the
    // group, with the first member's class. Spectra without a group stay as they are.
    std::vector<Spectrum> kept;
    std::map<std::string, bool> done;
    // Spectra with the groups none, A, B, A become three: the ungrouped one, the mean of A and the
    // mean of B. The second A is skipped because its values are already in the mean.
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        Spectrum& s = set.spectra[i];
        if (s.group.empty()) {
            kept.push_back(s);
            continue;
        }
        // Looking up a new group inserts false, so the first member gets past this line and later
        // members do not.
        if (done[s.group]) continue;
        done[s.group] = true;
        const auto& m = members[s.group];
        // A copy, not a move: the sum below still reads this member's intensities from the set,
        // which stays intact until all means are made. The copy also brings along the first
        // member's remaining fields, such as its class and group.
        Spectrum mean = s;
        std::vector<double> sum(set.xAxis.size(), 0.0);
        // Values are added point by point, then divided by the number of members: 2 and 4 at one
        // point give 6 and then 3. This relies on the members sharing the set's x axis.
        for (std::size_t k : m) addToSum(sum, set.spectra[k].intensities);
        divideSum(sum, m.size());
        mean.intensities = std::move(sum);
        // Baseline and peaks came with the copy and describe the first member alone, not the mean,
        // so they are dropped.
        mean.baseline.clear();
        mean.peaks.clear();
        mean.manualPeaks.clear();
        mean.name = s.group;
        // Records how many spectra the mean was made from.
        mean.sourceCount = static_cast<int>(m.size());
        kept.push_back(std::move(mean));
    }
    set.spectra = std::move(kept);
    // The positions were copied from the old, longer list and would have gaps, so they are
    // numbered again from 0.
    for (std::size_t i = 0; i < set.spectra.size(); ++i)
        set.spectra[i].position = static_cast<int>(i);
    // Has to come after the list is replaced, so that the axes are bound for the spectra the set
    // now holds.
    set.rebindAxes();
    // The cohort's peaks and bins are stored by spectrum index, and those indices no longer point
    // at the same spectra.
    doc.cohort.clear();
    // An average of the set stands for the spectra it now holds.
    if (set.hasAverage()) generateAverageSpectrum(doc);
    doc.refreshView({.resetZoom = true});
}

void onDetectPeaks(CVeltraneDoc& doc) {
    SnrPeakParams dlg;
    if (!doc.runDialog(dlg)) return;
    SnrPeakOptions options;
    options.halfWindow = dlg.halfWindow;
    options.snr = dlg.snr;
    // Any choice other than 1 gives kMad.
    options.noise = dlg.noiseMethod == 1 ? NoiseMethod::kRunningMad : NoiseMethod::kMad;
    options.noiseHalfWindow = dlg.noiseHalfWindow;
    auto wait = doc.waitCursor();
    // Earlier results go before the new detection, so bins made from the old peaks cannot stand
    // beside the new ones.
    doc.cohort.clear();
    doc.cohort.peaks = detectSnrPeaksEach(doc.set, options);
    // Notes which state of the set the peaks were found in. A later step that records a snapshot
    // moves the set's count on from this value.
    doc.cohort.detectedAt = doc.set.snapshotCount();
}

void onBinPeaks(CVeltraneDoc& doc) {
    BinPeaksParams dlg;
    if (!doc.runDialog(dlg)) return;
    if (!doc.cohort.fits(doc.set)) {
        doc.message(kNoPeaksMessage);
        return;
    }
    std::vector<double> reference;
    // The reference file is read for method 2 alone; for the other methods the empty list is
    // passed on.
    if (dlg.method == 2) {
        try {
            reference = readMzList(dlg.reference);
        } catch (const std::runtime_error& e) {
            doc.message(std::string(kReadError) + "\n" + e.what());
            return;
        }
    }
    // Follows the order of the dialog's choices: 0 strict, 1 relaxed, and the rest reference. The
    // test for 2 above has to agree with it.
    const BinMethod method = dlg.method == 0   ? BinMethod::kStrict
                             : dlg.method == 1 ? BinMethod::kRelaxed
                                               : BinMethod::kReference;
    try {
        auto wait = doc.waitCursor();
        if (doc.set.wholeSet) {
            auto bins = streamedBins(
                doc.set,
                [&](std::vector<double>& out) {
                    // This block adds one list per spectrum, in spectrum order. blockRows later
                    // picks the block's rows by that order, so spectra without peaks have to be
                    // handed out as well.
                    for (const PeakList& p : doc.cohort.peaks) appendList(out, p);
                },
                [&](const std::vector<double>& data) {
                    // Runs once for the whole run, with the tolerance and method of the block that
                    // gets here first; the other blocks reuse the result.
                    return binPeaks(readLists(data), dlg.tolerance, method, reference);
                });
            // The shares are still being collected. The block leaves without setting binned, and
            // its bins are filled in on the later pass.
            if (!bins) return;
            doc.cohort.bins = std::move(*bins);
        } else {
            doc.cohort.bins = binPeaks(doc.cohort.peaks, dlg.tolerance, method, reference);
        }
        // Reached only once the bins are in place. After an exception the flag and the bins keep
        // the values they had before.
        doc.cohort.binned = true;
    } catch (const std::invalid_argument& e) {
        doc.message(e.what());
    } catch (const std::runtime_error& e) {
        doc.message(e.what());
    }
}

void onFilterPeaks(CVeltraneDoc& doc) {
    FilterPeaksParams dlg;
    if (!doc.runDialog(dlg)) return;
    if (!haveBins(doc)) return;
    // The empty list stands for filtering without regard to class.
    const std::vector<std::string> classes =
        dlg.byClass ? spectrumClasses(doc.set) : std::vector<std::string>{};
    if (!doc.set.wholeSet) {
        doc.cohort.bins = filterBins(doc.cohort.bins, dlg.minFrequency, classes);
        return;
    }
    // The frequencies are those of every spectrum of the run.
    const std::vector<double> mz = doc.cohort.bins.mz;
    try {
        auto bins = streamedBins(
            doc.set,
            [&](std::vector<double>& out) {
                const std::vector<std::string> all = spectrumClasses(doc.set);
                // Without byClass an empty label is written for each spectrum, so the layout stays
                // the same and readBinned needs no second format.
                for (std::size_t i = 0; i < doc.cohort.bins.spectra.size(); ++i)
                    appendBinned(out, doc.cohort.bins.spectra[i],
                                 dlg.byClass ? all[i] : std::string());
            },
            [&](const std::vector<double>& data) {
                GatheredBins g = readBinned(data, mz);
                // The empty labels served the layout only. Clearing them passes filterBins the
                // same empty list as the branch for a set held in memory.
                if (!dlg.byClass) g.classes.clear();
                return filterBins(g.bins, dlg.minFrequency, g.classes);
            });
        // While the shares are being handed out there is no result, and the block keeps its
        // unfiltered bins until the next pass.
        if (bins) doc.cohort.bins = std::move(*bins);
    } catch (const std::runtime_error& e) {
        doc.message(e.what());
    }
}

void onExportMatrix(CVeltraneDoc& doc) {
    ExportMatrixParams dlg;
    if (!doc.runDialog(dlg)) return;
    if (!haveBins(doc)) return;
    // The file is asked for after the bins have been checked, so nobody picks a name for a table
    // that cannot be written.
    const auto path = pickOutput(doc, "Export peak matrix");
    if (!path) return;
    auto wait = doc.waitCursor();
    // Choice 0 of the dialog is the fill from the spectra, the same setting that analyse uses for
    // its matrix.
    const PeakMatrix m = cohortMatrix(doc.cohort, doc.set, dlg.fill == 0);
    // In a streamed run this writes the rows of the block's own spectra. No gathering is needed,
    // because the bins were already made over the whole run.
    writeTable(doc, *path, [&](std::ostream& out) { writeMatrix(out, m, rowLabels(doc.set)); });
}

// The analyses run on the matrix filled from the spectra, as exported with --fill spectra.
template <typename Run>
void analyse(CVeltraneDoc& doc, const char* title, Run run) {
    // Shared frame of the statistics, PCA and classifier commands: checks the bins, asks for the
    // output file, builds the matrix and calls `run` with matrix, labels and path. What `run`
    // throws as invalid_argument or runtime_error ends up as a message.
    if (!haveBins(doc)) return;
    const auto path = pickOutput(doc, title);
    if (!path) return;
    auto wait = doc.waitCursor();
    const PeakMatrix m = cohortMatrix(doc.cohort, doc.set, true);
    try {
        if (!doc.set.wholeSet) {
            run(m, rowLabels(doc.set), *path);
            return;
        }
        // A streamed run: the blocks hand out their rows with their labels; the whole matrix
        // (spectra x bins, small beside the spectra) is analysed once, by the run's first
        // block, whose table is the one the run keeps.
        WholeSetTotals& whole = *doc.set.wholeSet;
        const RowLabels mine = rowLabels(doc.set);
        const WholeSetTotals::Result* known = whole.nextGathered([&] {
            // One record per spectrum: name, class, group, then its matrix row. With name "s1",
            // class "A", no group and 3 bins that is 3 + 2 + 1 + 3 = 9 values. The number of bins
            // is not written, since it is the same in all blocks.
            for (std::size_t r = 0; r < m.rows; ++r) {
                appendText(whole.gatheredShare, mine.names[r]);
                appendText(whole.gatheredShare, mine.classes[r]);
                appendText(whole.gatheredShare, mine.groups[r]);
                const auto row = m.row(r);
                whole.gatheredShare.insert(whole.gatheredShare.end(), row.begin(), row.end());
            }
        });
        // Two reasons to stop: the rows are still being collected, or this is not the block that
        // starts at spectrum 0. The other blocks have handed out their rows and write nothing
        // themselves.
        if (!known || whole.firstSpectrum != 0) return;
        PeakMatrix all;
        // Set before the loop, which depends on all.cols() for the length of a row.
        all.mz = m.mz;
        RowLabels labels;
        // The row count goes up once per record read, so it ends equal to the number of labels.
        // The three texts must be read in the order in which they were written.
        for (std::size_t at = 0; at < known->data.size(); ++all.rows) {
            labels.names.push_back(readText(known->data, at));
            labels.classes.push_back(readText(known->data, at));
            labels.groups.push_back(readText(known->data, at));
            // readText checks the texts themselves; this covers the row of values after them
            // before the iterators are formed.
            if (known->data.size() - at < all.cols())
                throw std::runtime_error("truncated matrix rows");
            const auto from = known->data.begin() + static_cast<std::ptrdiff_t>(at);
            all.values.insert(all.values.end(), from,
                              from + static_cast<std::ptrdiff_t>(all.cols()));
            at += all.cols();
        }
        run(all, labels, *path);
    } catch (const std::invalid_argument& e) {
        doc.message(e.what());
    } catch (const std::runtime_error& e) {
        doc.message(e.what());
    }
}

void onPeakStats(CVeltraneDoc& doc) {
    PeakStatsParams dlg;
    if (!doc.runDialog(dlg)) return;
    analyse(doc, "Peak statistics",
            [&](const PeakMatrix& m, const RowLabels& labels, const std::string& path) {
                // The dialog's choice is used directly as an index, so the order here has to match
                // the order of the choices in the dialog: 0 runs the Welch test, 3 the ANOVA. The
                // list of adjustments below works the same way.
                const ClassTest tests[] = {ClassTest::kWelch, ClassTest::kWilcoxon,
                                           ClassTest::kKruskal, ClassTest::kAnova};
                const PAdjust adjust[] = {PAdjust::kBenjaminiHochberg, PAdjust::kBonferroni,
                                          PAdjust::kNone};
                PeakStatsResults shown;
                shown.stats =
                    peakStatistics(m, labels.classes, tests[dlg.test], adjust[dlg.adjust]);
                // When the table could not be written, writeTable has already said so, and the
                // results are not shown.
                if (!writeTable(doc, path,
                                [&](std::ostream& out) { writePeakStatistics(out, shown.stats); }))
                    return;
                // A borrowed pointer: the matrix lives in analyse and ends with it, so the results
                // must not be kept after this callback returns.
                shown.matrix = &m;
                shown.rows = {labels.names, labels.classes};
                shown.path = path;
                // Lets the results dialog move the document's panels to a bin's m/z. It holds the
                // document by reference.
                shown.zoomTo = [&doc](double mz) { zoomPanelsTo(doc, mz); };
                // Past the history's notes: a table to read, not a dialog the step answers.
                doc.person().runDialog(shown);
            });
}

void onPca(CVeltraneDoc& doc) {
    PcaParams dlg;
    if (!doc.runDialog(dlg)) return;
    analyse(doc, "PCA", [&](const PeakMatrix& m, const RowLabels& labels, const std::string& path) {
        PcaResults shown;
        shown.pca = principalComponents(m, {dlg.components, dlg.scale});
        // As with the statistics, the results are shown only after the table has been written.
        if (!writeTable(doc, path, [&](std::ostream& out) { writePca(out, shown.pca, m, labels); }))
            return;
        shown.mz = m.mz;
        shown.rows = {labels.names, labels.classes};
        shown.path = path;
        shown.zoomTo = [&doc](double mz) { zoomPanelsTo(doc, mz); };
        doc.person().runDialog(shown);
    });
}

void onClassify(CVeltraneDoc& doc) {
    ClassifyParams dlg;
    if (!doc.runDialog(dlg)) return;
    analyse(doc, "Classify",
            [&](const PeakMatrix& m, const RowLabels& labels, const std::string& path) {
                ClassifyOptions o;
                // For both choices 1 picks the alternative and any other value the default,
                // nearest centroid and leave-group-out.
                o.method =
                    dlg.method == 1 ? ClassifierMethod::kLda : ClassifierMethod::kNearestCentroid;
                o.cv = dlg.cv == 1 ? CrossValidation::kKFold : CrossValidation::kLeaveGroupOut;
                o.folds = dlg.folds;
                // The groups are passed along with the classes because leave-group-out builds its
                // splits from them.
                const ClassifyResult r = crossValidate(m, labels.classes, labels.groups, o);
                // Nothing follows the table here, so the result of writeTable is not needed; a
                // failure has already been reported by then.
                writeTable(doc, path,
                           [&](std::ostream& out) { writeClassification(out, r, labels); });
            });
}

// Works from the spectra themselves and not from the peak matrix, so unlike the analyses above it
// does not ask for peaks or bins.
void onQc(CVeltraneDoc& doc) {
    QcParams dlg;
    if (!doc.runDialog(dlg)) return;
    const auto path = pickOutput(doc, "Quality control");
    if (!path) return;
    auto wait = doc.waitCursor();
    QcOptions o;
    o.zLimit = dlg.zLimit;
    const SpectrumSet& set = doc.set;
    // Both branches leave one row per spectrum of this set or block, in the set's order, so the
    // code after them does not care which one ran.
    std::vector<QcRow> rows;
    try {
        if (!set.wholeSet) {
            rows = qualityControl(set, o);
        } else {
            // A streamed run: the blocks hand out each spectrum's measures and profile (bounded
            // by the run's spectra, not their length); every block makes the whole run's rows
            // from them, as qualityControl does in memory, and writes its own.
            WholeSetTotals& whole = *set.wholeSet;
            const WholeSetTotals::Result* known = whole.nextGathered([&] {
                // One buffer is used for all spectra of the block instead of a new one for each.
                std::vector<double> scratch;
                for (const Spectrum& s : set.spectra)
                    appendQcShare(whole.gatheredShare, set.xAxis, s.intensities, whole.totalSpectra,
                                  o, scratch);
            });
            // No file is written and the stored quality rows stay as they are while the shares are
            // being collected.
            if (!known) return;
            // The rows of the whole run are worked out by the first block that gets here and
            // reused by the rest, which then copy their own part.
            if (!known->memo)
                known->memo = std::make_shared<const std::vector<QcRow>>(
                    qcOfShares(known->data, set.xAxis.size(), whole.totalSpectra, o));
            const auto& all = *std::static_pointer_cast<const std::vector<QcRow>>(known->memo);
            const std::size_t first = whole.firstSpectrum;
            // With first 20 and 10 spectra, at least 30 rows are needed. Without the test the
            // iterators below could pass the end of the list.
            if (first + set.spectra.size() > all.size())
                throw std::runtime_error("the blocks handed out fewer spectra than the run holds");
            rows.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                        all.begin() + static_cast<std::ptrdiff_t>(first + set.spectra.size()));
        }
    } catch (const std::exception& e) {
        doc.message(e.what());
        return;
    }
    writeTable(doc, *path, [&](std::ostream& out) { writeQc(out, rows, rowLabels(set)); });
    // The rows are kept with the document whether or not the file could be written, and the views
    // are refreshed to pick them up.
    doc.cohort.qc = rows;
    doc.cohort.qcNames.clear();
    // Stored in the same order as the rows, so that name i goes with row i.
    for (const Spectrum& s : set.spectra) doc.cohort.qcNames.push_back(s.name);
    doc.updateAllViews();
}

// --no-scale is --scale 0: the history records the field, which reads back the same.
void runPcaStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                ScriptedAnswers& answers) {
    // The values come in as const, so the extra field is added to a copy.
    StepValues given = values;
    if (given.extra("--no-scale")) given.fields.emplace_back("scale", "0");
    // The answers have to be in place before the command is started below, since the PCA handler
    // asks for its parameters first and for the output file after that.
    if (given.path) answers.answerPath(*given.path);
    // The values are captured by copy and the step's specification by reference. The specification
    // therefore has to outlive the command that uses this answer.
    answers.answerDialog(
        PcaParams::kId, [&spec, given](ParamDialog& d) { return applyStepValues(spec, given, d); });
    doc.onCommand(kCmdCohortPca);
}

}  // namespace

void registerCohortCommands(CommandRegistry& r) {
    // Tools > Cohort items, one after another below Evaluate dataset.
    int previous = kCmdEvaluateDataset;
    // Each call returns a place after the item registered before it and then remembers the new id.
    // The first item goes after kCmdEvaluateDataset, the second after kCmdCohortClasses, and so
    // on. The order of the calls below is therefore the order of the menu.
    const auto next = [&previous](int id) {
        const Place place{.after = previous};
        previous = id;
        return place;
    };
    constexpr const char* kPage = "cohort.md";
    const char* labelHelp =
        "Two-column table: name,label per line (a header line name,... is skipped)";
    // A reduction although it only sets labels: the check for unknown names needs the names of all
    // blocks before any label is given.
    r.add({.id = kCmdCohortClasses,
           .text = "Read c&lasses...",
           .menu = next(kCmdCohortClasses),
           .prompt = "Reads the class of each spectrum from a name,class table",
           .tooltip = "Read classes",
           .handler = onClasses,
           .step = {.name = "classes",
                    .help = "Read the class of each spectrum from a name,class table",
                    .path = "path",
                    .pathHelp = labelHelp},
           .path = StepPath::ReadsLabels,
           .stream = StreamClass::Reduction,
           .helpPage = kPage,
           .helpHeading = "Classes and groups"});
    r.add({.id = kCmdCohortGroups,
           .text = "Read &groups...",
           .menu = next(kCmdCohortGroups),
           .prompt = "Reads the group (e.g. patient) of each spectrum from a name,group table",
           .tooltip = "Read groups",
           .handler = onGroups,
           .step = {.name = "groups",
                    .help = "Read the group (e.g. patient) of each spectrum from a name,group "
                            "table",
                    .path = "path",
                    .pathHelp = labelHelp},
           .path = StepPath::ReadsLabels,
           .stream = StreamClass::Reduction,
           .helpPage = kPage,
           .helpHeading = "Classes and groups"});
    // Handled block by block: the run's total and the block's first index are enough to check the
    // list and find its spectra, with nothing to gather.
    r.add({.id = kCmdCohortSetClass,
           .text = "Set cl&ass...",
           .menu = next(kCmdCohortSetClass),
           .prompt = "Gives the listed spectra a class",
           .tooltip = "Set class",
           .dialog = dialogFactory<SetClassParams>(),
           .handler = onSetClass,
           .step = {.name = "set-class",
                    .help = "Give listed spectra a class",
                    .positionals = {"list", "class"}},
           .stream = StreamClass::PerSpectrum,
           .helpPage = kPage,
           .helpHeading = "Classes and groups"});
    // The snapshot undo matches the one the handler records before it changes the set. No stream
    // class is given here; the handler works on the spectra in the set and has no branch for a
    // streamed run.
    r.add({.id = kCmdCohortAverageGroups,
           .text = "Average gro&ups",
           .menu = next(kCmdCohortAverageGroups),
           .prompt = "Replaces each group of spectra by its mean spectrum",
           .tooltip = "Average groups",
           .handler = onAverageGroups,
           .undo = UndoKind::Snapshot,
           .step = {.name = "average-groups",
                    .help = "Replace each group of spectra by its mean spectrum"},
           .helpPage = kPage,
           .helpHeading = "Classes and groups"});
    // Peaks are found on each spectrum by itself, so a block needs nothing from the others. That
    // changes with the binning step that follows.
    r.add({.id = kCmdCohortDetectPeaks,
           .text = "Detect peaks of e&very spectrum...",
           .menu = next(kCmdCohortDetectPeaks),
           .prompt = "Detects S/N peaks on every spectrum on its own",
           .tooltip = "Detect peaks of every spectrum",
           .dialog = dialogFactory<SnrPeakParams>(),
           .handler = onDetectPeaks,
           .step = {.name = "detect-peaks-each",
                    .help = "S/N peaks of every spectrum on its own (for bin-peaks); the same "
                            "as detect-peaks --each"},
           .stream = StreamClass::PerSpectrum,
           .helpPage = kPage,
           .helpHeading = "Peaks of every spectrum and their bins"});
    r.add({.id = kCmdCohortBinPeaks,
           .text = "&Bin peaks...",
           .menu = next(kCmdCohortBinPeaks),
           .prompt = "Groups the peaks of all spectra into bins by m/z",
           .tooltip = "Bin peaks",
           .dialog = dialogFactory<BinPeaksParams>(),
           .handler = onBinPeaks,
           .step = {.name = "bin-peaks",
                    .help = "Group the peaks of every spectrum into bins by relative m/z "
                            "distance"},
           .stream = StreamClass::Reduction,
           .helpPage = kPage,
           .helpHeading = "Peaks of every spectrum and their bins"});
    // A bin's frequency counts spectra of the whole run, so the blocks' binned peaks have to be
    // gathered first.
    r.add({.id = kCmdCohortFilterPeaks,
           .text = "&Filter peaks...",
           .menu = next(kCmdCohortFilterPeaks),
           .prompt = "Keeps the bins present in enough spectra",
           .tooltip = "Filter peaks",
           .dialog = dialogFactory<FilterPeaksParams>(),
           .handler = onFilterPeaks,
           .step = {.name = "filter-peaks",
                    .help = "Keep the bins present in at least a fraction of the spectra"},
           .stream = StreamClass::Reduction,
           .helpPage = kPage,
           .helpHeading = "Peaks of every spectrum and their bins"});
    // Each block writes the rows of its own spectra, unlike the analyses below, which write one
    // table for the whole run.
    r.add({.id = kCmdCohortExportMatrix,
           .text = "Export peak &matrix...",
           .menu = next(kCmdCohortExportMatrix),
           .prompt = "Writes the spectra x bins peak matrix",
           .tooltip = "Export peak matrix",
           .dialog = dialogFactory<ExportMatrixParams>(),
           .handler = onExportMatrix,
           .step = {.name = "export-matrix",
                    .help = "Write the peak matrix: spectra as rows, bins as columns",
                    .path = "path",
                    .pathHelp = "Matrix table to write"},
           .path = StepPath::WritesFile,
           .stream = StreamClass::RowTable,
           .helpPage = kPage,
           .helpHeading = "The peak matrix"});
    // The results dialog is listed apart from the parameter dialog because it opens after the
    // table is written and takes no part in answering the step.
    r.add({.id = kCmdCohortPeakStats,
           .text = "Peak s&tatistics...",
           .menu = next(kCmdCohortPeakStats),
           .prompt = "Writes a class test for every bin",
           .tooltip = "Peak statistics",
           .dialog = dialogFactory<PeakStatsParams>(),
           .shownDialogs = {dialogFactory<PeakStatsResults>()},
           .handler = onPeakStats,
           .step = {.name = "peak-stats",
                    .help = "Write a class test, fold change and AUC per bin",
                    .path = "path",
                    .pathHelp = "Statistics table to write"},
           .path = StepPath::WritesFile,
           .stream = StreamClass::AverageTable,
           .helpPage = kPage,
           .helpHeading = "Peak statistics"});
    // Has its own run function because --no-scale is not a field of the dialog and must be turned
    // into one before the parameters are applied.
    r.add({.id = kCmdCohortPca,
           .text = "&PCA...",
           .menu = next(kCmdCohortPca),
           .prompt = "Writes a principal component analysis of the peak matrix",
           .tooltip = "PCA",
           .dialog = dialogFactory<PcaParams>(),
           .shownDialogs = {dialogFactory<PcaResults>()},
           .handler = onPca,
           .step = {.name = "pca",
                    .help = "Write the PCA of the peak matrix (scores, loadings, variance)",
                    .path = "path",
                    .pathHelp = "PCA table to write",
                    .extras = {{"--no-scale", "Centre the bins only (the same as --scale 0)"}},
                    .run = runPcaStep},
           .path = StepPath::WritesFile,
           .stream = StreamClass::AverageTable,
           .helpPage = kPage,
           .helpHeading = "PCA"});
    // Lists no results dialog, as the handler ends once the predictions are written.
    r.add({.id = kCmdCohortClassify,
           .text = "Classif&y...",
           .menu = next(kCmdCohortClassify),
           .prompt = "Writes cross-validated class predictions",
           .tooltip = "Classify",
           .dialog = dialogFactory<ClassifyParams>(),
           .handler = onClassify,
           .step = {.name = "classify",
                    .help = "Write cross-validated class predictions",
                    .path = "path",
                    .pathHelp = "Classification table to write"},
           .path = StepPath::WritesFile,
           .stream = StreamClass::AverageTable,
           .helpPage = kPage,
           .helpHeading = "Classifier"});
    // The measures are compared over the whole run, but each block writes the rows of its own
    // spectra, so the output is a row table like the exported matrix.
    r.add({.id = kCmdCohortQc,
           .text = "&Quality control...",
           .menu = next(kCmdCohortQc),
           .prompt = "Writes quality measures and outlier flags of every spectrum",
           .tooltip = "Quality control",
           .dialog = dialogFactory<QcParams>(),
           .handler = onQc,
           .step = {.name = "qc",
                    .help = "Write quality measures and outlier flags of every spectrum",
                    .path = "path",
                    .pathHelp = "Quality table to write"},
           .path = StepPath::WritesFile,
           .stream = StreamClass::RowTable,
           .helpPage = kPage,
           .helpHeading = "Quality control"});
}

}  // namespace veltrane
